/*
 * Paints the parts of the window around the panes: the log panel with its header buttons and tabs,
 * the sidebar toggle, the window buttons and the rounded corners of the cards. Each button is
 * painted from the current hover state and then leaves a hit record with the same target, which is
 * how the next pointer move finds it. Corners are made by masking: cut_panel_corners paints the
 * frame colour over the corners of a finished card, so it has to run after the card's content.
 * Radii come from panel_corner_radii, which fits a card to a window corner close to it.
 */
#include "quorv-app/panes/window_chrome.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/panes/input_frames.h"
#include "quorv-app/view/label.h"
#include "quorv-app/panes/panes.h"
#include "vorn-render/draw/shadow.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorv::app {

namespace {

// The header's buttons and tabs are 24 px high and start 4 px down, which leaves 4 px below them.
constexpr float k_log_header = 32;
// A tab adds 34 px to its label: 10 before it, then 4, the 16 px close button and 4 after it. The
// widest tab is therefore 220 px.
constexpr float k_log_tab_label_max = 186;
/// Room kept right of the log tabs for the three header buttons.
constexpr float k_log_buttons_room = 92;

bool hovered(const WindowState& window, const UiTarget& target)
{
    return ui_target_eq(window.frame.pointer.hovered, target);
}

/// Device rectangles of a mapped card's four quadrants, split where the corner mask splits it.
std::array<vorn::render::DeviceRect, 4> quadrants(const vorn::render::DeviceRect& d)
{
    // An odd extent gives the extra pixel to the left and top parts: 11 px split into 6 and 5. The
    // order is top left, top right, bottom right, bottom left, the same as that of the corner
    // radii.
    const std::int32_t mx = d.x0 + (d.x1 - d.x0 + 1) / 2;
    const std::int32_t my = d.y0 + (d.y1 - d.y0 + 1) / 2;
    return {
        {{d.x0, d.y0, mx, my}, {mx, d.y0, d.x1, my}, {mx, my, d.x1, d.y1}, {d.x0, my, mx, d.y1}}};
}

struct LogTab {
    std::string label;
    float width = 0;
};

void paint_log_header_buttons(WindowState& window, vorn::render::Canvas& canvas, const Rect& panel,
                              std::vector<HitEntry>& hits)
{
    const Theme& theme = *window.theme;
    const Rect header{panel.x, panel.y, panel.width, k_log_header};
    constexpr std::array<LogPanelHit, 3> kinds{LogPanelHit::Hide, LogPanelHit::Maximise,
                                               LogPanelHit::MoveToEditor};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const float fi = static_cast<float>(i);
        // Buttons are laid out from the right edge inwards with 4 px between them, starting 32, 60
        // and 88 px left of it. That fits the 92 px kept clear of tabs, with 4 px to spare.
        const float bx = panel.right() - 8 - (fi + 1) * 24 - fi * 4;
        const Rect button{bx, panel.y + 4, 24, 24};
        const UiTarget target = ui_target_log_panel(kinds[i]);
        const bool hot = hovered(window, target);
        if (hot)
            fill_rounded(canvas, button, hover_overlay(theme), 6, header);
        const Rgba colour = hot ? theme.text : theme.text_muted;
        const float cx = bx + 12;
        const float cy = panel.y + 16;
        switch (kinds[i]) {
        case LogPanelHit::Hide:
            draw_icon(canvas, icon::panel_hide, colour, header, cx, cy, 12, 0, 1.2F);
            break;
        case LogPanelHit::Maximise:
            draw_icon(canvas,
                      window.frame.log_panel.maximised ? icon::panel_restore : icon::panel_maximise,
                      colour, header, cx, cy, 12, 0, 1.25F);
            break;
        default:
            draw_icon(canvas, icon::panel_to_editor, colour, header, cx, cy, 10.125F, 0, 1.2F);
            break;
        }
        record_hit(window.frame.hits, hits, button, header, target);
    }
}

void paint_log_tabs(WindowState& window, vorn::render::Canvas& canvas, const Rect& panel,
                    std::vector<HitEntry>& hits)
{
    const Theme& theme = *window.theme;
    const LogPanel& log = window.frame.log_panel;
    const float small = small_ui_font_size(window.frame);
    std::vector<LogTab> tabs;
    std::vector<float> widths;
    for (const editor::Document& doc : log.documents) {
        LogTab tab;
        const std::string name = display_safe_text(doc.custom_name.value_or(std::string()));
        // Without a font system nothing can be measured, so the label stays whole and the tab gets
        // only its 34 px of padding.
        if (canvas.font_system != nullptr) {
            tab.label = ellipsize_to_width(*canvas.font_system, name, EllipsisPlace::End, small,
                                           k_log_tab_label_max);
            tab.width =
                vorn::render::text_measure_width(*canvas.font_system, ui_font(small), tab.label) +
                34;
        } else {
            tab.label = name;
            tab.width = 34;
        }
        widths.push_back(tab.width);
        tabs.push_back(std::move(tab));
    }
    const Rect strip{panel.x, panel.y, std::max(panel.width - k_log_buttons_room, 0.0F),
                     k_log_header};
    const float limit = panel.right() - k_log_buttons_room;
    // Needs at least one tab, since size() - 1 would wrap round on an empty list. paint_log_panel
    // returns early when there are no documents.
    const std::size_t active = std::min(log.active, tabs.size() - 1);
    // The first tab starts 8 px into the strip, so that much is taken off the room.
    const std::size_t first = log_panel_first_tab(widths, active, strip.width - 8);
    float tx = panel.x + 8;
    for (std::size_t i = first; i < tabs.size(); ++i) {
        const LogTab& tab = tabs[i];
        const Rect rect{tx, panel.y + 4, tab.width, 24};
        // Tabs stop at the first one that would run under the header buttons. The active tab is
        // painted even if it is too wide, and the strip clips it.
        if (i != active && rect.right() > limit)
            break;
        const UiTarget tab_target = ui_target_log_panel(LogPanelHit::Tab, i);
        const UiTarget close_target = ui_target_log_panel(LogPanelHit::TabClose, i);
        const bool over_close = hovered(window, close_target);
        // The close button counts as part of its tab's hover. Otherwise it would vanish as soon as
        // the pointer moved onto it, because it is painted only for a hovered tab.
        const bool over = hovered(window, tab_target) || over_close;
        if (i == active)
            fill_rounded(canvas, rect, card_hover(theme), 6, strip);
        else if (over)
            fill_rounded(canvas, rect, hover_overlay(theme), 6, strip);
        draw_label_centered(canvas, tx + 10, rect, tab.label,
                            i == active ? theme.text : theme.text_muted, small, strip);
        record_hit(window.frame.hits, hits, rect, strip, tab_target);
        if (over) {
            const Rect close{rect.right() - 20, panel.y + 8, 16, 16};
            if (over_close)
                fill_rounded(canvas, close, hover_overlay(theme), 6, strip);
            draw_icon(canvas, icon::close, over_close ? theme.text : theme.text_dim, strip,
                      close.x + 8, close.y + 8, 9, 0, 1.25F);
            record_hit(window.frame.hits, hits, close, strip, close_target);
        }
        tx += tab.width + 4;
    }
}

} // namespace

std::array<float, 4> panel_corner_radii(const Rect& rect, const Rect& window,
                                        const std::array<float, 4>& window_radius)
{
    const float left = rect.x - window.x;
    const float top = rect.y - window.y;
    const float right = window.right() - rect.right();
    const float bottom = window.bottom() - rect.bottom();
    const std::array<std::array<float, 2>, 4> offsets{
        {{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
    // Corners away from the window's corners keep a radius of 10.
    std::array<float, 4> radii{10, 10, 10, 10};
    for (std::size_t i = 0; i < 4; ++i) {
        const float r = window_radius[i];
        const float a = offsets[i][0];
        const float b = offsets[i][1];
        // A corner counts as near when both its distances are below the window's radius; half a
        // pixel outside is still accepted. With radius 16, distances 6 and 4 give 16 - 6 = 10,
        // while 12 and 4 would give 4 and are raised to half the radius, 8.
        if (r > 0 && a >= -0.5F && a < r && b >= -0.5F && b < r)
            radii[i] = std::max(r - std::max({a, b, 0.0F}), r * 0.5F);
    }
    return radii;
}

void cut_panel_corners(WindowState& window, vorn::render::Canvas& canvas, const Rect& rect)
{
    if (!rect_has_area(rect))
        return;
    const Rgba colour = window.theme->frame;
    const std::array<float, 4> radii =
        panel_corner_radii(rect, window.layout.window, window.frame.window_corner_radius);
    // Equal radii need only one mask over the whole card.
    if (std::all_of(radii.begin(), radii.end(), [&](float r) { return r == radii[0]; })) {
        vorn::render::canvas_mask_rounded_corners(canvas, logical(rect), colour, radii[0]);
        return;
    }
    const vorn::render::DeviceRect whole = vorn::render::canvas_map_nearest(canvas, logical(rect));
    const vorn::render::DeviceRect old_clip = canvas.clip;
    const std::array<vorn::render::DeviceRect, 4> parts = quadrants(whole);
    // The mask call takes a single radius for all corners, so it runs once per quadrant with the
    // clip narrowed to that quadrant, and each radius shows only at its own corner.
    for (std::size_t i = 0; i < 4; ++i) {
        canvas.clip = vorn::render::rect_intersect(old_clip, parts[i]);
        if (!canvas.clip.empty())
            vorn::render::canvas_mask_rounded_corners(canvas, logical(rect), colour, radii[i]);
    }
    // The canvas is shared with the painters that follow, so the clip has to be put back.
    canvas.clip = old_clip;
}

std::size_t log_panel_first_tab(std::span<const float> tab_widths, std::size_t active, float room)
{
    if (tab_widths.empty())
        return 0;
    // Starts at the active tab and adds tabs to its left while they fit with 4 px gaps. Four tabs
    // of 100 px with the last one active and room for 320 give 100, 204 and 308; the next sum,
    // 412, is too wide, so the result is 1. An active tab wider than the room is returned itself.
    std::size_t first = std::min(active, tab_widths.size() - 1);
    float used = tab_widths[first];
    while (first > 0) {
        const float wider = used + 4 + tab_widths[first - 1];
        if (wider > room)
            break;
        used = wider;
        --first;
    }
    return first;
}

void paint_log_panel(WindowState& window, vorn::render::Canvas& canvas)
{
    const LogPanel& log = window.frame.log_panel;
    const Rect panel = window.layout.git_log;
    if (!log.panel_mode || log.documents.empty() || !(panel.height > 0))
        return;
    const Theme& theme = *window.theme;
    fill_rounded(canvas, panel, theme.card, 0);
    // While the panel closes it is painted but none of its elements can be clicked.
    std::vector<HitEntry> discarded;
    // Both header painters write to whichever list is chosen here, so they need no check of their
    // own for a closing panel.
    std::vector<HitEntry>& hits = log.open ? window.frame.hits.log_panel : discarded;
    hits.clear();
    paint_log_header_buttons(window, canvas, panel, hits);
    paint_log_tabs(window, canvas, panel, hits);
    // The divider is the last pixel row of the 32 px header, directly above the body.
    fill_rounded(canvas, {panel.x, panel.y + 31, panel.width, 1}, divider_shade(theme), 0);
    // The stored index may lie past the last document, so it is limited to the list, as
    // paint_log_tabs does. The highlighted tab and the body then agree.
    const std::size_t active = std::min(log.active, log.documents.size() - 1);
    const Rect body{panel.x, panel.y + k_log_header, panel.width,
                    std::max(panel.height - k_log_header, 0.0F)};
    paint_git_log_view(window, canvas, log.documents[active].id, body);
}

void paint_sidebar_toggle(WindowState& window, vorn::render::Canvas& canvas)
{
    const Rect& button = window.layout.sidebar_button;
    if (!rect_has_area(button))
        return;
    const Theme& theme = *window.theme;
    const UiTarget target = ui_target(UiTag::SidebarToggle);
    if (hovered(window, target))
        fill_rounded(canvas, button, hover_overlay(theme), 6, window.layout.window);
    // The two toggle icons have consecutive numbers, the second being the one for a shown sidebar.
    const auto number = static_cast<std::uint16_t>(icon::sidebar_toggle +
                                                   (window.layout_inputs.sidebar_shown ? 1 : 0));
    // The centre is rounded to a whole number: a button at x = 10 with width 29 has its centre at
    // 24.5, which becomes 25.
    draw_icon(canvas, number, theme.text_muted, window.layout.window,
              std::round(button.x + button.width / 2), std::round(button.y + button.height / 2),
              14.5F, 0, 1.25F);
    record_hit(window.frame.hits, window.frame.hits.targets, button, window.layout.window, target);
}

void paint_window_buttons(WindowState& window, vorn::render::Canvas& canvas)
{
    const Rect& controls = window.layout.window_buttons;
    if (!(controls.width > 0))
        return;
    const Theme& theme = *window.theme;
    for (std::uint8_t i = 0; i < 3; ++i) {
        // A step of 30 with a width of 28 leaves 2 px between buttons, which start at 0, 30 and
        // 60. The loop index is also the WindowButton value and the byte stored in the target.
        const Rect button{controls.x + 30 * static_cast<float>(i), controls.y, 28, 28};
        const UiTarget target = ui_target_byte(UiTag::WindowButton, i);
        const bool hot = hovered(window, target);
        const bool close = i == static_cast<std::uint8_t>(WindowButton::Close);
        Rgba colour = theme.text_muted;
        if (hot) {
            fill_rounded(canvas, button, close ? theme.error : hover_overlay(theme), 6,
                         window.layout.window);
            colour = close ? theme.white : theme.text;
        }
        const float cx = button.x + 14;
        const float cy = button.y + 14;
        // The button that is neither minimise nor close is the maximise button, whose icon depends
        // on whether the window is maximised.
        if (i == static_cast<std::uint8_t>(WindowButton::Minimise))
            draw_icon(canvas, icon::window_minimise, colour, button, cx, cy, 12.857142F, 0, 1.25F);
        else if (!close)
            draw_icon(canvas,
                      window.frame.window_maximised ? icon::window_restore : icon::window_maximise,
                      colour, button, cx, cy, 11.25F, 0, 1.25F);
        else
            draw_icon(canvas, icon::close, colour, button, cx, cy, 13.5F, 0, 1.25F);
        record_hit(window.frame.hits, window.frame.hits.targets, button, window.layout.window,
                   target);
    }
}

void paint_corner_pass(WindowState& window, vorn::render::Canvas& canvas)
{
    const WindowLayout& layout = window.layout;
    const LogPanel& log = window.frame.log_panel;
    const bool log_maximised = log.maximised && log.open && layout.git_log.height > 0;
    const bool dock_maximised = std::any_of(
        window.layout_inputs.tool_panels.begin(), window.layout_inputs.tool_panels.end(),
        [](const ToolPanelShape& panel) { return panel.maximised; });
    // Masking paints over whatever is on top by now. When a maximised panel covers the editor
    // card, cutting the card here would leave frame-coloured corners on that panel, so the card is
    // left out; a maximised log panel leaves out the sidebar as well.
    if (!log_maximised) {
        if (layout.sidebar.right() > 0)
            cut_panel_corners(window, canvas, layout.sidebar);
        if (!dock_maximised)
            cut_panel_corners(window, canvas, editor_card_rect(layout));
    }
    // The side panels and the log panel get their own corners cut even when one of them is
    // maximised.
    for (const Rect& panel : layout.tool_panels) {
        if (rect_has_area(panel))
            cut_panel_corners(window, canvas, panel);
    }
    if (layout.git_log.height > 0)
        cut_panel_corners(window, canvas, layout.git_log);
}

} // namespace quorv::app
