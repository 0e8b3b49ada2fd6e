/*
 * Wraps SDL's window framebuffer as a paintable pixel span and tracks whether its content is still
 * the last presented frame. A frame calls buffer(), paints the span, then calls present(). The two
 * share m_age: a successful present sets it to 1, while a resize, a failed present or a changed
 * framebuffer sets it back to 0. The span points into SDL's own memory, so buffer() has to be
 * called anew for the next frame.
 */
#include "vorn-render/present/window_surface.h"

#include <SDL.h>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::render {

namespace {

quorv::Failure surface_failure()
{
    return quorv::Failure::message("window-surface-failed", {{"reason", SDL_GetError()}});
}

// The pitch must equal the width times 4 because buffer() hands out the rows as one continuous
// span: a surface 320 wide needs a pitch of 1280. The alpha mask is not compared.
bool is_xrgb32(const SDL_Surface* surface)
{
    const SDL_PixelFormat* format = surface->format;
    return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000u &&
           format->Gmask == 0x0000FF00u && format->Bmask == 0x000000FFu &&
           surface->pitch == surface->w * 4;
}

} // namespace

WindowSurface::WindowSurface(SDL_Window* window)
    : m_window(window)
{
}

// The source is left without a window and with age 0, so it no longer refers to the framebuffer.
WindowSurface::WindowSurface(WindowSurface&& other) noexcept
    : m_window(std::exchange(other.m_window, nullptr))
    , m_surface(std::exchange(other.m_surface, nullptr))
    , m_width(other.m_width)
    , m_height(other.m_height)
    , m_age(std::exchange(other.m_age, 0))
{
}

WindowSurface& WindowSurface::operator=(WindowSurface&& other) noexcept
{
    m_window = std::exchange(other.m_window, nullptr);
    m_surface = std::exchange(other.m_surface, nullptr);
    m_width = other.m_width;
    m_height = other.m_height;
    m_age = std::exchange(other.m_age, 0);
    return *this;
}

quorv::Result<WindowSurface> WindowSurface::create(SDL_Window* window)
{
    if (window == nullptr)
        return quorv::Failure::message("window-surface-failed", {{"reason", "no window"}});
    // Pixels are painted in software: a GPU-backed framebuffer would only add a copy. SDL's
    // Wayland driver has no other framebuffer, so there the copy stays.
    const char* driver = SDL_GetCurrentVideoDriver();
    // A null driver, meaning video is not initialised, takes the hint as well; it must be tested
    // before the string_view is built.
    if (driver == nullptr || std::string_view(driver) != "wayland")
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    WindowSurface surface(window);
    surface.m_width = std::uint32_t(std::max(width, 1));
    surface.m_height = std::uint32_t(std::max(height, 1));
    return surface;
}

quorv::Result<void> WindowSurface::resize(std::uint32_t width, std::uint32_t height)
{
    // The window system replaces its framebuffer itself when the window's size changes.
    m_width = std::max<std::uint32_t>(width, 1);
    m_height = std::max<std::uint32_t>(height, 1);
    // Reset even when the size is unchanged, so a caller can use this to force a full repaint.
    m_age = 0;
    return {};
}

quorv::Result<SurfaceBuffer> WindowSurface::buffer()
{
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (surface == nullptr)
        return surface_failure();
    if (!is_xrgb32(surface) || surface->pixels == nullptr) {
        // Forgetting the surface makes the next usable one count as new, with age 0.
        m_surface = nullptr;
        return quorv::Failure::message(
            "window-surface-failed", {{"reason", SDL_GetPixelFormatName(surface->format->format)}});
    }
    // A different surface pointer or size means the pixels need not hold the last frame. The
    // remembered pointer is compared and never dereferenced, since SDL may have freed that
    // surface. If SDL's size still differs from the one given to resize(), the age stays 0.
    if (surface != m_surface || std::uint32_t(surface->w) != m_width ||
        std::uint32_t(surface->h) != m_height) {
        m_age = 0;
    }
    m_surface = surface;
    SurfaceBuffer buffer;
    buffer.width = std::uint32_t(surface->w);
    buffer.height = std::uint32_t(surface->h);
    buffer.pixels = {static_cast<std::uint32_t*>(surface->pixels),
                     std::size_t(buffer.width) * buffer.height};
    buffer.age = m_age;
    return buffer;
}

void WindowSurface::pre_present()
{
    // The window system asks for its next frame callback itself when the surface is updated.
}

quorv::Result<void> WindowSurface::present(std::span<const PresentRect> rects)
{
    int status = 0;
    if (rects.empty()) {
        status = SDL_UpdateWindowSurface(m_window);
    } else {
        std::vector<SDL_Rect> sdl_rects;
        sdl_rects.reserve(rects.size());
        for (const PresentRect& rect : rects) {
            sdl_rects.push_back({int(rect.x), int(rect.y), int(rect.width), int(rect.height)});
        }
        status = SDL_UpdateWindowSurfaceRects(m_window, sdl_rects.data(), int(sdl_rects.size()));
    }
    if (status != 0) {
        // It is unknown what reached the screen, so the next buffer must not be repainted in part.
        m_age = 0;
        return surface_failure();
    }
    m_age = 1;
    return {};
}

} // namespace vorn::render
