/*
 * Checks that storing a cursor set sorts, merges, clamps and caps it, that secondary cursors lapse
 * once the primary or the text version changes by another route, and that cursor undo, redo and
 * toggling restore or edit the set. The tests store ranges with the set operations and mostly read
 * them back through `cursor_collect_selections`. A write straight to `doc.selection` bypasses the
 * set: it sets up a lone primary or leaves stored secondaries stale.
 */
#include "quorv-core/editing/cursors.h"

#include "quorv-core/editing/transaction.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

// An anchor above the head gives a backward selection: `range(5, 0)` covers the same chars as
// `range(0, 5)` with the head at the start.
SelRange range(std::uint64_t anchor, std::uint64_t head)
{
    return {CharIndex(anchor), CharIndex(head)};
}

Document doc_of(const std::string& text)
{
    return doc_new(DocText(Rope(text)));
}

TEST(CursorSet, NormalisesMergesAndKeepsDirection)
{
    struct Case {
        const char* what;
        std::vector<SelRange> ranges;
        std::size_t primary;
        std::vector<SelRange> expect;
        std::size_t expect_primary;
    };
    // In both direction cases the merged range runs the way the primary did: 5 to 0 with 3 to 8
    // gives 8 to 0, and the primary 6 to 4 inside 2 to 9 gives 9 to 2. The text has 20 chars, so
    // 40 to 50 collapses to a caret at 20.
    const std::vector<Case> cases = {
        {"touching selections stay apart",
         {range(0, 5), range(5, 9)},
         0,
         {range(0, 5), range(5, 9)},
         0},
        {"a caret touching a selection merges", {range(0, 5), range(5, 5)}, 1, {range(0, 5)}, 0},
        {"the earlier range's direction wins", {range(5, 0), range(3, 8)}, 0, {range(8, 0)}, 0},
        {"a primary inside a secondary takes over",
         {range(2, 9), range(6, 4)},
         1,
         {range(9, 2)},
         0},
        {"unsorted input is sorted",
         {range(7, 7), range(1, 1), range(4, 4)},
         2,
         {range(1, 1), range(4, 4), range(7, 7)},
         1},
        {"ranges past the text are clamped",
         {range(3, 3), range(40, 50)},
         0,
         {range(3, 3), range(20, 20)},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = doc_of(std::string(20, 'x'));
        cursors_set_from_positions(doc, c.ranges, c.primary);
        const Selection got = cursor_collect_selections(doc);
        EXPECT_EQ(got.ranges, c.expect);
        EXPECT_EQ(got.primary, c.expect_primary);
        // The primary kept in the document has to be the same range the collected set points at,
        // since the dispatch code reads `doc.selection` directly.
        EXPECT_EQ(doc.selection, c.expect[c.expect_primary]);
    }
}

TEST(CursorSet, KeepsAWindowOfTenThousandAroundThePrimary)
{
    Document doc = doc_of(std::string(20'000, 'x'));
    std::vector<SelRange> carets;
    // One caret more than a set keeps: offsets 0 to 10,000 make 10,001 ranges.
    for (std::uint64_t i = 0; i <= max_cursors; ++i)
        carets.push_back(range(i, i));

    // With the last caret as primary the window sits at the end of the list, so the caret at 0 is
    // dropped and the primary's index falls from 10,000 to 9,999.
    cursors_set_from_positions(doc, carets, max_cursors);
    Selection got = cursor_collect_selections(doc);
    ASSERT_EQ(got.ranges.size(), max_cursors);
    EXPECT_EQ(got.ranges.front(), range(1, 1));
    EXPECT_EQ(got.primary, max_cursors - 1);
    EXPECT_TRUE(cursors_take_truncated(doc));
    EXPECT_FALSE(cursors_take_truncated(doc));

    // A primary near the start keeps the window there, and the caret at 10,000 is the one dropped.
    cursors_set_from_positions(doc, carets, 5);
    got = cursor_collect_selections(doc);
    EXPECT_EQ(got.ranges.front(), range(0, 0));
    EXPECT_EQ(got.ranges.back(), range(max_cursors - 1, max_cursors - 1));
    EXPECT_EQ(got.primary, 5U);
}

TEST(CursorSet, GoalColumnsFollowOnlyUnchangedRanges)
{
    Document doc = doc_of("0123456789");
    // Selections 4 to 6 and 5 to 8 overlap and become 4 to 8, a range for which neither goal 7 nor
    // goal 9 was given; the caret at 1 is untouched and keeps 3.
    cursors_set(doc, {range(1, 1), range(4, 6), range(5, 8)},
                {DisplayColumn(3), DisplayColumn(7), DisplayColumn(9)}, 0);
    EXPECT_EQ(doc.motion_column, DisplayColumn(3));
    // The two selections merged into one, which has no goal column.
    EXPECT_EQ(cursor_goal_columns(doc, 0),
              (std::vector<GoalColumn>{DisplayColumn(3), std::nullopt}));
    cursors_set_primary(doc, CharIndex(0), CharIndex(0));
    EXPECT_EQ(cursor_goal_columns(doc, 0), (std::vector<GoalColumn>{std::nullopt, std::nullopt}));
}

TEST(CursorSet, SecondariesGoStaleWhenThePrimaryOrTextChangesElsewhere)
{
    Document doc = doc_of("abc def");
    cursors_set_from_positions(doc, {range(0, 0), range(4, 4)}, 0);
    EXPECT_TRUE(cursors_live(doc));
    // The secondary at 4 is still stored, but its owner snapshot names a caret at 0, so the set
    // reads as the primary alone.
    doc.selection = range(2, 2);
    EXPECT_EQ(cursor_collect_selections(doc).ranges, (std::vector<SelRange>{range(2, 2)}));

    cursors_set_from_positions(doc, {range(0, 0), range(4, 4)}, 0);
    HistoryEntry entry;
    // The insertion lies behind both carets and the primary is the same before and after, so the
    // changed text version alone makes the secondary stale.
    entry.edits = {Edit{"", "x", CharIndex(7)}};
    entry.before_primary = doc.selection;
    entry.after_primary = doc.selection;
    doc_apply_transaction(doc, std::move(entry), ForceMerge::No);
    EXPECT_FALSE(cursors_live(doc));
    EXPECT_TRUE(cursors_all_carets(doc));
}

TEST(CursorSet, RestoreExtraPutsThePrimaryInItsPlace)
{
    Document doc = doc_of("0123456789");
    doc.selection = range(5, 5);
    // The primary at 5 is not in the list passed in; sorting puts it between 1 and 8, hence index
    // 1.
    cursors_restore_extra(doc, {range(1, 1), range(8, 9)});
    const Selection got = cursor_collect_selections(doc);
    EXPECT_EQ(got.ranges, (std::vector<SelRange>{range(1, 1), range(5, 5), range(8, 9)}));
    EXPECT_EQ(got.primary, 1U);
    EXPECT_FALSE(cursors_all_carets(doc));
    cursors_restore_extra(doc, {});
    EXPECT_EQ(cursor_collect_selections(doc).ranges.size(), 1U);
}

TEST(CursorHistory, PushesOncePerSetAndCapsTheList)
{
    Document doc = doc_of(std::string(100, 'x'));
    doc.selection = range(1, 1);
    cursor_history_push(doc);
    cursor_history_push(doc);
    EXPECT_EQ(doc.cursor_state.undo.size(), 1U);
    // Fifty further sets make 51, one over the limit, so the oldest entry, the caret at 1, falls
    // off the front.
    for (std::uint64_t i = 2; i <= 51; ++i) {
        cursors_set_primary(doc, CharIndex(i), CharIndex(i));
        cursor_history_push(doc);
    }
    ASSERT_EQ(doc.cursor_state.undo.size(), cursor_history_limit);
    EXPECT_EQ(doc.cursor_state.undo.front().ranges.front(), range(2, 2));
}

TEST(CursorHistory, StepsBackAndForthWithinOneVersion)
{
    Document doc = doc_of("one two three");
    cursors_set_from_positions(doc, {range(0, 0), range(4, 4)}, 0);
    // The pair of carets is recorded before the secondary is dropped; the second call finds no
    // live secondary and answers false.
    EXPECT_TRUE(cursor_finish_pending_selection(doc));
    EXPECT_FALSE(cursor_finish_pending_selection(doc));
    EXPECT_EQ(cursor_collect_selections(doc).ranges.size(), 1U);

    EXPECT_TRUE(cursor_history_step(doc, CursorStep::Undo));
    EXPECT_EQ(cursor_collect_selections(doc).ranges,
              (std::vector<SelRange>{range(0, 0), range(4, 4)}));
    EXPECT_TRUE(cursor_history_step(doc, CursorStep::Redo));
    EXPECT_EQ(cursor_collect_selections(doc).ranges, (std::vector<SelRange>{range(0, 0)}));

    // After a text change every entry is of an older version and is skipped.
    EXPECT_TRUE(cursor_history_step(doc, CursorStep::Undo));
    // Raising the version by hand has the effect of an edit on the history. It makes the secondary
    // stale too, so `before` holds the primary alone.
    ++doc.version;
    const Selection before = cursor_collect_selections(doc);
    EXPECT_FALSE(cursor_history_step(doc, CursorStep::Redo));
    EXPECT_FALSE(cursor_history_step(doc, CursorStep::Undo));
    EXPECT_EQ(cursor_collect_selections(doc), before);
    EXPECT_TRUE(doc.cursor_state.undo.empty());
}

TEST(CursorToggle, AddsAndRemovesCarets)
{
    Document doc = doc_of("abcdef");
    doc.selection = range(2, 2);
    cursor_toggle_at(doc, CharIndex(2));
    EXPECT_EQ(cursor_collect_selections(doc).ranges, (std::vector<SelRange>{range(2, 2)}));

    cursor_toggle_at(doc, CharIndex(5));
    Selection got = cursor_collect_selections(doc);
    EXPECT_EQ(got.ranges, (std::vector<SelRange>{range(2, 2), range(5, 5)}));
    EXPECT_EQ(got.primary, 1U);

    // Removing the primary hands its role to the remaining cursor.
    cursor_toggle_at(doc, CharIndex(5));
    got = cursor_collect_selections(doc);
    EXPECT_EQ(got.ranges, (std::vector<SelRange>{range(2, 2)}));
    EXPECT_EQ(doc.selection, range(2, 2));

    // Position 99 is past the six chars and is clamped, so the new caret lands at 6.
    cursor_toggle_at(doc, CharIndex(99));
    EXPECT_EQ(cursor_collect_selections(doc).ranges,
              (std::vector<SelRange>{range(2, 2), range(6, 6)}));
}

} // namespace
} // namespace quorv::core
