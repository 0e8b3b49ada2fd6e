#pragma once

#include "vorn-render/draw/blend.h"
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
        PixelTarget target = whole_target(pixels.data(), width, height);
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

/// Caps the run blends at one width for a scope and restores the widest afterwards.
struct SimdLimit {
    explicit SimdLimit(PixelSimd limit) { set_pixel_simd_limit(limit); }
    ~SimdLimit() { set_pixel_simd_limit(PixelSimd::Wide8); }
    SimdLimit(const SimdLimit&) = delete;
    SimdLimit& operator=(const SimdLimit&) = delete;
};

} // namespace vorn::render::testing
