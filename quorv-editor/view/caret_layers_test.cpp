/*
 * Checks the helpers that follow the caret. Table-driven cases put a selection or caret line on a
 * scene document and compare the result, while the search and the CSV spans are run on plain
 * decoded chars. The glide test feeds hand-made times to one optional state, so its calls depend
 * on their order.
 */
#include "quorv-editor/view/caret_layers.h"

#include "quorv-core/text/utf8.h"
#include "quorv-editor/testing/view_scenes.h"
#include "quorv-editor/view/text_area.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::scene_at;

TEST(OccurrenceQuery, WordAtTheCaretOrASelectionOnOneLine)
{
    // One char over the limit of 200.
    const std::string long_selection(201, 'a');
    struct Case {
        const char* name;
        std::string text;
        /// Anchor and head as (line, char).
        std::pair<std::uint64_t, std::uint64_t> anchor;
        std::pair<std::uint64_t, std::uint64_t> head;
        /// The query's text; empty for none.
        std::string query;
        // Read just when a query is expected; the cases for none leave it false.
        bool whole_word;
    };
    // A caret is written as equal anchor and head. Columns count chars, not bytes, so column 2 in
    // "größe" lies between "r" and "ö".
    const std::vector<Case> cases{
        {"word around the caret", "int value = 42;", {0, 6}, {0, 6}, "value", true},
        {"caret right after a word", "int value = 42;", {0, 9}, {0, 9}, "value", true},
        {"digits only", "x = 1234;", {0, 6}, {0, 6}, "", false},
        {"letter and digit", "x1 = 3;", {0, 1}, {0, 1}, "x1", true},
        {"no word at the caret", "a  =  b", {0, 3}, {0, 3}, "", false},
        {"unicode word", "größe = 1", {0, 2}, {0, 2}, "größe", true},
        {"selected text", "a + b + a", {0, 0}, {0, 3}, "a +", false},
        {"selection over two lines", "ab\ncd", {0, 1}, {1, 1}, "", false},
        {"blank selection", "a    b", {0, 1}, {0, 4}, "", false},
        {"selection of 201 chars", long_selection, {0, 0}, {0, 201}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = testing::scene_doc(c.text);
        doc.selection = core::SelRange{scene_at(doc, c.anchor.first, c.anchor.second),
                                       scene_at(doc, c.head.first, c.head.second)};
        const std::optional<OccurrenceQuery> query = occurrence_query_at_caret(doc);
        if (c.query.empty()) {
            EXPECT_FALSE(query);
            continue;
        }
        ASSERT_TRUE(query);
        // Encoded back to UTF-8 so that it can be compared with the literal in the table.
        std::string text;
        for (const char32_t ch : query->chars)
            core::utf8_push(text, ch);
        EXPECT_EQ(text, c.query);
        EXPECT_EQ(query->whole_word, c.whole_word);
    }
}

TEST(OccurrenceQuery, WholeWordMatchesSkipWordNeighbours)
{
    // start and end stay 0, as find_occurrences reads just the chars and the flag.
    OccurrenceQuery query;
    query.chars = core::utf8_decode_all("ab");
    query.whole_word = true;
    const std::vector<char32_t> chars = core::utf8_decode_all("ab xab ab_ ab, (ab)");
    // The "ab" at 4 has "x" before it and the one at 7 has "_" after it, so both are skipped; the
    // comma and brackets beside the others are no word chars.
    EXPECT_EQ(find_occurrences(chars, query, 10), (std::vector<std::uint64_t>{0, 11, 16}));
    EXPECT_EQ(find_occurrences(chars, query, 2), (std::vector<std::uint64_t>{0, 11}));
    query.whole_word = false;
    // Matches do not overlap.
    const std::vector<char32_t> run = core::utf8_decode_all("ababab");
    EXPECT_EQ(find_occurrences(run, query, 10), (std::vector<std::uint64_t>{0, 2, 4}));
    query.chars = core::utf8_decode_all("aba");
    // The match at 0 moves the search on to 3, so the one at 2 is not seen.
    EXPECT_EQ(find_occurrences(run, query, 10), (std::vector<std::uint64_t>{0}));
}

TEST(FocusBlock, ProseBlocksAroundTheCaret)
{
    const std::string latex = "\\documentclass{article}\n"  // 0 separator
                              "\\section{Intro}\n"          // 1 block start
                              "First sentence of the\n"     // 2
                              "paragraph goes on.\n"        // 3
                              "\n"                          // 4
                              "Second one ends here.\\\\\n" // 5 paragraph end
                              "Third % not a break \\\\\n"  // 6 (the break is in a comment)
                              "still third\n"               // 7
                              "\\begin{itemize}\n"          // 8 separator
                              "\\item one\n"                // 9 block start
                              "\\item two [x]\\\\[2pt]\n"   // 10 block start, paragraph end
                              "\\end{itemize}";             // 11
    const std::string markdown = "# Title\n"
                                 "\n"
                                 "> quoted line\n"
                                 "> second quoted\n"
                                 ">\n"
                                 "after\n"
                                 "  \n"
                                 "tail";
    struct Case {
        const char* name;
        // A reference, so the texts above have to outlive the table.
        const std::string& text;
        FocusMode mode;
        std::uint64_t caret;
        std::pair<std::uint64_t, std::uint64_t> block;
    };
    const std::vector<Case> cases{
        {"paragraph after a section line", latex, FocusMode::Latex, 3, {1, 3}},
        {"the section line itself", latex, FocusMode::Latex, 1, {1, 3}},
        {"blank line", latex, FocusMode::Latex, 4, {4, 4}},
        {"separator line", latex, FocusMode::Latex, 0, {0, 0}},
        {"paragraph end closes the block", latex, FocusMode::Latex, 5, {5, 5}},
        {"after a paragraph end", latex, FocusMode::Latex, 7, {6, 7}},
        {"item up to the next item", latex, FocusMode::Latex, 9, {9, 9}},
        {"item ending in a forced break", latex, FocusMode::Latex, 10, {10, 10}},
        {"quoted run", markdown, FocusMode::Markdown, 3, {2, 3}},
        {"quote marker alone is blank", markdown, FocusMode::Markdown, 4, {4, 4}},
        {"white space is blank", markdown, FocusMode::Markdown, 5, {5, 5}},
        {"last line", markdown, FocusMode::Markdown, 7, {7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document doc = testing::scene_doc(c.text);
        EXPECT_EQ(focus_block(doc.text, c.caret, c.mode), c.block);
    }
}

TEST(FocusBlock, LooksAtMost500LinesEachWay)
{
    std::string text;
    for (int i = 0; i < 1200; ++i)
        text += "words\n";
    const Document doc = testing::scene_doc(text);
    EXPECT_EQ(focus_block(doc.text, 600, FocusMode::Markdown),
              (std::pair<std::uint64_t, std::uint64_t>{100, 1100}));
}

// Splits into whole seconds and nanoseconds: 2060 gives 2 s and 60,000,000 ns.
core::MonoTime at_ms(std::uint64_t ms)
{
    return {ms / 1000, static_cast<std::uint32_t>((ms % 1000) * 1'000'000)};
}

TEST(CaretGlide, GlidesToANewPlaceOver120Milliseconds)
{
    std::optional<CaretGlide> glide;
    // Starts as true so that the first call has to clear it.
    bool moving = true;
    const LogicalRect first{100, 20, 2, 20};
    // The first caret of a document is drawn where it is.
    EXPECT_EQ(caret_glide(glide, 1, first, at_ms(1000), moving).x, 100);
    EXPECT_FALSE(moving);
    const LogicalRect second{200, 60, 2, 20};
    // No time has passed since the new target was seen, so the caret is still drawn at the old
    // place although the glide runs.
    EXPECT_EQ(caret_glide(glide, 1, second, at_ms(2000), moving).x, 100);
    EXPECT_TRUE(moving);
    // Eased: past half of the way at half of the time.
    const LogicalRect half = caret_glide(glide, 1, second, at_ms(2060), moving);
    // The exact value is 187.5, as 1 - 0.5 * 0.5 * 0.5 = 0.875 of the way is done.
    EXPECT_GT(half.x, 150);
    EXPECT_LT(half.x, 200);
    EXPECT_TRUE(moving);
    const LogicalRect done = caret_glide(glide, 1, second, at_ms(2120), moving);
    // 120 ms exactly already counts as the end.
    EXPECT_EQ(done.x, 200);
    EXPECT_EQ(done.y, 60);
    EXPECT_FALSE(moving);
    // A move within 0.1 px is taken at once, and so is the caret of another document.
    EXPECT_NEAR(caret_glide(glide, 1, {200.05F, 60, 2, 20}, at_ms(3000), moving).x, 200.05F, 1e-3F);
    EXPECT_FALSE(moving);
    EXPECT_EQ(caret_glide(glide, 2, first, at_ms(3001), moving).x, 100);
    EXPECT_FALSE(moving);
}

// Spans are half-open char ranges. The quoted field, quotes included, is one span from 3 to 8, so
// the comma inside it gets no dim span; the third field takes style 4, not 2.
TEST(CsvFieldSpans, FieldsTakeRotatingStylesAndDelimitersAreDim)
{
    const std::vector<char32_t> chars = core::utf8_decode_all("ab,\"x,y\",z");
    EXPECT_EQ(csv_field_spans(chars, ','),
              (std::vector<StyleSpan>{
                  {0, 2, 0}, {2, 3, style_dim}, {3, 8, 1}, {8, 9, style_dim}, {9, 10, 4}}));
    const std::vector<char32_t> seven = core::utf8_decode_all("a\tb\tc\td\te\tf\tg");
    std::vector<std::uint8_t> styles;
    for (const StyleSpan& span : csv_field_spans(seven, '\t')) {
        if (span.style != style_dim)
            styles.push_back(span.style);
    }
    // Six styles take turns, so the seventh field is back at 0.
    EXPECT_EQ(styles, (std::vector<std::uint8_t>{0, 1, 4, 8, 6, 2, 0}));
}

} // namespace
} // namespace quorv::editor
