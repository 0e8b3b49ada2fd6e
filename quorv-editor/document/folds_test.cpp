/*
 * Checks how folds hide lines and how the caret, positions and visual rows follow. Each test
 * builds a small numbered text and then folds it by setting the entries directly, by filtering
 * lines or by restoring saved ranges. Tests that set entries directly must call fold_index_rebuild
 * before reading hidden_ranges or calling the functions that depend on it.
 */
#include "quorv-editor/document/folds.h"

#include "quorv-editor/document/view_geometry.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

Document lines_doc(std::uint64_t count)
{
    std::string text;
    for (std::uint64_t k = 0; k < count; ++k)
        text += (k == 0 ? "" : "\n") + std::string("line") + std::to_string(k);
    return doc_new(1, core::Rope(text));
}

// The checked at(0) makes a range that yields no candidate throw instead of reading past an empty
// result.
core::FoldEntry fold(const Document& doc, std::uint64_t header, std::uint64_t last)
{
    const std::pair<std::uint64_t, std::uint64_t> range{header, last};
    return doc_fold_candidates(doc.text, doc.fold_layout, {&range, 1}).at(0);
}

CharIndex line_start(const Document& doc, std::uint64_t line)
{
    return core::text_line_to_char(doc.text, LineIndex(line));
}

TEST(Folds, UnfoldingRemovesOnlyWhatHidesTheLine)
{
    Document doc = lines_doc(12);
    doc.fold_layout.entries = {fold(doc, 1, 8), fold(doc, 3, 5)};
    core::fold_index_rebuild(doc.fold_layout);
    EXPECT_FALSE(doc_unfold_at(doc, 2));
    ASSERT_EQ(doc.fold_layout.hidden_ranges.size(), 1u);
    // The header line itself is not hidden; a line inside the inner fold unfolds both.
    EXPECT_FALSE(doc_unfold_around(doc, line_start(doc, 1)));
    EXPECT_TRUE(doc_unfold_around(doc, line_start(doc, 4)));
    EXPECT_TRUE(doc.fold_layout.entries.empty());
    EXPECT_TRUE(doc.fold_layout.hidden_ranges.empty());
}

TEST(Folds, PositionsAndCaretsLeaveHiddenLines)
{
    Document doc = lines_doc(10);
    doc.fold_layout.entries = {fold(doc, 2, 5)};
    core::fold_index_rebuild(doc.fold_layout);
    const CharIndex header_end = line_start(doc, 2) + CharIndex(5);
    EXPECT_EQ(fold_clamp_position(doc.fold_layout, doc.text, line_start(doc, 3)), header_end);
    EXPECT_EQ(fold_clamp_position(doc.fold_layout, doc.text, line_start(doc, 2)),
              line_start(doc, 2));
    // Moving down into the fold lands after it; moving up lands at the header's end.
    doc.selection = core::SelRange::caret(line_start(doc, 3));
    doc_caret_out_of_folds(doc, line_start(doc, 2));
    EXPECT_EQ(doc.selection, core::SelRange::caret(line_start(doc, 6)));
    doc.selection = core::SelRange::caret(line_start(doc, 5));
    doc_caret_out_of_folds(doc, line_start(doc, 6));
    EXPECT_EQ(doc.selection, core::SelRange::caret(header_end));
    // Rows skip the hidden lines.
    EXPECT_EQ(doc_row_to_line(doc, 3), 6u);
    EXPECT_EQ(doc_visual_row_count(doc), 7u);
}

TEST(Folds, FilteringHidesTheUnlistedLines)
{
    Document doc = lines_doc(20);
    doc.selection = core::SelRange::caret(line_start(doc, 7));
    const std::uint64_t visible[] = {5, 10};
    doc_filter_lines(doc, visible, 2, 20);
    using Ranges = std::vector<core::LineRange>;
    EXPECT_EQ(doc.fold_layout.hidden_ranges, (Ranges{{0, 4}, {6, 9}, {11, 19}}));
    EXPECT_EQ(doc.selection, core::SelRange::caret(line_start(doc, 10)));
    // Filtering by nothing keeps the last line; a one-line text hides nothing.
    doc_filter_lines(doc, {}, 0, 100);
    EXPECT_EQ(doc.fold_layout.hidden_ranges, (Ranges{{0, 18}}));
    Document one = lines_doc(1);
    doc_filter_lines(one, {}, 0, 100);
    EXPECT_TRUE(one.fold_layout.hidden_ranges.empty());
    // Not a plain text view: nothing happens.
    doc.hex_view = std::make_unique<HexView>();
    doc_filter_lines(doc, visible, 2, 20);
    EXPECT_EQ(doc.fold_layout.hidden_ranges, (Ranges{{0, 18}}));
}

TEST(Folds, RestoredFoldsMustStillBeBlocks)
{
    Document doc = lines_doc(10);
    doc.selection = core::SelRange::caret(line_start(doc, 4));
    // Only {2, 5} survives: {6, 8} matches no scope, {7, 7} has no line below its header to hide,
    // and {2, 4} shares its header with the fold already restored.
    const std::pair<std::uint64_t, std::uint64_t> saved[] = {{2, 5}, {6, 8}, {7, 7}, {2, 4}};
    const core::LineRange scopes[] = {{2, 5}, {7, 7}, {2, 4}};
    doc_fold_ranges_restore(doc, saved, scopes);
    ASSERT_EQ(doc.fold_layout.entries.size(), 1u);
    EXPECT_EQ(doc.fold_layout.entries[0].last_line, 5u);
    EXPECT_EQ(doc.selection.head, line_start(doc, 2) + CharIndex(5));
}

} // namespace
} // namespace quorv::editor
