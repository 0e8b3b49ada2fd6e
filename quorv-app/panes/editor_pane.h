#pragma once

#include "quorv-app/theme/theme.h"
#include "quorv-app/panes/areas.h"
#include "quorv-config/config/config.h"
#include "quorv-editor/view/editor_area.h"
#include "quorv-editor/view/view_style.h"

#include <cstdint>
#include <optional>

// The window's side of the editor view: the colours, sizes and settings the view paints with,
// taken from the window's theme and fonts, and the editor area of each pane.
namespace quorv::app {

struct WindowState;
struct EditorFontMetrics;

/// The editor view's colours in a theme.
editor::EditorColours editor_colours_of(const Theme& theme);

/// The editor font size an unset `editor.size` stands for, and the range of the setting.
inline constexpr float editor_font_size_default = 12;
inline constexpr float editor_font_size_min = 8;
inline constexpr float editor_font_size_max = 32;

/// The editor font size in force: `editor.size` kept within 8 to 32, 12 while unset.
float editor_font_size(const config::Config& config);

/// The editor font's row height and column width at the configured size: as the last frame
/// painted at that size measured them, else the nominal ones (the column 0.6 of the size)
/// until a frame measures the font.
EditorFontMetrics editor_font_metrics(const WindowState& window);

/// The editor view's options as the configuration sets them (unset settings take their
/// defaults), with the texts in the language in force.
editor::EditorViewOptions editor_view_options_of(const config::Config& config);

/// The window's view options, made again only when the window's configuration is replaced.
const editor::EditorViewOptions& window_view_options(WindowState& window);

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
