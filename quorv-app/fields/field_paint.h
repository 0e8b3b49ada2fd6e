#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/text_field/text_field.h"
#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quorv::app {

struct WindowState;

/// What painting a field reads besides the field: colours, the UI font size, the input
/// method's composition (shown only in a focused field) and the caret's blink phase.
struct FieldPaintStyle {
    const Theme* theme = nullptr;
    float font_size = 13;
    std::string_view preedit;
    /// The composition's cursor as (start, length) in characters.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> preedit_cursor;
    bool caret_visible = true;
    /// The text keeps the focused colour without the focus (the focus is elsewhere in the
    /// same bar).
    bool keep_text_colour = false;
};

/// The selection colour of a field without the focus: the card colour moved 12% toward white
/// in dark themes, 7% toward black in light ones.
Rgba inactive_selection_colour(const Theme& theme);

/// Paints a one-line field in `rect`: the text scrolled so that the caret (and a composition)
/// stays 4 px inside the right edge, the selection, the composition underlined after the caret,
/// dots for a masked text, the placeholder when empty, and the caret when focused. Refreshes
/// the field's layout cache for pointer hit-testing. Returns, when focused, the caret rectangle
/// the input method places its window by.
std::optional<Rect> paint_text_field(vorn::render::Canvas& canvas, const FieldPaintStyle& style,
                                     const Rect& rect, TextField& field,
                                     std::string_view placeholder, bool focused);

/// The same with the window's theme, UI size, composition and caret phase; a focused field's
/// caret rectangle becomes the window's input-method area.
std::optional<Rect> paint_window_text_field(WindowState& window, vorn::render::Canvas& canvas,
                                            const Rect& rect, TextField& field,
                                            std::string_view placeholder, bool focused);

} // namespace quorv::app
