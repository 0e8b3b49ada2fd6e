#pragma once

#include "quorv-app/theme/theme.h"
#include "quorv-app/view/areas.h"
#include "quorv-config/config/config.h"
#include "quorv-editor/view/editor_area.h"
#include "quorv-editor/view/view_style.h"

#include <cstdint>
#include <optional>

// The window's side of the editor view: the colours, sizes and settings the view paints with,
// taken from the window's theme and fonts, and the editor area of each pane.
namespace quorv::app {

struct WindowState;

/// The editor view's colours in a theme.
editor::EditorColours editor_colours_of(const Theme& theme);

/// The editor font size the view paints with until the configuration sets one.
inline constexpr float k_editor_font_size = 13;

/// The editor view's options as the configuration sets them (unset settings take their
/// defaults), with the texts in the language in force.
editor::EditorViewOptions editor_view_options_of(const config::Config& config);

/// The rectangles of a pane's editor area: the gutter holds the line numbers of the document's
/// line count (a bar's width without numbers), the text the rest.
editor::TextAreaRects editor_pane_rects(const Rect& content, std::uint64_t line_count,
                                        const editor::EditorMetrics& metrics,
                                        editor::LineNumberMode numbers);

/// Paints the editor area of a pane through the editor view and records what pointer input
/// reads. A pane whose document's view lives in another pane shows its saved view. Sets the
/// window's redraw flag when the view left work for another frame.
void paint_editor_pane(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane);

} // namespace quorv::app
