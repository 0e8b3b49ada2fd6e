/*
 * Checks the collection of lines into a scratch buffer: line endings, the budget and the length
 * caps. Two of the tests run on the same text as a rope and as a large text, because lines are
 * measured by a separate path for each form and both must give equal results. The last test uses a
 * large text alone, for the line cap that such a text can carry itself.
 */
#include "quorv-core/text/lines.h"

#include "quorv-core/testing/large_doc_text.h"

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

struct Forms {
    DocText rope;
    DocText large;
};

Forms both(const std::string& text)
{
    return {DocText(Rope(text)), testing::large_doc_text(text)};
}

TEST(LineScratch, CollectsLinesWithoutTheirEndings)
{
    // Covers a CR LF ending, a plain LF, an empty line and a last line without an ending.
    const Forms forms = both("a\r\nbc\n\nd");
    for (const DocText* text : {&forms.rope, &forms.large}) {
        LineScratch scratch;
        // Old content must be gone after the call.
        scratch.text = "stale";
        EXPECT_TRUE(text_lines_into_scratch(scratch, *text, {}, LineIndex(0), LineIndex(9), 1000));
        EXPECT_EQ(scratch.text, "a\nbc\n\nd\n");
        // Offsets include the added line breaks: "bc" starts at 2, and the empty line is [5, 5).
        const std::vector<ScratchLine> expected = {
            {0, 1, false}, {2, 4, false}, {5, 5, false}, {6, 7, false}};
        EXPECT_EQ(scratch.lines, expected);

        EXPECT_TRUE(text_lines_into_scratch(scratch, *text, {}, LineIndex(1), LineIndex(3), 1000));
        EXPECT_EQ(scratch.text, "bc\n\n");

        // The budget counts each line with its line break.
        EXPECT_FALSE(text_lines_into_scratch(scratch, *text, {}, LineIndex(0), LineIndex(4), 5));
        EXPECT_EQ(scratch.text, "a\nbc\n");
        EXPECT_EQ(scratch.lines.size(), 2u);
    }
}

TEST(LineScratch, LongLinesStandAsEmptyLinesUnlessTheLanguageNeedsThem)
{
    // Each char is two bytes, so 10,000 of them take 20,000 bytes and meet the char cap well below
    // the byte cap.
    std::string at_chars;
    for (std::uint64_t i = 0; i < scratch_line_char_cap; ++i)
        at_chars += "\xC3\xA9";
    const std::string over_chars = at_chars + "e";
    const std::string over_cap(scratch_line_cap + 1, 'x');
    const std::string at_wide(scratch_wide_line_cap, 'y');
    const std::string over_wide(scratch_wide_line_cap + 1, 'y');
    const ScratchLineRules plain;
    const ScratchLineRules block{true, false};
    const ScratchLineRules long_bracket{false, true};
    struct Case {
        const char* what;
        // A reference avoids copying the long strings, which must therefore outlive the table.
        const std::string& line;
        ScratchLineRules rules;
        bool cut;
    };
    const Case cases[] = {
        {"at the char cap", at_chars, plain, false},
        {"one char over", over_chars, plain, true},
        {"over the byte cap", over_cap, plain, true},
        {"block comments: many chars", over_chars, block, false},
        {"block comments: over the byte cap", over_cap, block, false},
        {"long brackets: at the wide cap", at_wide, long_bracket, false},
        {"long brackets: over the wide cap", over_wide, long_bracket, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The CR LF after the long line matters: if it were counted, a line exactly at the wide
        // cap would be cut.
        const Forms forms = both("a\r\n" + c.line + "\r\nb");
        for (const DocText* text : {&forms.rope, &forms.large}) {
            SCOPED_TRACE(text->is_rope() ? "rope" : "large");
            LineScratch scratch;
            // The budget of 1,048,576 bytes exceeds the longest line, so only the caps decide
            // here.
            EXPECT_TRUE(text_lines_into_scratch(scratch, *text, c.rules, LineIndex(0), LineIndex(3),
                                                1 << 20));
            ASSERT_EQ(scratch.lines.size(), 3u);
            EXPECT_EQ(scratch.lines[1].cut, c.cut);
            // Compared as a bool, so that a failure does not print half a megabyte of text.
            const bool same = scratch.text == "a\n" + (c.cut ? std::string() : c.line) + "\nb\n";
            EXPECT_TRUE(same);
        }
    }
}

TEST(LineScratch, LargeTextLineCapLowersTheThreshold)
{
    // Both rules are on, which allows 524,288 bytes, so only the text's own cap of 100 can cut the
    // 150-byte line.
    const DocText text = testing::large_doc_text("a\n" + std::string(150, 'z') + "\nb", 100);
    LineScratch scratch;
    EXPECT_TRUE(
        text_lines_into_scratch(scratch, text, {true, true}, LineIndex(0), LineIndex(3), 1000));
    EXPECT_EQ(scratch.text, "a\n\nb\n");
    EXPECT_TRUE(scratch.lines[1].cut);
}

} // namespace
} // namespace quorv::core
