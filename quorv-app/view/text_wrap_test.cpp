#include "quorv-app/view/text_wrap.h"

#include "quorv-core/text/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// Ten pixels per character.
float measure(std::string_view text)
{
    float width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        core::utf8_decode(text, pos);
        width += 10;
    }
    return width;
}

TEST(WrapLines, GreedyFillOverTokens)
{
    const struct {
        std::string_view text;
        float width;
        std::vector<std::string_view> lines;
    } cases[] = {
        // The space that overflows is dropped, not carried to the next line.
        {"ab cd", 25, {"ab", "cd"}},
        {"ab cd", 50, {"ab cd"}},
        // One dotted token too wide for the line is cut by characters; its last piece goes on
        // with the following tokens.
        {"see foo.bar.baz qux", 50, {"see", "foo.b", "ar.ba", "z qux"}},
        // CJK breaks between any two characters; a non-ASCII letter is a token of its own.
        {"漢字かな", 25, {"漢字", "かな"}},
        {"na\u00efve", 25, {"na", "\u00ef", "ve"}},
        // Broken lines lose trailing spaces; the last line keeps them.
        {"ab   cd  ", 45, {"ab", "cd  "}},
        {"", 100, {""}},
        {"   ", 100, {"   "}},
        // A character wider than the line stands alone and does not loop.
        {"ab c", 5, {"ab", "c"}},
        {"x", 1, {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" at " << c.width);
        EXPECT_EQ(wrap_lines(c.text, c.width, measure), c.lines);
    }
}

TEST(WrapLines, LinesAreSlicesOfTheParagraph)
{
    const std::string text = "one two three four five six";
    for (std::string_view line : wrap_lines(text, 60, measure)) {
        EXPECT_GE(line.data(), text.data());
        EXPECT_LE(line.data() + line.size(), text.data() + text.size());
        EXPECT_LE(measure(line), 60);
    }
}

} // namespace
} // namespace quorv::app
