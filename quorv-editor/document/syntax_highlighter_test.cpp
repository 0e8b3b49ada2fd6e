#include "quorv-editor/document/syntax_highlighter.h"

#include "quorv-core/editing/transaction.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/text_area.h"
#include "quorv-syntax/token_kind.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using syntax::TokenKind;

// A C file of `count` lines that repeat a function with line comments and a string (no block
// comment, so an unclosed "/*" runs to the end).
std::string c_source(std::uint64_t count)
{
    static const char* const lines[] = {
        "// helper",
        "static int add(int a, int b) {",
        "    const char* s = \"a + b\";",
        "    return a + b; // sum",
        "}",
    };
    std::string out;
    for (std::uint64_t i = 0; i < count; ++i) {
        out += lines[i % 5];
        out += '\n';
    }
    return out;
}

Document c_document(std::uint64_t lines)
{
    Document doc = doc_new(1, core::Rope(c_source(lines)));
    doc.read_only = false;
    doc_set_language(doc, language_for_file_name("main.c"));
    return doc;
}

void insert_at(Document& doc, std::uint64_t line, std::uint64_t column, std::string text)
{
    core::HistoryEntry entry;
    entry.before_primary = doc.selection;
    entry.after_primary = doc.selection;
    entry.edits = {
        core::Edit{"", std::move(text),
                   core::doc_line_col_to_char(doc.text, LineIndex(line), CharIndex(column))}};
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
}

const SyntaxHighlighter& highlighter_of(const Document& doc)
{
    return dynamic_cast<const SyntaxHighlighter&>(*doc.highlighter);
}

std::vector<std::uint8_t> kinds_of(const Document& doc, std::uint64_t line)
{
    std::vector<HighlightToken> tokens;
    highlighter_of(doc).line_tokens(LineIndex(line), tokens, TokenMode::Paint);
    std::vector<std::uint8_t> kinds;
    for (const HighlightToken& t : tokens)
        kinds.push_back(t.kind);
    return kinds;
}

bool has_kind(const std::vector<std::uint8_t>& kinds, TokenKind kind)
{
    return std::find(kinds.begin(), kinds.end(), static_cast<std::uint8_t>(kind)) != kinds.end();
}

TEST(SyntaxHighlighter, InstalledOnlyForLanguagesWithAGrammar)
{
    Document doc = c_document(10);
    ASSERT_NE(doc.highlighter, nullptr);
    EXPECT_TRUE(doc.highlighter->has_cache());
    doc_set_language(doc, language_for_file_name("notes.txt"));
    EXPECT_EQ(doc.highlighter, nullptr);
    EXPECT_EQ(highlight_cache_colours(doc), nullptr);
}

// An edit that leaves the state at the next line start unchanged re-highlights up to where
// the states meet and serves the lines after it again; an unclosed comment runs on.
TEST(SyntaxHighlighter, EditMidFileRedoesLinesOnlyUntilStatesMeet)
{
    constexpr std::uint64_t count = 3'000;
    constexpr std::uint64_t edited = 1'502; // "    const char* s = ..."
    Document doc = c_document(count);
    HighlightProgress* progress = find_highlight_progress(doc);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(highlight_advance_to_line(progress, doc.text, LineIndex(count - 1)));
    const SyntaxHighlighter& h = highlighter_of(doc);
    ASSERT_TRUE(h.main_covers(LineIndex(count - 1)));

    insert_at(doc, edited, 4, "x");
    EXPECT_FALSE(h.main_covers(LineIndex(edited)));
    EXPECT_TRUE(h.has_kept_lines());
    ASSERT_TRUE(highlight_advance_to_line(progress, doc.text, LineIndex(edited)));
    // The run met the kept lines right after the edit: everything below is served again.
    const std::optional<std::uint64_t> stop = h.state().cache->main.stop_marker;
    ASSERT_TRUE(stop.has_value());
    EXPECT_LE(*stop, edited + 2);
    EXPECT_TRUE(h.main_covers(LineIndex(count - 1)));
    EXPECT_TRUE(has_kind(kinds_of(doc, edited), TokenKind::String));
    EXPECT_TRUE(has_kind(kinds_of(doc, count - 2), TokenKind::Comment));

    // "/*" with no end turns every following line into a comment: nothing can be kept.
    insert_at(doc, edited, 0, "/*");
    ASSERT_TRUE(highlight_advance_to_line(progress, doc.text, LineIndex(edited)));
    EXPECT_FALSE(h.main_covers(LineIndex(count - 1)));
    ASSERT_TRUE(highlight_advance_to_line(progress, doc.text, LineIndex(count - 1)));
    EXPECT_EQ(kinds_of(doc, count - 2),
              std::vector<std::uint8_t>{static_cast<std::uint8_t>(TokenKind::Comment)});
}

// With a spent time budget every call highlights a slice (one new line at least) and says it
// is not done; the lines not reached yet read no tokens. The slices add up to what one call
// without a budget gives, also after an edit.
TEST(SyntaxHighlighter, BudgetedAdvanceHighlightsInSlices)
{
    constexpr std::uint64_t count = 400;
    Document sliced = c_document(count);
    Document whole = c_document(count);
    HighlightProgress* progress = find_highlight_progress(sliced);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(highlight_advance_to_line(find_highlight_progress(whole), whole.text,
                                          LineIndex(count - 1)));
    const SyntaxHighlighter& h = highlighter_of(sliced);
    const auto advance_in_slices = [&](std::uint64_t target) {
        int calls = 0;
        std::uint64_t end = h.valid_end();
        while (!highlight_advance_to_line_within(progress, sliced.text, LineIndex(target),
                                                 std::chrono::nanoseconds(0))) {
            EXPECT_GT(h.valid_end(), end);
            end = h.valid_end();
            EXPECT_TRUE(kinds_of(sliced, target).empty());
            if (++calls > 1'000)
                break;
        }
        return calls;
    };
    EXPECT_GT(advance_in_slices(count - 1), 1);
    for (std::uint64_t line = 0; line < count; ++line)
        ASSERT_EQ(kinds_of(sliced, line), kinds_of(whole, line)) << "line " << line;

    insert_at(sliced, 10, 0, "/*");
    insert_at(whole, 10, 0, "/*");
    ASSERT_TRUE(highlight_advance_to_line(find_highlight_progress(whole), whole.text,
                                          LineIndex(count - 1)));
    advance_in_slices(count - 1);
    for (std::uint64_t line = 0; line < count; ++line)
        ASSERT_EQ(kinds_of(sliced, line), kinds_of(whole, line)) << "line " << line;
}

// A line of 100,000 "[" costs one slice of its own; the slices still add up to the whole.
TEST(SyntaxHighlighter, BudgetedAdvanceOverALongMarkdownLine)
{
    std::string text = "# Title\n\nSome *text* before.\n\n" + std::string(100'000, '[') +
                       "\n\nA [link](http://x) after.\n\n## More\n\n";
    for (int i = 0; i < 50; ++i)
        text += "line with `code` and **bold**\n";
    const auto markdown = [&] {
        Document doc = doc_new(1, core::Rope(text));
        doc_set_language(doc, language_for_file_name("notes.md"));
        return doc;
    };
    Document sliced = markdown();
    Document whole = markdown();
    ASSERT_TRUE(
        highlight_advance_to_line(find_highlight_progress(whole), whole.text, LineIndex(40)));
    int calls = 0;
    while (!highlight_advance_to_line_within(find_highlight_progress(sliced), sliced.text,
                                             LineIndex(40), std::chrono::nanoseconds(0)) &&
           ++calls < 1'000) {
    }
    for (std::uint64_t line = 0; line < 40; ++line)
        EXPECT_EQ(kinds_of(sliced, line), kinds_of(whole, line)) << "line " << line;
    // The lines after the long one are highlighted as usual: the link, the heading.
    EXPECT_FALSE(kinds_of(sliced, 6).empty());
    EXPECT_TRUE(has_kind(kinds_of(sliced, 8), TokenKind::Heading));
}

// A line far below the highlighted ones is served from a window near it; the main cache does
// not grow to reach it.
TEST(SyntaxHighlighter, FarLineIsServedFromAWindow)
{
    constexpr std::uint64_t count = 40'000;
    Document doc = c_document(count);
    HighlightProgress* progress = find_highlight_progress(doc);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(highlight_advance_to_line(progress, doc.text, LineIndex(30'001)));
    const SyntaxHighlighter& h = highlighter_of(doc);
    EXPECT_FALSE(h.main_covers(LineIndex(30'001)));
    EXPECT_LT(h.valid_end(), 1'000u);
    ASSERT_EQ(h.state().cache->windows.size(), 1u);
    const std::vector<std::uint8_t> kinds = kinds_of(doc, 30'001);
    EXPECT_TRUE(has_kind(kinds, TokenKind::Keyword));
    EXPECT_TRUE(has_kind(kinds, TokenKind::Function));
}

// The view's colour source paints a C line in the token kinds' styles.
TEST(SyntaxHighlighter, ViewColourSourceGivesColouredRuns)
{
    Document doc = doc_new(1, core::Rope("int main(void) { return puts(\"hi\"); } /* end */\n"));
    doc_set_language(doc, language_for_file_name("main.c"));
    const std::unique_ptr<LineColourSource> colours = highlight_cache_colours(doc);
    ASSERT_NE(colours, nullptr);
    EXPECT_TRUE(colours->advance_to_line(0));
    std::vector<StyleSpan> spans;
    colours->line_spans(0, spans);
    const auto span_at = [&spans](std::uint32_t column) -> std::optional<std::uint8_t> {
        for (const StyleSpan& s : spans) {
            if (s.start <= column && column < s.end)
                return s.style;
        }
        return std::nullopt;
    };
    EXPECT_EQ(span_at(0), static_cast<std::uint8_t>(TokenKind::Type));     // int
    EXPECT_EQ(span_at(17), static_cast<std::uint8_t>(TokenKind::Keyword)); // return
    EXPECT_EQ(span_at(30), static_cast<std::uint8_t>(TokenKind::String));  // "hi"
    EXPECT_EQ(span_at(42), static_cast<std::uint8_t>(TokenKind::Comment)); // end comment
    EXPECT_TRUE(
        std::is_sorted(spans.begin(), spans.end(),
                       [](const StyleSpan& a, const StyleSpan& b) { return a.end <= b.start; }));
}

} // namespace
} // namespace quorv::editor
