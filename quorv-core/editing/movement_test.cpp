#include "quorv-core/editing/movement.h"

#include "quorv-core/testing/large_doc_text.h"

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

std::string repeat(std::string_view piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Without CRs a rope and a large text break lines alike, so both forms of every step must
// agree at every position, including positions past the end.
TEST(GraphemeSteps, RopeAndLargeTextAgree)
{
    const std::string texts[] = {
        "abc e\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \n\nx\n",
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\n\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F"
        "\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
        "a" + repeat("\xCC\x81", 70) + "\nb" + repeat("\xCC\x81", 130),
        repeat("\xE4\xB8\x80x ", 50) + "\n",
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const DocText rope{Rope(text)};
        const DocText large = testing::large_doc_text(text);
        const std::uint64_t length = text_len_chars(rope).value();
        for (std::uint64_t pos = 0; pos <= length + 1; ++pos) {
            SCOPED_TRACE(pos);
            EXPECT_EQ(move_prev_grapheme(rope, CharIndex(pos)),
                      move_prev_grapheme(large, CharIndex(pos)));
            EXPECT_EQ(move_next_grapheme(rope, CharIndex(pos)),
                      move_next_grapheme(large, CharIndex(pos)));
        }
    }
}

// A large text reads the char itself, not its line: a CR before an LF still reads as the end
// of its line, a lone CR as itself, and an invalid sequence as one replacement char.
TEST(CharAt, LargeTextReadsLineEndsAndInvalidBytes)
{
    const DocText large = testing::large_doc_text("a\r\nb\rc\xC3(\xE4\xB8\x80\n\xF0\x9F\x98\x80\r");
    const std::optional<char32_t> expected[] = {
        U'a', U'\n',     U'\n', U'b',          U'\r', U'c',         U'\uFFFD',
        U'(', U'\u4E00', U'\n', U'\U0001F600', U'\r', std::nullopt,
    };
    for (std::size_t at = 0; at < std::size(expected); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(text_char_at(large, CharIndex(at)), expected[at]);
    }
}

TEST(GraphemeSteps, LineEndingsAndWindows)
{
    const DocText endings{Rope("ab\r\ncd\re")};
    const DocText marks{Rope("a" + repeat("\xCC\x81", 70) + "\r\n")};
    struct Case {
        const char* what;
        const DocText& text;
        std::uint64_t from;
        std::uint64_t prev;
        std::uint64_t next;
    };
    const Case cases[] = {
        {"start of the text", endings, 0, 0, 1},
        {"end of a line's text before CR LF", endings, 2, 1, 4},
        {"between CR and LF counts as the line's end", endings, 3, 1, 4},
        {"start of a line after CR LF", endings, 4, 2, 5},
        {"start of a line after a lone CR", endings, 7, 6, 8},
        {"end of the text", endings, 8, 7, 8},
        {"past the end", endings, 20, 7, 8},
        {"a cluster longer than the window", marks, 0, 0, 64},
        {"back from its end", marks, 71, 7, 73},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(move_prev_grapheme(c.text, CharIndex(c.from)), CharIndex(c.prev));
        EXPECT_EQ(move_next_grapheme(c.text, CharIndex(c.from)), CharIndex(c.next));
    }
}

} // namespace
} // namespace quorv::core
