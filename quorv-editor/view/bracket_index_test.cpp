#include "quorv-editor/view/bracket_index.h"

#include "quorv-editor/testing/view_scenes.h"
#include "quorv-editor/view/bracket_guides.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::scene_at;
using testing::scene_doc;

const BracketIndex& refresh_all(Document& doc)
{
    bool more = true;
    const BracketIndex* index = nullptr;
    for (int frame = 0; frame < 1000 && more; ++frame)
        index = bracket_index_refresh(doc, 4, ~std::uint64_t{0} / 2, more);
    EXPECT_NE(index, nullptr);
    return *index;
}

// (line, char, open, partner's line and char or none) of every entry.
std::string describe(const BracketIndex& index)
{
    std::string out;
    for (const BracketEntry& e : index.entries) {
        out += std::to_string(e.line) + ":" + std::to_string(e.char_index) + (e.open ? "o" : "c");
        if (e.partner >= 0) {
            const BracketEntry& p = index.entries[static_cast<std::size_t>(e.partner)];
            out += ">" + std::to_string(p.line) + ":" + std::to_string(p.char_index);
        }
        out += " ";
    }
    return out;
}

TEST(BracketIndex, PairsBracketsOfTheSameKindAcrossLines)
{
    struct Case {
        const char* text;
        const char* file;
        const char* entries;
    };
    const Case cases[] = {
        {"f(a, [b])", "x.txt", "0:1o>0:8 0:5o>0:7 0:7c>0:5 0:8c>0:1 "},
        // A round open and a square close pair with nothing.
        {"(]", "x.txt", "0:0o 0:1c "},
        // The square bracket between a round pair stays open and unmatched.
        {"([)", "x.txt", "0:0o>0:2 0:1o 0:2c>0:0 "},
        {"{\n  x;\n}", "x.txt", "0:0o>2:0 2:0c>0:0 "},
        // Brackets in strings and comments count for nothing.
        {"f(\")\"); // (", "x.cpp", "0:1o>0:5 0:5c>0:1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Document doc = scene_doc(c.text);
        doc_set_language(doc, language_for_file_name(c.file));
        EXPECT_EQ(describe(refresh_all(doc)), c.entries);
    }
}

// The guide runs at the smallest of the two brackets' columns and the indents between them.
TEST(BracketIndex, GuideColumnIsTheLeftmostOfBracketsAndIndents)
{
    Document doc = scene_doc("if (x) {\n      a;\n    b;\n    }\ncall(\n  1,\n      2)");
    const BracketIndex& index = refresh_all(doc);
    const std::optional<BracketPair> brace = bracket_pair_at(index, 2);
    ASSERT_TRUE(brace);
    EXPECT_EQ(brace->guide_column, 4u);
    EXPECT_FALSE(brace->same_line);
    const std::optional<BracketPair> call = bracket_pair_at(index, 4);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->guide_column, 2u);
    // Close brackets and unmatched ones have no pair.
    EXPECT_FALSE(bracket_pair_at(index, 3));
    EXPECT_FALSE(bracket_pair_at(index, 99));
}

TEST(BracketIndex, EnclosingPairOfAPosition)
{
    Document doc = scene_doc("a(b(c), {\n  d[e]\n}) f");
    const BracketIndex& index = refresh_all(doc);
    const auto open_at = [&](std::optional<std::uint32_t> entry) -> std::string {
        if (!entry)
            return "none";
        const BracketEntry& e = index.entries[*entry];
        return std::to_string(e.line) + ":" + std::to_string(e.char_index);
    };
    EXPECT_EQ(open_at(bracket_enclosing_pair(index, 0, 4)), "0:3");
    EXPECT_EQ(open_at(bracket_enclosing_pair(index, 0, 6)), "0:1");
    EXPECT_EQ(open_at(bracket_enclosing_pair(index, 1, 0)), "0:8");
    EXPECT_EQ(open_at(bracket_enclosing_pair(index, 1, 4)), "1:3");
    EXPECT_EQ(open_at(bracket_enclosing_pair(index, 2, 1)), "0:1");
    EXPECT_EQ(open_at(bracket_enclosing_pair(index, 2, 3)), "none");
}

// Typing inside a line that changes no bracket keeps every pair and moves only columns; an
// edit that adds a bracket pairs again from its line on.
TEST(BracketIndex, EditsKeepPairsAndMoveColumns)
{
    Document doc = scene_doc("fn(a) {\n    x[1];\n}\n(y)");
    (void)refresh_all(doc);
    testing::scene_insert(doc, scene_at(doc, 1, 4), "abc");
    bool more = false;
    const BracketIndex& index = *bracket_index_refresh(doc, 4, 100, more);
    EXPECT_EQ(index.scanned_last_frame, 0u);
    EXPECT_EQ(describe(index), "0:2o>0:4 0:4c>0:2 0:6o>2:0 1:8o>1:10 1:10c>1:8 2:0c>0:6 "
                               "3:0o>3:2 3:2c>3:0 ");
    EXPECT_EQ(index.entries[3].column, 8u);

    // The brace opened on the first line is left without a partner.
    testing::scene_insert(doc, scene_at(doc, 1, 0), "{");
    (void)bracket_index_refresh(doc, 4, 100, more);
    EXPECT_GT(index.scanned_last_frame, 0u);
    EXPECT_EQ(describe(refresh_all(doc)), "0:2o>0:4 0:4c>0:2 0:6o 1:0o>2:0 1:9o>1:11 "
                                          "1:11c>1:9 2:0c>1:0 3:0o>3:2 3:2c>3:0 ");
    // A new line in the middle shifts the lines after it.
    testing::scene_insert(doc, scene_at(doc, 0, 0), "\n");
    EXPECT_EQ(describe(refresh_all(doc)).substr(0, 18), "1:2o>1:4 1:4c>1:2 ");
    // The result equals an index built from scratch.
    Document fresh = scene_doc(
        core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text)));
    EXPECT_EQ(describe(refresh_all(doc)), describe(refresh_all(fresh)));
}

TEST(BracketIndex, ALongDocumentIsIndexedOverSeveralFrames)
{
    std::string text;
    for (int k = 0; k < 100'000; ++k)
        text += k % 3 == 0 ? "f(x) {\n" : (k % 3 == 1 ? "    y[0];\n" : "}\n");
    Document doc = scene_doc(text);
    bool more = true;
    int frames = 0;
    const BracketIndex* index = nullptr;
    while (more) {
        index = bracket_index_refresh(doc, 4, 100'001, more);
        ASSERT_NE(index, nullptr);
        EXPECT_LE(index->scanned_last_frame, k_bracket_lines_per_frame);
        ASSERT_LT(++frames, 100);
    }
    EXPECT_GT(frames, 20);
    EXPECT_EQ(index->lines.size(), core::text_len_lines(doc.text));
    // Only the head is needed when the view is at the top.
    Document top = scene_doc(text);
    const BracketIndex* head = nullptr;
    for (more = true; more;)
        head = bracket_index_refresh(top, 4, 50, more);
    EXPECT_LT(head->lines.size(), 100'000u);
}

TEST(CaretBracketMatch, TheBracketAtOrBeforeTheCaretAndItsPartner)
{
    Document doc = scene_doc("f(a[1], \")\") x\n{\n}");
    using Pair = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    struct Case {
        std::uint64_t caret;
        Pair pair;
    };
    const Case cases[] = {
        // On "(": the plain scan counts the ")" in the string.
        {1, Pair{{1, 9}}},
        // Just after "]".
        {6, Pair{{3, 5}}},
        // On "]" itself.
        {5, Pair{{3, 5}}},
        {12, std::nullopt},
        {15, Pair{{15, 17}}},
        {18, Pair{{15, 17}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        EXPECT_EQ(caret_bracket_match(doc, CharIndex(c.caret)), c.pair);
    }
    // A partner more than 20,000 chars away is not looked for.
    Document far = scene_doc("(" + std::string(20'000, 'x') + ")");
    EXPECT_EQ(caret_bracket_match(far, CharIndex(0)), std::nullopt);
    Document near = scene_doc("(" + std::string(19'998, 'x') + ")");
    EXPECT_EQ(caret_bracket_match(near, CharIndex(0)), (Pair{{0, 19'999}}));
}

TEST(BracketGuides, ActiveModeShowsOnlyThePairsAroundTheCaret)
{
    Document doc = scene_doc("a {\n  b (\n    c\n  )\n}");
    const BracketIndex& index = refresh_all(doc);
    const EditorColours colours = testing::scene_colours();
    LineLayout layout;
    layout.line = 2;
    const std::pair<std::uint64_t, std::uint64_t> inner[] = {{2, 4}};
    const std::pair<std::uint64_t, std::uint64_t> outside[] = {{4, 1}};
    std::vector<BracketGuide> guides;
    const GuideGrid grid{0, 0, 20, 8};
    bracket_line_guides(
        bracket_guide_frame(index, inner, BracketGuideMode::Active, BracketGuideMode::Active, true),
        colours, layout, grid, guides);
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_TRUE(guides[0].vertical);
    EXPECT_EQ(guides[0].column, 2u);
    EXPECT_FLOAT_EQ(guides[0].colour.a, 0.9F);

    bracket_line_guides(bracket_guide_frame(index, outside, BracketGuideMode::Active,
                                            BracketGuideMode::Active, true),
                        colours, layout, grid, guides);
    EXPECT_TRUE(guides.empty());
    bracket_line_guides(
        bracket_guide_frame(index, outside, BracketGuideMode::All, BracketGuideMode::Active, true),
        colours, layout, grid, guides);
    ASSERT_EQ(guides.size(), 2u);
    EXPECT_FLOAT_EQ(guides[0].colour.a, 0.4F);
}

} // namespace
} // namespace quorv::editor
