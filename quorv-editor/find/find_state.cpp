/*
 * Decides how much of a find's earlier result survives a change, then hands over to find_step for
 * one slice of searching. A changed query or option rebuilds the matcher and starts over. An
 * edited document is taken up again from its first changed line, either by trimming the stored
 * matches there or by recounting from a checkpoint, and where neither works the search restarts. A
 * diff text has no such middle way. The functions share the caller's FindState, and the matcher
 * has to be current before the target is compared.
 */
#include "quorv-editor/find/find_state.h"

#include "quorv-editor/document/change_record.h"
#include "quorv-editor/find/find_step.h"

#include <algorithm>
#include <limits>

namespace quorv::editor {

namespace {

bool same_options(const search::SearchOptions& a, const search::SearchOptions& b)
{
    return a.match_case == b.match_case && a.whole_word == b.whole_word && a.regex == b.regex;
}

/// Keeps the matches that start before `line` and resumes the search at that line's start.
void keep_matches_above(FindState& state, const core::DocText& text, std::uint64_t line)
{
    const std::uint64_t line_start = core::text_line_to_char(text, LineIndex(line)).value();
    // The binary search needs the matches in ascending order of first char. A match that starts
    // exactly at the line's start is dropped too, because the resumed scan finds it again.
    const auto first_dropped =
        std::lower_bound(state.matches.begin(), state.matches.end(), line_start,
                         [](const auto& match, std::uint64_t at) { return match.first < at; });
    state.matches.erase(first_dropped, state.matches.end());
    std::erase_if(state.match_lines, [&](std::uint64_t l) { return l >= line; });
    const std::uint64_t kept = state.matches.size();
    // Rounded up, as a checkpoint stands before the first match of each interval: with an interval
    // of 5000, 12000 kept matches need three, for matches 0, 5000 and 10000.
    const std::uint64_t kept_checkpoints =
        (kept + k_find_checkpoint_interval - 1) / k_find_checkpoint_interval;
    if (state.checkpoints.size() > kept_checkpoints)
        state.checkpoints.resize(kept_checkpoints);
    if (state.gave_up && state.gave_up_line >= line) {
        state.gave_up = false;
        state.gave_up_line = 0;
    }
    // `line` is never below the line of the last stored match, so no match that was counted but
    // not stored lies above it and the kept ones are the whole count.
    state.total = kept;
    state.flat.reset();
    state.flat_cursor = FlatCursor{};
    state.paused_line.reset();
    state.parallel.reset();
    state.message_id.reset();
    state.progress = FindProgress{.tag = 0, .line = line, .char_index = line_start};
}

/// Every stored match lies above the change: counting restarts from the last checkpoint above
/// it that lies beyond the stored matches. False when there is none.
bool resume_from_checkpoint(FindState& state, std::uint64_t changed_line)
{
    std::size_t index = state.checkpoints.size();
    while (index > 0 && state.checkpoints[index - 1].progress.line >= changed_line)
        --index;
    // The checkpoint must not lie before the end of the stored matches, or the recount would meet
    // matches that are already stored.
    if (index == 0 || index - 1 < k_find_stored_limit / k_find_checkpoint_interval)
        return false;
    // Copied, since the resize below destroys the element.
    const FindCheckpoint from = state.checkpoints[index - 1];
    // The checkpoint is taken again when its match is counted anew.
    state.checkpoints.resize(index - 1);
    // Checkpoint n is taken before match n * interval is counted: with an interval of 5000 and
    // index 4, the count goes on from 3 * 5000 = 15000.
    state.total = (index - 1) * k_find_checkpoint_interval;
    if (state.gave_up && state.gave_up_line >= from.progress.line) {
        state.gave_up = false;
        state.gave_up_line = 0;
    }
    state.flat.reset();
    state.flat_cursor = FlatCursor{};
    state.paused_line.reset();
    state.parallel.reset();
    state.progress = from.progress;
    return true;
}

/// Tries to keep what the search found above the first changed line; false when the whole
/// match state must go.
bool refresh_incrementally(FindState& state, const core::DocText& text, std::uint64_t changed_line)
{
    if (state.refill || state.window_base != 0)
        return false;
    const bool full = state.total >= k_find_stored_limit;
    // The line up to which the result can be relied on: no limit for a finished scan with every
    // match stored, the last stored match's line when the store is full, else the line the scan
    // has come to.
    std::uint64_t reached = std::numeric_limits<std::uint64_t>::max();
    if (full)
        reached = state.match_lines.empty() ? 0 : state.match_lines.back();
    else if (state.progress.tag != 2)
        reached = state.progress.line;
    const std::uint64_t restart = std::min(reached, changed_line);
    if (restart == 0 || restart >= core::text_len_lines(text))
        return false;
    if (full && reached < changed_line && resume_from_checkpoint(state, changed_line))
        return true;
    keep_matches_above(state, text, restart);
    return true;
}

} // namespace

void find_update_matcher(FindState& state)
{
    if (state.built_query && *state.built_query == state.query &&
        same_options(state.built_options, state.options))
        return;
    state.matcher.reset();
    state.matcher_error.reset();
    if (!state.query.empty()) {
        Result<search::SearchMatcher> built =
            search::build_search_matcher(state.query, state.options);
        if (built.ok()) {
            state.matcher = std::move(built).value();
            // A Vim search never reports an empty match.
            state.matcher->set_allow_empty(state.matcher->regex() && !state.vim_pattern);
        } else {
            state.matcher_error = std::move(built).failure();
        }
    }
    // Recorded after a failure as well, so a query that does not compile is not built again at
    // every refresh.
    state.built_query = state.query;
    state.built_options = state.options;
    find_state_restart(state);
}

void find_set_vim_pattern(FindState& state, bool plain)
{
    if (state.vim_pattern == !plain)
        return;
    state.vim_pattern = !plain;
    state.built_query.reset();
}

void find_refresh_for_doc(FindState& state, const core::Document& doc,
                          const core::MonotonicClock& clock)
{
    find_update_matcher(state);
    const bool same_doc =
        state.target_kind == FindTargetKind::Document && state.target_id == doc.id;
    if (same_doc && state.target_version == doc.version) {
        find_step(state, doc.text, clock);
        return;
    }
    std::optional<std::uint64_t> changed_line;
    // A match over several lines can start above the changed line and reach into it, so the
    // matches above an edit are kept only for single-line matchers.
    if (same_doc && state.matcher && !state.matcher->multi_line())
        changed_line =
            doc_first_change_since(doc.change_ring, state.target_version, doc.version).first;
    state.target_kind = FindTargetKind::Document;
    state.target_id = doc.id;
    state.target_version = doc.version;
    // Gives the next slice the shorter first budget and lets it run even while the search is
    // suspended.
    state.restart = true;
    if (!changed_line || !refresh_incrementally(state, doc.text, *changed_line))
        find_state_restart(state);
    find_step(state, doc.text, clock);
}

void find_search_rope_step(FindState& state, std::uint64_t text_id, std::uint64_t text_version,
                           std::uint64_t key, const core::Rope& text,
                           const core::MonotonicClock& clock)
{
    if (state.target_kind != FindTargetKind::DiffText || state.target_id != text_id ||
        state.target_version != text_version || state.target_key != key) {
        state.target_kind = FindTargetKind::DiffText;
        state.target_id = text_id;
        state.target_version = text_version;
        state.target_key = key;
        find_state_restart(state);
    }
    find_step(state, core::DocText(text), clock);
}

std::size_t find_checkpoint_index(std::span<const FindCheckpoint> checkpoints, bool backwards,
                                  std::uint64_t position)
{
    const auto char_of = [](const FindCheckpoint& checkpoint) {
        return checkpoint.progress.char_index;
    };
    // Both searches need checkpoints sorted by char. With checkpoints at 0, 50 and 90, position 50
    // gives 2 forwards and 1 backwards.
    const auto end = backwards ? std::lower_bound(checkpoints.begin(), checkpoints.end(), position,
                                                  [&](const FindCheckpoint& c, std::uint64_t p) {
                                                      return char_of(c) < p;
                                                  })
                               : std::upper_bound(checkpoints.begin(), checkpoints.end(), position,
                                                  [&](std::uint64_t p, const FindCheckpoint& c) {
                                                      return p < char_of(c);
                                                  });
    return static_cast<std::size_t>(end - checkpoints.begin());
}

} // namespace quorv::editor
