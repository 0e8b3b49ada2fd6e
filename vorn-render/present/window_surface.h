#pragma once

#include "quorv-core/result.h"
#include "vorn-render/region.h"

#include <cstdint>
#include <span>

struct SDL_Window;
struct SDL_Surface;

namespace vorn::render {

/// The writable pixels of a window surface for one frame.
struct SurfaceBuffer {
    std::span<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// How many frames old the pixels are: 1 when they hold the last presented frame, 0 when
    /// nobody can tell (after creation, a resize or a failed present).
    std::uint32_t age = 0;
};

/// The software presentation surface of one window: a buffer of width x height 32-bit pixels
/// (0xAARRGGBB) that is presented whole or by rectangles. Built on the window system's own
/// software framebuffer (shared memory on X11); the window belongs to the caller and must
/// outlive the surface. Event-loop thread only.
class WindowSurface {
public:
    /// Prepares the surface of `window`; fails when the window system has none to offer.
    static quorv::Result<WindowSurface> create(SDL_Window* window);

    WindowSurface(WindowSurface&& other) noexcept;
    WindowSurface& operator=(WindowSurface&& other) noexcept;
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;
    ~WindowSurface() = default;

    /// Takes the window's new size (at least 1 x 1); the next buffer starts with age 0.
    quorv::Result<void> resize(std::uint32_t width, std::uint32_t height);

    /// The buffer to paint. Fails when the window system cannot give one or gives a pixel
    /// format other than 32-bit XRGB.
    quorv::Result<SurfaceBuffer> buffer();

    /// Tells the window that a frame is about to be presented.
    void pre_present();

    /// Shows the buffer: only `rects` when some are given, else the whole buffer.
    quorv::Result<void> present(std::span<const PresentRect> rects);

private:
    explicit WindowSurface(SDL_Window* window);

    SDL_Window* m_window = nullptr;
    /// The framebuffer the last buffer came from, to notice one the window system replaced.
    SDL_Surface* m_surface = nullptr;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_age = 0;
};

} // namespace vorn::render
