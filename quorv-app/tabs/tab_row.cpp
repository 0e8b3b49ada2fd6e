/*
 * Lays out and paints the tab row of a pane and records where its tabs and buttons can be hit.
 * paint_tab_row gathers the tabs, has tab_bookkeeping compare their ids with the last frame to
 * start and end animations, and lets the header buttons cut their share from the row's right end.
 * The remaining width goes through tab_row_labels, tab_row_layout and paint_tabs. TabRowMotion,
 * one per pane, carries scroll, tab places and animations from frame to frame, so the order in
 * which a frame reads and rewrites it matters.
 */
#include "quorv-app/tabs/tab_row.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/view/file_kind.h"
#include "quorv-app/view/file_kind_icon.h"
#include "quorv-app/view/frame_state.h"
#include "quorv-app/tabs/header_buttons.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/widgets.h"
#include "quorv-backend/target.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/panes/document_set.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <unordered_map>

namespace quorv::app {

namespace {

// Room around a tab's label: icon column and padding on the left, close button on the right.
constexpr float k_label_chrome = 57;
constexpr float k_min_tab_width = 80;
constexpr float k_tab_gap = 4;
constexpr float k_tab_height = 26;
// Side of the square buttons, and also the room kept for the new-tab button when the code tests
// whether the tabs fit.
constexpr float k_tab_button = 28;
// Serves three ends: the width of an edge fade, the hidden width at which the fade reaches full
// strength, and the margin kept beside a revealed tab.
constexpr float k_fade = 24;
// Offset of the title from the tab's left edge; the file icon stands before it, at 9.
constexpr float k_title_x = 27;
constexpr float k_suffix_gap = 6;

/// The parent-folder names of a path, nearest first.
std::vector<std::string_view> parent_names(std::string_view path)
{
    // The path a/b/c.txt gives b, then a. Empty pieces from leading or doubled slashes are left
    // out, and a path without a slash gives no names. The results are views into `path`, which
    // must outlive them.
    std::vector<std::string_view> names;
    const std::size_t last = path.find_last_of('/');
    if (last == std::string_view::npos)
        return names;
    std::string_view rest = path.substr(0, last);
    while (!rest.empty()) {
        const std::size_t slash = rest.find_last_of('/');
        const std::string_view name =
            slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (!name.empty())
            names.push_back(name);
        if (slash == std::string_view::npos)
            break;
        rest = rest.substr(0, slash);
    }
    return names;
}

// Puts the nearest `count` names back into reading order: from c, b, a and a count of 2 it makes
// b/c. The count must not exceed the number of names.
std::string join_run(std::span<const std::string_view> nearest_first, std::size_t count)
{
    std::string out;
    for (std::size_t i = count; i-- > 0;) {
        out += nearest_first[i];
        if (i > 0)
            out += '/';
    }
    return out;
}

float tab_text_width(vorn::render::FontSystem& fonts, std::string_view text, float size)
{
    return vorn::render::text_measure_width(fonts, ui_font(size), text);
}

/// Fades over the scrolled edges of the strip, each the stronger the more tab width hides
/// beyond it, full from 24 px on.
void paint_fades(vorn::render::Canvas& canvas, const Theme& theme, const TabRowGeometry& geometry,
                 float tab_y)
{
    // This is also the furthest the strip can scroll. Tabs 500 wide in a strip of 400 hide 100, so
    // at scroll 90 the left fade is at full strength and the right one at 10/24.
    const float hidden = std::max(geometry.total_width - geometry.tabs_rect.width, 0.0F);
    const Rect& view = geometry.tabs_rect;
    if (geometry.scroll > 0) {
        const float strength = std::min(geometry.scroll / k_fade, 1.0F);
        Rgba colour = theme.card;
        colour.a *= strength;
        paint_edge_fade(canvas, {view.x, tab_y, k_fade, k_tab_height}, colour, true);
    }
    if (hidden - geometry.scroll > 0) {
        const float strength = std::min((hidden - geometry.scroll) / k_fade, 1.0F);
        Rgba colour = theme.card;
        colour.a *= strength;
        paint_edge_fade(canvas, {view.right() - k_fade, tab_y, k_fade, k_tab_height}, colour,
                        false);
    }
}

// Scales the colour's own alpha instead of replacing it, so a translucent theme colour stays
// translucent at alpha 1.
Rgba faded(const Rgba& colour, float alpha)
{
    return with_alpha(colour, colour.a * alpha);
}

// Draws the tab at its whole size and shows the part inside `clip`, which is how a growing tab is
// revealed. `index` applies to sources, labels and modified flags alike; a missing modified flag
// counts as unmodified.
void paint_one_tab(vorn::render::Canvas& canvas, const Theme& theme, const Rect& tab,
                   const Rect& clip, const TabPaintInput& input, std::size_t index, float alpha)
{
    const bool active = input.active == index;
    const bool hovered = input.hovered == index;
    if (active)
        fill_rounded(canvas, tab, faded(theme.card_raise_2, alpha), 6, clip);
    else if (hovered)
        fill_rounded(canvas, tab, faded(theme.card_raise_1, alpha), 6, clip);

    const TabSource& source = input.sources[index];
    const TabLabel& label = input.labels[index];
    // The icon follows the file's own name at the end of the path. A tab without a path is judged
    // by its title instead.
    const std::string_view name = source.path ? std::string_view(*source.path) : source.title;
    const std::size_t slash = name.find_last_of('/');
    const FileKindIcon icon = file_kind_icon(
        file_kind_by_name(slash == std::string_view::npos ? name : name.substr(slash + 1)),
        theme.dark);
    const float cy = tab.y + tab.height / 2;
    draw_file_kind_icon(canvas, icon, clip, faded(icon.tint, alpha), tab.x + 9, cy - 7.5F);

    // Text stops 26 px before the tab's right edge. The close button begins 24 px before it, which
    // leaves 2 px between them.
    const Rect text_clip = rect_intersect(clip, {tab.x, tab.y, tab.width - 26, tab.height});
    const Rgba title_colour = faded(active ? theme.text : theme.text_muted, alpha);
    float end = tab.x + k_title_x;
    // The preview tab is told apart by an italic title, which is placed on the label baseline by
    // hand. Both branches set `end` to where the title stops, and the suffix continues from there.
    if (input.preview == index && canvas.font_system != nullptr && !label.title.empty()) {
        vorn::render::FontSpec italic = ui_font(input.metrics.size);
        italic.italic = true;
        end = vorn::render::canvas_draw_text_range(
            canvas, italic, label.title, 0, label.title.size(), end,
            label_baseline(*canvas.font_system, tab, input.metrics.size), title_colour,
            logical(text_clip));
    } else {
        end = draw_label_centered(canvas, end, tab, label.title, title_colour, input.metrics.size,
                                  text_clip);
    }
    if (label.suffix)
        draw_label_centered(canvas, end + k_suffix_gap, tab, *label.suffix,
                            faded(theme.text_dim, alpha), input.metrics.small_size, text_clip);

    const Rect close = tab_close_rect(tab);
    const bool modified = index < input.modified.size() && input.modified[index];
    // A modified tab shows its dot, also when active, until the pointer is over it.
    if (hovered || (active && !modified)) {
        if (hovered && input.hovered_close)
            fill_rounded(canvas, close, faded(theme.card_raise_3, alpha), 4, clip);
        draw_icon(canvas, icon::close,
                  faded(hovered && input.hovered_close ? theme.text : theme.text_dim, alpha), clip,
                  close.x + close.width / 2, close.y + close.height / 2, 10, 0, 1.25F);
    } else if (modified) {
        // A corner radius of half the side turns the 7 px square into a round dot.
        fill_rounded(canvas,
                     {close.x + close.width / 2 - 3.5F, close.y + close.height / 2 - 3.5F, 7, 7},
                     faded(theme.text_muted, alpha), 3.5F, clip);
    }
}

/// A closed tab fading where it was: its background when it was hovered, its icon and title.
void paint_ghost(vorn::render::Canvas& canvas, const Theme& theme, const TabGhost& ghost,
                 const Rect& tab, const Rect& clip, float size)
{
    if (ghost.hovered)
        fill_rounded(canvas, tab, faded(theme.card_raise_1, ghost.opacity), 6, clip);
    const std::size_t slash = ghost.icon_name.find_last_of('/');
    const FileKindIcon icon =
        file_kind_icon(file_kind_by_name(slash == std::string::npos
                                             ? std::string_view(ghost.icon_name)
                                             : std::string_view(ghost.icon_name).substr(slash + 1)),
                       theme.dark);
    const float cy = tab.y + tab.height / 2;
    draw_file_kind_icon(canvas, icon, clip, faded(icon.tint, ghost.opacity), tab.x + 9, cy - 7.5F);
    // The title is the one last painted, already shortened then, so it is not measured again. The
    // suffix is not kept for a ghost.
    draw_label_centered(canvas, tab.x + k_title_x, tab, ghost.title,
                        faded(theme.text_muted, ghost.opacity), size, clip);
}

} // namespace

// Shortened tabs are limited to 180 px. Full names may use the row less 71 px, but the limit does
// not fall below 180: a row of 600 allows 529, a row of 200 still allows 180.
float tab_max_width(float row_width, bool full_names)
{
    if (!full_names)
        return 180;
    return std::max(std::floor(row_width - 71), 180.0F);
}

// Finds the shortest run of nearest parent folders that no other path has. For a/x/f.txt against
// b/x/f.txt, the run x is shared at a count of 1, so the answer is a/x at a count of 2.
std::optional<std::string> tab_title_suffix(std::string_view path,
                                            std::span<const std::string_view> others)
{
    const std::vector<std::string_view> own = parent_names(path);
    if (own.empty())
        return std::nullopt;
    std::vector<std::vector<std::string_view>> rivals;
    rivals.reserve(others.size());
    for (const std::string_view other : others)
        rivals.push_back(parent_names(other));
    for (std::size_t count = 1; count <= own.size(); ++count) {
        const bool shared = std::any_of(rivals.begin(), rivals.end(), [&](const auto& rival) {
            // The size check comes first because a rival with fewer parents cannot match, and
            // std::equal would otherwise read past its end.
            return rival.size() >= count &&
                   std::equal(own.begin(), own.begin() + count, rival.begin());
        });
        if (!shared)
            return join_run(own, count);
    }
    // Reached when a rival shares even the longest run: src/f.txt against lib/src/f.txt has only
    // src to offer, so all of its own folders are used.
    return join_run(own, own.size());
}

std::vector<TabLabel> tab_labels(vorn::render::FontSystem& fonts, std::span<const TabSource> tabs,
                                 const TabMetrics& metrics)
{
    // Titles are counted as they came, before display_safe_text can change them. The keys are
    // views of the titles in `tabs`.
    std::unordered_map<std::string_view, std::size_t> counts;
    for (const TabSource& tab : tabs)
        ++counts[tab.title];

    std::vector<TabLabel> labels;
    labels.reserve(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const TabSource& tab = tabs[i];
        TabLabel label;
        label.title = display_safe_text(tab.title);
        // A tab without a path never gets a suffix. It still raises the count of its title but is
        // no rival, so a file sharing a title only with such a tab gets just its nearest folder.
        if (counts[tab.title] > 1 && tab.path) {
            std::vector<std::string_view> others;
            for (std::size_t j = 0; j < tabs.size(); ++j) {
                if (j != i && tabs[j].title == tab.title && tabs[j].path)
                    others.push_back(*tabs[j].path);
            }
            if (std::optional<std::string> suffix = tab_title_suffix(*tab.path, others))
                label.suffix = display_safe_text(*suffix);
        }
        const float title_width = tab_text_width(fonts, label.title, metrics.size);
        const float suffix_width =
            label.suffix ? tab_text_width(fonts, *label.suffix, metrics.small_size) : 0;
        // A title 60.3 wide gives 117.3 with the room around it, rounded up to 118. A suffix then
        // adds its own width and the 6 px gap. Short titles are raised to the minimum of 80.
        double raw = std::ceil(double(title_width) + k_label_chrome);
        if (label.suffix)
            raw += double(suffix_width) + k_suffix_gap;
        label.width = std::max(static_cast<float>(raw), k_min_tab_width);
        if (label.width > metrics.max_width) {
            label.width = metrics.max_width;
            const float space = label.width - k_label_chrome;
            const std::string full = label.title;
            if (!label.suffix) {
                label.title =
                    ellipsize_to_width(fonts, full, EllipsisPlace::Middle, metrics.size, space);
            } else {
                // The title makes room for the suffix, but gives up no more than 0.4 of the space.
                // At a limit of 180 the space is 123 and the room 117; a suffix 80 wide reserves
                // 49.2, which leaves the title 67.8.
                const float room = space - k_suffix_gap;
                label.title = ellipsize_to_width(fonts, full, EllipsisPlace::Middle, metrics.size,
                                                 room - std::min(suffix_width, 0.4F * space));
                const float left = room - tab_text_width(fonts, label.title, metrics.size);
                // The shortened title can be narrower than its allowance, so the rest is measured
                // afresh. Less than 24 px is not worth a cut suffix, and the suffix is then
                // dropped unless it fits whole.
                if (left >= std::min(suffix_width, 24.0F))
                    label.suffix = ellipsize_to_width(fonts, *label.suffix, EllipsisPlace::Middle,
                                                      metrics.small_size, left);
                else
                    label.suffix.reset();
            }
            label.shortened = label.title != full;
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

std::vector<TabLabel> tab_row_labels(vorn::render::FontSystem& fonts,
                                     std::span<const TabSource> tabs, TabMetrics metrics,
                                     float row_width, bool full_names)
{
    // The labels are first made with the wide limit, to learn whether they fit without shortening.
    // `metrics` is this function's own copy, so its limit can be changed for a second pass.
    metrics.max_width = tab_max_width(row_width, true);
    std::vector<TabLabel> labels = tab_labels(fonts, tabs, metrics);
    if (full_names)
        return labels;
    float total = 0;
    for (const TabLabel& label : labels)
        total += label.width + k_tab_gap;
    // The sum is the one tab_row_layout uses for its overflow test, so labels kept here do not
    // make the row overflow.
    if (total + k_tab_button <= row_width)
        return labels;
    metrics.max_width = tab_max_width(row_width, false);
    return tab_labels(fonts, tabs, metrics);
}

TabRowGeometry tab_row_layout(const Rect& row, std::span<const TabLabel> labels,
                              std::optional<std::size_t> active, float scale, const TabScroll& from)
{
    TabRowGeometry geometry;
    // A row without width yields no starts at all, so a caller that indexes them by tab needs a
    // row with some width.
    if (row.width <= 0)
        return geometry;
    geometry.starts.reserve(labels.size());
    for (const TabLabel& label : labels) {
        // Starts are offsets from the strip's beginning before scrolling, and the total includes a
        // gap after the last tab: widths 100 and 80 give starts 0 and 104 and a total of 188.
        geometry.starts.push_back(geometry.total_width);
        geometry.total_width += label.width + k_tab_gap;
    }
    const float button_y = row.y + (row.height - k_tab_button) / 2;
    float viewport = row.width;
    if (geometry.total_width + k_tab_button > row.width) {
        geometry.overflowing = true;
        geometry.tab_list_button = {row.right() - k_tab_button, button_y, k_tab_button, k_tab_button};
        // An overflowing row gives up 64 px: 6 before the new-tab button, its 28, a gap of 2 and
        // the list button's 28. A row of 400 leaves 336 for the tabs.
        viewport = std::max(row.width - k_tab_button - 2 - k_tab_button - 6, 0.0F);
    }
    geometry.tabs_rect = {row.x, row.y, viewport, row.height};
    // The button waits right of a closing tab until it has shrunk.
    const float new_tab_x =
        geometry.overflowing
            ? viewport + 6
            : geometry.total_width + std::max(0.0F, from.ghost_end - geometry.total_width);
    geometry.new_tab_button = {row.x + new_tab_x, button_y, k_tab_button, k_tab_button};

    float scroll = from.scroll;
    // Moves the scroll by the least that shows the whole active tab with its margin, and not at
    // all when it is already in view. With a viewport of 336 and scroll 0, a tab 100 wide at 400
    // gives 400 + 100 + 24 - 336 = 188.
    if (from.reveal && active && *active < labels.size()) {
        const float margin = geometry.overflowing ? k_fade : 0;
        const float x0 = geometry.starts[*active];
        const float w = labels[*active].width;
        if (scroll > x0 - margin)
            scroll = x0 - margin;
        else if (x0 + w + margin > scroll + viewport)
            scroll = x0 + w + margin - viewport;
    }
    // The clamp follows the reveal, whose margin can ask for a scroll below 0 at the first tab or
    // past the end at the last. It also pulls the strip back after tabs have closed; when they all
    // fit, the scroll becomes 0.
    scroll = std::min(std::max(geometry.total_width - viewport, 0.0F), std::max(scroll, 0.0F));
    // Rounds to whole device pixels: at scale 1.5 a scroll of 10.4 is 15.6 pixels, rounded to 16,
    // or about 10.67. A scale of 0 skips the division.
    geometry.scroll = scale > 0 ? std::round(scroll * scale) / scale : scroll;
    return geometry;
}

// At its full width of 92 the switch holds three segments of 28 with gaps of 4. A growing switch
// scales both: at width 46 the segments are 14 wide and start at 0, 16 and 32.
std::array<Rect, 3> preview_switch_segments(const Rect& toggle)
{
    const float unit = toggle.width / 92;
    std::array<Rect, 3> segments{};
    for (std::size_t k = 0; k < segments.size(); ++k)
        segments[k] = {toggle.x + float(k) * 32 * unit, toggle.y, 28 * unit, toggle.height};
    return segments;
}

void paint_preview_switch(vorn::render::Canvas& canvas, const Theme& theme, const Rect& toggle,
                          std::uint8_t mode, std::optional<std::uint8_t> hovered, float visibility)
{
    struct Glyph {
        std::uint16_t icon;
        float size;
    };
    // Source, split beside the text, rendered preview.
    constexpr std::array<Glyph, 3> glyphs = {{{20, 14}, {134, 14.5F}, {43, 15}}};
    const std::array<Rect, 3> segments = preview_switch_segments(toggle);
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Rect& segment = segments[k];
        // The mode is compared with the segment's position, so a mode above 2 leaves no segment
        // marked as current.
        const bool current = mode == k;
        if (current)
            fill_rounded(canvas, segment, theme.card_raise_2, 6, toggle);
        else if (hovered == k)
            fill_rounded(canvas, segment, theme.card_raise_1, 6, toggle);
        // The icon grows with the switch, from 0.6 of its size up to the whole; at visibility 0.5
        // it is drawn at 0.8.
        draw_icon(canvas, glyphs[k].icon, current ? theme.text : theme.text_muted, toggle,
                  segment.x + segment.width / 2, segment.y + segment.height / 2,
                  glyphs[k].size * (0.6F + 0.4F * visibility), 0, 1.25F);
    }
}

// An 18 px square, centred in height, that ends 6 px before the tab's right edge. Painting and hit
// recording both take it from here.
Rect tab_close_rect(const Rect& tab)
{
    return {tab.right() - 24, tab.y + (tab.height - 18) / 2, 18, 18};
}

// Paints from back to front: ghosts, separators and tabs, the edge fades over them, and the
// buttons last. The geometry goes back to the caller, which needs the same starts and scroll to
// record hits.
TabRowGeometry paint_tabs(vorn::render::Canvas& canvas, const Theme& theme,
                          const TabPaintInput& input)
{
    const Rect& row = input.row;
    // Tabs growing in take their share of their width in the strip.
    std::vector<TabLabel> slots(input.labels.begin(), input.labels.end());
    // Tabs beyond the end of `grow` keep their whole width, so an empty list means that no tab is
    // growing.
    for (std::size_t i = 0; i < slots.size() && i < input.grow.size(); ++i)
        slots[i].width *= std::clamp(input.grow[i], 0.0F, 1.0F);
    TabRowGeometry geometry = tab_row_layout(row, slots, input.active, canvas.scale, input.scroll);
    if (row.width <= 0)
        return geometry;
    const float tab_y = row.y + (row.height - k_tab_height) / 2;
    const Rect& view = geometry.tabs_rect;
    // Ghosts come before the tabs, so that tabs moving into the freed place cover them. A ghost's
    // x is an unscrolled offset like the starts, so it scrolls along with the strip.
    for (const TabGhost& ghost : input.ghosts) {
        if (ghost.opacity <= 0)
            continue;
        const Rect tab{row.x - geometry.scroll + ghost.x, tab_y, ghost.width, k_tab_height};
        paint_ghost(canvas, theme, ghost, tab, rect_intersect(view, tab), input.metrics.size);
    }
    // True for a tab that has a background of its own. A separator is drawn only between two tabs
    // that both lack one.
    const auto quiet = [&](std::size_t i) {
        return input.active == i || input.hovered == i;
    };
    for (std::size_t i = 0; i < input.labels.size(); ++i) {
        const float x = row.x - geometry.scroll + geometry.starts[i];
        const float width = slots[i].width;
        // A tab wholly outside the strip is skipped together with its separator.
        if (x >= view.right() || x + width <= view.x)
            continue;
        if (i > 0 && !quiet(i) && !quiet(i - 1))
            fill_rounded(canvas, {x - 2.5F, tab_y + (k_tab_height - 14) / 2, 1, 14}, theme.border,
                         0, view);
        const float grow = i < input.grow.size() ? std::clamp(input.grow[i], 0.0F, 1.0F) : 1.0F;
        // The content stays invisible until the slot is 0.7 open and then fades in along a smooth
        // curve: a growth of 0.85 gives 0.5 here and an alpha of 0.5 below.
        const float s = std::clamp((grow - 0.7F) / 0.3F, 0.0F, 1.0F);
        // A growing tab is laid out whole and seen through its narrower slot.
        const Rect slot = rect_intersect(view, {x, tab_y, width, k_tab_height});
        paint_one_tab(canvas, theme, {x, tab_y, input.labels[i].width, k_tab_height}, slot, input,
                      i, grow < 1 ? s * s * (3 - 2 * s) : 1.0F);
    }
    paint_fades(canvas, theme, geometry, tab_y);

    const Rect& add = geometry.new_tab_button;
    draw_icon(canvas, 115, theme.text_muted, row, add.x + 14, add.y + 14, 81.0F / 7, 0, 1.25F);
    if (geometry.overflowing) {
        const Rect& list = geometry.tab_list_button;
        draw_icon(canvas, 12, theme.text_dim, row, list.x + 14, list.y + 14, 12,
                  std::numbers::pi_v<float> / 2, 1.2F);
    }
    return geometry;
}

// Finds the pane's record or appends a blank one. The reference is good only until `rows` next
// gains or loses an entry, so it must not be kept across a call for another pane.
TabRowMotion& tab_row_motion(std::vector<TabRowMotion>& rows, std::uint32_t pane)
{
    for (TabRowMotion& row : rows) {
        if (row.pane == pane)
            return row;
    }
    rows.push_back(TabRowMotion{});
    rows.back().pane = pane;
    return rows.back();
}

namespace {

constexpr std::chrono::milliseconds k_close_fade{180};
constexpr std::uint16_t k_browser_icon = 63;
constexpr std::uint16_t k_run_icon = 114;
constexpr std::uint16_t k_to_panel_icon = 107;
// Replaces k_to_panel_icon for a terminal tab while the first side panel is open.
constexpr std::uint16_t k_to_side_panel_icon = 109;

/// Starts a tab's growth when it is the one tab new since the last frame, and a ghost for every
/// tab that went; drops finished animations. Returns whether anything still moves.
bool tab_bookkeeping(AnimationContext& animation, TabRowMotion& motion,
                     std::span<const std::uint64_t> ids)
{
    auto listed = [](std::span<const std::uint64_t> list, std::uint64_t id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    // A pane painted for the first time has no previous list. Nothing is animated then, since its
    // tabs would otherwise all count as new.
    if (motion.previous) {
        const std::vector<std::uint64_t>& previous = *motion.previous;
        std::vector<std::uint64_t> added;
        for (const std::uint64_t id : ids) {
            if (!listed(previous, id))
                added.push_back(id);
        }
        if (added.size() == 1) {
            // An older growth of the same tab is dropped first, so that an id has one entry at
            // most and open_factor cannot find a stale one.
            std::erase_if(motion.opening,
                          [&](const TabOpenAnim& a) { return a.id == added.front(); });
            const SpringAnim spring = anim_spring_start(animation, SpringKind::Fast, 0, 1);
            if (spring.start)
                motion.opening.push_back({added.front(), spring});
        }
        // The places still describe the last painted frame, because paint_tab_row rewrites them
        // after this call. They are the only record of where a closed tab stood and what it
        // showed.
        for (const TabPlace& place : motion.places) {
            if (listed(ids, place.id))
                continue;
            if (const std::optional<Transition> fade =
                    anim_start_transition(animation, k_close_fade))
                motion.closing.push_back({place, *fade});
        }
    }
    // A growth ends when its spring settles or its tab goes. A ghost ends when its fade is over or
    // its tab comes back, since the tab would otherwise be shown twice.
    std::erase_if(motion.opening, [&](const TabOpenAnim& a) {
        return !listed(ids, a.id) || anim_is_settled(animation, a.spring);
    });
    std::erase_if(motion.closing, [&](const ClosingTab& c) {
        return transition_finished(animation, c.transition) || listed(ids, c.place.id);
    });
    motion.previous = std::vector<std::uint64_t>(ids.begin(), ids.end());
    return !motion.opening.empty() || !motion.closing.empty();
}

// A tab with no running growth counts as fully open. The clamp keeps a spring that swings past its
// target from making the tab wider than its label.
float open_factor(const AnimationContext& animation, const TabRowMotion& motion, std::uint64_t id)
{
    for (const TabOpenAnim& a : motion.opening) {
        if (a.id == id)
            return std::clamp(anim_value_now(animation, a.spring), 0.0F, 1.0F);
    }
    return 1;
}

/// A header button's visibility: the spring's value while it moves toward `shown`, else 0 or 1.
float button_visibility(AnimationContext& animation, AnimatedTarget& slot, bool shown)
{
    const float target = shown ? 1.0F : 0.0F;
    spring_retarget(animation, slot, target, animations_allowed(animation));
    if (slot.spring.start && !anim_is_settled(animation, slot.spring))
        return std::clamp(anim_value_now(animation, slot.spring), 0.0F, 1.0F);
    // A settled spring is cleared because paint_header reads spring.start as the sign that a
    // button still moves; left set, it would keep asking for frames.
    slot.spring = SpringAnim{};
    return target;
}

/// Paints the header buttons cut from the row and records their hits. Returns whether one of
/// them still animates.
bool paint_header(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane,
                  TabRowMotion& motion, Rect& row)
{
    const editor::Document* shown = pane.document;
    AnimationContext& animation = window.frame.animation;
    HeaderButtonMotion& buttons = motion.buttons;
    const bool previewable = shown != nullptr && editor::doc_preview_available(*shown);
    bool runnable = false;
    // Running is offered only for a local file while a workspace is open.
    if (shown != nullptr && shown->path && window.docs.workspace &&
        !backend::path_is_remote(*shown->path)) {
        const core::Rope* rope = shown->text.find_rope();
        // Just the first two characters are copied out, or fewer when the text is shorter. Without
        // a rope the text counts as having no shebang, and the extension alone decides.
        const bool shebang = rope != nullptr &&
                             core::text_slice_to_string(
                                 shown->text, CharIndex(0),
                                 std::min(core::text_len_chars(shown->text), CharIndex(2))) == "#!";
        runnable = file_is_runnable(*shown->path, shebang);
    }
    HeaderButtonShown wanted;
    wanted.move_to_panel = shown != nullptr && (shown->terminal_tab || shown->log_view);
    wanted.preview = button_visibility(animation, buttons.preview, previewable);
    wanted.browser =
        button_visibility(animation, buttons.browser, shown && document_html_path(*shown));
    wanted.run = button_visibility(animation, buttons.run, runnable);
    // This shrinks the caller's row. The tabs are measured against what remains, so the header has
    // to be handled before the labels are made.
    const HeaderButtons placed = header_buttons_take(row, wanted);
    const bool moving =
        buttons.preview.spring.start || buttons.browser.spring.start || buttons.run.spring.start;

    const Theme& theme = *window.theme;
    FrameHitLists& hits = window.frame.hits;
    const UiTarget& hovered = pane.hovered;
    // The mode is remembered while the document has a preview, so that the switch can still be
    // drawn while it fades out for one that has none.
    if (previewable)
        buttons.shown_view_mode = static_cast<std::uint8_t>(editor::doc_preview_mode(*shown));
    if (rect_has_area(placed.preview_switch) && buttons.shown_view_mode != 255) {
        std::optional<std::uint8_t> segment;
        if (hovered.tag == UiTag::PreviewModeSegment)
            segment = hovered.b1;
        paint_preview_switch(canvas, theme, placed.preview_switch, buttons.shown_view_mode, segment,
                             wanted.preview);
        const std::array<Rect, 3> segments = preview_switch_segments(placed.preview_switch);
        for (std::size_t k = 0; k < segments.size(); ++k)
            record_hit(hits, hits.targets, segments[k], placed.preview_switch,
                       ui_target_byte(UiTag::PreviewModeSegment, static_cast<std::uint8_t>(k)));
    }
    const auto button = [&](const Rect& rect, float visibility, UiTag tag, std::uint16_t icon,
                            float size) {
        // An absent button has an all-zero rect. Leaving here keeps it from being painted and from
        // being hit.
        if (!rect_has_area(rect))
            return;
        paint_header_button(canvas, theme, rect, visibility, hovered.tag == tag, icon, size);
        record_hit(hits, hits.targets, rect, rect, ui_target(tag));
    };
    button(placed.open_in_browser, wanted.browser, UiTag::OpenInBrowserButton, k_browser_icon,
           14.5F);
    button(placed.run_file, wanted.run, UiTag::RunFileButton, k_run_icon, 14.5F);
    if (rect_has_area(placed.move_to_panel)) {
        // `shown` is read without a check: the button is wanted only when there is a document, so
        // an area for it implies one.
        const bool side = shown->terminal_tab && window.frame.tool_panels.sides[0].open;
        button(placed.move_to_panel, 1, UiTag::MoveToPanelButton,
               side ? k_to_side_panel_icon : k_to_panel_icon, 14.5F);
    }
    return moving;
}

} // namespace

void paint_tab_row(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane)
{
    // A canvas without fonts (a frame that only records) has nothing to measure tabs with.
    if (pane.rect == nullptr || pane.rect->top_bar.width <= 0 || canvas.font_system == nullptr)
        return;
    const editor::DocumentSet& docs = window.docs;
    std::vector<TabSource> sources;
    std::vector<bool> modified_list;
    std::vector<std::uint64_t> ids;
    std::optional<std::size_t> active;
    std::optional<std::size_t> preview;
    // Ids without a document are skipped, so sources, modified_list and ids stay parallel.
    // `active` and `preview` are positions in these lists, not in pane.tabs.
    for (const std::uint64_t id : pane.tabs) {
        const std::optional<std::size_t> index = editor::docs_find_id(docs, id);
        if (!index)
            continue;
        const editor::Document& doc = docs.docs[*index];
        if (pane.active_document == id)
            active = ids.size();
        if (window.open_road.preview_tab == id)
            preview = ids.size();
        ids.push_back(id);
        sources.push_back({editor::doc_title(doc), doc.path});
        modified_list.push_back(core::doc_is_modified(doc));
    }
    AnimationContext& animation = window.frame.animation;
    TabRowMotion& motion = tab_row_motion(window.frame.tab_rows, pane.pane);
    bool moving = tab_bookkeeping(animation, motion, ids);

    Rect row = pane.rect->top_bar;
    // paint_header stands left of the || so that it runs even when a tab is already moving; the
    // other way round, the header would vanish during tab animations.
    moving = paint_header(window, canvas, pane, motion, row) || moving;
    TabMetrics metrics;
    metrics.size = window.frame.ui_font_size;
    metrics.small_size = small_ui_font_size(window.frame);
    const std::vector<TabLabel> labels =
        tab_row_labels(*canvas.font_system, sources, metrics, row.width,
                       window.config->editor_full_tab_names.value_or(false));

    // std::vector<bool> has no contiguous storage to span over.
    const std::unique_ptr<bool[]> modified = std::make_unique<bool[]>(modified_list.size());
    std::copy(modified_list.begin(), modified_list.end(), modified.get());
    std::vector<float> grow;
    if (!motion.opening.empty()) {
        for (const std::uint64_t id : ids)
            grow.push_back(open_factor(animation, motion, id));
    }
    std::vector<TabGhost> ghosts;
    float ghost_end = 0;
    for (const ClosingTab& closing : motion.closing) {
        // t runs evenly from 0 to 1, while e starts fast and slows down. Halfway, at t 0.5, e is
        // 0.875 and the ghost's opacity is 0.5.
        const float t = transition_linear(animation, closing.transition);
        const float e = 1 - (1 - t) * (1 - t) * (1 - t);
        const TabPlace& place = closing.place;
        ghosts.push_back({place.x, place.width, place.title, place.icon_name, place.hovered,
                          1 - t * t * (3 - 2 * t), e});
        // Keeps the new-tab button right of the closing tab's shrinking width: a ghost 100 wide at
        // 200 with e at 0.875 ends at 200 + 12.5 + 4 = 216.5. With several ghosts the furthest end
        // counts.
        ghost_end = std::max(ghost_end, place.x + (1 - e) * place.width + k_tab_gap);
    }
    // A row that changed its width shows the active tab again: a narrower window must not
    // leave it scrolled out of sight.
    const bool reveal =
        active && (motion.revealed != ids[*active] || motion.row_width != row.width);
    // Stored only after the comparison above, which needs the width of the last frame.
    motion.row_width = row.width;

    TabPaintInput input;
    input.row = row;
    // The input views the local lists instead of owning them, so they must not change before
    // paint_tabs returns.
    input.labels = labels;
    input.sources = sources;
    input.ids = ids;
    input.modified = {modified.get(), modified_list.size()};
    input.active = active;
    input.preview = preview;
    input.metrics = metrics;
    input.grow = grow;
    input.scroll = {motion.scroll, reveal, ghost_end};
    input.ghosts = ghosts;
    if (pane.hovered.tag == UiTag::PaneTab) {
        // The hovered target names its tab by id. If that tab is no longer listed, no tab counts
        // as hovered.
        const auto hit = std::find(ids.begin(), ids.end(), pane.hovered.w1);
        if (hit != ids.end()) {
            input.hovered = static_cast<std::size_t>(hit - ids.begin());
            input.hovered_close = pane.hovered.b1 == 1;
        }
    }
    const TabRowGeometry geometry = paint_tabs(canvas, *window.theme, input);
    // The scroll comes back clamped and rounded, and the next frame starts from it.
    motion.scroll = geometry.scroll;
    // A tab counts as revealed only once it is fully grown. Until then its slot widens from frame
    // to frame, and the strip has to keep scrolling to hold all of it in view.
    if (active && open_factor(animation, motion, ids[*active]) >= 1)
        motion.revealed = ids[*active];

    FrameHitLists& hits = window.frame.hits;
    const float tab_y = row.y + (row.height - k_tab_height) / 2;
    motion.places.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A growing tab can be hit only over the width it takes in the strip so far, not over its
        // whole label width.
        const float width = labels[i].width * (grow.empty() ? 1.0F : grow[i]);
        const Rect tab{row.x - geometry.scroll + geometry.starts[i], tab_y, width, k_tab_height};
        motion.places.push_back({ids[i], geometry.starts[i], width, labels[i].title,
                                 sources[i].path.value_or(sources[i].title), input.hovered == i});
        // The pane rides in the second word so a click knows which pane's tab it was.
        UiTarget target = ui_target_words(UiTag::PaneTab, ids[i], pane.pane);
        record_hit(hits, hits.targets, tab, geometry.tabs_rect, target);
        // The close button lies inside the tab, and its target differs from the tab's only in b1.
        // The hover test above reads the same value to light the button.
        target.b1 = 1;
        record_hit(hits, hits.targets, tab_close_rect(tab), geometry.tabs_rect, target);
    }
    if (geometry.overflowing)
        record_hit(hits, hits.targets, geometry.tab_list_button, row,
                   ui_target_words(UiTag::AllTabsButton, pane.pane));
    // Asks for another frame while something moves; once all animations have ended, the row stops
    // asking.
    if (moving)
        window.redraw = true;
}

} // namespace quorv::app
