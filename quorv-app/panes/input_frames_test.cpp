/*
 * Checks the input frame by reading painted pixels and the action button by its computed
 * rectangle. The frame cases paint on an opaque black buffer, so a pixel that was never touched
 * reads 0xFF000000. The button cases measure real text and are skipped when the fonts are not
 * installed.
 */
#include "quorv-app/panes/input_frames.h"

#include "vorn-render/testing/text_canvas.h"

#include <cmath>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using vorn::render::testing::PixelBuffer;

// Alpha is forced to full so that a theme colour can be compared with an opaque buffer pixel.
std::uint32_t pixel_of(const Rgba& colour)
{
    return vorn::render::color_pack_argb(colour) | 0xFF000000U;
}

// The canvas takes its target from the buffer, so the two are kept together for the same lifetime.
struct FlatCanvas {
    explicit FlatCanvas(float scale)
        : buffer(200, 120, 0xFF000000U)
    {
        canvas.target = buffer.target();
        canvas.clip = {0, 0, 200, 120};
        canvas.scale = scale;
    }
    PixelBuffer buffer;
    vorn::render::Canvas canvas;
};

TEST(InputFrame, RingIsOneDeviceStepWideAndErrorWins)
{
    const Theme& theme = *default_theme(true);
    const struct {
        float scale;
        bool focused;
        bool invalid;
        std::uint32_t ring;
    } cases[] = {
        {1, true, false, pixel_of(theme.accent)},
        {1, true, true, pixel_of(theme.error)},
        {2, false, true, pixel_of(theme.error)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        FlatCanvas f(c.scale);
        paint_input_frame(theme, f.canvas, {10, 10, 30, 20}, theme.frame, c.focused, c.invalid);
        // At scale 2 the left edge is at device pixel 20 and the middle row at 40. The ring then
        // covers 19 and 18, pixel 17 stays black and 21 shows the card.
        const auto x0 = static_cast<std::int32_t>(10 * c.scale);
        const auto y_mid = static_cast<std::int32_t>(20 * c.scale);
        const std::int32_t ring_px = c.scale >= 2 ? 2 : 1;
        for (std::int32_t i = 1; i <= ring_px; ++i)
            EXPECT_EQ(f.buffer.at(x0 - i, y_mid), c.ring) << "ring pixel " << i;
        EXPECT_EQ(f.buffer.at(x0 - ring_px - 1, y_mid), 0xFF000000U) << "nothing past the ring";
        EXPECT_EQ(f.buffer.at(x0 + 1, y_mid), pixel_of(theme.card)) << "card inside";
    }

    FlatCanvas rest(1);
    const Rgba light{0.9F, 0.9F, 0.9F, 1};
    paint_input_frame(*default_theme(false), rest.canvas, {10, 10, 30, 20}, light, false, false);
    // Black at alpha 0.045 over 0.9 gives 0.8595 in each channel.
    const float expected = 0.9F + (0.0F - 0.9F) * 0.045F;
    EXPECT_EQ(rest.buffer.at(25, 20), pixel_of({expected, expected, expected, 1}))
        << "at rest: the hover overlay over the surface colour";
}

TEST(CenteredActionButton, FitsUnderTheMessageOrNotAtAll)
{
    auto fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const Rect area{0, 0, 300, 100};
    // The button starts at 40 + 14 = 54 and ends at 82, well inside the area's 100.
    const std::optional<Rect> button = centered_action_button_rect(*fonts, area, "Open", 13, 40);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->y, 54);
    EXPECT_EQ(button->height, 28);
    EXPECT_EQ(button->x, std::round((300 - button->width) / 2));
    EXPECT_TRUE(centered_action_button_rect(*fonts, area, "Open", 13, 58)) << "ends exactly at 100";
    // Half a unit lower, the button would end at 100.5 and no longer fits.
    EXPECT_FALSE(centered_action_button_rect(*fonts, area, "Open", 13, 58.5F));
    EXPECT_FALSE(centered_action_button_rect(*fonts, {0, 0, 0, 100}, "Open", 13, 0));
    const std::optional<Rect> wide =
        centered_action_button_rect(*fonts, {5, 0, 20, 100}, "A much longer label", 13, 0);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 20) << "a label wider than the area takes its whole width";
    EXPECT_EQ(wide->x, 5);
}

} // namespace
} // namespace quorv::app
