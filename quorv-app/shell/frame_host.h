#pragma once

#include "vorn-render/draw/frame.h"
#include "vorn-render/region.h"

#include <optional>
#include <vector>

namespace quorv::app {

struct WindowState;

/// Hands a window's root frame painter to the renderer.
class RootFrameHost final : public vorn::render::FrameHost {
public:
    explicit RootFrameHost(WindowState& window)
        : m_window(window)
    {
    }
    void paint_root_frame(vorn::render::Canvas& canvas) override;

private:
    WindowState& m_window;
};

/// Whether the window wants a frame: its redraw flag, or a repaint the hover asked for.
bool frame_redraw_wanted(const WindowState& window);

/// What the next frame must repaint, in device pixels at `scale`: the places of a hover change
/// when nothing else asked for a frame, else none (the whole window). Consumes the request.
std::optional<vorn::render::DamageRegion> frame_damage_take(WindowState& window, float scale);

/// Sets the renderer up for the window's next frame: the background fills of the last frame
/// (laid again before painting) and the damage; the clear colour follows the theme's frame
/// colour.
void frame_prepare_renderer(WindowState& window, vorn::render::FrameRenderer& renderer);

/// One frame of the window painted into `target` through the renderer (offscreen painting and
/// tests): prepares the renderer, paints and returns what was repainted (none: everything).
std::optional<vorn::render::DamageRegion> frame_render_into(WindowState& window,
                                                            vorn::render::FrameRenderer& renderer,
                                                            vorn::render::PixelTarget target);

} // namespace quorv::app
