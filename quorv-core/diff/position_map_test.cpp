/*
 * Checks `map_positions_through_edits` against hand-worked results: positions outside the edits
 * shift by the length changes before them, while positions inside a replaced region stay with a
 * neighbouring token. The early tests write their edits out by hand, as removed text, inserted
 * text and start, with the last edit in the text first as the mapper requires. The final test
 * takes its edits from `edits_between_texts` instead, so diff and mapping are checked together.
 */
#include "quorv-core/diff/position_map.h"

#include "quorv-core/diff/line_diff.h"

#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

std::vector<CharIndex> positions(std::initializer_list<std::size_t> values)
{
    std::vector<CharIndex> out;
    for (std::size_t v : values)
        out.emplace_back(v);
    return out;
}

TEST(PositionMap, TrivialInputs)
{
    const std::vector<Edit> edits = {{"ab", "xyz", CharIndex(4)}};
    EXPECT_TRUE(map_positions_through_edits(edits, {}).empty());
    // Without edits the positions come back unchanged, and 3 before 1 shows that the input need
    // not be sorted.
    EXPECT_EQ(map_positions_through_edits({}, positions({3, 1})), positions({3, 1}));
}

TEST(PositionMap, OutsidePositionsShiftAndKeepInputOrder)
{
    // Two edits, last first: at 10 remove 3 chars and insert 1; at 2 insert 4 chars.
    const std::vector<Edit> edits = {{"abc", "x", CharIndex(10)}, {"", "1234", CharIndex(2)}};
    // 20 lies behind both edits, so +4 and -2 give 22. 13 is the end of the removed "abc" and
    // lands behind the "x", at 15.
    EXPECT_EQ(map_positions_through_edits(edits, positions({20, 0, 2, 5, 13})),
              positions({20 + 4 - 2, 0, 6, 9, 13 + 2}));
    // A shift below zero saturates.
    const std::vector<Edit> shrink = {{"abcdef", "", CharIndex(0)}};
    EXPECT_EQ(map_positions_through_edits(shrink, positions({6, 7})), positions({0, 1}));
}

TEST(PositionMap, CarriesPositionsInsideReplacedText)
{
    struct Case {
        const char* name;
        const char* removed;
        const char* inserted;
        std::size_t offset;
        std::size_t expected;
    };
    const Case cases[] = {
        {"end of removed text goes to end of inserted", "abc", "xy", 3, 2},
        {"inside re-indentation sticks to the token", "    foo;\n", "  foo;\n", 2, 2},
        {"after a token stays after it", "    foo;\n", "  foo;\n", 7, 5},
        {"right after x", "x=1", "x = 1", 1, 1},
        {"between = and 1 stays after =", "x=1", "x = 1", 2, 3},
        {"inside a blank run goes after the first token", "a   b", "a b", 2, 1},
        {"end of a blank run goes before the next token", "a   b", "a  b", 4, 3},
        {"line start of a joined line goes before b", "a,\n  b", "a, b", 3, 3},
        {"more tokens than inserted goes before the final break", "abcdef", "ab\n", 4, 2},
        {"start of an all-blank prefix", "   x", "x", 1, 0},
        {"line break count is carried", "a\n\n  b", "a\n\n    b\n", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit starts at 10, so the offsets count from there. For "x=1" at offset 2, two
        // non-blank chars come before the position; in "x = 1" the second of them ends at offset
        // 3, so 12 maps to 13.
        const std::vector<Edit> edits = {{c.removed, c.inserted, CharIndex(10)}};
        EXPECT_EQ(map_positions_through_edits(edits, positions({10 + c.offset})),
                  positions({10 + c.expected}));
    }
}

TEST(PositionMap, PureInsertionAtPositionMovesPastIt)
{
    const std::vector<Edit> edits = {{"", "abc", CharIndex(5)}};
    EXPECT_EQ(map_positions_through_edits(edits, positions({5})), positions({8}));
}

TEST(PositionMap, FormatterOutputKeepsCaretsOnTheirTokens)
{
    const std::string old_text = "int main(){\nreturn  x+1;\n}\n";
    const std::string new_text = "int main() {\n    return x + 1;\n}\n";
    const auto edits = edits_between_texts(old_text, new_text);
    // Carets before "x" and after "1" in the old text.
    const std::size_t before_x = old_text.find('x');
    const std::size_t after_one = old_text.find('1') + 1;
    // The caret before "x" goes from 20 to 24 and the one after "1" from 23 to 29.
    EXPECT_EQ(map_positions_through_edits(edits, positions({before_x, after_one})),
              positions({new_text.find('x'), new_text.find('1') + 1}));
}

} // namespace
} // namespace quorv::core
