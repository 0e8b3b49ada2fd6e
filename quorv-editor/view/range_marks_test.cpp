#include "quorv-editor/view/range_marks.h"

#include "quorv-editor/testing/golden_check.h"
#include "quorv-editor/testing/view_scenes.h"
#include "quorv-editor/view/text_area.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::scene_at;
using testing::ViewScene;

std::vector<char32_t> chars_of(std::u32string_view text)
{
    return {text.begin(), text.end()};
}

TEST(FindMatchesIn, TakesTheMatchesThatReachIntoTheRange)
{
    const std::vector<MarkRange> matches{{0, 3}, {10, 10}, {12, 15}, {15, 15}, {20, 25}, {30, 31}};
    const struct {
        std::uint64_t from;
        std::uint64_t to;
        std::vector<MarkRange> expected;
    } cases[] = {
        {3, 9, {}},                     // touches the first match's end only
        {10, 12, {{10, 10}, {12, 15}}}, // an empty match at the start counts
        {15, 19, {{15, 15}}},           // the match ending at 15 stays out, the empty one in
        {21, 22, {{20, 25}}},           // inside one match
        {25, 30, {{30, 31}}},           // a match starting at the end counts
        {40, 50, {}},                   // past the last one
        {0, 100, {matches.begin(), matches.end()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << ".." << c.to);
        const std::span<const MarkRange> got = find_matches_in(matches, c.from, c.to);
        EXPECT_EQ(std::vector<MarkRange>(got.begin(), got.end()), c.expected);
    }
}

// Ten thousand matches cost one bisection per painted line: the lines far below the view are
// never looked at, so the frame's boxes are those of the visible matches only.
TEST(FindMatchesIn, LooksOnlyAtTheVisibleRange)
{
    std::vector<MarkRange> matches;
    for (std::uint64_t k = 0; k < 10'000; ++k)
        matches.emplace_back(k * 10, k * 10 + 4);
    const std::span<const MarkRange> got = find_matches_in(matches, 50'000, 50'039);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got.front(), (MarkRange{50'000, 50'004}));
}

TEST(WordMarkColour, SixSlotsRepeat)
{
    EXPECT_EQ(word_mark_colour(0).a, 0.38F);
    EXPECT_NE(word_mark_colour(0).r, word_mark_colour(1).r);
    EXPECT_EQ(word_mark_colour(6).g, word_mark_colour(0).g);
}

// Find matches (the current one stronger, an empty match still 2 px wide), two highlighted
// words in their slots' colours (one whole-word only) and a rename's three occurrences, the
// primary one outlined in the accent colour.
TEST(RangeMarksGolden, MatchesWordsAndRenameBoxes)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Document doc = testing::scene_doc("let total = count + total;\n"
                                      "print(total, totals)\n"
                                      "count = count * 2\n"
                                      "x = 1\n"
                                      "total_count = total");
    doc.selection = core::SelRange::caret(scene_at(doc, 3, 0));
    const auto at = [&](std::uint64_t line, std::uint64_t column) {
        return scene_at(doc, line, column).value();
    };
    const std::vector<MarkRange> matches{
        {at(0, 4), at(0, 9)}, {at(0, 20), at(0, 25)}, {at(1, 6), at(1, 11)}, {at(3, 4), at(3, 4)}};
    const std::vector<MarkRange> renames{
        {at(2, 0), at(2, 5)}, {at(2, 8), at(2, 13)}, {at(4, 6), at(4, 11)}};
    EditorPaneView pane;
    pane.marks.find_matches = matches;
    pane.marks.current_match = matches[1];
    pane.marks.words.push_back({{chars_of(U"print"), 0, 0, false}, 0});
    pane.marks.words.push_back({{chars_of(U"x"), 0, 0, true}, 3});
    pane.marks.rename_ranges = renames;
    pane.marks.rename_primary = 1;
    pane.hint_anchor = at(1, 6);
    EditorPaintOutput out;
    testing::expect_golden(testing::scene_paint(scene, doc, pane, 320, 120, nullptr, &out),
                           "range_marks");
    ASSERT_TRUE(out.hint_anchor_rect);
    EXPECT_NEAR(out.hint_anchor_rect->y, scene.metrics.line_height, 0.5) << "the second row";
}

} // namespace
} // namespace quorv::editor
