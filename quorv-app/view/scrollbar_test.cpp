/*
 * Checks thumb geometry, id lookups and the fade over time. The fade tests share a fixture with a
 * manual clock, where one call of frame stands for one paint and time passes only through advance.
 * A new fade target is set only when a frame runs, so the tests paint once to start a fade,
 * advance, then paint again to read it.
 */
#include "quorv-app/view/scrollbar.h"

#include "quorv-app/view/frame_timing.h"

#include <chrono>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;

TEST(Scrollbar, ThumbGeometry)
{
    // The first rows have usable length 88 and a raw thumb of 8.8, raised to 24, which leaves 64
    // px of travel. An offset of 2000 is held at the end: 50 + 6 + 64 = 120. In the proportional
    // row 188 * 200 / 400 gives 94, and half of the remaining 94 is 47. The 10-px track has no
    // usable length left after its margins.
    const struct {
        float start;
        float track;
        float offset;
        float content;
        ScrollThumb thumb;
    } cases[] = {
        // A long list: the thumb keeps its minimum and its 6-px margins.
        {0, 100, 0, 1000, {true, 6, 24}},
        {0, 100, 900, 1000, {true, 70, 24}},
        {50, 100, 2000, 1000, {true, 120, 24}},
        // Proportional when that is larger than the minimum.
        {0, 200, 100, 400, {true, 6 + 47, 94}},
        // Content that fits, an empty track, a track with no room for a thumb.
        {0, 100, 0, 100, {}},
        {0, 0, 0, 100, {}},
        {0, 10, 5, 100, {true, 6, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.track << " " << c.offset << " " << c.content);
        const ScrollThumb thumb = scrollbar_thumb_geometry(c.start, c.track, c.offset, c.content);
        EXPECT_EQ(thumb.shown, c.thumb.shown);
        EXPECT_FLOAT_EQ(thumb.start, c.thumb.start);
        EXPECT_FLOAT_EQ(thumb.length, c.thumb.length);
    }
}

TEST(Scrollbar, IdsAndHoverTargets)
{
    EXPECT_TRUE(scrollbar_is_horizontal(1));
    EXPECT_TRUE(scrollbar_is_horizontal(24));
    EXPECT_FALSE(scrollbar_is_horizontal(0));
    EXPECT_EQ(scrollbar_hover_sub_id(9), 9);
    EXPECT_EQ(scrollbar_hover_sub_id(10), 11);
    EXPECT_EQ(scrollbar_hover_sub_id(12), 10);
    EXPECT_EQ(scrollbar_hover_sub_id(14), 22);
    EXPECT_EQ(scrollbar_hover_sub_id(23), 21);
    EXPECT_EQ(scrollbar_hover_sub_id(24), std::nullopt);
    EXPECT_EQ(scrollbar_hover_sub_id(200), std::nullopt);

    // Bar 4 is vertical and bar 2 horizontal over the same area, so just the edge distance tells
    // them apart. At (90, 50) the right edge is 10 px away and the bottom 50.
    ScrollbarFades fades;
    fades.bars[4].hover_area = Rect{0, 0, 100, 100};
    fades.bars[2].hover_area = Rect{0, 0, 100, 100};
    EXPECT_EQ(scrollbar_near_id(fades, 90, 50), 4) << "within 12 px of the right edge";
    EXPECT_EQ(scrollbar_near_id(fades, 50, 90), 2) << "horizontal bars by the bottom edge";
    EXPECT_EQ(scrollbar_near_id(fades, 95, 95), 2) << "the lower id wins";
    EXPECT_EQ(scrollbar_near_id(fades, 50, 50), scrollbar_none);
}

class ScrollbarFadeTest : public ::testing::Test {
protected:
    ScrollbarFadeTest()
    {
        context.clock = &clock;
        context.platform_window = true;
    }
    // Paints bar 0, which has a hover sub-id, so hovered takes effect here.
    ScrollbarLook frame(float offset, bool hovered = false, std::uint64_t owner = 1)
    {
        return scrollbar_fade_state(fades, context, 0, owner, track, offset, hovered);
    }
    void advance(std::chrono::milliseconds by) { clock.advance_millis(by.count()); }

    core::ManualClock clock;
    AnimationContext context;
    ScrollbarFades fades;
    // Optional so that a test can take the thumb away.
    std::optional<Rect> track = Rect{0, 0, 100, 200};
};

TEST_F(ScrollbarFadeTest, ShowsAfterScrollingThenFades)
{
    EXPECT_EQ(frame(0).opacity, 0) << "invisible while nothing happens";
    frame(10);
    advance(150ms);
    EXPECT_EQ(frame(10).opacity, 1) << "fades in over 150 ms";
    // 790 ms after the scroll, just inside the linger; the next step reaches 810.
    advance(640ms);
    EXPECT_EQ(frame(10).opacity, 1) << "stays for 800 ms after the last scroll";
    advance(20ms);
    // Starts the fade-out, which is then read halfway through its 300 ms.
    frame(10);
    advance(150ms);
    const float half = frame(10).opacity;
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 1);
    advance(150ms);
    EXPECT_EQ(frame(10).opacity, 0) << "gone 300 ms later";

    fades.near = 0;
    frame(10);
    advance(150ms);
    EXPECT_EQ(frame(10).opacity, 1) << "the pointer near the edge brings it back";
    fades.near = scrollbar_none;
    // The first frame without the pointer restarts the linger, so 700 ms later the bar is still
    // held.
    frame(10);
    advance(700ms);
    EXPECT_EQ(frame(10).opacity, 1) << "and it lingers after the pointer left";
}

// Painting is event-driven: the bar must say when it changes without another event, or a bar
// shown after a scroll would stay on screen.
TEST_F(ScrollbarFadeTest, AsksForTheFramesItsFadesNeed)
{
    frame(0);
    EXPECT_FALSE(fades.wake) << "nothing to animate";
    frame(10);
    ASSERT_TRUE(fades.wake);
    EXPECT_EQ(*fades.wake, clock.now()) << "a fade-in runs: the next frame at once";
    // Cleared by hand as the window would, because a frame only sets wake or moves it earlier.
    fades.wake.reset();
    advance(150ms);
    const core::MonoTime shown_at = clock.now();
    frame(10);
    ASSERT_TRUE(fades.wake);
    EXPECT_EQ(*fades.wake, mono_after(shown_at, 650ms))
        << "the fade-out is due 800 ms after the scroll";
    fades.wake.reset();
    // Exactly 800 ms after the scroll, the moment the linger no longer holds.
    advance(650ms);
    frame(10);
    EXPECT_EQ(*fades.wake, clock.now()) << "fading out";
    fades.wake.reset();
    advance(300ms);
    frame(10);
    EXPECT_FALSE(fades.wake) << "gone: nothing more to paint";
    fades.near = 0;
    frame(10);
    // Drops the request made by the fade-in, so the check below sees the held bar alone.
    fades.wake.reset();
    advance(150ms);
    frame(10);
    EXPECT_FALSE(fades.wake) << "held by the pointer: no frames while it stays";
}

TEST_F(ScrollbarFadeTest, HoverAndOwners)
{
    frame(0, true);
    advance(150ms);
    const ScrollbarLook hovered = frame(0, true);
    EXPECT_EQ(hovered.opacity, 1);
    EXPECT_EQ(hovered.hover, 1);

    const ScrollbarLook other = frame(0, false, 2);
    EXPECT_EQ(other.opacity, 0) << "new content does not inherit the fade";
    EXPECT_EQ(other.hover, 0);

    track.reset();
    // The offset changes from 0 to 50, which would show the bar if it had a hover area.
    frame(50, false, 2);
    advance(100ms);
    EXPECT_EQ(frame(50, false, 2).opacity, 0) << "no thumb, no bar";

    const ScrollbarLook none = scrollbar_fade_state(fades, context, 26, 1, Rect{}, 0, true);
    EXPECT_EQ(none.hover, 0) << "bars without a hover target never show hover";
}

TEST_F(ScrollbarFadeTest, AnimationsOffJump)
{
    context.enabled = false;
    EXPECT_EQ(frame(0).opacity, 0);
    // With animations off the value reaches its target in the frame that sets it.
    EXPECT_EQ(frame(5).opacity, 1);
    advance(801ms);
    EXPECT_EQ(frame(5).opacity, 0);
}

} // namespace
} // namespace quorv::app
