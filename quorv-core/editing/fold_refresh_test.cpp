/*
 * Checks that fold entries are read again from the text for the lines a change touched and stay as
 * they were elsewhere. The tests plant folds with wrong line ends, so an entry that was refreshed
 * can be told from one that was skipped. They call the line update directly, then reach it through
 * transactions, undo and dropping the tracker, and last swap the whole text for a snapshot. After
 * writing fold entries by hand, the tests call fold_index_rebuild so that the derived tables
 * match.
 */
#include "quorv-core/editing/fold_refresh.h"

#include "quorv-core/editing/transaction.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

// Lines 0..9, "line0" to "line9".
Document ten_lines()
{
    // No newline follows line9, so there are exactly ten lines. Line k starts at char 6k and ends
    // at 6k + 5.
    std::string text;
    for (int k = 0; k < 10; ++k)
        text += "line" + std::to_string(k) + (k < 9 ? "\n" : "");
    return doc_new(DocText(Rope(text)));
}

HistoryEntry insert_entry(const Document& doc, std::uint64_t at, std::string text)
{
    HistoryEntry entry;
    entry.before_primary = doc.selection;
    entry.edits.push_back({"", std::move(text), CharIndex(at)});
    // Comes after the edit is stored, because the new selection is computed from entry.edits.
    entry.after_primary = rebase_selection_over_edits(doc.selection, entry.edits);
    return entry;
}

std::uint64_t line_end(const Document& doc, std::uint64_t line)
{
    return (text_line_to_char(doc.text, LineIndex(line)) +
            text_line_len_chars(doc.text, LineIndex(line)))
        .value();
}

FoldEntry fold_of(const Document& doc, std::uint64_t header, std::uint64_t last)
{
    // A correct entry for the current text, so comparing with it after a change checks both line
    // ends.
    return {header, last, line_end(doc, header), line_end(doc, last)};
}

TEST(FoldRefresh, UpdateReadsTheFoldsOfTheGivenLinesAgain)
{
    Document doc = ten_lines();
    FoldLayout& layout = doc.fold_layout;
    FoldEntry stale = fold_of(doc, 2, 4);
    stale.header_end = 1;
    FoldEntry outside = fold_of(doc, 6, 7);
    outside.last_end = 2;
    layout.entries = {stale, outside, {8, 12, 0, 0}};
    fold_index_rebuild(layout);

    // Only folds whose header or last line lies in the range are read again.
    EXPECT_FALSE(fold_index_update_lines(layout, doc.text, {0, 1}));
    EXPECT_TRUE(fold_index_update_lines(layout, doc.text, {4, 5}));
    ASSERT_EQ(layout.entries.size(), 3u);
    EXPECT_EQ(layout.entries[0], fold_of(doc, 2, 4));
    EXPECT_EQ(layout.entries[1].last_end, 2u);
    // A fold reaching past the text is dropped.
    EXPECT_TRUE(fold_index_update_lines(layout, doc.text, {8, 8}));
    ASSERT_EQ(layout.entries.size(), 2u);
    EXPECT_EQ(layout.hidden_ranges, (std::vector<LineRange>{{3, 4}, {7, 7}}));
    EXPECT_FALSE(fold_index_update_lines(layout, doc.text, {0, 5}));
}

TEST(FoldRefresh, ChangesAreRecordedAndRefreshedByTheTransaction)
{
    Document doc = ten_lines();
    doc.fold_tracker.emplace();
    doc.fold_tracker->regions = {line_end(doc, 1), line_end(doc, 5)};

    // Changes applied outside a transaction stay pending, their positions moved by later ones.
    doc_apply_change(doc, CharIndex(line_end(doc, 6)), CharIndex(0), "!\n");
    // Shifts earlier positions by 2: the first change, noted at 41 and 43, moves to 43 and 45.
    doc_apply_change(doc, CharIndex(0), CharIndex(0), "ab");
    EXPECT_TRUE(doc.fold_tracker->pending);
    EXPECT_EQ(doc.fold_tracker->changed,
              (std::vector<std::uint64_t>{line_end(doc, 6) - 1, line_end(doc, 6) + 1, 0, 2}));
    EXPECT_EQ(doc.fold_tracker->regions,
              (std::vector<std::uint64_t>{line_end(doc, 1), line_end(doc, 5)}));
    FoldRegionTracker copy = *doc.fold_tracker;
    EXPECT_EQ(fold_tracker_changed_lines(copy, *doc.text.find_rope()),
              (std::vector<std::uint64_t>{6, 7, 0, 0}));
    EXPECT_FALSE(copy.pending);
    EXPECT_TRUE(copy.changed.empty());

    // A removal that swallows a region start leaves it at the change.
    const std::uint64_t cut = line_end(doc, 1) - 2;
    // The region start is at 13 and the removal covers 11 to 15, so the start falls back to 11.
    doc_apply_change(doc, CharIndex(cut), CharIndex(4), "");
    EXPECT_EQ(doc.fold_tracker->regions.front(), cut);

    doc.fold_tracker->suspended = true;
    // While suspended, the transaction leaves its changes pending; the next one after the
    // suspension clears them together with its own.
    doc_apply_transaction(doc, insert_entry(doc, 0, "x"), ForceMerge::No);
    EXPECT_TRUE(doc.fold_tracker->pending);
    doc.fold_tracker->suspended = false;
    doc_apply_transaction(doc, insert_entry(doc, 0, "y"), ForceMerge::No);
    EXPECT_FALSE(doc.fold_tracker->pending);
    EXPECT_TRUE(doc.fold_tracker->changed.empty());
    ASSERT_TRUE(doc_undo(doc));
    EXPECT_FALSE(doc.fold_tracker->pending);
}

TEST(FoldRefresh, DroppingTheTrackerRefreshesTheLinesOfItsRegions)
{
    Document doc = ten_lines();
    FoldEntry inside = fold_of(doc, 3, 5);
    inside.last_end = 0;
    FoldEntry beyond = fold_of(doc, 7, 8);
    // A wrong end outside the refreshed lines, which must still be there after the drop.
    beyond.last_end = 0;
    doc.fold_layout.entries = {inside, beyond};
    fold_index_rebuild(doc.fold_layout);
    doc.fold_tracker.emplace();
    // Regions on lines 2 and 4: lines 2..5 are refreshed.
    doc.fold_tracker->regions = {line_end(doc, 2), line_end(doc, 4)};
    doc_drop_fold_tracker(doc);
    EXPECT_FALSE(doc.fold_tracker);
    EXPECT_EQ(doc.fold_layout.entries[0], fold_of(doc, 3, 5));
    EXPECT_EQ(doc.fold_layout.entries[1].last_end, 0u);
}

TEST(FoldRefresh, SwappingASnapshotClearsFoldsAndResetsTheTracker)
{
    struct Case {
        const char* name;
        std::optional<std::string> path;
        bool keeps_tracker;
    };
    const Case cases[] = {
        {"local file", "/tmp/a.txt", true},
        {"untitled", std::nullopt, false},
        {"remote file", "host:/a.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = ten_lines();
        doc.path = c.path;
        doc.fold_layout.entries = {fold_of(doc, 1, 3)};
        doc.fold_layout.filter_ranges = {{6, 7}};
        fold_index_rebuild(doc.fold_layout);
        doc.fold_tracker.emplace();
        doc.fold_tracker->regions = {0};
        doc_replace_text_with_snapshot(doc, DocText(Rope("short\ntext")));
        EXPECT_TRUE(doc.fold_layout.entries.empty());
        EXPECT_TRUE(doc.fold_layout.hidden_ranges.empty());
        EXPECT_EQ(doc.fold_tracker.has_value(), c.keeps_tracker);
        // Undo swaps the old text back; folds made meanwhile named lines of the other text.
        doc.fold_layout.entries = {{0, 1, 5, 10}};
        fold_index_rebuild(doc.fold_layout);
        if (doc.fold_tracker)
            doc.fold_tracker->regions = {3};
        ASSERT_TRUE(doc_undo(doc));
        EXPECT_TRUE(doc.fold_layout.entries.empty());
        EXPECT_TRUE(doc.fold_layout.filter_ranges.empty());
        EXPECT_TRUE(doc.fold_layout.hidden_ranges.empty());
        EXPECT_EQ(doc.fold_layout.hidden_prefix, std::vector<std::uint64_t>{0});
        ASSERT_EQ(doc.fold_tracker.has_value(), c.keeps_tracker);
        if (c.keeps_tracker) {
            EXPECT_TRUE(doc.fold_tracker->regions.empty());
            EXPECT_FALSE(doc.fold_tracker->pending);
        }
    }
}

} // namespace
} // namespace quorv::core
