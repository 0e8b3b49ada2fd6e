/*
 * Checks the reader against the rope's own access by line index, on generated texts that mix all
 * three line breaks. The rope's lines keep their breaks, so these are stripped before comparing.
 * The second test also starts in the middle of the text and checks char positions and the byte
 * cap.
 */
#include "quorv-editor/document/rope_line_reader.h"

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
    // Three breaks make four lines: CR LF counts once, and the final LF leaves an empty last line.
    EXPECT_EQ(read_all(core::Rope("a\r\nb\rc\n")), (std::vector<std::string>{"a", "b", "c", ""}));
    // Many chunks, with breaks of every kind at every offset of them.
    std::string text;
    // Lengths repeat every 37 lines and breaks every 3, so each length meets each kind of break
    // within 111 lines.
    for (int k = 0; text.size() < 20000; ++k) {
        text += std::string(static_cast<std::size_t>(k % 37), 'x');
        text += k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\r" : "\n";
    }
    const core::Rope rope(text);
    const std::vector<std::string> lines = read_all(rope);
    ASSERT_EQ(lines.size(), rope.len_lines());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string expected = rope.line(LineIndex(k)).to_string();
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
            expected.pop_back();
        ASSERT_EQ(lines[k], expected) << k;
    }
}

TEST(RopeLineReader, KnowsWhereEachLineStartsAndCutsAtTheCap)
{
    // Multi-byte chars and CR LF pairs that chunk seams may split; started at several lines.
    std::string text;
    for (int k = 0; text.size() < 12000; ++k) {
        text += std::string(static_cast<std::size_t>(k % 23), 'a');
        // These two chars take 5 bytes, so counting bytes as chars would give wrong line starts.
        // After 9 letters, as at k = 32, the cap of 10 also falls inside the first of them.
        text += k % 4 == 0 ? "\u00e9\u4e2d" : "";
        text += k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\r" : "\n";
    }
    const core::Rope rope(text);
    for (const std::uint64_t first :
         {std::uint64_t{0}, std::uint64_t{1}, rope.len_lines() / 2, rope.len_lines() - 1}) {
        RopeLineReader reader(rope, LineIndex(first));
        // The reader counts chars from its own starting line, so the rope's position of that line
        // is added back.
        const std::uint64_t base = rope.line_to_char(LineIndex(first)).value();
        std::string line;
        bool cut = false;
        for (std::uint64_t k = first; k < rope.len_lines(); ++k) {
            ASSERT_TRUE(reader.next_capped(line, 10, cut)) << k;
            ASSERT_EQ(base + reader.line_start_char(), rope.line_to_char(LineIndex(k)).value())
                << first << " " << k;
            std::string whole = rope.line(LineIndex(k)).to_string();
            while (!whole.empty() && (whole.back() == '\n' || whole.back() == '\r'))
                whole.pop_back();
            // A line of exactly 10 bytes fits and is not reported as cut.
            EXPECT_EQ(cut, whole.size() > 10) << k;
            EXPECT_EQ(line, whole.substr(0, 10)) << k;
        }
        // The rope's line count is used up, so the reader has to be at its end as well.
        EXPECT_FALSE(reader.next_capped(line, 10, cut));
    }
}

} // namespace
} // namespace quorv::editor
