#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/text/font_system.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::app {

struct WindowState;
struct PaneView;

/// One open tab as the tab row measures it: the document's title and file path.
struct TabSource {
    std::string title;
    std::optional<std::string> path;
};

/// A tab's label as laid out this frame.
struct TabLabel {
    std::string title;
    /// Tells apart tabs with the same title: trailing parent-folder names.
    std::optional<std::string> suffix;
    float width = 0;
    /// The shown title differs from the full title.
    bool shortened = false;
};

/// Where the tab row put its tabs and buttons.
struct TabRowGeometry {
    /// The viewport the tabs scroll in.
    Rect tabs_rect;
    Rect new_tab_button;
    bool overflowing = false;
    Rect tab_list_button;
    /// The width of every tab plus its 4-px gap.
    float total_width = 0;
    float scroll = 0;
    /// Each tab's start inside the strip, before scrolling.
    std::vector<float> starts;
};

/// Font sizes and the widest a tab may grow.
struct TabMetrics {
    float size = 13;
    float small_size = 12;
    float max_width = 180;
};

/// The widest tab: 180 px, or with full names the row less its buttons, never under 180.
float tab_max_width(float row_width, bool full_names);

/// The shortest run of trailing parent-folder names of `path`, joined with "/", that no path in
/// `others` ends in; the whole parent chain when every run is shared, none for no parents.
std::optional<std::string> tab_title_suffix(std::string_view path,
                                            std::span<const std::string_view> others);

/// Labels of the tabs in order: a suffix for every title that occurs more than once, widths
/// from the measured text (at least 80, at most `max_width`), titles shortened in the middle
/// when the tab cannot hold them.
std::vector<TabLabel> tab_labels(vorn::render::FontSystem& fonts, std::span<const TabSource> tabs,
                                 const TabMetrics& metrics);

/// The labels of a row `row_width` wide: titles whole while all tabs fit in the row beside the
/// tab-list button (or always with full names), else each tab at most 180 px.
std::vector<TabLabel> tab_row_labels(vorn::render::FontSystem& fonts,
                                     std::span<const TabSource> tabs, TabMetrics metrics,
                                     float row_width, bool full_names);

/// The scroll a row starts a frame from, whether the active tab is still to be revealed, and
/// where the closing ghosts end (relative to the strip), which the new-tab button waits beyond.
struct TabScroll {
    float scroll = 0;
    bool reveal = true;
    float ghost_end = 0;
};

/// Positions of the tabs in the row, the overflow state and its buttons, and the scroll: kept
/// from `from`, moved to bring the active tab into view (with a 24-px margin when the row
/// overflows) while it is still to be revealed, and clamped to the strip.
TabRowGeometry tab_row_layout(const Rect& row, std::span<const TabLabel> labels,
                              std::optional<std::size_t> active, float scale,
                              const TabScroll& from = {});

/// The Source, Split and Preview segments of a preview mode switch: 28 of every 32 units of a
/// 92-unit row scaled to the switch's width, all as high as the switch.
std::array<Rect, 3> preview_switch_segments(const Rect& toggle);

/// Paints the preview mode switch: the current mode's segment filled, the hovered one lit, the
/// icons growing with the switch's visibility.
void paint_preview_switch(vorn::render::Canvas& canvas, const Theme& theme, const Rect& toggle,
                          std::uint8_t mode, std::optional<std::uint8_t> hovered,
                          float visibility = 1);

/// Paints a pane's tab row into its top bar and records its tabs and close buttons for hit
/// testing.
void paint_tab_row(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane);

/// A closed tab as it fades: its place in the strip, its opacity and how far it has shrunk.
struct TabGhost {
    float x = 0;
    float width = 0;
    std::string title;
    std::string icon_name;
    bool hovered = false;
    float opacity = 0;
    float shrunk = 0;
};

/// Paints laid-out tabs: for tests and the pane painter. `hovered` is the hovered tab's index.
struct TabPaintInput {
    Rect row;
    std::span<const TabLabel> labels;
    std::span<const TabSource> sources;
    std::span<const std::uint64_t> ids;
    std::span<const bool> modified;
    std::optional<std::size_t> active;
    std::optional<std::size_t> hovered;
    /// The preview tab, whose title is set in italics.
    std::optional<std::size_t> preview;
    bool hovered_close = false;
    TabMetrics metrics;
    /// Each tab's open factor (0..1) while it grows in; empty when none does.
    std::span<const float> grow;
    TabScroll scroll;
    /// Closed tabs fading out.
    std::span<const TabGhost> ghosts;
};

/// Paints the tabs of `input` and returns the geometry; hit records are the caller's.
TabRowGeometry paint_tabs(vorn::render::Canvas& canvas, const Theme& theme,
                          const TabPaintInput& input);

/// The close button of a tab laid out at `tab`.
Rect tab_close_rect(const Rect& tab);

} // namespace quorv::app
