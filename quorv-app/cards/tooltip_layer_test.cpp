/*
 * Checks tooltip timing, the fade-out curve, box placement and the shortcut text, each through the
 * public functions and without painting. The timing tests move a manual clock by hand and call the
 * update as the event loop would, then read the flags it leaves in the window. The box tests call
 * the layout directly with real fonts, so they need neither a window state nor a canvas.
 */
#include "quorv-app/cards/tooltip_layer.h"

#include "quorv-app/app/app.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shortcut_label.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/testing/text_canvas.h"

#include <chrono>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;

class TooltipTiming : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window and its animations share one clock, so the delay and the fade are measured on
        // the same time line.
        window.clock = &clock;
        window.frame.animation.clock = &clock;
        window.frame.animation.platform_window = true;
    }

    core::MonoTime at(std::chrono::milliseconds t) const { return mono_after(start, t); }

    /// Moves the pointer to `target` at `t` and runs the idle step there.
    std::optional<core::MonoTime> hover(const UiTarget& target, std::chrono::milliseconds t)
    {
        // The clock must move along with the `now` argument, because tooltip_fade_in takes no time
        // of its own.
        clock.set(at(t));
        window.frame.pointer.hovered = target;
        return tooltip_update(window, at(t));
    }

    /// What a painted frame leaves: the tooltip it showed.
    void shown_tooltip() { window.frame.tooltip.last_shown = Tooltip{"tip", {}, {}}; }

    core::ManualClock clock;
    // Members are initialised in the order they are declared: `clock` must stand before `start`,
    // and `app` before the window reference taken from it.
    const core::MonoTime start = clock.now();
    App app{nullptr};
    WindowState& window = app_add_window(app);
    const UiTarget position = ui_target_byte(UiTag::StatusItem, 0);
    const UiTarget settings = ui_target_byte(UiTag::StatusItem, 13);
};

TEST_F(TooltipTiming, ShowsAfterTheDelayAndFadesIn)
{
    EXPECT_EQ(hover(position, 0ms), at(500ms));
    EXPECT_FALSE(window.input.hover_card.shown);
    EXPECT_EQ(tooltip_fade_in(window), 0);
    clock.set(at(500ms));
    // The delay has just ended, so the tooltip shows and no further wake-up is asked for.
    EXPECT_FALSE(tooltip_update(window, at(500ms)));
    EXPECT_TRUE(window.input.hover_card.shown);
    clock.set(at(560ms));
    // The fade starts at 500 ms and lasts 120 ms, so 60 ms into it the opacity is 60 / 120 = 0.5.
    EXPECT_NEAR(tooltip_fade_in(window), 0.5F, 1e-4F);
    clock.set(at(620ms));
    EXPECT_EQ(tooltip_fade_in(window), 1) << "fully opaque 620 ms after the hover started";
}

TEST_F(TooltipTiming, DelayCountsFromWhenThePointerArrived)
{
    window.frame.pointer.hovered = position;
    window.frame.pointer.hover_since = at(100ms);
    clock.set(at(300ms));
    // The first update comes 200 ms after the pointer arrived, yet the deadline is 100 + 500 = 600
    // ms, not 800.
    EXPECT_EQ(tooltip_update(window, at(300ms)), at(600ms));
}

TEST_F(TooltipTiming, LeavingAShownTooltipKeepsTheNextOneWarm)
{
    (void)hover(position, 0ms);
    (void)tooltip_update(window, at(500ms));
    // No frame is painted here, so the record of the shown tooltip, which the fade-out needs, is
    // set by hand.
    shown_tooltip();
    // Passing over an element without a tooltip on the way keeps the warmth.
    (void)hover(ui_target(UiTag::WindowButton), 600ms);
    ASSERT_TRUE(window.frame.tooltip.fading) << "the old tooltip fades out";
    // The tooltip was left at 600 ms, so warmth lasts until about 900 ms; at 650 ms there is no
    // delay to wait for.
    EXPECT_FALSE(hover(settings, 650ms));
    EXPECT_TRUE(window.input.hover_card.shown) << "within 300 ms the tooltip shows at once";
    EXPECT_TRUE(window.frame.tooltip.warm);
    EXPECT_EQ(tooltip_fade_in(window), 1);
    EXPECT_FALSE(window.frame.tooltip.fading) << "a warm tooltip replaces the fading one";
}

TEST_F(TooltipTiming, WarmthEndsAfterThreeHundredMilliseconds)
{
    (void)hover(position, 0ms);
    (void)tooltip_update(window, at(500ms));
    shown_tooltip();
    (void)hover(ui_target(UiTag::None), 600ms);
    // 901 ms is 1 ms past the warm period that began at 600 ms, so a full delay runs: 901 + 500 =
    // 1401.
    EXPECT_EQ(hover(settings, 901ms), at(1401ms)) << "the delay applies again";
    EXPECT_FALSE(window.input.hover_card.shown);
}

TEST_F(TooltipTiming, DiagnosticCardsNeverShowAtOnce)
{
    (void)hover(position, 0ms);
    (void)tooltip_update(window, at(500ms));
    shown_tooltip();
    // The pointer comes straight from a shown tooltip, which would let another tooltip appear at
    // once; this target still waits 550 + 500 = 1050 ms.
    EXPECT_EQ(hover(ui_target_words(UiTag::LeftColumnEntry, 0), 550ms), at(1050ms));
    EXPECT_FALSE(window.input.hover_card.shown);
}

TEST(TooltipFade, FadeOutIsASmoothstepDown)
{
    core::ManualClock clock;
    AnimationContext context;
    context.clock = &clock;
    const Transition fade{clock.now(), 120ms};
    EXPECT_EQ(fade_out_factor(context, fade), 1);
    clock.set(mono_after(fade.start, 60ms));
    // Halfway, s = 0.5 gives 1 - 0.25 * (3 - 1) = 0.5.
    EXPECT_NEAR(fade_out_factor(context, fade), 0.5F, 1e-4F);
    clock.set(mono_after(fade.start, 200ms));
    // 200 ms is past the 120 ms duration, so progress must stop at 1. Unlimited, s = 1.67 would
    // bring the factor back up to about 1.93.
    EXPECT_EQ(fade_out_factor(context, fade), 0);
}

class TooltipBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fonts = vorn::render::testing::dejavu_font_system();
        if (!fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
    }

    TooltipBox box(const std::string& text, Rect anchor, TooltipPlacement placement)
    {
        return tooltip_box_layout(*fonts, Tooltip{text, anchor, placement}, window, 12);
    }

    vorn::render::FontSystemRef fonts;
    const Rect window{0, 0, 800, 600};
};

TEST_F(TooltipBoxTest, PlacementFollowsTheRoomAroundTheAnchor)
{
    // `below` is read only for the Below placement and `right_of_anchor` only for Beside.
    struct Case {
        const char* name;
        Rect anchor;
        TooltipPlacement placement;
        bool below;
        bool right_of_anchor;
    };
    const Case cases[] = {
        {"below by default", {400, 100, 40, 20}, TooltipPlacement::Below, true, false},
        {"above near the bottom", {400, 570, 40, 20}, TooltipPlacement::Below, false, false},
        {"beside goes left", {400, 100, 40, 20}, TooltipPlacement::Beside, false, false},
        {"beside at the left edge goes right",
         {10, 100, 40, 20},
         TooltipPlacement::Beside,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TooltipBox b = box("Go to Line", c.anchor, c.placement);
        EXPECT_EQ(b.rect.height, 18 + 8);
        if (c.placement == TooltipPlacement::Below) {
            // Under the first anchor the box starts at 120 + 6 = 126. Under the second it would
            // end at 590 + 6 + 26 = 622, beyond the 600 px window, so it goes above, at 570 - 6 -
            // 26 = 538.
            EXPECT_EQ(b.rect.y, c.below ? c.anchor.bottom() + 6 : c.anchor.y - 6 - b.rect.height);
            EXPECT_NEAR(b.rect.x + b.rect.width / 2, c.anchor.x + c.anchor.width / 2, 1);
        } else if (c.right_of_anchor) {
            // To the left of this anchor the box would have to end at 10 - 8 = 2, so it starts at
            // 50 + 8 = 58 instead.
            EXPECT_EQ(b.rect.x, c.anchor.right() + 8);
        } else {
            EXPECT_NEAR(b.rect.right(), c.anchor.x - 8, 1);
        }
    }
    // Room neither above nor below: the larger side wins.
    const TooltipBox tall = box(std::string(40, 'x') + "\n" + std::string(40, 'y'),
                                {400, 20, 40, 570}, TooltipPlacement::Below);
    // The anchor leaves 20 px above and 10 px below. The box fits in neither, so y is negative
    // here.
    EXPECT_EQ(tall.rect.y, 20 - 6 - tall.rect.height) << "more room above than below";
}

TEST_F(TooltipBoxTest, ShortcutStaysClearOfTheWrappedText)
{
    std::string words;
    for (int i = 0; i < 80; ++i)
        words += "word ";
    // The tab separates the label from the shortcut; the 80 words before it force the label to
    // wrap.
    const TooltipBox b = box(words + "\tCtrl+Shift+P", {100, 100, 20, 20}, TooltipPlacement::Below);
    ASSERT_GT(b.lines.size(), 1U);
    EXPECT_EQ(b.shortcut, "Ctrl+Shift+P");
    EXPECT_LE(b.rect.width, 700) << "the box stops at its maximum width";
    const float shortcut = vorn::render::text_measure_width(*fonts, ui_font(12), b.shortcut);
    const float first = vorn::render::text_measure_width(*fonts, ui_font(12), b.lines[0].first);
    // The first line starts 10 px from the left edge and must end 16 px before the shortcut, which
    // itself ends 10 px from the right edge. The 0.01 absorbs float rounding.
    EXPECT_LE(10 + first, b.rect.width - 10 - shortcut - 16 + 0.01F);
    EXPECT_TRUE(b.lines[0].second);
}

TEST(TooltipShortcut, TextCarriesTheCommandsFirstBinding)
{
    const std::string text = tooltip_text_with_shortcut("Settings", CommandId::Settings);
    const auto [label, hint] = split_shortcut_hint(text);
    EXPECT_EQ(label, "Settings");
    // For an unbound command the text carries no tab, so the hint is expected to be empty.
    EXPECT_EQ(hint, command_shortcut_label(CommandId::Settings).value_or(""));
}

} // namespace
} // namespace quorv::app
