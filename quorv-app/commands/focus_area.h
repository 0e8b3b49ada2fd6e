#pragma once

#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/keymap.h"

#include <cstdint>
#include <optional>

// What each focus area of a window is: the input surface its key bindings are chosen for, and
// whether it edits a text field. The one table of focus areas lives in focus_area.cpp.
namespace quorv::app {

struct KeyInput;
struct TextField;

/// Whether an area edits a one-line text field: never, always, or only while the field's
/// owner has it (the tree's find field, the terminal's fields, the settings text field).
enum class AreaField : std::uint8_t {
    None,
    Always,
    WhileOpen,
};

/// What the focus area table says about one area.
struct FocusAreaInfo {
    FocusArea area = FocusArea::Editor;
    /// The surface, except for the editor area, whose surface depends on what it shows.
    InputSurface surface = InputSurface::Other;
    AreaField field = AreaField::None;
};

/// The table row of an area.
const FocusAreaInfo& focus_area_info(FocusArea area);

/// The area with this number; none above the last area.
std::optional<FocusArea> focus_area_from_number(std::uint8_t number);

/// Whether typed text and compositions go to a text field of the area rather than to the
/// document or the area's own keys.
bool focus_area_takes_field_text(FocusArea area);

/// The surface the focused area offers to the key bindings: the editor area is the Markdown
/// preview surface while the active document is shown as its Markdown preview.
InputSurface focus_input_surface(const WindowState& window);

/// The text field the focus is in, for changing it in place; null when the focused area has
/// none or its field is not open.
TextField* focused_text_field(WindowState& window);

/// The keys of an area whose keys all edit its field: the field's own keys, with the follow-up
/// of a changed text. True when the field took the key.
bool field_area_key(WindowState& window, TextField& field, const KeyInput& key);

} // namespace quorv::app
