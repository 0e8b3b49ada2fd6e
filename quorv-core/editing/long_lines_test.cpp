/*
 * Checks display columns of long lines against answers found another way: a walk from the line's
 * start, or text plain enough to add up by hand. An indexed and a direct measurement give the same
 * number, so the tests also read what the calls leave in the document: the count of cached
 * indexes, the generation and the state of the width estimate. Calls within a test share that
 * cache, so their order matters.
 */
#include "quorv-core/editing/long_lines.h"

#include "quorv-core/editing/vertical.h"
#include "quorv-core/testing/large_doc_text.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

std::size_t index_count(const Document& doc)
{
    return doc.long_lines.with_entries(
        [](const LongLineEntries& entries) { return entries.columns.size(); });
}

// A line mixing tabs, wide chars, combining marks and emoji sequences, so that widths at the
// 1,024-char boundaries depend on the chars before them.
std::string mixed_line(std::size_t chars)
{
    const char32_t pattern[] = {U'a', U'\t', U'界',     U'b', U'\u0301', U'👍', U'\U0001F3FD',
                                U'x', U'👨',  U'\u200D', U'👩', U' ',      U'c'};
    std::string out;
    for (std::size_t i = 0; i < chars; ++i) {
        // 7 and 13 share no factor, so each block of 13 chars uses each pattern entry once, and i
        // / 13 starts the next block one entry further on. The line begins a, x, tab (entries 0, 7
        // and 14 % 13 = 1).
        const char32_t c = pattern[(i * 7 + i / 13) % std::size(pattern)];
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            utf8_push(out, c);
    }
    return out;
}

std::uint64_t walked_column(const Document& doc, std::uint64_t column, std::uint64_t tab)
{
    const TextLine line = text_line(doc.text, LineIndex(0));
    return slice_display_column(text_line_as_rope_slice(line), column, tab);
}

TEST(LongLines, IndexedColumnsMatchAWalkFromTheLineStart)
{
    const std::string line = mixed_line(30'000);
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "rope");
        Document doc = doc_new(large ? testing::large_doc_text(line + "\nnext")
                                     : DocText(Rope(line + "\nnext")));
        doc.long_lines.all_long = true;
        for (const std::uint64_t column :
             {0ull, 1ull, 1023ull, 1024ull, 1025ull, 5000ull, 29'999ull, 30'000ull, 90'000ull}) {
            SCOPED_TRACE(column);
            const std::uint64_t width = visual_column(doc, nullptr, 0, column, 4);
            // The walk is capped at the line's 30,000 chars, because a column past the end, here
            // 90,000, must answer the width of the whole line.
            EXPECT_EQ(width, walked_column(doc, std::min<std::uint64_t>(column, 30'000), 4));
            if (column < 30'000) {
                // The inverse lands on the char (or its right neighbour for a zero-width one).
                const std::uint64_t back = long_line_char_at_column(doc, 0, width, 4);
                EXPECT_EQ(visual_column(doc, nullptr, 0, back, 4), width);
            }
        }
        EXPECT_EQ(index_count(doc), 1u);
    }
}

TEST(LongLines, OnlyLongLinesShownWholeAreIndexed)
{
    const std::string exact(10'000, 'a');
    const std::string over(10'001, 'a');
    Document doc = doc_new(DocText(Rope(exact + "\n" + over + "\n" + over)));
    doc.long_lines.lines = {0, 1};
    EXPECT_EQ(visual_column(doc, nullptr, 0, 9'000, 4), 9'000u);
    EXPECT_EQ(index_count(doc), 0u);
    EXPECT_EQ(visual_column(doc, nullptr, 2, 9'000, 4), 9'000u);
    EXPECT_EQ(index_count(doc), 0u);
    // Column 0 answers without reading the line.
    const std::uint64_t before = long_line_generation(doc);
    EXPECT_EQ(visual_column(doc, nullptr, 1, 0, 4), 0u);
    EXPECT_EQ(long_line_generation(doc), before);
    EXPECT_EQ(visual_column(doc, nullptr, 1, 1024, 4), 1024u);
    EXPECT_GT(long_line_generation(doc), before);
    // Another tab width is another index.
    EXPECT_EQ(visual_column(doc, nullptr, 1, 2048, 8), 2048u);
    EXPECT_EQ(index_count(doc), 2u);
}

TEST(LongLines, TheLeastRecentlyUsedIndexGoesFirst)
{
    std::string text;
    for (int i = 0; i < 129; ++i)
        text += std::string(10'001, 'x') + "\n";
    Document doc = doc_new(DocText(Rope(text)));
    doc.long_lines.all_long = true;
    for (std::uint64_t line = 0; line < 128; ++line)
        (void)visual_column(doc, nullptr, line, 10, 4);
    (void)visual_column(doc, nullptr, 0, 10, 4);
    (void)visual_column(doc, nullptr, 128, 10, 4);
    EXPECT_EQ(index_count(doc), long_line_index_limit);
    doc.long_lines.with_entries([](const LongLineEntries& entries) {
        for (const auto& entry : entries.columns)
            EXPECT_NE(entry.line, 1u);
    });
}

TEST(LongLines, WidthEstimateCountsUnindexedCharsAsOneColumn)
{
    const std::string line(5'000'000, 'y');
    Document doc = doc_new(DocText(Rope("\t" + line)));
    doc.long_lines.lines = {0};
    LongLineWidthEstimate estimate = long_line_width_estimate(doc, 0, 4);
    EXPECT_EQ(estimate.width, 5'000'001u);
    EXPECT_EQ(estimate.state, LongLineIndexState::Partial);
    EXPECT_EQ(visual_column(doc, nullptr, 0, 70'000, 4), 70'003u);
    estimate = long_line_width_estimate(doc, 0, 4);
    // The tab counted as one column while unread and as four once indexed, so the estimate grows
    // from 5,000,001 to 5,000,004.
    EXPECT_EQ(estimate.width, 5'000'004u);
    EXPECT_EQ(estimate.state, LongLineIndexState::Partial);
    EXPECT_EQ(visual_column(doc, nullptr, 0, 6'000'000, 4), 5'000'004u);
    EXPECT_EQ(long_line_width_estimate(doc, 0, 4).state, LongLineIndexState::Complete);
    doc.long_lines.lines.clear();
    EXPECT_EQ(long_line_width_estimate(doc, 0, 4).state, LongLineIndexState::NotIndexed);
}

TEST(LongLines, VerticalMotionThroughALongLineUsesItsIndex)
{
    Document doc = doc_new(DocText(Rope("ab\n" + std::string(20'000, 'x') + "\n\tcdef")));
    doc.long_lines.all_long = true;
    const std::uint64_t long_start = 3;
    const std::uint64_t last_start = long_start + 20'001;
    // The caret stands after a tab and one char, at display column 4 + 1 = 5, which is char 5 of
    // the x line.
    doc.selection = SelRange::caret(CharIndex(last_start + 2));
    cursor_move_rows(doc, -1, false, 4);
    EXPECT_EQ(doc.selection.head, CharIndex(long_start + 5));
    EXPECT_EQ(index_count(doc), 1u);
    cursor_move_rows(doc, -1, false, 4);
    EXPECT_EQ(doc.selection.head, CharIndex(2));
    // The short line held the caret at its end, char 2, but the goal is still column 5, so moving
    // down returns to char 5.
    cursor_move_rows(doc, 1, false, 4);
    EXPECT_EQ(doc.selection.head, CharIndex(long_start + 5));
}

} // namespace
} // namespace quorv::core
