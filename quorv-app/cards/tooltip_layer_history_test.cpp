/*
 * Checks the laid-out commit card without painting it: its rows, footer, byline, short hash and
 * position. The fixture supplies real fonts, English texts and one fixed commit, and its helper
 * varies the details, the relative time and the sidebar. Expected heights are the 75 px frame plus
 * 18 px for a text row and 9 px for a blank one.
 */
#include "quorv-app/cards/tooltip_layer_history.h"

#include "quorv-i18n/localization.h"
#include "vorn-render/testing/text_canvas.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class HistoryCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fonts = vorn::render::testing::dejavu_font_system();
        if (!fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        // The language is shared by the whole process, so it is saved before the switch to English
        // and restored in TearDown.
        before = i18n::current_ui_language();
        (void)i18n::set_ui_language(i18n::UiLanguage::English);
    }
    void TearDown() override { (void)i18n::set_ui_language(before); }

    HistoryCard layout(const HistoryCommitDetails* details,
                       const std::optional<std::string>& relative = "2 days ago",
                       Rect sidebar = {0, 0, 240, 800})
    {
        return history_card_layout(*fonts, theme, 12, commit, details, relative,
                                   {{0, 0, 1200, 800}, sidebar, {10, 300, 230, 24}, 0});
    }

    vorn::render::FontSystemRef fonts;
    // TearDown also runs when SetUp skips, so this needs a usable value even if the language was
    // never read.
    i18n::UiLanguage before = i18n::UiLanguage::English;
    Theme theme = *default_theme(true);
    HistoryCommit commit{"0123456789abcdef", "Ada", "2026-12-16 10:00", "Fix the parser"};
};

TEST_F(HistoryCardTest, LongMessagesStopAtTwelveRows)
{
    std::string message;
    for (int i = 0; i < 20; ++i)
        message += "line " + std::to_string(i) + "\n";
    const HistoryCommitDetails details{HistoryCommitDetails::State::Loaded, message, 1, 3, 2};
    const HistoryCard card = layout(&details);
    ASSERT_EQ(card.rows.size(), 12U);
    EXPECT_EQ(card.rows[11].text, "line 11\xE2\x80\xA6");
    EXPECT_EQ(card.rect.height, 75 + 12 * 18);
    ASSERT_EQ(card.footer.size(), 3U);
    EXPECT_EQ(card.footer[0].text, "1 file");
    EXPECT_EQ(card.footer[1].text, "+3");
}

TEST_F(HistoryCardTest, BlankLinesAreShortGapsAndTheSubjectStandsInUntilLoaded)
{
    const HistoryCommitDetails details{HistoryCommitDetails::State::Loaded, "Subject\n\nBody\n\n",
                                       2, 0, 0};
    const HistoryCard loaded = layout(&details);
    ASSERT_EQ(loaded.rows.size(), 3U) << "trailing white space is dropped";
    EXPECT_TRUE(loaded.rows[1].blank);
    // The two final line breaks add no rows, which leaves 75 + 45 = 120 px.
    EXPECT_EQ(loaded.rect.height, 75 + 18 + 9 + 18);
    EXPECT_EQ(loaded.footer[0].text, "2 files");

    const HistoryCard waiting = layout(nullptr);
    ASSERT_EQ(waiting.rows.size(), 1U);
    EXPECT_EQ(waiting.rows[0].text, "Fix the parser");
    ASSERT_EQ(waiting.footer.size(), 1U);
    EXPECT_EQ(waiting.footer[0].text, "Loading changed files\xE2\x80\xA6");

    const HistoryCommitDetails failed{HistoryCommitDetails::State::Failed, "", 0, 0, 0};
    EXPECT_EQ(layout(&failed).footer[0].text, "Couldn\xE2\x80\x99t read the changed files");
}

TEST_F(HistoryCardTest, BylineShowsTheDateOnceWhenItCannotBeRead)
{
    // The byline starts with a comma because the author is a separate text painted directly before
    // it.
    EXPECT_EQ(layout(nullptr).byline, ", 2 days ago (2026-12-16 10:00)");
    EXPECT_EQ(layout(nullptr, std::nullopt).byline, ", 2026-12-16 10:00");
    EXPECT_EQ(layout(nullptr).hash, "0123456");
    // Exactly seven characters is the longest id returned without a look at its digits.
    EXPECT_EQ(git_short_hash("0123456"), "0123456");
    EXPECT_EQ(git_short_hash("not-a-hash-at-all"), "not-a-hash-at-all");
}

TEST_F(HistoryCardTest, CardSitsBesideTheSidebarAndStaysInsideTheWindow)
{
    const HistoryCard left_sidebar = layout(nullptr);
    EXPECT_EQ(left_sidebar.rect.x, 246);
    // The hovered row is 24 px high and starts at 300, so its centre is 312 and the card's top is
    // 293.
    EXPECT_EQ(left_sidebar.rect.y, 300 + 12 - 19);
    // Docked at the window's right edge, the card goes to the sidebar's left.
    const HistoryCard right_sidebar = layout(nullptr, "2 days ago", {960, 0, 240, 800});
    // The layout rounds x but not the width, so the right edge may be off by up to half a pixel.
    EXPECT_NEAR(right_sidebar.rect.right(), 960 - 6, 0.5);
}

} // namespace
} // namespace quorv::app
