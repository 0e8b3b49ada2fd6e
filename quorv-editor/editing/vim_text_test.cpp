/*
 * Exercises search, stored positions, folds and engine edits against small documents whose offsets
 * can be counted by hand. Several tests repeat their body on a rope and on a large text, because
 * reading a line takes a different path for each. A pattern class around the search matcher counts
 * its calls and can move a manual clock, which makes the time limit testable without waiting. The
 * editing tests look at cursors and undo as well as the text.
 */
#include "quorv-editor/editing/vim_text.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/large_index.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// The find bar's matcher stands in for the engine's patterns.
class MatcherPattern final : public VimSearchPattern {
public:
    MatcherPattern(std::string_view query, bool regex)
        : m_matcher(search::build_search_matcher(query, {true, false, regex}).value())
    {
        // The tests with ^ and x* expect matches of no length.
        m_matcher.set_allow_empty(true);
    }

    std::optional<search::MatchRange> find_at(std::string_view text,
                                              std::size_t start) const override
    {
        ++calls;
        // Time moves only when the matcher is called, so elapsed milliseconds equal the number of
        // calls.
        if (clock != nullptr)
            clock->advance_millis(1);
        return search::matcher_find_at(m_matcher, text, start);
    }
    bool multi_line() const override { return m_matcher.multi_line(); }

    // Mutable because find_at is const.
    mutable int calls = 0;
    /// Moved on by each call, to make a search slow.
    core::ManualClock* clock = nullptr;

private:
    search::SearchMatcher m_matcher;
};

std::vector<std::pair<std::string, Document>> both_forms(const std::string& bytes)
{
    // The name travels with the document so that a failure tells which form broke.
    std::vector<std::pair<std::string, Document>> forms;
    forms.emplace_back("rope", doc_new(1, core::Rope(bytes)));
    // Created with an empty rope and then given its real text, as the large index is built from a
    // byte source.
    Document large = doc_new(2, core::Rope());
    large.text = core::DocText(
        core::large_index_file(std::make_shared<core::MemoryByteSource>(bytes)).value());
    forms.emplace_back("large", std::move(large));
    return forms;
}

std::string whole_text(const core::Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

std::optional<VimMatch> match(std::uint64_t start, std::uint64_t end)
{
    // Wrapped in an optional so that it compares directly with a search result.
    return VimMatch{CharIndex(start), CharIndex(end)};
}

TEST(VimText, SearchFindsTheNearestMatchInEachDirection)
{
    const MatcherPattern foo("foo", false);
    struct Case {
        std::uint64_t from;
        SearchDirection direction;
        std::optional<VimMatch> expected;
    };
    // The matches start at 0, 4 and 12. Forward accepts a match at the position itself, so 4 finds
    // 4, while backward does not, so 12 also finds 4. Forward from 13 finds none because the
    // search does not wrap to 0.
    const Case cases[] = {
        {1, SearchDirection::Forward, match(4, 7)},
        {4, SearchDirection::Forward, match(4, 7)},
        {5, SearchDirection::Forward, match(12, 15)},
        {13, SearchDirection::Forward, std::nullopt},
        // From the start of a line only the lines above are looked at.
        {8, SearchDirection::Backward, match(4, 7)},
        {12, SearchDirection::Backward, match(4, 7)},
        {13, SearchDirection::Backward, match(12, 15)},
        {0, SearchDirection::Backward, std::nullopt},
    };
    for (auto& [form, doc] : both_forms("foo foo\nbar foo\n")) {
        for (const Case& c : cases) {
            SCOPED_TRACE(form + " " + std::to_string(c.from));
            EXPECT_EQ(vim_search_from(doc, foo, CharIndex(c.from), c.direction), c.expected);
        }
    }
}

TEST(VimText, TheEmptyLineAfterAFinalLineBreakIsNotSearched)
{
    const MatcherPattern line_start("^", true);
    for (auto& [form, doc] : both_forms("abc\n")) {
        SCOPED_TRACE(form);
        // The match at 0 lies before the position, and the only other line start is on the empty
        // line after the break.
        EXPECT_EQ(vim_search_from(doc, line_start, CharIndex(1), SearchDirection::Forward),
                  std::nullopt);
    }
    for (auto& [form, doc] : both_forms("abc\nx")) {
        SCOPED_TRACE(form);
        // With a char after the break the second line is searched, and its start at char 4 gives
        // an empty match.
        EXPECT_EQ(vim_search_from(doc, line_start, CharIndex(1), SearchDirection::Forward),
                  match(4, 4));
    }
}

TEST(VimText, LineMatchesOfEmptyAndMultiLinePatterns)
{
    std::string bytes;
    for (int i = 0; i < 15; ++i)
        bytes += i == 11 ? "é11\n" : "l" + std::to_string(i) + "\n";
    for (auto& [form, doc] : both_forms(bytes)) {
        SCOPED_TRACE(form);
        // One empty match per char of "é11" and one at its end, in chars.
        const MatcherPattern empty("x*", true);
        const CharIndex line11 = core::text_line_to_char(doc.text, LineIndex(11));
        std::vector<VimMatch> expected;
        // The line has three chars in four bytes. Offsets taken as bytes would put the later
        // matches at 2, 3 and 4 instead of 1, 2 and 3.
        for (std::uint64_t k = 0; k <= 3; ++k)
            expected.push_back({line11 + CharIndex(k), line11 + CharIndex(k)});
        EXPECT_EQ(vim_line_matches(doc, empty, LineIndex(11)), expected);

        const MatcherPattern across("0\\né11\\nl1", true);
        ASSERT_TRUE(across.multi_line());
        const CharIndex line10 = core::text_line_to_char(doc.text, LineIndex(10));
        // The match starts at the 0 of l10, char 2 of its line, and covers eight chars, two of
        // them line breaks, so it ends at 10.
        EXPECT_EQ(vim_line_matches(doc, across, LineIndex(10)),
                  (std::vector<VimMatch>{{line10 + CharIndex(2), line10 + CharIndex(10)}}));
        EXPECT_TRUE(vim_line_matches(doc, across, LineIndex(11)).empty());
        EXPECT_TRUE(vim_line_matches(doc, across, LineIndex(12)).empty());
    }
}

TEST(VimText, SearchGivesUpAfterItsTimeLimit)
{
    std::string bytes;
    for (int i = 0; i < 1'000; ++i)
        bytes += i == 300 ? "needle\n" : "hay\n";
    Document doc = doc_new(1, core::Rope(bytes));
    core::ManualClock clock;
    doc.clock = &clock;
    MatcherPattern needle("needle", false);
    needle.clock = &clock;
    // A millisecond per line: the check after 256 lines finds 256 ms gone.
    EXPECT_EQ(vim_search_from(doc, needle, CharIndex(0), SearchDirection::Forward), std::nullopt);
    // A line without a match costs one call, so 256 calls mean that 256 lines were read before
    // giving up.
    EXPECT_EQ(needle.calls, 256);
    // With the clock standing still, the same search passes the checks and gets to the needle.
    needle.clock = nullptr;
    EXPECT_TRUE(vim_search_from(doc, needle, CharIndex(0), SearchDirection::Forward));
}

TEST(VimText, MarksAreClampedWhenRead)
{
    Document doc = doc_new(1, core::Rope(std::string(300, 'x')));
    vim_mark_set(doc, U'b', CharIndex(20));
    vim_mark_set(doc, U'a', CharIndex(10));
    // Replaces the first value of the mark and lies beyond the 300 chars. Two marks remain, and
    // the position is cut to 300 when read.
    vim_mark_set(doc, U'a', CharIndex(500));
    EXPECT_EQ(doc_vim_positions(doc).marks.size(), 2u);
    EXPECT_EQ(vim_mark_get(doc, U'a'), CharIndex(300));
    EXPECT_EQ(vim_mark_get(doc, U'z'), std::nullopt);
    EXPECT_EQ(vim_marks_sorted(doc), (std::vector<std::pair<char32_t, CharIndex>>{
                                         {U'a', CharIndex(300)}, {U'b', CharIndex(20)}}));
}

TEST(VimText, ChangeListKeepsOneEntryPerLineAndAHundredAtMost)
{
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += "line\n";
    Document doc = doc_new(1, core::Rope(bytes));
    auto at_line = [&](std::uint64_t line) {
        return core::text_line_to_char(doc.text, LineIndex(line));
    };
    vim_change_list_push(doc, at_line(3));
    // On the same line as the entry before it, so it takes that entry's place instead of adding
    // one.
    vim_change_list_push(doc, at_line(3) + CharIndex(2));
    vim_change_list_push(doc, at_line(7));
    EXPECT_EQ(doc_vim_positions(doc).change_list,
              (std::vector<std::uint64_t>{at_line(3).value() + 2, at_line(7).value()}));
    for (std::uint64_t line = 8; line < 107; ++line)
        vim_change_list_push(doc, at_line(line));
    ASSERT_EQ(doc_vim_positions(doc).change_list.size(), vim_change_list_capacity);
    EXPECT_EQ(doc_vim_positions(doc).change_list.front(), at_line(7).value());
    vim_change_list_push(doc, at_line(150));
    EXPECT_EQ(doc_vim_positions(doc).change_list.front(), at_line(8).value());

    // Positions come out in the order they were queued, then none.
    doc_vim_positions(doc).pending = {5, 9};
    EXPECT_EQ(vim_pending_pop(doc), CharIndex(5));
    EXPECT_EQ(vim_pending_pop(doc), CharIndex(9));
    EXPECT_EQ(vim_pending_pop(doc), std::nullopt);
}

TEST(VimText, FoldSpanCoversEveryFoldAroundTheLine)
{
    const std::vector<core::FoldEntry> folds{{10, 20, 0, 0}, {5, 30, 0, 0}};
    EXPECT_EQ(fold_span_at_line(folds, LineIndex(12)), (core::LineRange{5, 30}));
    EXPECT_EQ(fold_span_at_line(folds, LineIndex(25)), (core::LineRange{5, 30}));
    EXPECT_EQ(fold_span_at_line(folds, LineIndex(10)), (core::LineRange{5, 30}));
    EXPECT_EQ(fold_span_at_line(folds, LineIndex(40)), std::nullopt);
}

TEST(VimText, EngineEditsAreOneUndoableStep)
{
    for (auto& [form, doc] : both_forms("one two\nthree\n")) {
        SCOPED_TRACE(form);
        // Two cursors, so that giving up the extra one can be seen.
        core::cursors_set_from_positions(
            doc, {core::SelRange::caret(CharIndex(1)), core::SelRange::caret(CharIndex(9))}, 0);
        // The second word begins at char 4 at first but is addressed at 2, because the edit before
        // it has already shortened the text by two chars.
        const std::vector<core::Edit> edits{{"one", "1", CharIndex(0)}, {"two", "2", CharIndex(2)}};
        const VimEditOutcome outcome = vim_apply_edits(doc, edits, CharIndex(1), CharIndex(2));
        EXPECT_TRUE(outcome.applied);
        EXPECT_FALSE(outcome.notice);
        EXPECT_EQ(whole_text(doc), "1 2\nthree\n");
        EXPECT_EQ(doc.selection, core::SelRange::caret(CharIndex(2)));
        EXPECT_TRUE(core::cursors_extra(doc).empty());
        EXPECT_TRUE(doc.cursor_state.stored_extra().empty());
        // The set given up stays on the cursor history.
        ASSERT_EQ(doc.cursor_state.undo.size(), 1u);
        EXPECT_EQ(doc.cursor_state.undo.back().ranges.size(), 2u);
        ASSERT_TRUE(core::doc_undo(doc));
        EXPECT_EQ(whole_text(doc), "one two\nthree\n");
        // Undo restores the caret passed as the one before the edit.
        EXPECT_EQ(doc.selection, core::SelRange::caret(CharIndex(1)));
    }
}

TEST(VimText, RefusedEngineEditsChangeNothing)
{
    const std::vector<core::Edit> edits{{"a", "b", CharIndex(0)}};
    struct Case {
        std::string name;
        void (*setup)(Document&);
        std::optional<std::string> notice;
    };
    const Case cases[] = {
        {"locked", [](Document& doc) { doc.locked = true; }, "editor-readonly-locked"},
        {"window", [](Document& doc) { doc.window_read_only = true; }, "editor-readonly-all"},
        {"loading",
         [](Document& doc) {
             // A document that is read-only by itself is refused without a message, unlike the two
             // cases above.
             doc.read_only = true;
             doc.load_pending = true;
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = doc_new(1, core::Rope("abc\n"));
        core::cursors_set_from_positions(
            doc, {core::SelRange::caret(CharIndex(0)), core::SelRange::caret(CharIndex(2))}, 0);
        c.setup(doc);
        const VimEditOutcome outcome = vim_apply_edits(doc, edits, CharIndex(0), CharIndex(1));
        EXPECT_FALSE(outcome.applied);
        EXPECT_EQ(outcome.notice ? std::optional(outcome.notice->id()) : std::nullopt, c.notice);
        EXPECT_EQ(whole_text(doc), "abc\n");
        // The second cursor is still there, since a refusal returns before the extra cursors are
        // given up.
        EXPECT_EQ(core::cursors_extra(doc).size(), 1u);
        core::TransformContext comments;
        comments.line_token = "// ";
        // The comment call shares the same refusal, even with a usable comment token.
        EXPECT_EQ(vim_comment_lines(doc, LineIndex(0), LineIndex(0), comments).applied, false);
        EXPECT_EQ(whole_text(doc), "abc\n");
    }

    // Removing more than 16 MiB is refused without a notice.
    const std::string big(17 * 1024 * 1024, 'x');
    Document doc = doc_new(1, core::Rope(big));
    // One edit of 17 MiB, over the limit by its removed text alone.
    const std::vector<core::Edit> removal{{big, "", CharIndex(0)}};
    const VimEditOutcome outcome = vim_apply_edits(doc, removal, CharIndex(0), CharIndex(0));
    EXPECT_FALSE(outcome.applied);
    EXPECT_FALSE(outcome.notice);
    EXPECT_EQ(core::text_len_chars(doc.text), CharIndex(big.size()));
}

TEST(VimText, CommentLinesClampTheLastLine)
{
    for (auto& [form, doc] : both_forms("a\n  b\nc")) {
        SCOPED_TRACE(form);
        core::TransformContext comments;
        comments.line_token = "// ";
        doc.selection = core::SelRange::caret(CharIndex(3));
        const VimEditOutcome outcome =
            vim_comment_lines(doc, LineIndex(1), LineIndex(40), comments);
        EXPECT_TRUE(outcome.applied);
        // The token goes in at the start of the line, ahead of the indentation.
        EXPECT_EQ(whole_text(doc), "a\n//   b\n// c");
        EXPECT_EQ(doc.selection, core::SelRange::caret(CharIndex(2)));
        ASSERT_TRUE(core::doc_undo(doc));
        EXPECT_EQ(doc.selection, core::SelRange::caret(CharIndex(3)));

        // Without a comment syntax nothing changes and the selection stays.
        doc.selection = core::SelRange{CharIndex(0), CharIndex(1)};
        EXPECT_FALSE(vim_comment_lines(doc, LineIndex(0), LineIndex(2), {}).applied);
        // The call selects the lines while it works, so an unchanged range here shows that the old
        // selection was put back.
        EXPECT_EQ(doc.selection, (core::SelRange{CharIndex(0), CharIndex(1)}));
    }
}

} // namespace
} // namespace quorv::editor
