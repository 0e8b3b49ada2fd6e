/*
 * Checks that a find state brought up to date after an edit ends with the same matches as a search
 * from scratch, and that a new query, option or target starts over. The tests run a search to its
 * end, edit the document, and refresh once with a clock that cuts the slice short, so that they
 * can see what was kept before the rest is searched again. A second run to the end is then
 * compared with a fresh state.
 */
#include "quorv-editor/find/find_state.h"

#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/find/find_step.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

/// Moves on by a second at every reading, so that a slice ends at its first look at the clock.
class SpentClock final : public core::MonotonicClock {
public:
    // A step of one second is far above the slice budgets of 3 and 8 ms. The counter is mutable
    // because now() is const.
    core::MonoTime now() const override { return core::MonoTime{++m_seconds, 0}; }

private:
    mutable std::uint64_t m_seconds = 1;
};

core::Document doc_of(std::string text, std::uint64_t id = 1)
{
    core::Document doc = core::doc_new(core::DocText(core::Rope(text)));
    doc.id = id;
    return doc;
}

std::string lines_of(std::string_view line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

// The text goes in before the line's first char, so without a line break of its own it becomes the
// beginning of that line.
void insert_at_line(core::Document& doc, std::uint64_t line, std::string text)
{
    core::HistoryEntry entry;
    entry.edits.push_back(
        core::Edit{"", std::move(text), core::text_line_to_char(doc.text, LineIndex(line))});
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
}

void run_to_end(FindState& state, const core::Document& doc)
{
    // Refreshes once before looking at the tag, which may still say finished from a run over an
    // earlier version. The guard ends the loop if the search never finishes.
    find_refresh_for_doc(state, doc);
    for (int guard = 0; state.progress.tag != 2 && guard < 100'000; ++guard)
        find_refresh_for_doc(state, doc);
}

FindState state_for(std::string query, search::SearchOptions options = {.match_case = true})
{
    FindState state;
    state.query = std::move(query);
    state.options = options;
    return state;
}

/// The matches a search from scratch finds.
FindState fresh_search(const FindState& like, const core::Document& doc)
{
    // Takes over the query and options only, not the Vim pattern flag.
    FindState fresh = state_for(like.query, like.options);
    run_to_end(fresh, doc);
    return fresh;
}

TEST(FindState, AnEditKeepsTheMatchesAboveItAndSearchesOnFromThere)
{
    core::Document doc = doc_of(lines_of("foo x\n", 1000));
    FindState state = state_for("foo");
    run_to_end(state, doc);
    ASSERT_EQ(state.total, 1000u);

    insert_at_line(doc, 500, "foo foo\n");
    const SpentClock spent;
    find_refresh_for_doc(state, doc, spent);
    // One short slice after the refresh: everything above line 500 is still there.
    EXPECT_GE(state.matches.size(), 500u);
    // Lines are 6 chars long, so match 499, the last one above the edit, spans chars 2994 to 2997.
    EXPECT_EQ(state.matches[499],
              std::make_pair(std::uint64_t{499 * 6}, std::uint64_t{499 * 6 + 3}));
    run_to_end(state, doc);
    const FindState fresh = fresh_search(state, doc);
    // The inserted line adds two matches to the 1000.
    EXPECT_EQ(state.total, 1002u);
    EXPECT_EQ(state.matches, fresh.matches);
    EXPECT_EQ(state.match_lines, fresh.match_lines);
}

TEST(FindState, ALargeTextKeepsTheMatchesAboveAnEditToo)
{
    core::Document doc = core::doc_new(
        core::DocText(core::large_index_file(
                          std::make_shared<core::MemoryByteSource>(lines_of("foo x\r\n", 1000)), {})
                          .value()));
    doc.id = 1;
    FindState state = state_for("foo");
    run_to_end(state, doc);
    ASSERT_EQ(state.total, 1000u);
    insert_at_line(doc, 700, "foo\r\n");
    const SpentClock spent;
    find_refresh_for_doc(state, doc, spent);
    EXPECT_GE(state.matches.size(), 700u);
    run_to_end(state, doc);
    EXPECT_EQ(state.total, 1001u);
    EXPECT_EQ(state.matches, fresh_search(state, doc).matches);
}

TEST(FindState, AnEditBeyondTheChangeLogSearchesFromTheTop)
{
    core::Document doc = doc_of(lines_of("foo x\n", 1000));
    FindState state = state_for("foo");
    run_to_end(state, doc);
    // Seventy separate edits are more than the change log reaches back over, so the first changed
    // line is no longer known.
    for (int i = 0; i < 70; ++i)
        insert_at_line(doc, 900, "y");
    const SpentClock spent;
    find_refresh_for_doc(state, doc, spent);
    EXPECT_LT(state.matches.size(), 500u);
    run_to_end(state, doc);
    EXPECT_EQ(state.matches, fresh_search(state, doc).matches);
}

TEST(FindState, CountingResumesFromTheLastCheckpointAboveAnEditBeyondTheStoredMatches)
{
    core::Document doc = doc_of(lines_of("ab\n", 30'000));
    FindState state = state_for("ab");
    run_to_end(state, doc);
    ASSERT_EQ(state.total, 30'000u);
    // One checkpoint per 5000 matches, from match 0 to match 25000.
    ASSERT_EQ(state.checkpoints.size(), 6u);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> stored = state.matches;

    insert_at_line(doc, 20'000, "ab ab\n");
    const SpentClock spent;
    find_refresh_for_doc(state, doc, spent);
    // Restarted at match 15000 (the checkpoint on line 15000), the stored matches untouched.
    EXPECT_EQ(state.matches, stored);
    EXPECT_GE(state.total, 15'000u);
    EXPECT_LT(state.total, 20'000u);
    // The checkpoints for matches 0, 5000 and 10000 stayed, and the one for 15000 was taken again
    // when counting resumed. The count is still below 20000, so no further one was due.
    EXPECT_EQ(state.checkpoints.size(), 4u);

    run_to_end(state, doc);
    const FindState fresh = fresh_search(state, doc);
    EXPECT_EQ(state.total, 30'002u);
    EXPECT_EQ(state.total, fresh.total);
    EXPECT_EQ(state.checkpoints, fresh.checkpoints);
    EXPECT_EQ(state.matches, fresh.matches);
}

TEST(FindState, QueryOptionAndTargetChangesStartOver)
{
    core::Document doc = doc_of(lines_of("Foo foo\n", 100));
    core::Document other = doc_of(lines_of("foo\n", 10), 2);
    FindState state = state_for("foo", {});
    run_to_end(state, doc);
    // Without match_case both words on each of the 100 lines match; with it only the second does.
    EXPECT_EQ(state.total, 200u);

    state.options.match_case = true;
    // Updating the matcher alone must already clear the old result, before any slice runs.
    find_update_matcher(state);
    EXPECT_TRUE(state.matches.empty());
    EXPECT_EQ(state.total, 0u);
    run_to_end(state, doc);
    EXPECT_EQ(state.total, 100u);

    run_to_end(state, other);
    EXPECT_EQ(state.total, 10u);
    EXPECT_EQ(state.target_id, 2u);

    find_search_rope_step(state, 7, 1, 0, core::Rope("foo foo foo"));
    EXPECT_EQ(state.target_kind, FindTargetKind::DiffText);
    EXPECT_EQ(state.total, 3u);
    // Back to the document: its matches are searched again.
    run_to_end(state, other);
    // The target kind had become DiffText, so the document's unchanged id and version did not pass
    // for an up-to-date result.
    EXPECT_EQ(state.total, 10u);
}

TEST(FindState, InvalidQueriesAndVimPatterns)
{
    core::Document doc = doc_of("ab\n\nb\n");
    FindState bad = state_for("(", {.regex = true});
    run_to_end(bad, doc);
    EXPECT_FALSE(bad.matcher.has_value());
    EXPECT_TRUE(bad.matcher_error.has_value());
    // Without a matcher find_step marks the search as finished at once, so run_to_end does not
    // spin.
    EXPECT_EQ(bad.progress.tag, 2u);

    // An empty-matching pattern reports empty matches, except as a Vim search.
    FindState state = state_for("x*", {.match_case = true, .regex = true});
    run_to_end(state, doc);
    // There is no x in the text, so the matches are the empty ones at each position of each line:
    // 3 in "ab", 1 in the blank line, 2 in "b" and 1 in the empty last line.
    EXPECT_EQ(state.total, 7u);
    find_set_vim_pattern(state, false);
    run_to_end(state, doc);
    EXPECT_EQ(state.total, 0u);
    find_set_vim_pattern(state, true);
    run_to_end(state, doc);
    EXPECT_EQ(state.total, 7u);
}

TEST(FindState, CheckpointIndex)
{
    std::vector<FindCheckpoint> checkpoints(3);
    checkpoints[0].progress.char_index = 0;
    checkpoints[1].progress.char_index = 50;
    checkpoints[2].progress.char_index = 90;
    struct Case {
        bool backwards;
        std::uint64_t position;
        std::size_t expected;
    };
    // Position 50 falls exactly on a checkpoint, which counts forwards but not backwards.
    for (const Case& c : std::vector<Case>{{false, 0, 1},
                                           {true, 0, 0},
                                           {false, 50, 2},
                                           {true, 50, 1},
                                           {false, 89, 2},
                                           {false, 1000, 3},
                                           {true, 91, 3}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(find_checkpoint_index(checkpoints, c.backwards, c.position), c.expected);
    }
}

} // namespace
} // namespace quorv::editor
