#include "quorv-editor/layout/folds.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-editor/layout/view_geometry.h"
#include "quorv-editor/layout/wrap_rows.h"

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
    const std::pair<std::uint64_t, std::uint64_t> saved[] = {{2, 5}, {6, 8}, {7, 7}, {2, 4}};
    const core::LineRange scopes[] = {{2, 5}, {7, 7}, {2, 4}};
    doc_fold_ranges_restore(doc, saved, scopes);
    ASSERT_EQ(doc.fold_layout.entries.size(), 1u);
    EXPECT_EQ(doc.fold_layout.entries[0].last_line, 5u);
    EXPECT_EQ(doc.selection.head, line_start(doc, 2) + CharIndex(5));
}

} // namespace
} // namespace quorv::editor

namespace quorv::editor {
namespace {

TEST(ViewGeometry, LongLineColumnIndexAgreesWithAPlainWalk)
{
    std::string line;
    // Over 10,000 chars: shorter lines are walked directly.
    for (int k = 0; k < 6000; ++k)
        line += k % 7 == 0 ? "\t" : k % 5 == 0 ? "中" : "ab";
    Document plain = doc_new(1, core::Rope(line + "\nshort"));
    Document indexed = doc_new(2, core::Rope(line + "\nshort"));
    indexed.long_lines.lines = {0};
    for (const std::uint64_t column :
         {0ull, 1ull, 5ull, 1023ull, 2047ull, 3000ull, 4001ull, 99999ull}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(line_char_at_column(indexed, nullptr, 0, DisplayColumn(column), 4),
                  line_char_at_column(plain, nullptr, 0, DisplayColumn(column), 4));
    }
    // The index stays cached and moves with edits above nothing; an edit on the line drops it.
    EXPECT_EQ(indexed.long_lines.with_entries([](const auto& e) { return e.columns.size(); }), 1u);
    core::doc_apply_change(indexed, CharIndex(0), CharIndex(0), "x");
    EXPECT_EQ(indexed.long_lines.with_entries([](const auto& e) { return e.columns.size(); }), 0u);
    // A wide char's right half gives the char after it.
    Document wide = doc_new(3, core::Rope("a中b"));
    EXPECT_EQ(line_char_at_column(wide, nullptr, 0, DisplayColumn(1), 4), 1u);
    EXPECT_EQ(line_char_at_column(wide, nullptr, 0, DisplayColumn(2), 4), 2u);
    EXPECT_EQ(line_char_at_column(wide, nullptr, 0, DisplayColumn(9), 4), 3u);
}

TEST(ViewGeometry, RowOfAColumnCountsRowStartsAtOrBeforeIt)
{
    // Twelve chars wrapped at five cells: rows start at chars 5 and 10.
    Document doc = doc_new(1, core::Rope("short\naaaaaaaaaaaa"));
    ASSERT_EQ(line_wrap_row_starts(doc.text, 1, 5, 4), (std::vector<std::uint64_t>{5, 10}));
    struct Case {
        std::uint64_t line;
        std::uint64_t column;
        std::uint64_t row;
    };
    const Case cases[] = {
        {1, 0, 0},
        {1, 4, 0},
        {1, 5, 1},
        {1, 9, 1},
        {1, 10, 2},
        // Past the line's end: its last row.
        {1, 12, 2},
        {1, 999, 2},
        // A line that fits has one row.
        {0, 3, 0},
        {0, 999, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.line << ":" << c.column);
        EXPECT_EQ(line_row_of_column(doc, c.line, c.column, 5, 4), c.row);
    }
    // A wrap width of 0 counts as 1 instead of failing to fit anything.
    EXPECT_EQ(line_row_of_column(doc, 1, 3, 0, 4), line_row_of_column(doc, 1, 3, 1, 4));
    EXPECT_GT(line_row_of_column(doc, 1, 3, 0, 4), 0u);

    // The document's own layout answers for the lines it lists, at its own width.
    doc_install_wrap_layout(doc.fold_layout, doc.text,
                            std::pair<std::uint64_t, std::uint64_t>{6, 4}, doc.long_lines, nullptr);
    EXPECT_EQ(line_row_of_column(doc, 1, 5, 5, 4), 0u);
    EXPECT_EQ(line_row_of_column(doc, 1, 6, 5, 4), 1u);
    EXPECT_EQ(line_row_of_column(doc, 0, 3, 5, 4), 0u);
}

TEST(ViewGeometry, TabWidthComesFromTheUserThenEditorconfigClamped)
{
    struct Case {
        const char* name;
        std::optional<std::uint64_t> user;
        std::optional<std::uint64_t> tab_width;
        std::optional<std::uint64_t> indent_size;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"default", std::nullopt, std::nullopt, std::nullopt, 4},
        {"user, not clamped", 40, 2, 3, 40},
        {"editorconfig tab_width", std::nullopt, 2, 3, 2},
        {"tab_width 0 counts as 1", std::nullopt, 0, std::nullopt, 1},
        {"tab_width above 16", std::nullopt, 99, std::nullopt, 16},
        {"indent_size without tab_width", std::nullopt, std::nullopt, 3, 3},
        {"indent_size 0", std::nullopt, std::nullopt, 0, 1},
        {"indent_size above 16", std::nullopt, std::nullopt, 17, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = doc_new(1, core::Rope());
        doc.tab_width_override = c.user;
        doc.editorconfig.tab_width = c.tab_width;
        doc.editorconfig.indent_size.number = c.indent_size;
        EXPECT_EQ(doc_tab_width(doc, 4), c.expected);
    }
    // indent_size = tab leaves the default.
    Document tab = doc_new(2, core::Rope());
    tab.editorconfig.indent_size.tab = true;
    EXPECT_EQ(doc_tab_width(tab, 8), 8u);
}

TEST(ViewGeometry, BlockSelectionSkipsShortLinesButKeepsTheHeadLine)
{
    Document doc = doc_new(1, core::Rope("abcdef\nab\nabcdef\na"));
    column_selection_set(doc, 0, DisplayColumn(3), 3, DisplayColumn(5), 4);
    // The ranges are a live cursor set, so the next action reaches every one of them.
    const std::span<const core::SelRange> extra = core::cursors_extra(doc);
    ASSERT_EQ(extra.size(), 2u);
    EXPECT_EQ(extra[0], (core::SelRange{CharIndex(3), CharIndex(5)}));
    EXPECT_EQ(extra[1], (core::SelRange{CharIndex(13), CharIndex(15)}));
    // The head line is short: its range collapses to its end.
    EXPECT_EQ(doc.selection, core::SelRange::caret(CharIndex(18)));
    ASSERT_TRUE(doc.block_selection);
    EXPECT_EQ(doc.block_selection->head_column, DisplayColumn(5));
    // Row counts: empty text, hex views of 0 and 17 bytes.
    Document empty = doc_new(2, core::Rope());
    EXPECT_EQ(doc_visual_row_count(empty), 1u);
    empty.hex_view = std::make_unique<HexView>();
    EXPECT_EQ(doc_visual_row_count(empty), 1u);
    empty.hex_view->size = 17;
    EXPECT_EQ(doc_visual_row_count(empty), 2u);
}

} // namespace
} // namespace quorv::editor
