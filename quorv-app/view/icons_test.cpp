/*
 * Checks the icon table's ranges, then draws icons into small pixel buffers and judges them by
 * counting or comparing pixels. The table test repeats the index arithmetic the drawing code
 * relies on, so a bad entry shows up there with its icon number. The drawing test compares pairs
 * of canvases, which needs no stored reference images.
 */
#include "quorv-app/view/icons.h"

#include "vorn-render/testing/pixel_buffer.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using vorn::render::testing::PixelBuffer;

constexpr std::uint32_t k_black = 0xFF000000U;

// A 40 x 40 canvas together with the buffer and scratch it uses. `canvas` holds a pointer to the
// `scratch` member, so a copy would still refer to the original's.
struct IconCanvas {
    IconCanvas()
    {
        canvas.target = buffer.target();
        canvas.clip = {0, 0, 40, 40};
        canvas.scratch = &scratch;
    }
    // Counts the pixels that are not black in columns x0 up to, but not including, x1. This relies
    // on the buffer starting out opaque black.
    std::uint64_t lit(std::int32_t x0, std::int32_t x1) const
    {
        std::uint64_t count = 0;
        for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = x0; x < x1; ++x)
                count += buffer.at(x, y) != k_black ? 1 : 0;
        return count;
    }
    PixelBuffer buffer{40, 40};
    vorn::render::CanvasScratch scratch;
    vorn::render::Canvas canvas;
};

const Rgba k_white{1, 1, 1, 1};
const Rect k_all{0, 0, 40, 40};

TEST(Icons, TableIsWellFormed)
{
    const IconTable table = icon_table();
    ASSERT_EQ(table.icons.size(), icon_count);
    for (std::size_t n = 0; n < table.icons.size(); ++n) {
        SCOPED_TRACE(n);
        const IconRun run = table.icons[n];
        // The ranges are asserted rather than expected, since the loops below index with them.
        ASSERT_GT(run.count, 0);
        ASSERT_LE(run.first + run.count, table.sub_paths.size());
        for (std::size_t i = run.first; i < run.first + run.count; ++i) {
            const IconSubPath& sub = table.sub_paths[i];
            ASSERT_LE(sub.command_start + sub.command_count, table.commands.size());
            EXPECT_TRUE(sub.fill != 0 || sub.stroke != 0) << "sub-path " << i << " draws nothing";
            std::size_t coordinates = 0;
            for (std::size_t c = sub.command_start; c < sub.command_start + sub.command_count;
                 ++c) {
                const std::uint8_t command = table.commands[c];
                // Must agree with the counts in build_sub_path: 2 for a move or line, 4 for a
                // quad, 6 for a cubic, 0 for a close.
                coordinates += command <= 1 ? 2 : command == 2 ? 4 : command == 3 ? 6 : 0;
            }
            ASSERT_LE(sub.coordinate_start + coordinates, table.coordinates.size());
            for (std::size_t k = sub.coordinate_start; k < sub.coordinate_start + coordinates;
                 ++k) {
                EXPECT_GE(table.coordinates[k], 0.0F);
                EXPECT_LE(table.coordinates[k], 24.0F);
            }
        }
    }
}

TEST(Icons, ClipRotationAndSize)
{
    IconCanvas whole;
    // Size 24 makes a box of 32 pixels, from 4 to 36, so it fits in the buffer.
    draw_icon(whole.canvas, 154, k_white, k_all, 20, 20, 24, 0, 1.5F);
    EXPECT_GT(whole.lit(0, 20), 0U);
    EXPECT_GT(whole.lit(20, 40), 0U);

    IconCanvas half;
    // The clip ends at the icon's centre. Equal counts on the left show that clipping cuts the
    // icon without moving or rescaling it.
    draw_icon(half.canvas, 154, k_white, {0, 0, 20, 40}, 20, 20, 24, 0, 1.5F);
    EXPECT_EQ(half.lit(0, 20), whole.lit(0, 20));
    EXPECT_EQ(half.lit(20, 40), 0U) << "cut at the clip edge";

    // A chevron pointing right turned by pi points left: the mirror image.
    IconCanvas right;
    draw_icon(right.canvas, 12, k_white, k_all, 20, 20, 24, 0, 1.5F);
    IconCanvas turned;
    draw_icon(turned.canvas, 12, k_white, k_all, 20, 20, 24, 3.14159265F, 1.5F);
    std::uint64_t differing = 0;
    for (std::int32_t y = 0; y < 40; ++y)
        for (std::int32_t x = 0; x < 40; ++x) {
            const int a = static_cast<int>(right.buffer.at(x, y) & 0xFF);
            // A half turn about (20, 20) takes pixel (x, y) to (39 - x, 39 - y), because pixel
            // centres lie at halves.
            const int b = static_cast<int>(turned.buffer.at(39 - x, 39 - y) & 0xFF);
            differing += std::abs(a - b) > 8 ? 1 : 0;
        }
    EXPECT_EQ(differing, 0U);
    // Two blank buffers would also pass the comparison; these checks require that each chevron is
    // drawn and leans to its own side.
    EXPECT_GT(right.lit(20, 40), right.lit(0, 20));
    EXPECT_GT(turned.lit(0, 20), turned.lit(20, 40));

    IconCanvas nothing;
    draw_icon(nothing.canvas, 12, k_white, k_all, 20, 20, 0, 0, 1.5F);
    // icon_count is the first number past the table's end.
    draw_icon(nothing.canvas, icon_count, k_white, k_all, 20, 20, 24, 0, 1.5F);
    EXPECT_EQ(nothing.lit(0, 40), 0U) << "size 0 and unknown icons draw nothing";
}

} // namespace
} // namespace quorv::app
