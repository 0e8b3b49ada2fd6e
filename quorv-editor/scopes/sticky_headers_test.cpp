/*
 * Checks the pinned header lines of a C, a Python and a Markdown sample at every possible top
 * line. The first test compares unseeded scans with answers written by hand, on both text
 * representations. The memo tests then ask that remembered and seeded answers agree, first while
 * scrolling and jumping, then after a line is inserted at each place in turn. The last test builds
 * a text long enough to meet the walk and read limits.
 */
#include "quorv-editor/scopes/sticky_headers.h"

#include "quorv-core/text/large_index.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/document/syntax_highlighter.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using Lines = std::vector<std::uint64_t>;

// `expected` holds one entry more than `text` has newlines, since the empty line after the last
// newline can be the top line too.
struct Sample {
    std::string file_name;
    std::string text;
    /// Header lines expected for every top line, in order.
    std::vector<Lines> expected;
};

const std::vector<Sample>& samples()
{
    static const std::vector<Sample> list = {
        {"main.c",
         "#include <stdio.h>\n"     // 0
         "\n"                       // 1
         "/* A counter\n"           // 2
         "   with a brace { */\n"   // 3
         "struct counter {\n"       // 4
         "    int value;\n"         // 5
         "};\n"                     // 6
         "\n"                       // 7
         "static int\n"             // 8
         "add(int a,\n"             // 9
         "    int b)\n"             // 10
         "{\n"                      // 11
         "    if (a > b) {\n"       // 12
         "        /* deeper\n"      // 13
         "comment at column 0 */\n" // 14
         "        return a;\n"      // 15
         "    } else {\n"           // 16
         "        return b;\n"      // 17
         "    }\n"                  // 18
         "}\n",                     // 19, then the empty line 20
         {{},  {},  {},      {},      {},      {4}, {},      {},  {}, {}, {9},
          {9}, {9}, {9, 12}, {9, 12}, {9, 12}, {9}, {9, 16}, {9}, {}, {}}},
        {"shape.py",
         "import os\n"                // 0
         "\n"                         // 1
         "class Shape:\n"             // 2
         "    \"\"\"A shape.\n"       // 3
         "\n"                         // 4
         "text at column 0\n"         // 5
         "    \"\"\"\n"               // 6
         "    def area(self):\n"      // 7
         "        # comment\n"        // 8
         "        return 0\n"         // 9
         "\n"                         // 10
         "    def name(self):\n"      // 11
         "        if True:\n"         // 12
         "            return \"s\"\n" // 13
         "x = 1\n",                   // 14, then the empty line 15
         {{},
          {},
          {},
          {2},
          {2},
          {2},
          {2},
          {2},
          {2, 7},
          {2, 7},
          {2},
          {2},
          {2, 11},
          {2, 11, 12},
          {},
          {}}},
        {"notes.md",
         "# Title\n"         // 0
         "intro\n"           // 1
         "## Part A\n"       // 2
         "text\n"            // 3
         "```\n"             // 4
         "# not a heading\n" // 5
         "```\n"             // 6
         "### Deep\n"        // 7
         "more\n"            // 8
         "## Part B\n"       // 9
         "end\n",            // 10, then the empty line 11
         {{}, {0}, {0}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2, 7}, {0}, {0, 9}, {0, 9}}},
    };
    return list;
}

// Puts the bytes behind the large-file index, held in memory, so that a sample can run through the
// other text representation; `value()` relies on the indexing having succeeded.
core::DocText large_from(std::string bytes)
{
    return core::DocText(
        core::large_index_file(std::make_shared<core::MemoryByteSource>(std::move(bytes)), {})
            .value());
}

/// A sample's text with its highlighter's continuation test.
struct Fixture {
    core::DocText text;
    core::EditLanguage language;
    std::unique_ptr<SyntaxHighlighter> highlighter;

    // The returned function captures `this`, so the fixture must stay alive and in place for as
    // long as the function is used.
    LineFlag continuation() const
    {
        return [this](LineIndex line) {
            return highlight_line_flag(highlighter.get(), text, line);
        };
    }
};

Fixture fixture_for(const Sample& sample, bool large)
{
    Fixture f{large ? large_from(sample.text) : core::DocText(core::Rope(sample.text)),
              language_for_file_name(sample.file_name), nullptr};
    f.highlighter = make_syntax_highlighter(f.language.id);
    return f;
}

// Passes no seed, so each top line is worked out from the text alone; the test with inserted lines
// takes this as its reference.
std::vector<Lines> headers_without_memo(const Fixture& f, std::uint64_t tab_width)
{
    std::vector<Lines> all;
    const LineFlag continuation = f.continuation();
    for (std::uint64_t top = 0; top < core::text_len_lines(f.text); ++top) {
        const StickyEntry entry =
            doc_sticky_scan_headers(f.text, f.language, top, tab_width, continuation, nullptr);
        all.push_back(
            doc_sticky_header_lines(f.text, f.language, entry, top, tab_width, continuation));
    }
    return all;
}

TEST(StickyHeaders, SamplesAtEveryScrollPositionOnRopesAndLargeTexts)
{
    for (const Sample& sample : samples()) {
        for (bool large : {false, true}) {
            SCOPED_TRACE(sample.file_name + (large ? " (large)" : " (rope)"));
            const Fixture f = fixture_for(sample, large);
            // The Markdown scan takes no continuation test, so only the code samples need a
            // highlighter, to mark lines such as 14 in main.c.
            if (sample.file_name != "notes.md") {
                ASSERT_NE(f.highlighter, nullptr);
            }
            const std::vector<Lines> got = headers_without_memo(f, 4);
            // Stops on a mismatch, since the loop below indexes both lists with one counter.
            ASSERT_EQ(got.size(), sample.expected.size());
            for (std::size_t top = 0; top < got.size(); ++top) {
                SCOPED_TRACE(top);
                EXPECT_EQ(got[top], sample.expected[top]);
            }
        }
    }
}

TEST(StickyHeaders, TheMemoGivesWhatAScanFromNothingGives)
{
    std::mt19937 rng(7);
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.file_name);
        const Fixture f = fixture_for(sample, false);
        const LineFlag continuation = f.continuation();
        const std::uint64_t count = core::text_len_lines(f.text);
        StickyMemo memo;
        // Scrolling down, then jumping around.
        std::vector<std::uint64_t> tops;
        for (std::uint64_t top = 0; top < count; ++top)
            tops.push_back(top);
        // By now each top line has a stored answer, as the samples have fewer lines than the
        // memo's limit of 64, so the jumps are served without a scan.
        for (int i = 0; i < 60; ++i)
            tops.push_back(rng() % count);
        for (std::uint64_t top : tops) {
            SCOPED_TRACE(top);
            // No `read_end` exceeds the largest 64-bit value, so passing it as the first changed
            // line says that no entry is stale.
            EXPECT_EQ(doc_sticky_headers(memo, f.text, 1, ~0ULL, f.language, top, 4, continuation),
                      sample.expected[top]);
        }
        EXPECT_LE(memo.entries.size(), k_sticky_memo_entries);
        // Strict order also means that no top line is stored twice: an exact match returns before
        // a new entry is added.
        for (std::size_t i = 1; i < memo.entries.size(); ++i)
            EXPECT_LT(memo.entries[i - 1].top_line, memo.entries[i].top_line);
    }
}

TEST(StickyHeaders, AfterAChangeTheMemoKeepsOnlyWhatLiesAboveIt)
{
    // Each sample gets a line inserted at every place in turn; the memo filled before the
    // change must answer for the new text as a scan from nothing does.
    for (const Sample& sample : samples()) {
        const std::string& text = sample.text;
        // Offsets of all line starts, including the one after the final newline, so the insertion
        // is also tried at the very end.
        std::vector<std::size_t> starts = {0};
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                starts.push_back(i + 1);
        const Fixture before = fixture_for(sample, false);
        for (std::size_t changed = 0; changed < starts.size(); ++changed) {
            SCOPED_TRACE(sample.file_name + " line " + std::to_string(changed));
            Sample edited = sample;
            edited.text.insert(starts[changed], "    x {\n");
            const Fixture after = fixture_for(edited, false);
            StickyMemo memo;
            const LineFlag old_flag = before.continuation();
            for (std::uint64_t top = 0; top < core::text_len_lines(before.text); ++top)
                doc_sticky_headers(memo, before.text, 1, ~0ULL, before.language, top, 4, old_flag);
            const std::vector<Lines> expected = headers_without_memo(after, 4);
            const LineFlag new_flag = after.continuation();
            // Only the first call sees the version change and drops entries that read line
            // `changed` or later. The other calls build on the survivors and on entries made from
            // the new text, so a stale survivor would show up as a wrong seed.
            for (std::uint64_t top = 0; top < expected.size(); ++top)
                EXPECT_EQ(doc_sticky_headers(memo, after.text, 2, changed, after.language, top, 4,
                                             new_flag),
                          expected[top])
                    << "top " << top;
            // What was found above the change stayed.
            if (changed > 2) {
                // The loop above moved the memo on to version 2 and added entries from the new
                // text, so it is emptied and filled from the old text again.
                memo = {};
                for (std::uint64_t top = 0; top < core::text_len_lines(before.text); ++top)
                    doc_sticky_headers(memo, before.text, 1, ~0ULL, before.language, top, 4,
                                       old_flag);
                doc_sticky_headers(memo, after.text, 2, changed, after.language, 0, 4, new_flag);
                EXPECT_FALSE(memo.entries.empty());
                EXPECT_EQ(memo.entries.front().top_line, 0U);
            }
        }
    }
}

TEST(StickyHeaders, DeepBlocksOfALargeTextAndLinesPastTheReadLimit)
{
    // A deep block far down, below lines longer than the 40,008 bytes that are read.
    std::string text = "fn outer\n  fn inner\n";
    // The blanks lead the line, so its indentation can still be read when the rest is cut off.
    const std::string long_line = "    " + std::string(50'000, 'x') + "\n";
    for (int i = 0; i < 3; ++i)
        text += long_line;
    // These lines are 5 to 20,004, after the two headers on 0 and 1 and the long lines on 2 to 4;
    // the deeper line becomes 20,005.
    for (int i = 0; i < 20'000; ++i)
        text += "    body\n";
    text += "      deeper\n";
    const core::DocText rope{core::Rope(text)};
    const core::DocText large = large_from(text);
    const core::EditLanguage language = language_for_file_name("notes.txt");
    const LineFlag none = [](LineIndex) {
        return false;
    };
    for (const core::DocText* t : {&rope, &large}) {
        // The walk stops 10,000 lines up, before it reaches the headers.
        const std::uint64_t last = core::text_len_lines(*t) - 2;
        EXPECT_EQ(doc_sticky_header_lines(
                      *t, language, doc_sticky_scan_headers(*t, language, last, 4, none, nullptr),
                      last, 4, none),
                  (Lines{last - 1}));
        EXPECT_EQ(doc_sticky_header_lines(
                      *t, language, doc_sticky_scan_headers(*t, language, 3, 4, none, nullptr), 3,
                      4, none),
                  (Lines{0, 1}));
    }
}

} // namespace
} // namespace quorv::editor
