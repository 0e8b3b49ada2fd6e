#pragma once

// Golden image helpers for the renderer's tests. Header-only: the tests link libpng and the
// core test helpers themselves.

#include "quorv-core/testing/temp_dir.h"
#include "vorn-render/testing/pixel_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <png.h>
#include <string>
#include <string_view>

namespace vorn::render::testing {

/// How a rendered buffer compares with the stored golden image of that name.
struct GoldenResult {
    bool found = false;
    bool same_size = false;
    /// Pixels whose largest channel difference exceeds the tolerance.
    std::uint64_t differing = 0;
    std::uint32_t largest_difference = 0;
};

/// Writes a buffer as a PNG (rgba); false when the file cannot be written.
inline bool write_png(const PixelBuffer& buffer, const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = buffer.width;
    image.height = buffer.height;
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, buffer.pixels.data(),
                                   std::int32_t(buffer.width * 4), nullptr) != 0;
}

/// Reads a PNG into a buffer; false when it cannot be read.
inline bool read_png(const std::string& path, PixelBuffer& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_BGRA;
    PixelBuffer buffer(image.width, image.height);
    if (png_image_finish_read(&image, nullptr, buffer.pixels.data(), 0, nullptr) == 0)
        return false;
    out = std::move(buffer);
    return true;
}

/// Compares against <component>/testdata/golden/<name>.png. With QUORV_UPDATE_GOLDEN=1 the
/// golden image is (re)written first. With QUORV_GOLDEN_OUT=<dir> the rendered image is also
/// written there for viewing.
inline GoldenResult golden_compare(const PixelBuffer& buffer, std::string_view name,
                                   std::uint32_t tolerance,
                                   std::string_view component = "vorn-render")
{
    std::string file = std::string("golden/") + std::string(name) + ".png";
    std::string path = quorv::testing::testdata_path(component, file).string();
    if (const char* out = std::getenv("QUORV_GOLDEN_OUT"))
        write_png(buffer, (std::filesystem::path(out) / (std::string(name) + ".png")).string());
    if (const char* update = std::getenv("QUORV_UPDATE_GOLDEN");
        update && std::string(update) == "1")
        write_png(buffer, path);
    GoldenResult result;
    PixelBuffer golden(1, 1);
    if (!read_png(path, golden))
        return result;
    result.found = true;
    result.same_size = golden.width == buffer.width && golden.height == buffer.height;
    if (!result.same_size)
        return result;
    for (std::size_t i = 0; i < buffer.pixels.size(); ++i) {
        std::uint32_t a = buffer.pixels[i];
        std::uint32_t b = golden.pixels[i];
        std::uint32_t worst = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
            worst = std::max<std::uint32_t>(worst, std::uint32_t(std::abs(d)));
        }
        result.largest_difference = std::max(result.largest_difference, worst);
        if (worst > tolerance)
            ++result.differing;
    }
    return result;
}

} // namespace vorn::render::testing
