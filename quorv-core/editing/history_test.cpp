/*
 * Exercises the undo history without a document: entries are built by hand and the tests look at
 * how the stack is divided. Time stamps are written into the entries, so the one-second limit is
 * tested without waiting. The cases cover typing runs, several cursors, forced merges, groups,
 * trimming, checkpoints and the helpers for cost and white space.
 */
#include "quorv-core/editing/history.h"

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

HistoryEntry typing(std::size_t at, std::string text, MonoTime time)
{
    HistoryEntry entry;
    entry.edits.push_back(Edit{"", std::move(text), CharIndex(at)});
    entry.kind = EntryKind::Typing;
    entry.time = time;
    entry.before_primary = SelRange::caret(CharIndex(at));
    // Assumes text of one char, so the next entry of a run starts at at + 1.
    entry.after_primary = SelRange::caret(CharIndex(at + 1));
    return entry;
}

HistoryEntry other(std::size_t at, std::string text)
{
    // Built from typing, then given another kind, so that only force or a group can merge it.
    HistoryEntry entry = typing(at, std::move(text), {});
    entry.kind = EntryKind::Other;
    return entry;
}

MonoTime at_ms(std::uint64_t ms)
{
    // Counts from 10 s: 1,500 ms becomes 11 s and 500,000,000 ns.
    return {10 + ms / 1000, static_cast<std::uint32_t>(ms % 1000) * 1'000'000};
}

std::vector<std::string> inserted_texts(const EditHistory& history)
{
    std::vector<std::string> out;
    for (const HistoryEntry& entry : history.undo) {
        std::string text;
        // The bar closes each edit, which tells text joined into one edit ("bc|") from edits kept
        // apart in one entry ("b|c|").
        for (const Edit& edit : entry.edits)
            text += edit.inserted + "|";
        out.push_back(text);
    }
    return out;
}

TEST(History, MergesTyping)
{
    struct Step {
        std::size_t at;
        const char* text;
        std::uint64_t ms;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"consecutive chars", {{0, "a", 0}, {1, "b", 300}, {2, "c", 900}}, {"abc|"}},
        {"space starts an entry", {{0, "a", 0}, {1, " ", 10}, {2, "b", 20}}, {"a|", " b|"}},
        {"1.5 s apart", {{0, "a", 0}, {1, "b", 1500}}, {"a|", "b|"}},
        {"exactly 1 s apart", {{0, "a", 0}, {1, "b", 1000}}, {"ab|"}},
        {"window follows the last key", {{0, "a", 0}, {1, "b", 900}, {2, "c", 1800}}, {"abc|"}},
        {"elsewhere", {{0, "a", 0}, {5, "b", 10}}, {"a|", "b|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditHistory history;
        for (const Step& step : c.steps)
            history_push(history, typing(step.at, step.text, at_ms(step.ms)), ForceMerge::No);
        EXPECT_EQ(inserted_texts(history), c.entries);
        // Merged pushes are numbered as well, so the number equals the steps and not the entries.
        EXPECT_EQ(history_current_seq(history), c.steps.size());
    }
}

TEST(History, NoMergeNextAndForcedMerge)
{
    EditHistory history;
    history_push(history, typing(0, "a", at_ms(0)), ForceMerge::No);
    history.no_merge_next = true;
    history_push(history, typing(1, "b", at_ms(1)), ForceMerge::No);
    EXPECT_EQ(history.undo.size(), 2u);
    // Force merges across kinds. The text starts at 2, where "b" ends, so it extends that edit to
    // "bc", and the entry takes the kind Other.
    history_push(history, other(2, "c"), ForceMerge::Yes);
    ASSERT_EQ(history.undo.size(), 2u);
    EXPECT_EQ(history.undo.back().kind, EntryKind::Other);
    EXPECT_EQ(history.undo.back().edits.back().inserted, "bc");
}

TEST(History, MultiCursorTypingMergesWhileCursorsMatch)
{
    EditHistory history;
    HistoryEntry first = typing(0, "a", at_ms(0));
    first.edits.push_back(Edit{"", "a", CharIndex(6)});
    first.after_primary = SelRange::caret(CharIndex(1));
    first.after_extra = {SelRange::caret(CharIndex(7))};
    HistoryEntry second = typing(1, "b", at_ms(10));
    // The second cursor stood at 7 and moves to 8 because the first "b" was inserted before it.
    second.edits.push_back(Edit{"", "b", CharIndex(8)});
    second.before_primary = SelRange::caret(CharIndex(1));
    second.before_extra = {SelRange::caret(CharIndex(7))};
    HistoryEntry third = second;
    third.before_extra = {SelRange::caret(CharIndex(3))};
    history_push(history, first, ForceMerge::No);
    history_push(history, second, ForceMerge::No);
    EXPECT_EQ(history.undo.size(), 1u);
    // Entries with two edits are appended rather than joined to the last text, so 2 + 2 edits
    // remain.
    EXPECT_EQ(history.undo.back().edits.size(), 4u);
    // The third entry's starting selections differ from those the second one left, so it opens a
    // new entry.
    history_push(history, third, ForceMerge::No);
    EXPECT_EQ(history.undo.size(), 2u);
}

TEST(History, GroupsMakeOneStep)
{
    EditHistory history;
    history_push(history, other(0, "x"), ForceMerge::No);
    history_begin_group(history);
    history_push(history, other(1, "a"), ForceMerge::No);
    // A nested group must not split the step: "b" and "c" still join the entry opened by "a".
    history_begin_group(history);
    history_push(history, other(9, "b"), ForceMerge::No);
    history_end_group(history);
    history_push(history, other(20, "c"), ForceMerge::No);
    history_end_group(history);
    history_push(history, typing(21, "d", at_ms(0)), ForceMerge::No);
    // The three edits are not adjacent, so they stay separate inside one entry.
    EXPECT_EQ(inserted_texts(history), (std::vector<std::string>{"x|", "a|b|c|", "d|"}));
}

TEST(History, TrimsOldestEntriesOverBudget)
{
    const std::string thirty_mib(30u << 20, 'x');
    EditHistory history;
    for (int i = 0; i < 3; ++i)
        history_push(history, other(0, thirty_mib), ForceMerge::No);
    // Three entries take about 90 MiB; dropping the first leaves 60, under the budget of 64, and
    // its number 1 becomes base_seq.
    EXPECT_EQ(history.undo.size(), 2u);
    EXPECT_EQ(history.base_seq, 1u);
    EXPECT_LE(history.bytes, history_budget_bytes);

    // The only entry stays however large; a saved state trimmed away is unreachable.
    EditHistory single;
    single.saved_seq = 0;
    history_push(single, other(0, std::string(70u << 20, 'y')), ForceMerge::No);
    EXPECT_EQ(single.undo.size(), 1u);
    // Now the large entry is no longer the newest and can go. base_seq becomes 1, above the saved
    // number 0.
    history_push(single, other(0, "z"), ForceMerge::No);
    EXPECT_EQ(single.undo.size(), 1u);
    EXPECT_EQ(single.saved_seq, history_unreachable_seq);
}

TEST(History, CheckpointBlocksMergeUndoAndTrim)
{
    EditHistory history;
    history_push(history, typing(0, "a", at_ms(0)), ForceMerge::No);
    // Added after the push, because history_push clears the redo stack.
    history.redo.push_back(other(5, "r"));
    history_begin_checkpoint(history);
    EXPECT_TRUE(history.redo.empty());
    ASSERT_TRUE(history.checkpoint);
    EXPECT_EQ(history.checkpoint->redo.size(), 1u);
    history_push(history, typing(1, "b", at_ms(1)), ForceMerge::No);
    history_push(history, typing(2, "c", at_ms(2)), ForceMerge::No);
    // "b" continues "a" in place and time, but the checkpoint lies between them; "c" then joins
    // "b", as both came after it.
    EXPECT_EQ(inserted_texts(history), (std::vector<std::string>{"a|", "bc|"}));
    EXPECT_TRUE(history_can_undo(history));
    history_commit_checkpoint(history);
    EXPECT_FALSE(history.checkpoint);
    EXPECT_EQ(history.undo.size(), 2u);
}

TEST(History, CostCountsRoundedAllocations)
{
    const std::vector<Edit> small = {Edit{"", "a", CharIndex(0)}};
    // One char fits inside the string object, so only the fixed 56 is counted.
    EXPECT_EQ(edits_cost(small), 56u);
    const std::vector<Edit> large = {Edit{std::string(100, 'r'), "", CharIndex(0)}};
    // The capacity depends on the library, so only the remainder and a lower bound are checked.
    // With a capacity of exactly 100 the cost is 112 + 56 = 168.
    EXPECT_EQ(edits_cost(large) % 16, 56u % 16);
    EXPECT_GE(edits_cost(large), 56u + 100u);
}

TEST(History, WhiteSpaceTests)
{
    EXPECT_TRUE(text_has_white_space("a b"));
    EXPECT_TRUE(text_has_white_space("\xE3\x80\x80"));     // U+3000
    EXPECT_TRUE(text_has_white_space("x\xC2\xA0"));        // U+00A0
    EXPECT_TRUE(text_has_white_space("\xE2\x80\xAF"));     // U+202F
    EXPECT_FALSE(text_has_white_space("\xE2\x80\x8B"));    // U+200B is not white space
    EXPECT_FALSE(text_has_white_space("abc\xE4\xB8\x80")); // U+4E00
    EXPECT_TRUE(edits_are_plain_typing({}));
}

} // namespace
} // namespace quorv::core
