#include "quorv-app/app/notice.h"

#include "quorv-app/app/app.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-i18n/localization.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;

class Notices : public ::testing::Test {
protected:
    void SetUp() override { window.clock = &clock; }

    testing::TestClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
};

std::string repeat(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(StatusDisplayTime, SeventyMillisecondsPerAsciiCharacterAndTwoHundredPerOther)
{
    EXPECT_EQ(status_display_time(repeat("a", 10)), 4000ms) << "the minimum";
    EXPECT_EQ(status_display_time(repeat("a", 100)), 7000ms);
    EXPECT_EQ(status_display_time(repeat("字", 30)), 6000ms);
    EXPECT_EQ(status_display_time(repeat("字", 60)), 10000ms) << "the maximum";
}

TEST_F(Notices, ShortNoticesGoToTheStatusBarOrReplaceOneToast)
{
    show_notice(window, "saved");
    ASSERT_TRUE(window.notices.status);
    EXPECT_TRUE(window.notices.stack.empty());

    window.status_bar_shown = false;
    show_notice(window, "first");
    show_notice(window, repeat("long ", 50));
    ASSERT_EQ(window.notices.stack.size(), 1U);
    EXPECT_EQ(window.notices.stack[0].text, repeat("long ", 50));
    EXPECT_EQ(window.notices.stack[0].display, 5000ms) << "whatever the length";
    EXPECT_EQ(window.notices.stack[0].group, notice_group_short);
}

TEST_F(Notices, NoticesExpireExactlyAtTheirDeadlineAndDismissalsAfterTheirAnimation)
{
    Notice timed;
    timed.text = "timed";
    timed.display = 5000ms;
    push_notice(window, timed);
    Notice stays;
    stays.text = "stays";
    stays.group = 7;
    push_notice(window, stays);
    push_notice(window, timed);
    EXPECT_EQ(window.notices.stack.size(), 2U) << "equal notices merge";

    clock.advance(4999ms);
    EXPECT_FALSE(sweep_notices(window));
    clock.advance(1ms);
    EXPECT_TRUE(sweep_notices(window));
    ASSERT_EQ(window.notices.stack.size(), 1U);

    window.redraw = false;
    dismiss_notice_group(window, 8);
    EXPECT_FALSE(window.redraw) << "no notice in that group";
    dismiss_notice_group(window, 7);
    EXPECT_TRUE(window.redraw);
    clock.advance(109ms);
    EXPECT_FALSE(sweep_notices(window));
    clock.advance(1ms);
    EXPECT_TRUE(sweep_notices(window));
    EXPECT_TRUE(window.notices.stack.empty());
}

TEST(DiffTitle, NamesTheFileByKind)
{
    EXPECT_EQ(diff_title("/r/src/a.c", DiffTitleKind::Staged),
              i18n::format_localized_message_current("git-diff-title-staged", {{"name", "a.c"}}));
    EXPECT_EQ(diff_title("/r/src/a.c", DiffTitleKind::Plain),
              i18n::format_localized_message_current("git-diff-title", {{"name", "a.c"}}));
}

} // namespace
} // namespace quorv::app
