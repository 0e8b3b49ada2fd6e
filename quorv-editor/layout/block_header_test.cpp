/*
 * Runs the block header functions over small texts, with the expected lines written out in tables.
 * The table texts are tried both as a rope and as an indexed large text, since lines are read
 * differently for the two. A simple brace finder takes the place of a real block scan, and
 * constant line flags show that the flag is passed on to it.
 */
#include "quorv-editor/layout/block_header.h"

#include "quorv-core/text/large_index.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// The order matters: the tab stop test takes the large form by its index, 1.
std::vector<std::pair<std::string, core::DocText>> both_forms(const std::string& bytes)
{
    std::vector<std::pair<std::string, core::DocText>> forms;
    forms.emplace_back("rope", core::DocText(core::Rope(bytes)));
    forms.emplace_back(
        "large",
        core::DocText(
            core::large_index_file(std::make_shared<core::MemoryByteSource>(bytes)).value()));
    return forms;
}

// A block starts at a line that ends with "{" and runs to the line of its partner.
BlockFinder brace_blocks(const core::DocText& text)
{
    // The lambda holds the text by reference, so the finder must not outlive it.
    return [&text](LineIndex line, const LineFlag& flag) -> std::optional<core::LineRange> {
        if (flag(line))
            return std::nullopt;
        const CharIndex start = core::text_line_to_char(text, line);
        const CharIndex end = start + core::text_line_len_chars(text, line);
        const std::string content = core::text_slice_to_string(text, start, end);
        if (!content.ends_with('{'))
            return std::nullopt;
        // `end` lies right after the brace that closes the line's text, so the match is asked for
        // that brace.
        const std::optional<core::BracketMatch> match =
            core::text_bracket_match(text, end, 1'000'000);
        if (!match)
            return std::nullopt;
        return core::LineRange{line.value(), core::text_char_to_line(text, match->match).value()};
    };
}

TEST(BlockHeader, HeaderLineOfALoneBraceOrAClosingBracket)
{
    struct Case {
        std::string name;
        std::string text;
        std::uint64_t line;
        std::uint64_t header;
    };
    const Case cases[] = {
        {"brace under its header", "if (x)\n{\n  a;\n}\n", 1, 0},
        {"long header", "void f(int a,\n       int b)\n{\n}\n", 2, 0},
        {"line just above indented less", "  x\n    {\n    }\n", 1, 0},
        {"shallower line further up", "x\n      y\n    {\n", 2, 2},
        {"empty line above", "if (x)\n\n{\n}\n", 2, 2},
        {"statement above", "a;\n{\n}\n", 1, 1},
        {"brace on the first line", "{\n}\n", 0, 0},
        {"closing parenthesis", "foo(\n  a,\n)\n", 2, 0},
        {"closing bracket indented otherwise", "  foo[\n  a,\n]\n", 2, 2},
        {"closing without partner", "a\n)\n", 1, 1},
        {"plain line", "  let x = 1;\n", 0, 0},
    };
    for (const Case& c : cases) {
        for (auto& [form, text] : both_forms(c.text)) {
            SCOPED_TRACE(c.name + " " + form);
            EXPECT_EQ(block_header_line(text, LineIndex(c.line), 4), LineIndex(c.header));
        }
    }
}

TEST(BlockHeader, BlockStartsWithItsBraceOnTheNextLine)
{
    const LineFlag no_flags = [](LineIndex) {
        return false;
    };
    const LineFlag all_flags = [](LineIndex) {
        return true;
    };
    struct Case {
        std::string name;
        std::string text;
        std::uint64_t line;
        std::optional<LineIndex> start;
    };
    const Case cases[] = {
        {"brace at the line's end", "fn f() {\n  a\n}\n", 0, LineIndex(0)},
        {"brace alone below", "if (x)\n{\n  a;\n}\n", 0, LineIndex(0)},
        {"brace alone below a statement", "a;\n{\n  b;\n}\n", 0, std::nullopt},
        {"nothing below", "a", 0, std::nullopt},
        {"the brace's own line", "if (x)\n{\n  a;\n}\n", 1, LineIndex(0)},
    };
    for (const Case& c : cases) {
        for (auto& [form, text] : both_forms(c.text)) {
            SCOPED_TRACE(c.name + " " + form);
            EXPECT_EQ(block_start_at_line(text, LineIndex(c.line), 4, no_flags, brace_blocks(text)),
                      c.start);
            // With every line flagged the finder refuses both the line asked about and a brace
            // below it.
            EXPECT_EQ(
                block_start_at_line(text, LineIndex(c.line), 4, all_flags, brace_blocks(text)),
                std::nullopt);
        }
    }
}

TEST(BlockHeader, IndentColumnCountsTabStops)
{
    const std::string huge(50'000, ' ');
    for (auto& [form, text] : both_forms("\t  x\n  \tx\nx\n" + huge + "x\n")) {
        SCOPED_TRACE(form);
        // With stops every 4 columns, a tab and two spaces reach 6. On the next line the tab after
        // two spaces only fills up to the stop, which gives 4.
        EXPECT_EQ(line_indent_column(text, LineIndex(0), 4), 6u);
        EXPECT_EQ(line_indent_column(text, LineIndex(1), 4), 4u);
        EXPECT_EQ(line_indent_column(text, LineIndex(2), 4), 0u);
        // At tab width 0 a tab still takes one column: 1 + 2 = 3.
        EXPECT_EQ(line_indent_column(text, LineIndex(0), 0), 3u);
    }
    // Only the head of a large text's line is read.
    const core::DocText large = both_forms(huge + "x\n")[1].second;
    // The cut falls inside the 50,000 spaces, so the "x" is not seen and the width is that of the
    // head alone.
    EXPECT_EQ(line_indent_column(large, LineIndex(0), 4), 40'008u);
}

} // namespace
} // namespace quorv::editor
