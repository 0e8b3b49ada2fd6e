#pragma once

// Comparing painted frames with the reviewed images of the editor view, for its tests.

#include "quorv-core/testing/temp_dir.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/pixel_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace quorv::editor::testing {

/// Compares a painted frame with quorv-editor/testdata/golden/<name>.png. QUORV_UPDATE_GOLDEN=1
/// writes the golden first; QUORV_GOLDEN_OUT=<dir> also writes what was painted.
inline void expect_golden(const vorn::render::testing::PixelBuffer& pixels, const std::string& name)
{
    const std::string path =
        quorv::testing::testdata_path("quorv-editor", "golden/" + name + ".png").string();
    if (const char* out = std::getenv("QUORV_GOLDEN_OUT"))
        vorn::render::testing::write_png(pixels,
                                         (std::filesystem::path(out) / (name + ".png")).string());
    if (const char* update = std::getenv("QUORV_UPDATE_GOLDEN");
        update && std::string(update) == "1")
        vorn::render::testing::write_png(pixels, path);
    vorn::render::testing::PixelBuffer golden(1, 1);
    ASSERT_TRUE(vorn::render::testing::read_png(path, golden)) << path;
    ASSERT_EQ(golden.width, pixels.width);
    ASSERT_EQ(golden.height, pixels.height);
    std::uint64_t differing = 0;
    for (std::size_t i = 0; i < pixels.pixels.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = static_cast<int>((pixels.pixels[i] >> shift) & 0xFF) -
                          static_cast<int>((golden.pixels[i] >> shift) & 0xFF);
            if (std::abs(d) > 2) {
                ++differing;
                break;
            }
        }
    }
    EXPECT_EQ(differing, 0u) << name;
}

} // namespace quorv::editor::testing
