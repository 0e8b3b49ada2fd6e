/*
 * Checks the line reader against fixed lists and against the rope's own line count and line texts,
 * on a text of over 20000 bytes.
 */
#include "quorv-editor/symbols/rope_line_reader.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

std::vector<std::string> read_all(const core::Rope& text)
{
    std::vector<std::string> lines;
    RopeLineReader reader(text);
    std::string line;
    while (reader.next(line))
        lines.push_back(line);
    return lines;
}

TEST(RopeLineReader, AgreesWithTheRopesLinesAcrossChunks)
{
    EXPECT_EQ(read_all(core::Rope("")), std::vector<std::string>{""});
    EXPECT_EQ(read_all(core::Rope("a\r\nb\rc\n")), (std::vector<std::string>{"a", "b", "c", ""}));
    // Many chunks, with breaks of every kind at every offset of them.
    std::string text;
    // Lengths cycle by 37 and breaks by 3, so each length meets each break. At k = 74 the empty
    // line puts "\n" right behind the "\r" of k = 73, and the two form one break.
    for (int k = 0; text.size() < 20000; ++k) {
        text += std::string(static_cast<std::size_t>(k % 37), 'x');
        text += k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\r" : "\n";
    }
    const core::Rope rope(text);
    const std::vector<std::string> lines = read_all(rope);
    ASSERT_EQ(lines.size(), rope.len_lines());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string expected = rope.line(LineIndex(k)).to_string();
        // The reader drops breaks, so they are cut from the rope's line before comparing.
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
            expected.pop_back();
        ASSERT_EQ(lines[k], expected) << k;
    }
}

} // namespace
} // namespace quorv::editor
