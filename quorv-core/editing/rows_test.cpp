/*
 * Checks the line-to-row map, the wrapped row layouts and the chunk cache on small layouts whose
 * numbers can be worked out by hand. Tests of folds and filters fill a `FoldLayout` directly and
 * index it through `folded`; tests of wrapping build a document and run `wrap_all`, which lays out
 * the lines before it builds the row tables that the queries read. `wrap_all` has to run again
 * after the long-line setting changes, while the edit test calls the wrap update itself with the
 * changed line span.
 */
#include "quorv-core/editing/rows.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

// Builds a layout from folds and filter ranges alone. The hidden ranges come from
// `fold_index_rebuild`, so a test that edits `entries` afterwards has to call it again.
FoldLayout folded(std::vector<FoldEntry> folds, std::vector<LineRange> filters = {})
{
    FoldLayout layout;
    layout.entries = std::move(folds);
    layout.filter_ranges = std::move(filters);
    fold_index_rebuild(layout);
    return layout;
}

FoldEntry fold(std::uint64_t header, std::uint64_t last)
{
    return {header, last, 0, 0};
}

// Soft wrap at `width` over the whole text, with the row tables built.
void wrap_all(Document& doc, std::uint64_t width)
{
    doc.fold_layout.wrap = WrapLayout{width, 4, 10'000, {}, {}};
    // Old and new last line are both the text's last line, so the update covers everything; the
    // row tables come after it because they count the extra rows it finds.
    const std::uint64_t last = text_len_lines(doc.text) - 1;
    wrap_layout_update(*doc.fold_layout.wrap, doc.text, 0, last, last, doc.long_lines, nullptr);
    fold_rows_rebuild(doc.fold_layout);
}

TEST(RowLayout, WithoutFoldsOrWrapLinesAreRows)
{
    const FoldLayout layout;
    for (std::uint64_t line : {0, 1, 7, 1000}) {
        EXPECT_EQ(layout_visible_line(layout, line), line);
        EXPECT_EQ(layout_rows_before_line(layout, line), line);
        EXPECT_EQ(layout_row_to_line(layout, line), (LineRow{line, 0}));
    }
    EXPECT_EQ(layout_visible_runs(layout, 3, 4, 100), (std::vector<LineRun>{{3, 7}}));
    EXPECT_EQ(layout_visible_runs(layout, 98, 4, 100), (std::vector<LineRun>{{98, 100}}));
}

TEST(RowLayout, HiddenLinesAnswerTheLineAboveTheirRange)
{
    const FoldLayout top = folded({}, {{0, 4}});
    for (std::uint64_t line = 0; line <= 4; ++line) {
        EXPECT_EQ(layout_visible_line(top, line), 0U);
        EXPECT_EQ(layout_rows_before_line(top, line), 0U);
    }
    EXPECT_EQ(layout_visible_line(top, 5), 0U);
    EXPECT_EQ(layout_line_of_visible(top, 0), 5U);

    // Hidden parts 5..9 and 10..12 touch and merge; the nested fold disappears inside.
    FoldLayout layout = folded({fold(4, 9), fold(6, 8), fold(9, 12)});
    ASSERT_EQ(layout.hidden_ranges, (std::vector<LineRange>{{5, 12}}));
    EXPECT_EQ(layout_visible_line(layout, 7), 4U);
    EXPECT_EQ(layout_visible_line(layout, 13), 5U);
    EXPECT_EQ(layout_line_of_visible(layout, 5), 13U);
    EXPECT_EQ(layout_row_to_line(layout, 5), (LineRow{13, 0}));
    EXPECT_TRUE(layout_is_fold_header(layout, 4));
    EXPECT_FALSE(layout_is_fold_header(layout, 6));
    EXPECT_EQ(layout_visible_runs(layout, 2, 6, 20), (std::vector<LineRun>{{2, 5}, {13, 16}}));

    // Removing the outer fold shows the nested one again.
    layout.entries.erase(layout.entries.begin());
    fold_index_rebuild(layout);
    EXPECT_EQ(layout.hidden_ranges, (std::vector<LineRange>{{7, 8}, {10, 12}}));
}

TEST(RowLayout, WrappedLinesTakeExtraRows)
{
    Document doc = doc_new(DocText(Rope("short\naaaa bbbb cccc dddd\nend")));
    wrap_all(doc, 5);
    const FoldLayout& layout = doc.fold_layout;
    ASSERT_EQ(layout_extra_rows(layout, 1), 3U);
    EXPECT_EQ(layout_rows_before_line(layout, 2), 5U);
    EXPECT_EQ(layout_row_to_line(layout, 4), (LineRow{1, 3}));
    EXPECT_EQ(layout_row_to_line(layout, 5), (LineRow{2, 0}));
    EXPECT_EQ(doc_layout_row_count(doc), 6U);
    EXPECT_EQ(editor_last_line_and_virtual_rows(doc, 99), (LineRow{2, 0}));
    // The line starts at char 6; column 11 lies in `cccc`, its third row, so the answer is 1 + 2 =
    // 3.
    EXPECT_EQ(editor_display_row_of_offset(doc, CharIndex(6 + 11)), 3U);
    EXPECT_EQ(layout_visible_runs(layout, 2, 4, 3), (std::vector<LineRun>{{1, 3}}));
    EXPECT_EQ(layout_row_span_of_ranges(layout, std::vector<LineRange>{{1, 2}}),
              (std::pair<std::uint64_t, std::uint64_t>{1, 6}));
}

TEST(RowLayout, RowSpanOfRangesNeedsEveryHiddenRangeCovered)
{
    const FoldLayout layout = folded({fold(2, 5)});
    const std::vector<LineRange> covering = {{1, 6}};
    EXPECT_EQ(layout_row_span_of_ranges(layout, covering),
              (std::pair<std::uint64_t, std::uint64_t>{1, 4}));
    const std::vector<LineRange> short_of_it = {{1, 4}};
    EXPECT_EQ(layout_row_span_of_ranges(layout, short_of_it), std::nullopt);
    const std::vector<LineRange> gap = {{1, 6}, {8, 9}};
    EXPECT_EQ(layout_row_span_of_ranges(layout, gap), std::nullopt);
    EXPECT_EQ(layout_row_span_of_ranges(FoldLayout{}, {}), std::nullopt);
}

TEST(RowLayout, LongLinesShownWholeAreLaidOutInChunksOf128Rows)
{
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += "word ";
    Document doc = doc_new(DocText(Rope("x\n" + line)));
    doc.long_lines.all_long = true;
    wrap_all(doc, 5);
    // 300 words of 5 chars take a row each; the first row is not an extra one.
    const std::uint64_t rows = layout_extra_rows(doc.fold_layout, 1);
    ASSERT_EQ(rows, 299U);

    // Row 130 falls in the chunk of rows 128 to 255, which begins after 128 rows of 5 chars. Its
    // first row is given by `char_offset`, which leaves 127 row starts.
    const std::shared_ptr<const LineRowLayout> chunk = wrap_line_layout(doc, 1, 130);
    EXPECT_EQ(chunk->first_row, 128U);
    EXPECT_EQ(chunk->char_offset, 128U * 5);
    EXPECT_EQ(chunk->chars.size(), 128U * 5);
    EXPECT_EQ(chunk->row_starts.size(), 127U);
    EXPECT_FALSE(chunk->reaches_line_end);
    const std::shared_ptr<const LineRowLayout> tail = wrap_line_layout(doc, 1, 299);
    EXPECT_EQ(tail->first_row, 256U);
    EXPECT_TRUE(tail->reaches_line_end);

    // Cut lines get no checkpoints, so they are laid out whole (up to the limit).
    doc.long_lines.all_long = false;
    wrap_all(doc, 5);
    EXPECT_TRUE(doc.fold_layout.wrap->checkpoints.empty());
    const std::shared_ptr<const LineRowLayout> whole = wrap_line_layout(doc, 1, 130);
    EXPECT_EQ(whole->first_row, 0U);
    EXPECT_EQ(whole->chars.size(), line.size());
}

TEST(RowLayout, CheckpointsStartEvery128thRowAndChunksWrapAsTheWholeLine)
{
    struct Case {
        std::uint64_t chars;
        std::size_t checkpoints;
    };
    // Rows of 10 chars: 1,280 chars take 128 rows (127 row starts), 1,290 take 129.
    for (const Case& c : {Case{1'280, 0}, Case{1'290, 1}, Case{2'560, 1}, Case{2'570, 2}}) {
        SCOPED_TRACE(c.chars);
        Document doc = doc_new(DocText(Rope(std::string(c.chars, 'x'))));
        doc.long_lines.all_long = true;
        wrap_all(doc, 10);
        const std::vector<WrapCheckpoints>& records = doc.fold_layout.wrap->checkpoints;
        // A checkpoint needs a row that starts there: 2,560 chars end with row 255, so row 256
        // gets one only at 2,570. A line without checkpoints has no record.
        ASSERT_EQ(records.size(), c.checkpoints == 0 ? 0U : 1U);
        if (c.checkpoints > 0) {
            EXPECT_EQ(records[0].checkpoints.size(), c.checkpoints);
            EXPECT_EQ(records[0].checkpoints[0], 1'280U);
        }
    }

    // Indented text with tabs, wide chars, an emoji sequence and break rules: the rows of the
    // chunks, put together, are the rows of the line wrapped whole.
    std::string line = "\t  ";
    for (int i = 0; i < 400; ++i)
        line += i % 3 == 0   ? "alpha(beta), "
                : i % 3 == 1 ? "\xe6\xbc\xa2\xe5\xad\x97\xe3\x80\x82 "
                             : "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\tx ";
    Document doc = doc_new(DocText(Rope("x\n" + line)));
    doc.long_lines.all_long = true;
    wrap_all(doc, 17);
    ASSERT_EQ(doc.fold_layout.wrap->checkpoints.size(), 1U);
    const std::vector<std::uint64_t> whole = wrap_line_row_starts(doc, 1);
    ASSERT_GT(whole.size(), 2 * k_wrap_checkpoint_rows);
    EXPECT_EQ(layout_extra_rows(doc.fold_layout, 1), whole.size());
    std::vector<std::uint64_t> chunked;
    // The line has one row more than `whole` has starts, so the last row index is `whole.size()`
    // itself and the loop includes it.
    for (std::uint64_t row = 0; row <= whole.size(); row += k_wrap_checkpoint_rows) {
        const std::shared_ptr<const LineRowLayout> chunk = wrap_line_layout(doc, 1, row);
        ASSERT_EQ(chunk->first_row, row);
        // A chunk leaves its first row out of `row_starts`, so that start comes from
        // `char_offset`; row 0 has no entry in `whole` either.
        if (row > 0)
            chunked.push_back(chunk->char_offset);
        for (std::uint64_t start : chunk->row_starts)
            chunked.push_back(chunk->char_offset + start);
    }
    EXPECT_EQ(chunked, whole);
    for (std::uint64_t row : {0U, 127U, 128U, 200U, 300U}) {
        SCOPED_TRACE(row);
        const WrapRowSpan span = wrap_row_span(doc, 1, row);
        EXPECT_EQ(span.start, row == 0 ? 0 : whole[row - 1]);
        EXPECT_EQ(wrap_row_of_column(doc, 1, span.start), row);
        EXPECT_EQ(wrap_row_of_column(doc, 1, span.end - 1), row);
    }
}

TEST(RowLayout, EditsLayOutOnlyTheirLinesAndMoveTheRest)
{
    std::string text = "a\n" + std::string(1'290, 'w') + "\nb\nc\n";
    Document doc = doc_new(DocText(Rope(text)));
    doc.long_lines.all_long = true;
    wrap_all(doc, 10);
    WrapLayout& wrap = *doc.fold_layout.wrap;
    ASSERT_EQ(wrap.lines, (std::vector<WrapLine>{{1, 128}}));
    // Changes the text and updates the wrap table for the given lines alone. `lines` must match
    // the edit: first line, last line before it and last line after it.
    auto edit = [&](std::uint64_t at, std::uint64_t removed, std::string_view inserted,
                    LineSpan lines) {
        text_replace(doc.text, CharIndex(at), CharIndex(removed), inserted);
        return wrap_layout_update(wrap, doc.text, lines.first.value(), lines.old_last.value(),
                                  lines.new_last.value(), doc.long_lines, nullptr);
    };
    // Far below every wrapped line: nothing changes.
    EXPECT_FALSE(edit(text.size() - 2, 0, "zz", {LineIndex(3), LineIndex(3), LineIndex(3)}));
    // The same line takes one row less.
    EXPECT_TRUE(edit(2, 10, "", {LineIndex(1), LineIndex(1), LineIndex(1)}));
    EXPECT_EQ(wrap.lines, (std::vector<WrapLine>{{1, 127}}));
    EXPECT_TRUE(wrap.checkpoints.empty());
    // Two lines inserted above move the entry and its checkpoints.
    EXPECT_TRUE(edit(2, 0, std::string(20, 'v'), {LineIndex(1), LineIndex(1), LineIndex(1)}));
    // 20 more chars make 1,300, or 130 rows, so the checkpoint at row 128 is back before the lines
    // move.
    ASSERT_EQ(wrap.checkpoints.size(), 1U);
    EXPECT_TRUE(edit(0, 0, "p\nq\n", {LineIndex(0), LineIndex(0), LineIndex(2)}));
    EXPECT_EQ(wrap.lines, (std::vector<WrapLine>{{3, 129}}));
    EXPECT_EQ(wrap.checkpoints[0].line, 3U);
    // Typing inside the long line that keeps its rows reports no change.
    EXPECT_FALSE(edit(6, 1, "u", {LineIndex(3), LineIndex(3), LineIndex(3)}));
}

TEST(RowLayout, ChunksAreSharedUntilEvictedOrTheTextChanges)
{
    // Two lines of 300 rows: six chunk spans each. A ninth distinct chunk drops the oldest; a
    // new text version lays out again.
    Document two = doc_new(DocText(Rope(std::string(3'000, 'x') + "\n" + std::string(3'000, 'y'))));
    two.long_lines.all_long = true;
    wrap_all(two, 10);
    const std::shared_ptr<const LineRowLayout> first = wrap_chunk_layout(two, 0, 0, 1);
    EXPECT_EQ(wrap_chunk_layout(two, 0, 0, 1), first);
    for (std::uint64_t line : {0u, 1u}) {
        for (const auto& [row, end] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                 {0, 129}, {0, 257}, {128, 129}, {128, 257}, {256, 257}})
            (void)wrap_chunk_layout(two, line, row, end);
    }
    // Ten other spans have passed through a cache of 8. `first` still owns its layout, so a new
    // one cannot share its address.
    EXPECT_NE(wrap_chunk_layout(two, 0, 0, 1), first);
    const std::shared_ptr<const LineRowLayout> again = wrap_chunk_layout(two, 1, 0, 1);
    // The text stays the same; the version number alone makes the cached layout stale.
    ++two.version;
    EXPECT_NE(wrap_chunk_layout(two, 1, 0, 1), again);
}

} // namespace
} // namespace quorv::core
