#include "quorv-app/shell/root_frame.h"

#include "quorv-app/app/overlay_slots.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/panes/drop_target.h"
#include "quorv-app/cards/hint_card.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/panes/panes.h"
#include "quorv-app/picker/picker_painter.h"
#include "quorv-app/status_bar/status_bar.h"
#include "quorv-app/panes/tool_panels.h"
#include "quorv-app/cards/tooltip_layer.h"
#include "quorv-app/panes/window_chrome.h"
#include "vorn-render/draw/fill.h"
#include "vorn-render/draw/layer.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/draw/wall.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace quorv::app {

namespace {

constexpr std::size_t k_form_slot = 2;
constexpr std::size_t k_find_in_files_slot = 4;

bool same_panels(std::span<const vorn::render::PanelRect> a,
                 std::span<const vorn::render::PanelRect> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const vorn::render::PanelRect& x, const vorn::render::PanelRect& y) {
                          return x.x0 == y.x0 && x.y0 == y.y0 && x.x1 == y.x1 && x.y1 == y.y1 &&
                                 x.colour == y.colour;
                      });
}

/// Clears the canvas clip to the window's clear colour (or to transparent), as the region
/// painter does before a pass.
void clear_clip(vorn::render::Canvas& canvas)
{
    const vorn::render::DeviceRect rect =
        vorn::render::rect_intersect(canvas.clip, vorn::render::target_bounds(canvas.target));
    if (rect.empty())
        return;
    if (!canvas.opaque_target) {
        vorn::render::target_clear_rect_transparent(canvas.target, rect);
        return;
    }
    vorn::render::WallPaint wall;
    if (canvas.wall.present())
        wall = vorn::render::wall_colours(canvas.wall, canvas.clear_colour);
    vorn::render::target_fill_rect(canvas.target, rect, canvas.clear_colour | 0xFF000000U, rect,
                                   std::nullopt, canvas.wall.present() ? &wall : nullptr);
}

/// Every background fill this frame lays: the three cards and the side tool panel cards.
std::vector<vorn::render::PanelRect> expected_fills(const WindowState& window,
                                                    const vorn::render::Canvas& canvas)
{
    std::vector<vorn::render::PanelRect> out;
    const Rgba& card = window.theme->card;
    for (const Rect& rect : background_cards(window))
        out.push_back(panel_of(canvas, rect, card));
    for (const Rect& slot : window.layout.tool_panels) {
        if (rect_has_area(slot))
            out.push_back(panel_of(canvas, slot, card));
    }
    return out;
}

void paint_background(WindowState& window, vorn::render::Canvas& canvas)
{
    const std::vector<Rect> cards = background_cards(window);
    // The region painter already laid these fills when they equal last frame's; the side
    // panel cards count too, or a frame with an open side panel would never skip.
    const bool laid = same_panels(canvas.panel_rects, expected_fills(window, canvas));
    if (!laid) {
        vorn::render::canvas_flush_deferred_batch(canvas);
        if (!canvas.panel_rects.empty())
            clear_clip(canvas);
    }
    for (const Rect& rect : cards) {
        if (laid)
            window.frame.background_fills.push_back(panel_of(canvas, rect, window.theme->card));
        else
            fill_background_card(window, canvas, rect, window.theme->card);
    }
}

/// Keeps each selectable-text kind's region id from the last frame, and drops a held selection
/// whose region is gone.
void selectable_text_bookkeeping(FrameState& frame)
{
    for (std::uint8_t kind = 0; kind < frame.selectable_slots.size(); ++kind) {
        std::uint64_t id = 0;
        for (const SelectableTextRegion& region : frame.hits.selectable_text) {
            if (region.kind == kind) {
                id = region.id;
                break;
            }
        }
        SelectableSlot& slot = frame.selectable_slots[kind];
        if (slot.id != id) {
            slot.id = id;
            slot.counter = 0;
        }
    }
    if (!frame.selection)
        return;
    const bool kept = std::any_of(
        frame.hits.selectable_text.begin(), frame.hits.selectable_text.end(),
        [&](const SelectableTextRegion& region) {
            return region.kind == frame.selection->kind && region.id == frame.selection->id;
        });
    if (!kept)
        frame.selection.reset();
}

/// The form panel's shade over the whole window: full while shown and at rest, fading with the
/// slot otherwise.
void paint_form_layer(WindowState& window, vorn::render::Canvas& canvas)
{
    const bool shown = form_panel_shown(window);
    overlay_anim_set(window, k_form_slot, shown);
    OverlaySlot& slot = window.frame.overlays[k_form_slot];
    const AnimationContext& animation = window.frame.animation;
    const Rgba shade = window.theme->shade_1;
    auto fill_shade = [&](float opacity) {
        fill_rounded(canvas, window.layout.window, with_alpha(shade, shade.a * opacity), 0);
    };
    if (!shown) {
        if (slot.transition && slot.cached) {
            const float rest = 1 - transition_linear(animation, *slot.transition);
            fill_shade(rest * rest * rest);
            overlay_paint_closing(window, canvas, k_form_slot);
        }
        return;
    }
    fill_shade(slot.transition ? transition_progress(animation, *slot.transition) : 1.0F);
    paint_form_panel(window, canvas);
}

/// What the first pass of a frame recorded, kept through a later pass of the same frame: that
/// pass paints the same state again in another rectangle and may leave out what its clip does
/// not reach. Its painters still find the first pass's records (a tooltip looks up its anchor
/// there); what they add is dropped when the pass ends.
class FirstPassRecords {
public:
    explicit FirstPassRecords(FrameState& frame)
        : m_frame(frame)
        , m_hits(frame.hits)
        , m_fills(std::exchange(frame.background_fills, {}))
        , m_scrollbars(frame.scrollbars_shown)
        , m_width_marker(frame.editor_width_marker)
        , m_preview(frame.preview_painted)
    {
    }
    FirstPassRecords(const FirstPassRecords&) = delete;
    FirstPassRecords& operator=(const FirstPassRecords&) = delete;
    ~FirstPassRecords()
    {
        m_frame.hits = std::move(m_hits);
        m_frame.background_fills = std::move(m_fills);
        m_frame.scrollbars_shown = m_scrollbars;
        m_frame.editor_width_marker = m_width_marker;
        m_frame.preview_painted = m_preview;
    }

private:
    FrameState& m_frame;
    FrameHitLists m_hits;
    std::vector<vorn::render::PanelRect> m_fills;
    std::array<bool, 29> m_scrollbars;
    float m_width_marker;
    bool m_preview;
};

} // namespace

void paint_root_frame(WindowState& window, vorn::render::Canvas& canvas)
{
    FrameState& frame = window.frame;
    if (paint_settings_from_cache(window, canvas))
        return;
    std::optional<FirstPassRecords> first_pass;
    if (canvas.pass > 0) {
        first_pass.emplace(frame);
    } else {
        selectable_text_bookkeeping(frame);
        frame_hits_reset(frame.hits);
    }
    frame.background_fills.clear();
    paint_background(window, canvas);

    // A file-tree row stays hovered only while the pointer is over the tree (or over the box
    // that shows the row's cut label).
    if (frame.pointer.hovered.tag == UiTag::TreeRow &&
        !rect_contains(window.layout.sidebar_body, frame.pointer.x, frame.pointer.y))
        frame.pointer.hovered = UiTarget{};

    frame.scrollbars_shown.fill(false);
    frame.editor_width_marker = 0;
    frame.preview_painted = false;

    if (window.layout.sidebar.right() > 0)
        paint_sidebar_view(window, canvas);
    paint_panes(window, canvas);
    record_diagnostic_markers(window);
    paint_tool_panels(window, canvas);
    paint_log_panel(window, canvas);
    paint_sidebar_toggle(window, canvas);
    paint_window_buttons(window, canvas);
    paint_status_bar(window, canvas);
    paint_corner_pass(window, canvas);

    paint_drop_target_highlight(window, canvas);
    paint_label_overflow_boxes(window, canvas);
    paint_change_popup(window, canvas);
    paint_find_bar(window, canvas);

    paint_find_in_files(window, canvas);
    overlay_paint_closing(window, canvas, k_find_in_files_slot);
    overlay_paint_closing(window, canvas, 1);
    overlay_paint_closing(window, canvas, 0);
    paint_input_dialog(window, canvas);
    paint_overlay_picker(window, canvas);

    paint_cards_layer(window, canvas);
    paint_form_layer(window, canvas);
    const bool form = form_panel_shown(window);
    if (!form && window.settings_open)
        paint_settings_overlay(window, canvas);
    paint_choice_menu(window, canvas);
    paint_popups(window, canvas);
    if (!form && !window.settings_open && !frame.modal_open && !frame.context_menu_open)
        paint_tooltip_layer(window, canvas);
}

} // namespace quorv::app
