/*
 * Lays out the cascade of a context menu and paints its panels one at a time. Layout walks the
 * levels from the root outwards: measure_level sets columns and size, place_root or place_submenu
 * picks the spot, and finish_level pulls the panel into the area, bounds the scroll and builds the
 * row rectangles. That order matters, since a submenu is placed from the finished panel and row
 * rectangles of its parent. Painting takes panel and row rectangles from MenuLevel as layout left
 * them, so layout has to run first, with the same MenuSizes.
 */
#include "quorv-app/view/dialog_menu.h"

#include "quorv-app/view/file_kind.h"
#include "quorv-app/view/file_kind_icon.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/widgets.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quorv::app {

namespace {

/// The window's keyed springs and timers of menu panels.
constexpr std::uint64_t k_menu_motion = 13;
constexpr float k_edge = 8;
// Blank band above the first row and below the last, counted in content_height and kept free of
// rows when painting.
constexpr float k_margin = 5;

constexpr std::uint16_t k_icon_magnifier = 125;
constexpr std::uint16_t k_icon_check = 11;
constexpr std::uint16_t k_icon_chevron = 12;

float measure(vorn::render::FontSystem& fonts, std::string_view text, float size)
{
    return vorn::render::text_measure_width(fonts, ui_font(size), text);
}

// A file row reserves the icon column even with no_kind_icon set, so its label still lines up with
// the other rows.
bool row_has_icon(const MenuItem& item)
{
    return item.kind == MenuItem::Kind::File ||
           ((item.kind == MenuItem::Kind::Command || item.kind == MenuItem::Kind::Submenu) &&
            item.icon);
}

// Only a command grows for its detail, matching paint_row, which draws the second line for
// commands alone.
float row_height(const MenuItem& item)
{
    if (item.kind == MenuItem::Kind::Separator)
        return 9;
    return item.kind == MenuItem::Kind::Command && item.detail ? 40 : 24;
}

// Width of a row's text and trailing parts, without the mark and icon columns, which measure_level
// adds once they are known for the whole panel.
float row_text_width(vorn::render::FontSystem& fonts, const MenuItem& item, const MenuSizes& sizes)
{
    switch (item.kind) {
    case MenuItem::Kind::Separator:
        return 0;
    case MenuItem::Kind::Command: {
        float width = measure(fonts, item.label, sizes.ui);
        if (item.detail)
            width = std::max(width, measure(fonts, *item.detail, sizes.small));
        // The shortcut is added after the wider of label and detail is taken, because paint_row
        // keeps both lines clear of it.
        if (item.shortcut)
            width += measure(fonts, *item.shortcut, sizes.small) + 28;
        return width;
    }
    case MenuItem::Kind::Submenu:
        return measure(fonts, item.label, sizes.ui) + 28;
    case MenuItem::Kind::File:
        return measure(fonts, item.label, sizes.ui) + (item.no_kind_icon ? 28 : 0);
    case MenuItem::Kind::Search:
        return measure(fonts, item.label, sizes.ui);
    }
    return 0;
}

/// Columns, width and heights of a level; the place comes after.
void measure_level(vorn::render::FontSystem& fonts, MenuLevel& level, const Rect& area,
                   const MenuSizes& sizes, float min_width)
{
    // Both columns belong to the panel, not the row: a single row that needs one shifts the labels
    // of all of them.
    const bool mark =
        std::any_of(level.rows.begin(), level.rows.end(), menu_item_needs_mark_column);
    const bool icon = std::any_of(level.rows.begin(), level.rows.end(), row_has_icon);
    level.mark_column = mark ? 24 : 12;
    level.icon_column = icon ? 22 : 0;
    const float columns = level.mark_column + level.icon_column;
    float widest = 0;
    float content = 2 * k_margin;
    for (const MenuItem& row : level.rows) {
        widest = std::max(widest, row_text_width(fonts, row, sizes) + columns + 12);
        content += row_height(row);
    }
    // Rounded up so that a fractional text width does not cost the label its last characters.
    float width = std::clamp(std::ceil(widest), 160.0F, 420.0F);
    width = std::max(width, min_width);
    // The area is applied last and so beats both the 160 px floor and min_width: an area 170 px
    // wide gives at most 154. An area under 16 px gives 0, not a negative width.
    width = std::max(std::min(width, area.width - 2 * k_edge), 0.0F);
    // Keeps the full height even where the panel is cut; place_root compares it with the free room
    // and finish_level derives the scroll range from it.
    level.content_height = content;
    level.panel.width = width;
    level.panel.height = std::max(std::min(content, area.height - 2 * k_edge), 0.0F);
}

void place_root(MenuLevel& level, const MenuAnchor& anchor, const Rect& area)
{
    Rect& panel = level.panel;
    const float low = area.y + k_edge;
    const float high = area.bottom() - k_edge;
    if (anchor.bottom) {
        const float below = high - (*anchor.bottom + 1);
        const float above = std::max((anchor.top - 1) - low, 0.0F);
        // Below is preferred. The panel goes above if it fits there, or if neither side fits and
        // above has more room: content 300 with 200 below and 250 above opens upward, cut to 250
        // and scrolling.
        if (level.content_height > below && (above >= level.content_height || above > below)) {
            panel.height = std::min(panel.height, above);
            panel.y = anchor.top - 1 - panel.height;
        } else {
            panel.height = std::max(std::min(panel.height, below), 0.0F);
            panel.y = *anchor.bottom + 1;
        }
    } else {
        // At a point the height is not cut. The panel flips upward only if it overflows below and
        // fits above; otherwise it stays at the point and finish_level shifts it.
        const bool fits_below = anchor.top + panel.height <= high;
        panel.y =
            fits_below || anchor.top - panel.height < low ? anchor.top : anchor.top - panel.height;
    }
    // paint_row starts labels after both columns, so stepping back by their widths puts the label
    // itself at text_x.
    if (anchor.text_x)
        panel.x = *anchor.text_x - (level.mark_column + level.icon_column);
    else
        panel.x = anchor.open_left ? anchor.x - panel.width : anchor.x;
}

void place_submenu(MenuLevel& level, const MenuLevel& parent, const Rect& area)
{
    Rect& panel = level.panel;
    const std::size_t row = parent.open_row.value_or(0);
    // Raised by the margin so that the submenu's first row is level with the row that opened it.
    // Without an open row, row 0 stands in, and without row rectangles the parent's top edge.
    panel.y = (row < parent.row_rects.size() ? parent.row_rects[row].y : parent.panel.y) - k_margin;
    const float right = parent.panel.right() - 2;
    // Overlaps the parent by 2 px on whichever side it opens. The left side is not checked for
    // room; finish_level corrects an overflow there.
    panel.x =
        right + panel.width <= area.right() - k_edge ? right : parent.panel.x - panel.width + 2;
}

void finish_level(MenuLevel& level, const Rect& area)
{
    Rect& panel = level.panel;
    // The upper limit is applied before the lower one, so a panel too large for the area keeps its
    // left and top edges inside.
    panel.x = std::max(std::min(panel.x, area.right() - k_edge - panel.width), area.x + k_edge);
    panel.y = std::max(std::min(panel.y, area.bottom() - k_edge - panel.height), area.y + k_edge);
    // Bounded anew on every layout, since rows or area may have shrunk: content 970 in a panel of
    // 591 scrolls by at most 379.
    level.scroll =
        std::clamp(level.scroll, 0.0F, std::max(level.content_height - panel.height, 0.0F));
    level.row_rects.clear();
    // Rows move in whole pixels while level.scroll keeps its fraction. With the panel at 100 and a
    // scroll of 30.4 the first row starts at 75, above the panel, and painting clips it.
    float y = panel.y + k_margin - std::round(level.scroll);
    for (const MenuItem& row : level.rows) {
        const float h = row_height(row);
        level.row_rects.push_back({panel.x, y, panel.width, h});
        y += h;
    }
}

/// Where the icons of a row sit vertically: on the label line of its first 24 px.
float icon_centre_y(vorn::render::FontSystem& fonts, const Rect& row, float size)
{
    const vorn::render::FontMetrics metrics =
        vorn::render::font_system_metrics(fonts, ui_font(size));
    // Half the mean of x-height and capital height, the distance from the baseline up to the
    // visual middle of the text. With heights 7 and 9.5 q is 4.125; for a row at 100 the baseline
    // rounds to 116, the middle is 111.875, and the icon centre lands on 112, to the nearest half
    // pixel.
    const float q = (metrics.x_height + metrics.cap_height) / 4;
    return std::round(2 * (std::round(row.y + 12 + q) - q)) / 2;
}

Rgba separator_colour(const Theme& theme)
{
    return theme.dark ? Rgba{1, 1, 1, 0.06F} : Rgba{0, 0, 0, 0.07F};
}

void paint_separator(vorn::render::Canvas& canvas, const Theme& theme, const MenuLevel& level,
                     std::size_t index, const Rect& clip)
{
    // Halfway between the glyphs of the neighbours, on a device pixel.
    const Rect& row = level.row_rects[index];
    const float scale = canvas.scale > 0 ? canvas.scale : 1;
    // At scale 1.25 a row at 101 with height 9 gives 105, or 131.25 device pixels, which rounds to
    // 131 and comes back as 104.8.
    const float y = std::round((row.y + row.height / 2 - 0.5F) * scale) / scale;
    fill_rounded(canvas, {row.x + 10, y, row.width - 20, 1}, separator_colour(theme), 0, clip);
}

void paint_row(vorn::render::Canvas& canvas, const Theme& theme, const MenuLevel& level,
               std::size_t index, const MenuSizes& sizes, const Rect& clip)
{
    vorn::render::FontSystem& fonts = *canvas.font_system;
    const MenuItem& item = level.rows[index];
    const Rect& row = level.row_rects[index];
    // Label and shortcut stay on the first 24 px, also in a 40 px row with a detail line.
    const Rect line{row.x, row.y, row.width, 24};
    const float icon_y = icon_centre_y(fonts, row, sizes.ui);
    if (item.kind == MenuItem::Kind::Search) {
        // The magnifier uses the mark column when it is wide; the 12 px column is too narrow, so
        // it moves to the right end.
        const float mx = level.mark_column == 24 ? row.x + 13 : row.right() - 16;
        draw_icon(canvas, k_icon_magnifier, theme.text_muted, clip, mx, icon_y, 10.016129F, 0,
                  1.25F);
        draw_label_centered(canvas, row.x + level.mark_column + level.icon_column, line, item.label,
                            theme.text, sizes.ui, clip);
        fill_rounded(canvas, {row.x + 10, row.bottom() - 1, row.width - 20, 1},
                     separator_colour(theme), 0, clip);
        return;
    }
    // A disabled row gets no highlight even when the hovered index points at it.
    const bool hovered = level.hovered == index && item.enabled;
    Rgba label = item.enabled ? theme.text : theme.text_dim;
    Rgba secondary = item.enabled ? theme.text_muted : theme.text_dim;
    if (hovered) {
        fill_rounded(canvas, {row.x + 4, row.y + 1, row.width - 8, row.height - 2},
                     theme.accent_fill, 6, clip);
        label = theme.white;
        secondary = with_alpha(theme.white, 0.8F);
    }
    if (item.checked)
        draw_icon(canvas, k_icon_check, label, clip, row.x + 13, icon_y, 11.571427F, 0, 1.25F);
    const float icon_x = row.x + level.mark_column;
    if (item.kind == MenuItem::Kind::File && !item.no_kind_icon) {
        const FileKindIcon kind = file_kind_icon(file_kind_by_name(item.label), theme.dark);
        draw_file_kind_icon(canvas, kind, clip, kind.tint, icon_x, icon_y - 7.5F);
    } else if (item.icon)
        draw_icon(canvas, *item.icon, label, clip, icon_x + 8, icon_y, 14, 0, 1.25F);
    // Space left for the text, less 12 px at the right. A 160 px panel with a 12 px mark column
    // and no icons leaves 136; a 40 px shortcut reduces that to 82.
    float room = row.width - level.mark_column - level.icon_column - 12;
    if (item.shortcut) {
        const float w = measure(fonts, *item.shortcut, sizes.small);
        draw_label_centered(canvas, row.right() - 12 - w, line, *item.shortcut, secondary,
                            sizes.small, clip);
        room -= w + 14;
    }
    if (item.kind == MenuItem::Kind::Submenu) {
        draw_icon(canvas, k_icon_chevron, secondary, clip, row.right() - 15, icon_y, 9, 0, 1.2F);
        room -= 14;
    }
    // In a narrow panel room can fall below zero, hence the floor.
    const std::string shown = ellipsize_to_width(fonts, item.label, EllipsisPlace::Middle, sizes.ui,
                                                 std::max(room, 0.0F));
    draw_label_centered(canvas, icon_x + level.icon_column, line, shown, label, sizes.ui, clip);
    if (item.kind == MenuItem::Kind::Command && item.detail) {
        const std::string detail = ellipsize_to_width(fonts, *item.detail, EllipsisPlace::Middle,
                                                      sizes.small, std::max(room, 0.0F));
        draw_label_centered(canvas, icon_x + level.icon_column, {row.x, row.y + 18, row.width, 20},
                            detail, secondary, sizes.small, clip);
    }
}

} // namespace

bool menu_item_needs_mark_column(const MenuItem& item)
{
    switch (item.kind) {
    case MenuItem::Kind::Command:
        return item.checked || item.checkable;
    case MenuItem::Kind::Submenu:
        // Recurses through nested submenus, so a checkable command several levels down already
        // widens the column here.
        return item.checked ||
               std::any_of(item.children.begin(), item.children.end(), menu_item_needs_mark_column);
    case MenuItem::Kind::File:
        return true;
    case MenuItem::Kind::Separator:
    case MenuItem::Kind::Search:
        return false;
    }
    return false;
}

void layout_context_menu(vorn::render::FontSystem& fonts, ContextMenu& menu, const Rect& area,
                         const MenuSizes& sizes, AnimationContext& animation, UiMotion& motion)
{
    for (std::size_t i = 0; i < menu.levels.size(); ++i) {
        MenuLevel& level = menu.levels[i];
        measure_level(fonts, level, area, sizes, i == 0 ? menu.min_width : 0);
        if (i == 0)
            place_root(level, menu.anchor, area);
        else
            place_submenu(level, menu.levels[i - 1], area);
        finish_level(level, area);
        // The slide is chosen once per level; later layouts move the panel without restarting its
        // opening.
        if (level.laid_out)
            continue;
        level.laid_out = true;
        if (i == 0) {
            // The offset points from the panel back towards the anchor, judged by the final place
            // after finish_level.
            level.slide_y = menu.anchor.top <= level.panel.y ? -4.0F : 4.0F;
        } else {
            const bool right = level.panel.x > menu.levels[i - 1].panel.x;
            level.slide_x = right ? -4.0F : 4.0F;
        }
        if (animations_allowed(animation)) {
            spring_set(motion, k_menu_motion, i,
                       anim_spring_start(animation, SpringKind::Fast, 0, 1));
            timer_set(motion, k_menu_motion, i,
                      anim_start_transition(animation, std::chrono::milliseconds(110)));
        }
    }
}

void paint_menu_panel(vorn::render::Canvas& canvas, const Theme& theme, const MenuLevel& level,
                      const MenuSizes& sizes)
{
    // paint_row dereferences the font system, so this check must stay ahead of the loop.
    if (canvas.font_system == nullptr || !rect_has_area(level.panel))
        return;
    const Rect& panel = level.panel;
    paint_floating_panel(canvas, theme, panel, 8);
    fill_rounded(canvas, panel, theme.popup, 8);
    const Rect band{panel.x, panel.y + k_margin, panel.width, panel.height - 2 * k_margin};
    // Bounded by both lists, as rows may have changed since the rectangles were built.
    for (std::size_t i = 0; i < level.rows.size() && i < level.row_rects.size(); ++i) {
        const Rect& row = level.row_rects[i];
        if (row.bottom() <= band.y)
            continue;
        // Rectangles run from top to bottom, so nothing after this row can reach the band.
        if (row.y >= band.bottom())
            break;
        if (level.rows[i].kind == MenuItem::Kind::Separator)
            paint_separator(canvas, theme, level, i, band);
        else
            paint_row(canvas, theme, level, i, sizes, band);
    }
}

} // namespace quorv::app
