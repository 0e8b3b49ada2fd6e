/*
 * Runs the same texts through `detect_indentation` as a rope and as an indexed large text and
 * expects equal answers, including at the limits on line length and line count.
 */
#include "quorv-editor/document/indent_guess.h"

#include "quorv-core/text/large_index.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using Kind = core::DetectedIndent::Kind;

core::DocText large_from(std::string bytes)
{
    return core::DocText(
        core::large_index_file(std::make_shared<core::MemoryByteSource>(std::move(bytes))).value());
}

TEST(IndentGuess, BothTextFormsAgree)
{
    std::string four_spaces = "a {\n    b {\n        c\n            d\n    }\n}\n";
    std::string tabs = "a\n\tb\n\t\tc\n";
    std::string unindented;
    for (int i = 0; i < 2'000; ++i)
        unindented += "x\n";
    const struct {
        std::string text;
        core::DetectedIndent expected;
    } cases[] = {
        {four_spaces, {Kind::Spaces, 4}},
        {tabs, {Kind::Tabs, 0}},
        // A line of 300 spaces before the body: only its first 128 bytes are looked at.
        {std::string(300, ' ') + "x\n  y\n", {Kind::Spaces, 2}},
        // Only the first 2,000 lines count.
        {unindented + "    a\n        b\n", {Kind::Undecided, 0}},
        {"", {Kind::Undecided, 0}},
    };
    for (const auto& c : cases) {
        // Cut to 40 bytes because one case is over 4,000 bytes long.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(detect_indentation(core::DocText(core::Rope(c.text))), c.expected);
        EXPECT_EQ(detect_indentation(large_from(c.text)), c.expected);
    }
}

} // namespace
} // namespace quorv::editor
