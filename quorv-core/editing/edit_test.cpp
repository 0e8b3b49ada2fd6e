/*
 * Pins down char counting, selection rebasing and the change map rules with small edits whose
 * results can be worked out by hand. Two of the map tests keep changing one map as they go, so
 * their later checks depend on the edits made before them. The last test compares the two ways of
 * building a map from a list.
 */
#include "quorv-core/editing/edit.h"

#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

Edit edit_at(std::size_t start, std::string removed, std::string inserted)
{
    return Edit{std::move(removed), std::move(inserted), CharIndex(start)};
}

SelRange sel_range(std::size_t anchor, std::size_t head)
{
    return {CharIndex(anchor), CharIndex(head)};
}

TEST(Edit, CountsCharsNotBytes)
{
    EXPECT_EQ(utf8_char_count(""), 0u);
    // The literal is split because a b right after the hex escape would be read as part of it. The
    // text is 5 bytes long but 3 chars.
    EXPECT_EQ(utf8_char_count("a\xE2\x82\xAC"
                              "b"),
              3u);
    // Long enough for the word-at-a-time path, with multi-byte chars across word edges.
    std::string text;
    // Each round adds 3 chars in 7 bytes, an odd length that shifts the chars against the word
    // edges from one round to the next.
    for (int i = 0; i < 20; ++i)
        text += "x\xF0\x9F\x98\x80\xC3\xA9";
    EXPECT_EQ(utf8_char_count(text), 60u);
}

TEST(Edit, RebasesSelections)
{
    struct Case {
        const char* name;
        SelRange before;
        std::vector<Edit> edits;
        SelRange after;
    };
    // In the last case the second edit starts inside the text the first one put in: the caret goes
    // from 10 to 13, then to 12, as the deleted char lies before it.
    const std::vector<Case> cases = {
        {"empty list", sel_range(5, 9), {}, sel_range(5, 9)},
        {"insert at caret", sel_range(5, 5), {edit_at(5, "", "xy")}, sel_range(7, 7)},
        {"insert at lower end", sel_range(5, 9), {edit_at(5, "", "abc")}, sel_range(5, 12)},
        {"insert at upper end", sel_range(5, 9), {edit_at(9, "", "abc")}, sel_range(5, 12)},
        {"backward range", sel_range(9, 5), {edit_at(5, "", "abc")}, sel_range(12, 5)},
        {"replace at upper end", sel_range(5, 9), {edit_at(9, "ab", "xyz")}, sel_range(5, 9)},
        {"caret inside deletion", sel_range(7, 7), {edit_at(5, "abcd", "")}, sel_range(5, 5)},
        {"caret at deletion end", sel_range(9, 9), {edit_at(5, "abcd", "")}, sel_range(5, 5)},
        {"caret after deletion", sel_range(10, 10), {edit_at(5, "abcd", "")}, sel_range(6, 6)},
        {"range inside deletion", sel_range(6, 8), {edit_at(5, "abcd", "")}, sel_range(5, 5)},
        {"second edit in first's text",
         sel_range(10, 10),
         {edit_at(2, "", "abc"), edit_at(4, "b", "")},
         sel_range(12, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rebase_selection_over_edits(c.before, c.edits), c.after);
    }
}

TEST(ChangeMap, AddsAndMapsRegions)
{
    ChangeMap map;
    map.add_edit(edit_at(10, "ab", "cdefg")); // 10..12 -> 10..15
    ASSERT_EQ(map.regions().size(), 1u);
    EXPECT_EQ(map.regions()[0], (ChangeRegion{10, 15, 10, 12}));
    EXPECT_EQ(map.to_base(CharIndex(15)), CharIndex(12));
    EXPECT_EQ(map.to_base(CharIndex(13)), CharIndex(12));
    EXPECT_EQ(map.to_base(CharIndex(20)), CharIndex(17));
    EXPECT_EQ(map.to_base(CharIndex(4)), CharIndex(4));

    // An edit that only touches the region's end merges into it.
    map.add_edit(edit_at(15, "", "h"));
    ASSERT_EQ(map.regions().size(), 1u);
    EXPECT_EQ(map.regions()[0], (ChangeRegion{10, 16, 10, 12}));

    // A separate edit before it shifts it.
    map.add_edit(edit_at(2, "x", ""));
    ASSERT_EQ(map.regions().size(), 2u);
    EXPECT_EQ(map.regions()[0], (ChangeRegion{2, 2, 2, 3}));
    EXPECT_EQ(map.regions()[1], (ChangeRegion{9, 15, 10, 12}));
    // The second region adds 4 chars and the first takes 1 away, so a position past both loses 3
    // and 30 becomes 27.
    EXPECT_EQ(map.to_base(CharIndex(30)), CharIndex(30 - 4 + 1));
}

TEST(ChangeMap, RebasesEditsOrReportsConflicts)
{
    ChangeMap map;
    map.add_edit(edit_at(10, "", "abc")); // region 10..13 over base 10..10
    // Each of these merely touches the region: an insert at its start, one at its end, and a
    // deletion of 8..10 that stops where it begins.
    EXPECT_FALSE(map.rebase_edit(edit_at(10, "", "x")));
    EXPECT_FALSE(map.rebase_edit(edit_at(13, "", "x")));
    EXPECT_FALSE(map.rebase_edit(edit_at(8, "zz", "")));

    const std::optional<Edit> before = map.rebase_edit(edit_at(2, "", "xy"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->start, CharIndex(2));
    EXPECT_EQ(map.regions()[0], (ChangeRegion{12, 15, 12, 12}));

    const std::optional<Edit> after = map.rebase_edit(edit_at(20, "q", ""));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->start, CharIndex(17));
}

TEST(ChangeMap, DescendingListBuildsTheSameMapAsOneByOne)
{
    // Each edit ends before the start of the one listed before it, so the list takes the direct
    // route. If two of them touched, both sides of the comparison would go through add_edit and
    // the test would show nothing.
    const std::vector<Edit> edits = {edit_at(40, "abc", "x"), edit_at(20, "", "hello"),
                                     edit_at(5, "zz", "yyy")};
    ChangeMap stepwise;
    for (const Edit& edit : edits)
        stepwise.add_edit(edit);
    EXPECT_EQ(change_map_from_edits(edits).regions(), stepwise.regions());
}

} // namespace
} // namespace quorv::core
