#include "quorv-editor/navigation/token_kinds.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(TokenKinds, KindsInTheGivenOrder)
{
    std::string text = "int x = 1; /* open\n"
                       "still comment */ char *s = \"str\";\n";
    // A far line goes through a window of its own rather than the whole text above it.
    for (int k = 0; k < 3000; ++k)
        text += "int filler = 0;\n";
    text += "const char *far = \"far string\";\n";
    const core::Rope rope(text);
    const std::vector<TextPosition> positions = {
        {3002, 20}, // inside the far string
        {1, 30},    // inside "str"
        {1, 3},     // in the comment that opened a line above
        {0, 3},     // between tokens
        {9000, 0},  // past the end
    };
    const std::vector<std::uint8_t> kinds = token_kinds_at(rope, "c", positions);
    const std::vector<std::uint8_t> expected = {4, 4, 7, token_kind_none, token_kind_none};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(token_kinds_at(rope, "text", positions),
              std::vector<std::uint8_t>(positions.size(), token_kind_none));
}

} // namespace
} // namespace quorv::editor
