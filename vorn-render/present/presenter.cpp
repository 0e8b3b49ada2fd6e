/*
 * Builds the two kinds of presenter, raising zero sizes and a zero buffer count to 1 so that later
 * code has at least one pixel and one buffer.
 */
#include "vorn-render/present/presenter.h"

#include <algorithm>

namespace vorn::render {

OffscreenRing offscreen_ring_new(std::size_t count, std::uint32_t width, std::uint32_t height)
{
    OffscreenRing ring;
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    ring.buffers.resize(std::max<std::size_t>(count, 1));
    for (OffscreenBuffer& buffer : ring.buffers) {
        buffer.pixels.assign(std::size_t(width) * height, 0);
        buffer.width = width;
        buffer.height = height;
    }
    // Starting at the last index means that one step forward with wraparound lands on buffer 0.
    ring.current = ring.buffers.size() - 1;
    return ring;
}

WindowPresenter window_presenter_new(SDL_Window* window, std::uint32_t width, std::uint32_t height)
{
    WindowPresenter presenter;
    presenter.window = window;
    presenter.width = std::max<std::uint32_t>(width, 1);
    presenter.height = std::max<std::uint32_t>(height, 1);
    return presenter;
}

} // namespace vorn::render
