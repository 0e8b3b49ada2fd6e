#include "quorv-editor/navigation/word_range.h"

#include "quorv-editor/navigation/goto_preview.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

core::CharSpan span(std::uint64_t start, std::uint64_t end)
{
    return {CharIndex(start), CharIndex(end)};
}

TEST(WordRange, PivotRules)
{
    struct Case {
        const char* text;
        std::uint64_t at;
        core::CharSpan expected;
    };
    const std::vector<Case> cases = {
        {"foo bar", 3, span(0, 3)},      // just after a word at its end
        {"foo bar", 7, span(4, 7)},      // after the last word of the text
        {"foo bar", 5, span(4, 7)},      // inside a word
        {"foo  bar", 4, span(3, 5)},     // between two spaces
        {"a::b", 2, span(1, 3)},         // inside a punctuation run
        {"漢字ひらがな", 1, span(0, 2)}, // Han run before Hiragana
        {"x\n\ny", 2, span(2, 3)},       // an empty line takes its break
        {"ab\n", 3, span(3, 3)},         // an empty last line
        {"ab  \ncd", 3, span(2, 5)},     // trailing blanks take the break
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.at));
        const core::DocText text(core::Rope(c.text));
        EXPECT_EQ(doc_word_range_at(text, CharIndex(c.at)), c.expected);
    }
}

TEST(WordRange, FindSeed)
{
    const core::DocText text(core::Rope("name_2 :: other\nsecond line"));
    EXPECT_EQ(find_seed_text_for(text, core::SelRange::caret(CharIndex(2))), "name_2");
    EXPECT_FALSE(find_seed_text_for(text, core::SelRange::caret(CharIndex(8))));
    EXPECT_EQ(find_seed_text_for(text, {CharIndex(0), CharIndex(4)}), "name");
    EXPECT_FALSE(find_seed_text_for(text, {CharIndex(10), CharIndex(20)})); // spans a break

    const std::string long_line(300, 'x');
    const core::DocText wide{core::Rope(long_line)};
    EXPECT_TRUE(find_seed_text_for(wide, {CharIndex(0), CharIndex(199)}));
    EXPECT_FALSE(find_seed_text_for(wide, {CharIndex(0), CharIndex(200)}));
}

TEST(WordRange, LinesAndColumns)
{
    const core::DocText text(core::Rope("a\tb\r\nsecond"));
    EXPECT_EQ(doc_get_line(text, LineIndex(0), 10).to_string(), "a\tb");
    EXPECT_EQ(doc_get_line(text, LineIndex(1), 10).to_string(), "second");

    const core::Rope line("a\tb漢");
    // Columns: a 0, tab 1..4, b 4, 漢 5..7, end 7.
    EXPECT_EQ(line_char_at_column(nullptr, 4, line.slice(CharIndex(0), line.len_chars()), 0), 0U);
    EXPECT_EQ(line_char_at_column(nullptr, 4, line.slice(CharIndex(0), line.len_chars()), 2), 1U);
    EXPECT_EQ(line_char_at_column(nullptr, 4, line.slice(CharIndex(0), line.len_chars()), 3), 2U);
    EXPECT_EQ(line_char_at_column(nullptr, 4, line.slice(CharIndex(0), line.len_chars()), 6), 3U);
    EXPECT_EQ(line_char_at_column(nullptr, 4, line.slice(CharIndex(0), line.len_chars()), 9), 4U);
}

TEST(GotoPreview, RestoresTheFirstViewAfterSeveralSteps)
{
    GotoSavedScroll saved;
    GotoCurrentView view{5, 10.0, 30.0F, 30.0};
    // A row already in view does not move.
    const std::optional<GotoPreviewView> visible = goto_preview_step(saved, view, 20.0);
    ASSERT_TRUE(visible);
    EXPECT_EQ(visible->scroll_top, 10.0);
    EXPECT_TRUE(saved.present);
    // A far row goes a third down the view.
    view.scroll_top = 0.0;
    const std::optional<GotoPreviewView> far = goto_preview_step(saved, view, 100.0);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->scroll_top, 90.0);
    view.scroll_top = far->scroll_top;
    view.scroll_x = 0.0F;
    const std::optional<GotoPreviewView> back = goto_preview_step(saved, view, std::nullopt);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->restore);
    EXPECT_EQ(back->document_id, 5U);
    EXPECT_EQ(back->scroll_top, 10.0);
    EXPECT_EQ(back->scroll_x, 30.0F);
}

} // namespace
} // namespace quorv::editor
