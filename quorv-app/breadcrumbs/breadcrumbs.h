#pragma once

#include "quorv-app/breadcrumbs/breadcrumbs_state.h"
#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/guarded.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::render {
struct Canvas;
} // namespace vorn::render

namespace quorv::editor {
struct Document;
} // namespace quorv::editor

namespace quorv::app {

struct WindowState;
struct PaneView;

/// The outline of a document from the window's cache, for the symbol crumbs. The first one is
/// read at once; after an edit the previous outline is shown while a job reads the new one, so
/// typing never waits for the whole document to be parsed again. None for a language without an
/// outline or a text too large for one.
const CrumbOutline* breadcrumb_outline(WindowState& window, const editor::Document& doc);

/// How long input must pause before the outline of an edited document is read again: a read
/// per keystroke competed with the typing it follows.
inline constexpr std::chrono::milliseconds k_outline_pause{300};

/// The idle step of the breadcrumbs: repaints the bar once a deferred outline read may start,
/// and tells when that will be.
std::optional<core::MonoTime> breadcrumbs_idle(WindowState& window, core::MonoTime now);

/// Measures crumb texts in the small UI font and shortens them in the middle to a width.
struct CrumbMeasure {
    std::function<float(std::string_view)> width;
    std::function<std::string(std::string_view, float)> shorten;
};

/// What the bar shows after fitting.
struct CrumbFit {
    std::vector<PathCrumb> path;
    std::vector<SymbolCrumb> symbols;
};

/// The crumbs of a path: the folders below the workspace root down to the file when the path
/// lies inside `root`; else the whole path as one file crumb. Empty without a path.
std::vector<PathCrumb> breadcrumb_path_crumbs(std::optional<std::string_view> path,
                                              std::optional<std::string_view> root);

/// The indices of the outline symbols that enclose `line`, outermost first: a symbol holds the
/// lines up to the next one nested no deeper.
std::vector<std::size_t> breadcrumb_symbol_chain(std::span<const CrumbSymbol> symbols,
                                                 std::uint64_t line);

/// The width of path crumbs: their texts, 17 more for the file's icon, 20 per separator.
float breadcrumb_path_width(const CrumbMeasure& measure, std::span<const PathCrumb> crumbs);

/// The crumbs that fit `width`: middle folders collapse into one "…" crumb, nearest the file
/// last; the file crumb always stays.
std::vector<PathCrumb> breadcrumb_layout_path(const CrumbMeasure& measure,
                                              std::span<const PathCrumb> crumbs, float width);

/// Fits path and symbol crumbs into a bar `bar_width` wide: leading symbols give way to one "…"
/// until the path keeps its room; failing that only the last symbol stays beside a collapsed
/// path, or none when even that has no room.
CrumbFit breadcrumb_fit(const CrumbMeasure& measure, std::vector<PathCrumb> path,
                        std::vector<SymbolCrumb> symbols, float bar_width);

/// The bar cut from the top of a pane's content when breadcrumbs show for its document; the
/// content loses its height. None when there is no room or nothing to show.
std::optional<Rect> breadcrumb_take_bar(const WindowState& window, const PaneView& pane,
                                        Rect& content);

/// Paints a pane's crumbs into `bar`. The active pane's are recorded for clicks and keep an
/// open dropdown under its crumb; another pane's are only drawn, so that its text sits where it
/// will when it takes the focus.
void paint_breadcrumbs(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane,
                       const Rect& bar, bool active = true);

/// Opens the dropdown of a crumb drawn on the last frame (a folder's entries are listed by a
/// background job); a second click on the open crumb closes it. False when no such crumb was
/// drawn.
bool breadcrumb_open_dropdown(WindowState& window, std::uint64_t group, std::uint64_t index);

/// Paints the open dropdown over everything in the panes.
void paint_breadcrumb_dropdown(WindowState& window, vorn::render::Canvas& canvas);

/// The glyph of an outline symbol kind: types, modules, variables, headings and sections have
/// their own, functions and methods share the first.
std::uint8_t symbol_glyph(std::uint8_t kind);

/// The colour of a symbol glyph.
Rgba symbol_colour(const Theme& theme, std::uint8_t glyph);

/// Draws a symbol kind's icon (glyph kinds 0 to 5) centred on (x + 6, y + 7.5).
void draw_symbol_kind_icon(vorn::render::Canvas& canvas, std::uint8_t glyph, const Rect& clip,
                           const Rgba& colour, float x, float y);

} // namespace quorv::app
