/*
 * Links a window's state to the renderer. A damage request in logical units becomes a region in
 * device pixels, or none when the whole window is due, and taking it empties the request.
 * Preparing copies the theme's frame colour, the last frame's background fills and that region
 * into the renderer, and it has to run before painting, because the root painter clears the fill
 * records.
 */
#include "quorv-app/shell/frame_host.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/shell/root_frame.h"
#include "quorv-core/saturating_cast.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

std::int32_t floor_device(float v, float scale)
{
    // Floor for the near edges and ceil for the far ones widen a rectangle outwards: 10.3 to 20.2
    // at scale 1 becomes 10 to 21, so no partly covered pixel is left out.
    return saturating_cast<std::int32_t>(std::floor(static_cast<double>(v) * scale));
}

std::int32_t ceil_device(float v, float scale)
{
    return saturating_cast<std::int32_t>(std::ceil(static_cast<double>(v) * scale));
}

} // namespace

float small_ui_font_size(const FrameState& frame)
{
    return std::max(frame.ui_font_size - 1, 8.0F);
}

void RootFrameHost::paint_root_frame(vorn::render::Canvas& canvas)
{
    app::paint_root_frame(m_window, canvas);
}

bool frame_redraw_wanted(const WindowState& window)
{
    return window.redraw || window.frame.damage.whole || !window.frame.damage.rects.empty();
}

std::optional<vorn::render::DamageRegion> frame_damage_take(WindowState& window, float scale)
{
    FrameDamageRequest& request = window.frame.damage;
    std::optional<vorn::render::DamageRegion> out;
    // The redraw flag or a whole request outranks the rectangles; the empty result then means
    // everything.
    if (!window.redraw && !request.whole && !request.rects.empty()) {
        vorn::render::DamageRegion region;
        for (const Rect& rect : request.rects)
            vorn::render::damage_region_add(
                region, {floor_device(rect.x, scale), floor_device(rect.y, scale),
                         ceil_device(rect.right(), scale), ceil_device(rect.bottom(), scale)});
        out = region;
    }
    // Emptied on both paths, or old rectangles would be repainted with a later frame.
    // window.redraw stays as it is.
    request.whole = false;
    request.rects.clear();
    return out;
}

void frame_prepare_renderer(WindowState& window, vorn::render::FrameRenderer& renderer)
{
    const Rgba& frame_colour = window.theme->frame;
    const std::uint32_t clear = vorn::render::color_pack_argb(frame_colour);
    // These values depend on the colour alone, so they are recomputed when it changes, not per
    // frame.
    if (renderer.clear_colour != clear) {
        renderer.clear_colour = clear;
        renderer.dark_background = vorn::render::is_dark_background(frame_colour);
        renderer.contrast_table = vorn::render::contrast_table_for(frame_colour);
    }
    renderer.panel_rects = window.frame.background_fills;
    renderer.pending_damage = frame_damage_take(window, renderer.scale);
}

std::optional<vorn::render::DamageRegion> frame_render_into(WindowState& window,
                                                            vorn::render::FrameRenderer& renderer,
                                                            vorn::render::PixelTarget target)
{
    frame_prepare_renderer(window, renderer);
    RootFrameHost host(window);
    return vorn::render::render_frame_into(renderer, host, target, true, 1);
}

} // namespace quorv::app
