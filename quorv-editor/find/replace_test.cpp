/*
 * Tests the steps of a replace on in-memory documents, and the line walk over a rope. Most cases
 * build a document and a find state, let replace_compute or replace_compute_all turn matches into
 * replacement texts, and have replace_build_entry join these into one history entry, which is then
 * applied. Ranges are pairs of char positions, start included and end excluded. The last test
 * compares for_each_doc_line with the rope's own line lookup.
 */
#include "quorv-editor/find/replace.h"

#include "quorv-core/editing/transaction.h"
#include "quorv-editor/find/find_state.h"
#include "quorv-editor/find/line_walk.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The line ending is set by hand and not read from the text, so "a:b;" without a break can still
// stand for a CR LF document.
core::Document replace_doc(std::string text, core::LineEnding ending = core::LineEnding::Lf)
{
    core::Document doc = core::doc_new(core::DocText(core::Rope(text)));
    doc.line_ending = ending;
    return doc;
}

FindState state_for(std::string query, std::string replacement,
                    search::SearchOptions options = {.match_case = true})
{
    FindState state;
    state.query = std::move(query);
    state.replacement = std::move(replacement);
    state.options = options;
    find_update_matcher(state);
    return state;
}

std::string text_of(const core::Document& doc)
{
    return doc.text.find_rope()->to_string();
}

/// Replaces the ranges as one entry; the text afterwards.
std::string apply_all(core::Document& doc, const std::vector<Replacement>& replacements)
{
    Result<core::HistoryEntry> entry =
        replace_build_entry(doc, replacements, CharIndex(0), CharIndex(0));
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. On failure the
    // text comes back unchanged.
    EXPECT_TRUE(entry.ok());
    if (entry.ok())
        core::doc_apply_transaction(doc, std::move(entry).value(), core::ForceMerge::No);
    return text_of(doc);
}

TEST(Replace, TemplatesExpandGroupsEscapesAndTheLineEnding)
{
    struct Case {
        std::string replacement;
        std::string expected;
    };
    // With a as group 1 and b as group 2, \0\0 gives "a:ba:b". Groups the pattern lacks expand to
    // nothing, an unknown escape such as \q and a backslash at the end stay as typed, and \n
    // becomes the document's CR LF.
    const std::vector<Case> cases = {
        {"<\\2=\\1>", "<b=a>;"}, {"\\0\\0", "a:ba:b;"}, {"x\\ty", "x\ty;"},   {"\\\\1", "\\1;"},
        {"\\q\\", "\\q\\;"},     {"\\3|\\9", "|;"},     {"a\\nb", "a\r\nb;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        core::Document doc = replace_doc("a:b;", core::LineEnding::CrLf);
        FindState state =
            state_for("(\\w):(\\w)", c.replacement, {.match_case = true, .regex = true});
        // Range 0 to 3 covers "a:b"; the ";" after it must survive in each result.
        const std::vector<Replacement> replacements = replace_compute(state, doc, Ranges{{0, 3}});
        ASSERT_EQ(replacements.size(), 1u);
        EXPECT_EQ(apply_all(doc, replacements), c.expected);
    }
    // A plain query inserts the field as it is.
    core::Document doc = replace_doc("a:b;");
    FindState plain = state_for("a:b", "\\0\\n");
    const std::vector<Replacement> literal = replace_compute(plain, doc, Ranges{{0, 3}});
    EXPECT_EQ(apply_all(doc, literal), "\\0\\n;");
}

TEST(Replace, LookAroundGroupsComeFromTheBacktrackingEngine)
{
    core::Document doc = replace_doc("price 10 EUR, 20 USD");
    // The look-ahead tests " USD" without taking it into the match, so 20 alone is replaced and
    // 10, followed by " EUR", is left.
    FindState state = state_for("(\\d+)(?= USD)", "[\\1]", {.match_case = true, .regex = true});
    EXPECT_EQ(apply_all(doc, replace_compute_all(state, doc)), "price 10 EUR, [20] USD");
}

TEST(Replace, TwoRangesOnALineAndStaleRanges)
{
    core::Document doc = replace_doc("foo bar foo\nfoo\n");
    FindState state = state_for("foo", "x");
    // (4, 7) is no match any more, (20, 23) lies past the text.
    const std::vector<Replacement> replacements =
        replace_compute(state, doc, Ranges{{0, 3}, {4, 7}, {8, 11}, {12, 15}, {20, 23}});
    ASSERT_EQ(replacements.size(), 3u);
    Result<core::HistoryEntry> entry =
        replace_build_entry(doc, replacements, CharIndex(1), CharIndex(2));
    ASSERT_TRUE(entry.ok());
    ASSERT_EQ(entry->edits.size(), 3u);
    // Edits run from the last start to the first, so applying the one at 12 does not shift those
    // at 8 and 0.
    EXPECT_EQ(entry->edits[0].start, CharIndex(12));
    EXPECT_EQ(entry->edits[1].start, CharIndex(8));
    EXPECT_EQ(entry->edits[2].start, CharIndex(0));
    EXPECT_EQ(entry->before_primary, (core::SelRange{CharIndex(1), CharIndex(2)}));
    core::doc_apply_transaction(doc, std::move(entry).value(), core::ForceMerge::No);
    EXPECT_EQ(text_of(doc), "x bar x\nx\n");

    // Range 0 to 1 now holds "x", which the query "bar" does not match.
    FindState other = state_for("bar", "y");
    EXPECT_TRUE(replace_compute(other, doc, Ranges{{0, 1}}).empty());
}

TEST(Replace, ReplacingAllNeverMatchesInsertedText)
{
    core::Document doc = replace_doc("a a\na\n");
    FindState state = state_for("a", "aa");
    // The matches are found before any edit is applied, so three "a" become six and the inserted
    // ones are not searched again.
    EXPECT_EQ(apply_all(doc, replace_compute_all(state, doc)), "aa aa\naa\n");
}

TEST(Replace, MultiLineQueriesUseDocumentPositionsInCrLfText)
{
    core::Document doc = replace_doc("one\r\ntwo\r\none\r\ntwo", core::LineEnding::CrLf);
    FindState state = state_for("one\\ntwo", "\\0!", {.match_case = true, .regex = true});
    ASSERT_TRUE(state.matcher->multi_line());
    // The second match starts at char 10 of the document, past two CR LF endings.
    std::vector<Replacement> replacements = replace_compute(state, doc, Ranges{{10, 18}});
    ASSERT_EQ(replacements.size(), 1u);
    // \0 is the text as it stands in the document, so the CR LF that \n matched is kept.
    EXPECT_EQ(replacements[0].text, "one\r\ntwo!");
    EXPECT_EQ(apply_all(doc, replacements), "one\r\ntwo\r\none\r\ntwo!");
}

TEST(Replace, ReplaceAllBeyondTheStoredMatchesIsOneUndoStep)
{
    // More matches than a find stores; the benchmark replaces 100,000.
    constexpr std::size_t count = 20'000;
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "ab\n";
    core::Document doc = replace_doc(text);
    FindState state = state_for("b", "cd");
    const std::vector<Replacement> replacements = replace_compute_all(state, doc);
    ASSERT_EQ(replacements.size(), count);
    const std::size_t undo_before = doc.history.undo.size();
    apply_all(doc, replacements);
    EXPECT_EQ(doc.history.undo.size(), undo_before + 1);
    // Each line grows by one byte as "b" becomes "cd": 60,000 bytes become 80,000.
    EXPECT_EQ(doc.text.find_rope()->len_bytes().value(), text.size() + count);
    ASSERT_TRUE(core::doc_undo(doc));
    EXPECT_EQ(text_of(doc), text);
}

TEST(Replace, ARangeOverSixtyFourMebibytesFailsAsAWhole)
{
    const std::string big(64 * 1024 * 1024 + 1, 'z');
    core::Document doc = replace_doc("a" + big);
    const std::uint64_t end = 1 + big.size();
    // The first replacement is tiny; the second removes 64 MiB and one byte, and then no entry is
    // built for either.
    const std::vector<Replacement> replacements = {
        {CharIndex(0), CharIndex(1), "b"},
        {CharIndex(1), CharIndex(end), ""},
    };
    Result<core::HistoryEntry> entry =
        replace_build_entry(doc, replacements, CharIndex(0), CharIndex(0));
    ASSERT_FALSE(entry.ok());
    EXPECT_EQ(entry.failure().id(), "editor-replace-too-long");
}

TEST(LineWalk, RopeLinesFromOnePassMatchTheTreesLines)
{
    // Long enough that chunk boundaries fall inside lines and between a CR and its LF.
    std::mt19937 rng(7);
    static const char* const parts[] = {"ab", "\xC3\xA9", "\r\n", "\n", "\r", "x y ", "\r\r\n"};
    for (const bool final_break : {false, true}) {
        std::string bytes;
        for (int i = 0; i < 60'000; ++i)
            bytes += parts[rng() % std::size(parts)];
        if (final_break)
            bytes += "\r\n";
        const core::Rope rope(bytes);
        std::vector<std::pair<std::uint64_t, std::string>> walked;
        for_each_doc_line(core::DocText(rope), 0,
                          [&](std::uint64_t line, std::uint64_t first_char, std::string_view text) {
                              EXPECT_EQ(line, walked.size());
                              walked.emplace_back(first_char, text);
                          });
        // Stops the test here on a mismatch, since the loop below indexes walked by the rope's
        // line count.
        ASSERT_EQ(walked.size(), rope.len_lines());
        for (std::uint64_t line = 0; line < rope.len_lines(); ++line) {
            std::string text = rope.line(LineIndex(line)).to_string();
            // A line's text holds no break chars; its ending is all of them at its end.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // Positions are in chars: "é" is two bytes but moves the next line's start by one.
            ASSERT_EQ(walked[line].first, rope.line_to_char(LineIndex(line)).value()) << line;
            ASSERT_EQ(walked[line].second, text) << line;
        }
    }
}

} // namespace
} // namespace quorv::editor
