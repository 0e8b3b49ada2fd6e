/*
 * Paints window background cards and runs the opening and closing of overlays, addressed by slot
 * index. A change of shown state starts a slot's transition and spring; the snapshot keeps a layer
 * of the overlay, and the closing paint draws that layer while it fades. An index beyond the slots
 * is ignored throughout.
 */
#include "quorv-app/app/overlay_slots.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/view/shapes.h"
#include "vorn-render/draw/fill.h"
#include "vorn-render/draw/layer.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/draw/wall.h"

#include <utility>

namespace quorv::app {

vorn::render::PanelRect panel_of(const vorn::render::Canvas& canvas, const Rect& rect,
                                 const Rgba& colour)
{
    vorn::render::DeviceRect d = vorn::render::canvas_map_nearest(canvas, logical(rect));
    // Takes the canvas translation back out, so the recorded panel does not depend on where the
    // canvas is shifted.
    d.x0 -= canvas.translation.x;
    d.x1 -= canvas.translation.x;
    d.y0 -= canvas.translation.y;
    d.y1 -= canvas.translation.y;
    return {d.x0, d.y0, d.x1, d.y1, vorn::render::color_pack_argb(colour)};
}

std::vector<Rect> background_cards(const WindowState& window)
{
    const WindowLayout& layout = window.layout;
    Rect editor = layout.main;
    // Without an editor area, the tool panel host takes the third place; the list always has three
    // entries, and some may be empty.
    if (!rect_has_area(editor))
        editor = layout.tool_panel_host;
    return {layout.sidebar, layout.top_bar, editor};
}

void fill_background_card(WindowState& window, vorn::render::Canvas& canvas, const Rect& rect,
                          const Rgba& colour)
{
    vorn::render::canvas_fill_rounded_rect(canvas, logical(rect), {0, 0, 0, 0}, colour,
                                           std::nullopt, vorn::render::OverWall::Yes);
    // Records the same rectangle and colour that were just filled, so the list matches what was
    // drawn.
    window.frame.background_fills.push_back(panel_of(canvas, rect, colour));
}

void overlay_anim_set(WindowState& window, std::size_t slot_index, bool shown)
{
    if (slot_index >= window.frame.overlays.size())
        return;
    OverlaySlot& slot = window.frame.overlays[slot_index];
    // Setting the current state again must not restart a running animation.
    if (slot.shown == shown)
        return;
    AnimationContext& animation = window.frame.animation;
    slot.transition = anim_start_transition(animation, shown ? std::chrono::milliseconds(220)
                                                             : std::chrono::milliseconds(150));
    slot.scale =
        anim_spring_start(animation, SpringKind::Soft, shown ? 0.95F : 1.0F, shown ? 1.0F : 0.98F);
    slot.shown = shown;
    // Opening drops the old picture; closing keeps it, since the closing paint needs it.
    if (shown)
        slot.cached.reset();
}

void overlay_snapshot(WindowState& window, vorn::render::Canvas& canvas, std::size_t slot_index,
                      const Rect& rect)
{
    if (slot_index >= window.frame.overlays.size())
        return;
    OverlaySlot& slot = window.frame.overlays[slot_index];
    slot.rect = rect;
    const vorn::render::DeviceRect device = vorn::render::canvas_map_outward(canvas, logical(rect));
    // A partly clipped overlay would give an incomplete picture, so the earlier layer stays.
    if (!(vorn::render::rect_intersect(device, canvas.clip) == device))
        return;
    vorn::render::CanvasLayer layer;
    // Hands the previous layer back for reuse.
    if (slot.cached)
        layer = std::move(*slot.cached);
    vorn::render::canvas_layer_push(canvas, logical(rect), layer);
    slot.cached = std::move(layer);
}

void overlay_paint_closing(WindowState& window, vorn::render::Canvas& canvas,
                           std::size_t slot_index)
{
    if (slot_index >= window.frame.overlays.size())
        return;
    const OverlaySlot& slot = window.frame.overlays[slot_index];
    const AnimationContext& animation = window.frame.animation;
    if (slot.shown || !slot.transition || !slot.cached ||
        transition_finished(animation, *slot.transition))
        return;
    // The rectangle is updated even when no new layer is taken, so the cached one may no longer
    // fit.
    if (!vorn::render::layer_cache_matches_rect(*slot.cached, logical(slot.rect), canvas.scale))
        return;
    const float rest = 1 - transition_linear(animation, *slot.transition);
    const float scale = anim_value_or(animation, slot.scale, 0.98F);
    const float radius = slot_index <= 1 ? 10.0F : 12.0F;
    // Cubing makes the fade drop quickly at first: with half the transition left, the factor is
    // 0.125.
    vorn::render::canvas_layer_draw(canvas, *slot.cached, radius, rest * rest * rest, scale);
}

} // namespace quorv::app
