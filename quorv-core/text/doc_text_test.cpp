/*
 * Checks that a DocText built on a Rope and one built on the large-file index agree about lines,
 * columns, slices, brackets and edits. rope_text and large_text make the two forms, and several
 * tests loop over both so that one set of expectations holds for either. Where the forms differ,
 * as with a lone CR, the expectations are given per form. The batch test takes a plain Rope,
 * edited one replacement at a time, as its reference.
 */
#include "quorv-core/text/doc_text.h"

#include "quorv-core/text/large_index.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

DocText rope_text(std::string_view text)
{
    return DocText(Rope(text));
}

DocText large_text(std::string text)
{
    return DocText(large_index_file(std::make_shared<MemoryByteSource>(std::move(text))).value());
}

TEST(DocText, LinesAndColumnsInBothForms)
{
    // line0_len leaves the line break out while line0_span takes it in: for "a\r\nb" they are 1
    // and 0 to 3.
    struct Case {
        const char* name;
        DocText text;
        std::size_t lines;
        std::size_t line0_len;
        CharSpan line0_span;
        std::size_t probe;
        LineCol probe_at;
    };
    const Case cases[] = {
        {"empty rope", rope_text(""), 1, 0, {CharIndex(0), CharIndex(0)}, 5, {}},
        {"empty large", large_text(""), 1, 0, {CharIndex(0), CharIndex(0)}, 5, {}},
        {"rope crlf",
         rope_text("a\r\nb"),
         2,
         1,
         {CharIndex(0), CharIndex(3)},
         2,
         {LineIndex(0), CharIndex(1)}},
        {"large crlf",
         large_text("a\r\nb"),
         2,
         1,
         {CharIndex(0), CharIndex(3)},
         2,
         {LineIndex(0), CharIndex(1)}},
        {"rope lone cr",
         rope_text("a\rb"),
         2,
         1,
         {CharIndex(0), CharIndex(2)},
         2,
         {LineIndex(1), CharIndex(0)}},
        {"rope crlf ending a chunk, then lf",
         rope_text(std::string(1022, 'a') + "\r\n\n" + std::string(300, 'b')),
         3,
         1022,
         {CharIndex(0), CharIndex(1024)},
         1024,
         {LineIndex(1), CharIndex(0)}},
        {"large lone cr",
         large_text("a\rb"),
         1,
         3,
         {CharIndex(0), CharIndex(3)},
         2,
         {LineIndex(0), CharIndex(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_len_lines(c.text), c.lines);
        EXPECT_EQ(text_line_len_chars(c.text, LineIndex(0)).value(), c.line0_len);
        EXPECT_EQ(doc_line_char_span(c.text, LineIndex(0)), c.line0_span);
        EXPECT_EQ(text_char_to_line_col(c.text, CharIndex(c.probe)), c.probe_at);
    }
    // text_line drops the break in the large form and keeps it in a rope, so code that compares
    // lines has to allow for both.
    DocText large = large_text("a\r\nb");
    EXPECT_EQ(text_line(large, LineIndex(0)).to_string(), "a");
    DocText rope = rope_text("a\r\nb");
    EXPECT_EQ(text_line(rope, LineIndex(0)).to_string(), "a\r\n");
}

TEST(DocText, TrailingBreakAndClamping)
{
    for (bool large : {false, true}) {
        SCOPED_TRACE(large);
        DocText text = large ? large_text("ab\ncdef\n") : rope_text("ab\ncdef\n");
        // The final LF opens an empty third line, which starts at 8, the length of the text.
        ASSERT_EQ(text_len_lines(text), 3u);
        EXPECT_EQ(text_line_to_char(text, LineIndex(2)), text_len_chars(text));
        EXPECT_EQ(doc_line_col_to_char(text, LineIndex(9), CharIndex(4)).value(), 8u);
        EXPECT_EQ(doc_line_col_to_char(text, LineIndex(0), CharIndex(9)).value(), 2u);
        EXPECT_EQ(doc_line_col_to_char(text, LineIndex(1), CharIndex(2)).value(), 5u);
        EXPECT_EQ(text_char_to_line(text, CharIndex(100)).value(), 2u);
        EXPECT_EQ(text_slice_to_string(text, CharIndex(1), CharIndex(5)), "b\ncd");
        EXPECT_EQ(doc_slice_capped(text, CharIndex(3), CharIndex(3)), std::string());
        EXPECT_EQ(doc_slice_capped(text, CharIndex(0), CharIndex(2)), std::string("ab"));
        // The two arguments add up to a position, 3 + 2 = 5, and the chars before it are 'c' at 3
        // and 'd' at 4. Position 0 + 1 has one char before it, so the earlier one is empty.
        EXPECT_EQ(text_chars_before(text, CharIndex(3), CharIndex(2)), (CharsBefore{U'c', U'd'}));
        EXPECT_EQ(text_chars_before(text, CharIndex(0), CharIndex(1)),
                  (CharsBefore{std::nullopt, U'a'}));

        // An edit must not show in a copy taken before it.
        DocText copy = text;
        text_replace(text, CharIndex(0), CharIndex(3), "x\r\ny");
        EXPECT_EQ(text_slice_to_string(text, CharIndex(0), text_len_chars(text)), "x\r\nycdef\n");
        EXPECT_EQ(text_slice_to_string(copy, CharIndex(0), text_len_chars(copy)), "ab\ncdef\n");
    }
}

TEST(DocText, SliceCapRefusesMoreThan64MiB)
{
    // Each char is one byte, so char and byte counts agree. The whole text is one byte over the
    // cap and is refused; starting at char 1 leaves exactly the cap, which is allowed.
    std::string big(doc_slice_byte_cap + 1, 'a');
    DocText rope = rope_text(big);
    EXPECT_FALSE(doc_slice_capped(rope, CharIndex(0), rope_text(big).find_rope()->len_chars()));
    EXPECT_TRUE(doc_slice_capped(rope, CharIndex(1), CharIndex(big.size())));
    DocText large = large_text(big);
    EXPECT_FALSE(doc_slice_capped(large, CharIndex(0), CharIndex(big.size())));
}

TEST(DocText, RangesFromLineColumnsSkipMissingItems)
{
    DocText text = rope_text("abc\ndef");
    LineColumnRanges ranges =
        text_ranges_from_line_columns(text, {{LineIndex(1), CharIndex(0), CharIndex(2)},
                                             {LineIndex(5), CharIndex(0), CharIndex(1)},
                                             {LineIndex(1), CharIndex(0), CharIndex(9)},
                                             {LineIndex(0), CharIndex(1), CharIndex(3)}});
    EXPECT_EQ(ranges.next(), (CharSpan{CharIndex(4), CharIndex(6)}));
    EXPECT_EQ(ranges.next(), (CharSpan{CharIndex(1), CharIndex(3)}));
    EXPECT_EQ(ranges.next(), std::nullopt);
}

TEST(DocText, LineScansAndBrackets)
{
    for (bool large : {false, true}) {
        SCOPED_TRACE(large);
        std::string source = "---\n  \tx = f(a[1], {b}) \r\n---  \n(]\n";
        DocText text = large ? large_text(source) : rope_text(source);
        EXPECT_EQ(text_line_edge_char(text, LineIndex(1), false), U'x');
        EXPECT_EQ(text_line_edge_char(text, LineIndex(1), true), U')');
        EXPECT_EQ(text_line_edge_char(text, LineIndex(4), false), std::nullopt);
        EXPECT_EQ(text_find_fence_line(text, LineIndex(0), LineIndex(3)), LineIndex(2));
        EXPECT_EQ(text_find_fence_line(text, LineIndex(0), LineIndex(1)), std::nullopt);
        // Line 1 starts at 4: "(" is at 12, "[" at 14, "{" at 19, ")" at 22.
        EXPECT_EQ(text_enclosing_open_bracket(text, CharIndex(20)), CharIndex(19));
        // Going back from 18 meets the closed pair at 14 and 16, which has to be skipped to reach
        // the "(" at 12.
        EXPECT_EQ(text_enclosing_open_bracket(text, CharIndex(18)), CharIndex(12));
        EXPECT_EQ(text_enclosing_open_bracket(text, CharIndex(3)), std::nullopt);
        EXPECT_EQ(text_bracket_match(text, CharIndex(12), 1000),
                  (BracketMatch{CharIndex(12), CharIndex(22)}));
        // There is no bracket at 23, so the one just before it is taken; the result names that
        // bracket first and its partner second.
        EXPECT_EQ(text_bracket_match(text, CharIndex(23), 1000),
                  (BracketMatch{CharIndex(22), CharIndex(12)}));
        // The partner is 10 chars away, beyond a limit of 3.
        EXPECT_EQ(text_bracket_match(text, CharIndex(12), 3), std::nullopt);
    }
    EXPECT_EQ(text_detect_line_ending(Rope("a\r\nb\n")), LineEnding::CrLf);
    EXPECT_EQ(text_detect_line_ending(Rope("a\rb")), LineEnding::Cr);
    EXPECT_EQ(text_detect_line_ending(Rope("ab")), LineEnding::Lf);
}

TEST(DocText, OwnedLineBecomesALightSlice)
{
    TextLine line(std::string("a😀b"));
    RopeSlice view = text_line_as_rope_slice(line);
    EXPECT_TRUE(view.is_light());
    EXPECT_EQ(view.len_chars().value(), 3u);
    // The emoji needs a surrogate pair in UTF-16, so the units are 1 + 2 + 1 = 4.
    EXPECT_EQ(view.len_utf16().value(), 4u);
    EXPECT_EQ(view.line_breaks(), 0u);
    TextLine rope_line(Rope("x\r\ny").line(LineIndex(0)));
    EXPECT_FALSE(text_line_as_rope_slice(rope_line).is_light());
    EXPECT_EQ(text_line_as_rope_slice(rope_line).line_breaks(), 1u);
}

TEST(DocText, BatchReplaceMatchesReplacingOneByOne)
{
    // Dense batches rebuild a rope in one pass; every order and density must give the text
    // that replacing one at a time gives, chars of several bytes and CR LF pairs included.
    std::string base;
    // The literals are split after the hex escapes because a following b or c would be read as
    // another hex digit.
    for (int i = 0; i < 400; ++i)
        base += i % 3 == 0 ? "a\xC3\xA9" "b\r\n" : i % 3 == 1 ? "\xF0\x9F\x98\x80" "cd\n" : "\rxyz";
    const std::uint64_t length = Rope(base).len_chars().value();
    struct Case {
        const char* name;
        std::uint64_t every;
        std::uint64_t removed;
        const char* inserted;
        bool descending;
    };
    // "adjacent" steps by the length it removes, so its ranges touch: 1 to 3, then 3 to 5.
    // "sparse" makes just three replacements in the 1734 chars, at 1, 601 and 1201.
    const Case cases[] = {
        {"dense ascending", 7, 2, "\xC3\xA9\n", false},
        {"dense descending", 5, 3, "", true},
        {"inserts only", 3, 0, "\r", false},
        {"sparse", 600, 1, "long replacement", true},
        {"adjacent", 2, 2, "Z", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> storage;
        std::vector<LargeReplace> replaces;
        std::int64_t shift = 0;
        const std::uint64_t inserted_chars = utf8_char_count(c.inserted);
        for (std::uint64_t at = 1; at + c.removed <= length; at += c.every) {
            // Each start counts in the text as the earlier replacements leave it. Ascending ones
            // carry the shift: in "adjacent" it is -1 after the first, so the range at 3 starts at
            // 2. Descending ones run from the end back, so the positions still to come have not
            // moved.
            const std::uint64_t start =
                c.descending ? at : static_cast<std::uint64_t>(static_cast<std::int64_t>(at) + shift);
            replaces.push_back({CharIndex(start), CharIndex(c.removed), c.inserted});
            shift += static_cast<std::int64_t>(inserted_chars) - static_cast<std::int64_t>(c.removed);
        }
        if (c.descending)
            std::reverse(replaces.begin(), replaces.end());
        Rope expected(base);
        for (const LargeReplace& r : replaces)
            expected.replace(r.start, r.start + r.removed, r.inserted);
        DocText batched = rope_text(base);
        text_replace_batch(batched, replaces);
        EXPECT_EQ(batched.find_rope()->to_string(), expected.to_string());
        EXPECT_EQ(batched.find_rope()->summary(), expected.summary());
        DocText large = large_text(base);
        text_replace_batch(large, replaces);
        EXPECT_EQ(text_slice_to_string(large, CharIndex(0), text_len_chars(large)),
                  expected.to_string());
    }
}

} // namespace
} // namespace quorv::core
