#pragma once

#include "vorn-render/draw/pixel_target.h"

#include <cstdint>
#include <vector>

namespace vorn::render::testing {

/// A whole-frame pixel buffer for tests, filled with one pixel.
struct PixelBuffer {
    PixelBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t fill = 0xFF000000u)
        : pixels(std::size_t(width) * height, fill)
        , width(width)
        , height(height)
    {
    }

    PixelTarget target(std::uint64_t bands = 1, bool keeps_alpha = false)
    {
        PixelTarget target;
        target.pixels = pixels.data();
        target.len = pixels.size();
        target.width = width;
        target.height = height;
        target.stride = width;
        target.clip = {0, 0, std::int32_t(width), std::int32_t(height)};
        target.bands = bands;
        target.keeps_alpha = keeps_alpha;
        return target;
    }

    std::uint32_t at(std::int32_t x, std::int32_t y) const
    {
        return pixels[std::size_t(y) * width + std::size_t(x)];
    }

    std::vector<std::uint32_t> pixels;
    std::uint32_t width;
    std::uint32_t height;
};

} // namespace vorn::render::testing
