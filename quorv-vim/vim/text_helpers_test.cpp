/*
 * Checks the text helpers against fixed inputs and results, using tables of cases for character
 * classes and tags and single calls for the rest. Many cases sit where a rule changes, such as the
 * end of a class range, a used-up budget or a byte limit. A failing table case prints its code
 * point or its tag text.
 */
#include "quorv-vim/vim/text_helpers.h"

#include <gtest/gtest.h>

namespace quorv::vim {
namespace {

TEST(VimTextHelpers, CharClasses)
{
    // The last two cases straddle the end of the class table: U+2FA1F is the last code point of
    // the last range and U+2FA20 falls to the default. U+3000 appears twice because it is blank
    // for a Word only.
    const struct {
        std::optional<char32_t> c;
        VimWordKind kind;
        std::uint32_t word_class;
    } cases[] = {
        {std::nullopt, VimWordKind::Word, 0}, {U' ', VimWordKind::Word, 0},
        {U'\t', VimWordKind::BigWord, 0},    {U'\u00E9', VimWordKind::Word, 2},
        {U'\u00D7', VimWordKind::Word, 2},   {U'-', VimWordKind::Word, 1},
        {U'-', VimWordKind::BigWord, 1},     {U'_', VimWordKind::Word, 2},
        {U'\u3000', VimWordKind::Word, 0},   {U'\u3000', VimWordKind::BigWord, 1},
        {U'\u3042', VimWordKind::Word, 0x3040}, {U'\u30A2', VimWordKind::Word, 0x30A0},
        {U'\u65E5', VimWordKind::Word, 0x4E00}, {U'\U0001F600', VimWordKind::Word, 3},
        {U'\u037E', VimWordKind::Word, 1},   {U'\u0400', VimWordKind::Word, 2},
        {U'\U0002FA1F', VimWordKind::Word, 0x4E00}, {U'\U0002FA20', VimWordKind::Word, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vim_char_class(c.c, c.kind), c.word_class) << std::uint32_t(c.c.value_or(0));
}

TEST(VimTextHelpers, TagsAreReadAsOpeningClosingOrNeither)
{
    // The same text can give two results: "<p" is Opening when any tag will do and Neither when
    // "p" is asked for.
    const struct {
        std::u32string_view text;
        std::optional<std::u32string_view> name;
        VimTagKind kind;
    } cases[] = {
        {U"<div class=\"a\">", std::nullopt, VimTagKind::Opening},
        {U"<div>", U"DIV", VimTagKind::Opening},
        {U"<divx>", U"div", VimTagKind::Neither},
        {U"<br/>", std::nullopt, VimTagKind::Neither},
        {U"<img src=x />", std::nullopt, VimTagKind::Neither},
        {U"<!-- c -->", std::nullopt, VimTagKind::Neither},
        {U"</DIV>", U"div", VimTagKind::Closing},
        {U"</span>", U"div", VimTagKind::Neither},
        {U"</div\n>", std::nullopt, VimTagKind::Neither},
        {U"< div>", std::nullopt, VimTagKind::Neither},
        {U"<p\nclass=a>", std::nullopt, VimTagKind::Opening},
        {U"<p", std::nullopt, VimTagKind::Opening},
        {U"<p", U"p", VimTagKind::Neither},
        {U"<p class=a", std::nullopt, VimTagKind::Neither},
    };
    for (const auto& c : cases) {
        // Renewed for each case, because vim_tag_at takes from it.
        std::uint64_t budget = 1000;
        EXPECT_EQ(vim_tag_at(c.text, 0, c.name, budget).kind, c.kind)
            << std::string(c.text.begin(), c.text.end());
    }
    // The attribute scan starts at the "c" of "class", spends 3 on "cla" and gives up with nothing
    // left, well before the ">".
    std::uint64_t small = 3;
    EXPECT_EQ(vim_tag_at(U"<div class=\"a\">", 0, std::nullopt, small).kind, VimTagKind::Neither);
    EXPECT_EQ(small, 0u);
}

TEST(VimTextHelpers, SurroundPairsIndentAndBreaks)
{
    using Pair = std::optional<std::pair<std::string, std::string>>;
    EXPECT_EQ(surround_pair(U'('), (Pair{{"( ", " )"}}));
    EXPECT_EQ(surround_pair(U'b'), (Pair{{"(", ")"}}));
    EXPECT_EQ(surround_pair(U'a'), (Pair{{"<", ">"}}));
    EXPECT_EQ(surround_pair(U'*'), (Pair{{"*", "*"}}));
    EXPECT_EQ(surround_pair(U'x'), Pair());
    EXPECT_EQ(surround_pair(U'1'), Pair());
    EXPECT_EQ(surround_pair(U't'), Pair());
    EXPECT_EQ(surround_pair(U'\u00E9'), Pair());
    // U+0085 lies in the control range 127 to 159, which is refused like the codes below 32.
    EXPECT_EQ(surround_pair(U'\x85'), Pair());
    EXPECT_EQ(indent_text(10, true, 4), "\t\t  ");
    EXPECT_EQ(indent_text(3, false, 4), "   ");
    EXPECT_EQ(text_normalize_breaks("a\r\nb\rc\n"), "a\nb\nc\n");
}

TEST(VimTextHelpers, CaseReplaceAndWidth)
{
    // U+00DF has no uppercase form of a single char and stays; append_with_case below writes "SS"
    // for the same letter.
    EXPECT_EQ(case_convert_text("stra\u00DFe", VimOperator::Uppercase), "STRA\u00DFE");
    EXPECT_EQ(case_convert_text("\u00C9t\u00E9 Ab", VimOperator::ToggleCase), "\u00E9T\u00C9 aB");
    EXPECT_EQ(case_convert_text("Hello, N", VimOperator::Rot13), "Uryyb, A");
    EXPECT_EQ(case_convert_text("\u00C9A", VimOperator::Lowercase), "\u00E9a");
    EXPECT_EQ(replace_graphemes("ab\r\ncd", U'x'), "xx\r\nxx");
    // The "e" and its combining accent are one cluster, so two chars become one "x".
    EXPECT_EQ(replace_graphemes("e\u0301\n", U'x'), "x\n");
    EXPECT_EQ(text_display_width("a\tb", 8), 10u);
    // The ideograph takes 2 columns and "x" takes 1.
    EXPECT_EQ(text_display_width("\u65E5x", 4), 3u);

    std::string out;
    VimCase one_shot = VimCase::None;
    EXPECT_TRUE(append_with_case(100, out, "stra\u00DFe", one_shot, VimCase::Upper));
    EXPECT_EQ(out, "STRASSE");
    one_shot = VimCase::Lower;
    EXPECT_TRUE(append_with_case(100, out, "ABC", one_shot, VimCase::Upper));
    EXPECT_EQ(out, "STRASSEaBC");
    EXPECT_EQ(one_shot, VimCase::None);
    // `out` holds 10 bytes here. This call would make 12 and is refused with nothing appended; the
    // next one adds "X" to reach the allowed 11 and fails once "Y" makes 12.
    EXPECT_FALSE(append_with_case(11, out, "xy", one_shot, VimCase::None));
    EXPECT_FALSE(append_with_case(11, out, "xy", one_shot, VimCase::Upper));
}

} // namespace
} // namespace quorv::vim
