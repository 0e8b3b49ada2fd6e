/*
 * Drives status item records frame by frame on a hand-moved clock and checks what they store and
 * how they read when drawn. A frame runs the tick, which settles or removes whatever has finished,
 * and then the reconcile, which starts new changes. Moving the clock alone settles nothing, so a
 * test that wants a finished state advances and then repeats the same items in another frame.
 * Drawing only reads the records, so it can sample the middle of a transition without disturbing
 * it. The measuring test at the end uses real fonts instead of made-up widths.
 */
#include "quorv-app/view/status_strip.h"

#include "vorn-render/testing/text_canvas.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;

// Only these kinds belong to the group under test. A record of another kind must survive
// reconciling and stay out of the draw records.
constexpr std::uint8_t k_group[] = {2, 3, 4};

/// A strip driven frame by frame on a manual clock, as the window paints it.
class StatusStrip : public ::testing::Test {
protected:
    StatusStrip()
    {
        // The context keeps a pointer, so the clock has to outlive it; both are members of the
        // same fixture.
        context.clock = &clock;
        context.platform_window = true;
    }

    /// One frame: the window's step, then the group's reconcile with these items.
    void frame(std::vector<StatusMeasured> items, bool animate = true)
    {
        // Ticking comes first so that transitions which ended since the last frame are settled
        // before the new items are compared. In the other order a change would start from records
        // still marked as entering or springing.
        status_strip_tick(context, records);
        status_strip_reconcile(context, records, animate, k_group, items);
    }
    void advance(std::chrono::milliseconds by) { clock.advance_millis(by.count()); }
    std::vector<StatusDrawRecord> draws() const
    {
        return status_strip_draw_records(context, records, k_group);
    }
    // The result points into `all`. A call on a temporary list must therefore read its field
    // within the same expression, as the tests do with `shown_width`.
    const StatusDrawRecord& draw_of(const std::vector<StatusDrawRecord>& all, std::uint8_t kind)
    {
        for (const StatusDrawRecord& d : all) {
            if (d.kind == kind)
                return d;
        }
        // ADD_FAILURE records the failure but does not stop the test, so something must still be
        // returned; the first record serves, which requires a non-empty list.
        ADD_FAILURE() << "no draw record of kind " << int(kind);
        return all.front();
    }

    core::ManualClock clock;
    AnimationContext context;
    std::vector<StatusItemRecord> records;
};

/// An item whose width follows its text's length, digits all as wide as the widest.
StatusMeasured item(std::string text, std::uint8_t kind, std::uint8_t hit = status_no_hit)
{
    // The width is taken before the text is moved away. At 7 per byte "12:5" is 28 wide and
    // "UTF-8" 35, and these numbers return in the expectations below.
    const float width = 7.0F * static_cast<float>(text.size());
    return {std::move(text), width, width, kind, hit};
}

TEST_F(StatusStrip, DigitChangesKeepTheWidthAndShapeChangesCrossFade)
{
    frame({item("12:5", 3)});
    // One second outlasts the 240 ms entry, and the repeated frame lets the tick turn the record
    // steady.
    advance(1s);
    frame({item("12:5", 3)});
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].phase, StatusItemPhase::Steady);

    // Only a digit changes: the text is replaced at once, nothing moves or fades.
    frame({item("12:6", 3)});
    EXPECT_EQ(records[0].text, "12:6");
    EXPECT_FALSE(records[0].spring.start);
    EXPECT_FALSE(records[0].old);
    EXPECT_EQ(draws()[0].shown_width, 28);
    EXPECT_EQ(draws()[0].alpha, 1);

    // One more digit: the width springs and the texts cross-fade over 240 ms.
    frame({item("12:60", 3)});
    ASSERT_TRUE(records[0].old);
    EXPECT_EQ(records[0].old->text, "12:6");
    std::vector<StatusDrawRecord> now = draws();
    EXPECT_EQ(now[0].shown_width, 28);
    EXPECT_EQ(now[0].old_alpha, 1);
    EXPECT_EQ(now[0].alpha, 0);
    EXPECT_EQ(now[0].old_text, "12:6");
    // Half of the 240 ms has passed. The old text fades within the first 30 %, which is 72 ms, so
    // it is already gone while the new one is still coming in. The upper width bound lies a little
    // above the target of 35, so a slight overshoot of the spring passes.
    advance(120ms);
    now = draws();
    EXPECT_GT(now[0].shown_width, 28);
    EXPECT_LT(now[0].shown_width, 35.5F);
    EXPECT_EQ(now[0].old_alpha, 0);
    EXPECT_GT(now[0].alpha, 0);
    EXPECT_LT(now[0].alpha, 1);
    // The old text and the spring are cleared by the tick inside the next frame, not by the clock.
    advance(800ms);
    frame({item("12:60", 3)});
    EXPECT_FALSE(records[0].old);
    EXPECT_EQ(draws()[0].shown_width, 35);
    EXPECT_EQ(draws()[0].alpha, 1);
}

TEST_F(StatusStrip, ItemsBecomeClickableOnlyOnceTheyHaveEntered)
{
    frame({item("LF", 2, 9)});
    std::vector<StatusDrawRecord> now = draws();
    EXPECT_EQ(now[0].hit, status_no_hit);
    EXPECT_EQ(now[0].alpha, 0);
    EXPECT_EQ(now[0].shown_width, 0);
    // 239 ms is the last millisecond of the entry and 240 the first settled one, so this pins the
    // end of the transition as inclusive.
    advance(239ms);
    frame({item("LF", 2, 9)});
    EXPECT_EQ(draws()[0].hit, status_no_hit);
    advance(1ms);
    frame({item("LF", 2, 9)});
    now = draws();
    EXPECT_EQ(now[0].hit, 9);
    EXPECT_EQ(now[0].alpha, 1);
}

TEST_F(StatusStrip, AnItemComingBackGrowsFromItsVisibleWidth)
{
    // The items come in as kind 4, then 2, but records are sorted by kind, so `records[1]` is
    // "UTF-8" throughout this test.
    frame({item("UTF-8", 4), item("LF", 2)});
    advance(1s);
    frame({item("UTF-8", 4), item("LF", 2)});

    frame({item("LF", 2)});
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1].phase, StatusItemPhase::Leaving);
    advance(150ms);
    const float visible = draw_of(draws(), 4).shown_width;
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible, 35);

    // No time passes between reading `visible` and this frame, so the drawn width must not jump
    // when leaving turns into entering.
    frame({item("UTF-8", 4), item("LF", 2)});
    EXPECT_EQ(records[1].phase, StatusItemPhase::Entering);
    EXPECT_NEAR(draw_of(draws(), 4).shown_width, visible, 0.01);
    advance(1s);
    frame({item("UTF-8", 4), item("LF", 2)});
    EXPECT_EQ(draw_of(draws(), 4).shown_width, 35);

    // Gone for good: the record leaves once its transition has run.
    frame({item("LF", 2)});
    // Exactly the transition's length is enough for the tick to erase the leaver.
    advance(240ms);
    frame({item("LF", 2)});
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].kind, 2);
}

TEST_F(StatusStrip, WithoutAnimationAVanishedItemGoesOnTheSamePaint)
{
    frame({item("UTF-8", 4), item("LF", 2)}, false);
    EXPECT_EQ(records[0].phase, StatusItemPhase::Steady);
    EXPECT_EQ(draws()[1].shown_width, 35);
    frame({item("LF", 2)}, false);
    ASSERT_EQ(records.size(), 1U);
    // Both changes land at full width in one frame: "CRLF" is 4 × 7 = 28 and "ISO" 3 × 7 = 21,
    // with no old text kept to fade.
    frame({item("CRLF", 2), item("ISO", 4)}, false);
    const std::vector<StatusDrawRecord> now = draws();
    EXPECT_EQ(now[0].shown_width, 28);
    EXPECT_EQ(now[1].shown_width, 21);
    EXPECT_FALSE(records[0].old);
}

TEST_F(StatusStrip, QuickChangesKeepTheOldTextThatIsStillMoreVisible)
{
    frame({item("a", 3)});
    advance(1s);
    frame({item("a", 3)});
    frame({item("bb", 3)});
    // At 30 ms "a" is still within its 72 ms fade and more visible than "bb". It therefore stays
    // the old text, and "bb" is dropped without ever fading out.
    advance(30ms);
    frame({item("ccc", 3)});
    ASSERT_TRUE(records[0].old);
    EXPECT_EQ(records[0].old->text, "a");
    EXPECT_EQ(records[0].text, "ccc");

    // Late in the fade the incoming text wins: a new fade starts from how far it had come.
    advance(150ms);
    frame({item("dddd", 3)});
    ASSERT_TRUE(records[0].old);
    EXPECT_EQ(records[0].old->text, "ccc");
    EXPECT_GT(records[0].old->start_alpha, 0.9F);
    EXPECT_LT(records[0].old->start_alpha, 1);
}

TEST_F(StatusStrip, RecordsStaySortedAndOtherGroupsAreLeftAlone)
{
    StatusItemRecord other;
    other.kind = 9;
    // An arbitrary width that shows whether reconciling the group touched this record.
    other.resting = 40;
    records.push_back(other);
    frame({item("x", 4), item("y", 2)});
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].kind, 2);
    EXPECT_EQ(records[1].kind, 4);
    EXPECT_EQ(records[2].kind, 9);
    // With no items both group members start leaving. They are still drawn while they do, hence
    // two draw records, and kind 9 is not among them.
    frame({});
    EXPECT_EQ(records.back().resting, 40);
    EXPECT_EQ(draws().size(), 2U);
}

TEST(StatusStripMeasure, StableWidthsIgnoreWhichDigitsShow)
{
    auto fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    // The first two texts differ only in their digits. The percentages differ in digit count too,
    // yet must share one stable width because the update item reserves three digits.
    const std::vector<StatusItem> items = {
        {"Ln 11, Col 1", 3, 2},         {"Ln 88, Col 8", 3, 2},
        {"7%", status_update_kind, 14}, {"100%", status_update_kind, 14},
        {"2 \xEE\x80\x80", 5, 255},
    };
    const std::vector<StatusMeasured> measured = status_strip_measure(*fonts, items, 12);
    EXPECT_EQ(measured[0].stable_width, measured[1].stable_width);
    EXPECT_GE(measured[0].stable_width, measured[0].width);
    EXPECT_EQ(measured[2].stable_width, measured[3].stable_width);
    // The 16 is the room added for the update item's icon; the marker in the last item counts as
    // 22 in place of a glyph.
    EXPECT_EQ(measured[2].width, status_text_width(*fonts, "7%", 12) + 16);
    EXPECT_EQ(status_text_width(*fonts, "\xEE\x80\x81", 12), 22);
    EXPECT_EQ(measured[4].width, status_text_width(*fonts, "2 ", 12) + 22);
}

} // namespace
} // namespace quorv::app
