/*
 * Checks the geometry, fading and button presses of notice cards with a stack of two and a clock
 * moved by hand. The notices get ids 1 and 2, and the newer one has a detail and an action.
 * Presses are aimed at rectangles recorded while painting, so the stack has to be painted before a
 * press.
 */
#include "quorv-app/cards/notice_cards.h"

#include "quorv-app/app/app.h"
#include "quorv-app/view/frame_hits.h"
#include "vorn-render/testing/text_canvas.h"

#include <cmath>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class NoticeCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        fonts = vorn::render::testing::dejavu_font_system();
        if (!fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        window.clock = &clock;
        window.layout_inputs.width = 900;
        window.layout_inputs.height = 400;
        window.layout_inputs.scale = 1;
        window.layout = compute_window_layout(window.layout_inputs);
        Notice plain;
        plain.text = "Saved";
        push_notice(window, plain);
        Notice detailed;
        detailed.text = "Couldn\xE2\x80\x99t save as administrator";
        detailed.detail = "the helper was not found";
        detailed.kind = NoticeKind::Error;
        detailed.action = NoticeAction{NoticeAction::Kind::SaveAsAdministrator, "Retry", "x"};
        push_notice(window, detailed);
    }

    /// Paints the stack and gives the centre of the element recorded for `target`.
    std::pair<float, float> paint_and_find(const UiTarget& target)
    {
        vorn::render::testing::TextCanvas surface(*fonts, 900, 400, 1);
        // Old records are cleared first, so a rectangle found afterwards comes from this paint.
        frame_hits_reset(window.frame.hits);
        paint_notice_cards(window, surface.canvas);
        const std::optional<Rect> rect = frame_hits_rect_of(window.frame.hits, target);
        EXPECT_TRUE(rect);
        return rect ? std::pair{rect->x + rect->width / 2, rect->y + rect->height / 2}
                    : std::pair{-1.0F, -1.0F};
    }

    vorn::render::FontSystemRef fonts;
    core::ManualClock clock;
    App app{nullptr};
    // Bound to a window made by `app`, so `app` has to be declared first; the clock the window
    // points to stands before both and outlives them.
    WindowState& window = app_add_window(app);
};

TEST_F(NoticeCards, NewestCardOnTopWithItsDetailAndButtons)
{
    const std::vector<NoticeCardLayout> stack = notice_stack_layout(window, *fonts);
    ASSERT_EQ(stack.size(), 2U);
    const NoticeCardLayout& newest = stack[0];
    EXPECT_EQ(newest.id, 2U);
    EXPECT_EQ(newest.rect.y, std::round(notice_stack_top(window) + 8));
    EXPECT_EQ(newest.rect.height, 36 + 18) << "one small-text line for the detail";
    EXPECT_EQ(newest.rect.right(), window.layout.main.right() - 8);
    EXPECT_GT(newest.action_width, 24);
    EXPECT_EQ(newest.close_width, 30);
    EXPECT_EQ(stack[1].rect.height, 36);
    EXPECT_EQ(stack[1].rect.y, newest.rect.bottom() + 8);
    EXPECT_EQ(stack[1].action_width, 0);

    // A notice dragged 180 px aside is at 15 % opacity.
    window.notices.stack[0].slide = 180;
    // `slide` was set on the older notice, first in the stack but last in the layout: 1 -
    // min(0.85, 180 / 180) = 0.15.
    EXPECT_NEAR(notice_stack_layout(window, *fonts)[1].alpha, 0.15F, 1e-5F);
}

TEST_F(NoticeCards, CloseButtonDismissesAndActionButtonTakesTheNoticeOff)
{
    const auto [cx, cy] = paint_and_find(ui_target_words(UiTag::NoticeSecondButton, 1));
    ASSERT_TRUE(notice_cards_pointer_press(window, cx, cy));
    ASSERT_EQ(window.notices.stack.size(), 2U) << "the closed notice fades out first";
    EXPECT_TRUE(window.notices.stack[0].dismissed_at);
    // While it fades it is drawn but cannot be clicked; its room closes up.
    clock.advance_millis(55);
    vorn::render::testing::TextCanvas surface(*fonts, 900, 400, 1);
    frame_hits_reset(window.frame.hits);
    paint_notice_cards(window, surface.canvas);
    EXPECT_FALSE(frame_hits_rect_of(window.frame.hits, ui_target_words(UiTag::Notice, 1)));
    // Halfway through the 110 ms fade, painting asks for the next frame by itself.
    EXPECT_TRUE(window.redraw);
    // 55 + 60 = 115 ms passes the 110 ms end, so the sweep takes the notice off.
    clock.advance_millis(60);
    EXPECT_TRUE(sweep_notices(window));
    EXPECT_EQ(window.notices.stack.size(), 1U);

    const auto [ax, ay] = paint_and_find(ui_target_words(UiTag::NoticeFirstButton, 2));
    ASSERT_TRUE(notice_cards_pointer_press(window, ax, ay));
    // The action button removes its notice at once, with no fade to wait for.
    EXPECT_TRUE(window.notices.stack.empty());
    // The old hit rectangle is still recorded; the press fails because no notice with id 2
    // remains.
    EXPECT_FALSE(notice_cards_pointer_press(window, ax, ay)) << "nothing is left to press";
}

} // namespace
} // namespace quorv::app
