#pragma once

#include "vorn-render/present/window_surface.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

struct SDL_Window;

namespace vorn::render {

/// Presents into a window's software surface, created on the first frame.
struct WindowPresenter {
    /// Borrowed from the window's owner.
    SDL_Window* window = nullptr;
    std::optional<WindowSurface> surface;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    bool release_when_idle = false;
    /// Present only the repainted rectangles when they are known.
    bool damage_present = true;
    std::optional<std::chrono::steady_clock::time_point> last_present;
};

struct OffscreenBuffer {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// The frame number this buffer was last painted in; 0 for never.
    std::uint64_t last_used = 0;
};

/// Frames painted without a window: a ring of buffers used in turn, nothing presented.
struct OffscreenRing {
    std::vector<OffscreenBuffer> buffers;
    std::size_t current = 0;
    std::uint64_t frame_counter = 0;
};

/// `count` buffers of width x height pixels (each side at least 1).
OffscreenRing offscreen_ring_new(std::size_t count, std::uint32_t width, std::uint32_t height);

using Presenter = std::variant<WindowPresenter, OffscreenRing>;

/// A window presenter for `window` at its current size in device pixels.
WindowPresenter window_presenter_new(SDL_Window* window, std::uint32_t width, std::uint32_t height);

} // namespace vorn::render
