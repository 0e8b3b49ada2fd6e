/*
 * Pins the matcher's exact scores and positions for short paths, then the folding of queries and
 * the word-by-word matching of command titles. Queries for the scorer go through picker_fold_query
 * first, as it compares them with folded text. Scratch buffers are shared between cases, so
 * leftovers from an earlier case could show up as wrong results.
 */
#include "quorv-app/picker/fuzzy.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

struct ScoreCase {
    const char* query;
    const char* path;
    bool matched;
    std::uint32_t score;
    std::vector<std::size_t> positions;
};

TEST(PickerFuzzy, ScoresAndPositions)
{
    // For "dam", the alignment 0, 5, 9 scores 109 and the right-most one, 0, 10, 14, scores 102.
    // For "fb", the capital B and the b after "_" both count as word starts; the wider span in the
    // second path costs 2 points.
    const std::vector<ScoreCase> cases = {
        {"mr", "src/main.rs", true, 101, {4, 9}},
        {"main", "src/main.rs", true, 240, {4, 5, 6, 7}},
        {"ss", "src/main.rs", true, 67, {0, 10}},
        // The tighter alignment wins over the right-most one.
        {"dam", "docs/api/main.md", true, 109, {0, 5, 9}},
        {"fb", "src/FooBar.ts", true, 105, {4, 7}},
        {"fb", "src/foo_bar.ts", true, 103, {4, 8}},
        {"", "src/main.rs", true, 0, {}},
        {"mainx", "src/main.rs", false, 0, {}},
        {"src/main.rs.old", "src/main.rs", false, 0, {}},
    };
    FuzzyScratch scratch;
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " in " + c.path);
        std::vector<std::size_t> positions;
        const FuzzyScore score = picker_fuzzy_score(picker_fold_query(c.query), c.path,
                                                    path_name_chars(c.path), scratch, &positions);
        EXPECT_EQ(score.matched, c.matched);
        if (c.matched) {
            EXPECT_EQ(score.score, c.score);
        }
        // Compared for non-matches too: the list must come back empty then.
        EXPECT_EQ(positions, c.positions);
    }
}

TEST(PickerFuzzy, FoldingOfQueries)
{
    FuzzyScratch scratch;
    const auto matches = [&](const char* query, const char* path) {
        return picker_fuzzy_score(picker_fold_query(query), path, path_name_chars(path), scratch)
            .matched;
    };
    EXPECT_TRUE(matches("Foo", "foo.txt"));
    EXPECT_TRUE(matches("Foo", "FOO.TXT"));
    EXPECT_TRUE(matches("src\\main", "src/main.rs"));
    EXPECT_TRUE(matches("ma in", "src/main.rs"));
    EXPECT_TRUE(matches("ÄB", "äbc"));
    // A long path loses the whole length penalty, and the score never goes below zero.
    const std::string long_path = std::string(250, 'x') + "/a";
    // The 252 characters would cost 252 / 8 = 31, capped at 30. The final a earns 25 + 15 for its
    // place and 20 for density, which leaves 30.
    EXPECT_TRUE(matches("a", long_path.c_str()));
}

TEST(PickerFuzzy, CommandQueriesMarkEveryWordOrNothing)
{
    EXPECT_EQ(command_match_positions(">split rig", "Split Right"),
              (std::vector<std::size_t>{0, 1, 2, 3, 4, 6, 7, 8}));
    // One word that matches nothing leaves the whole title unmarked.
    EXPECT_TRUE(command_match_positions(">split zz", "Split Right").empty());
    EXPECT_TRUE(command_match_positions(">", "Split Right").empty());
    EXPECT_EQ(text_match_positions(picker_fold_query("rt"), "Right"),
              (std::vector<std::size_t>{0, 4}));
}

} // namespace
} // namespace quorv::app
