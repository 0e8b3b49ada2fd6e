/*
 * Runs one time-limited slice of a search, choosing the scan by what the matcher can match and by
 * whether the text is a rope or a large text. The scan starts from the stored progress and leaves
 * its new position in the slice, which is written back at the end. Progress tag 2 stands for a
 * finished search.
 */
#include "quorv-editor/find/find_step.h"

#include "quorv-editor/find/find_block.h"
#include "quorv-editor/find/find_parallel.h"

namespace quorv::editor {

void find_step(FindState& state, const core::DocText& text, const core::MonotonicClock& clock)
{
    if (state.suspended && !state.restart)
        return;
    const std::uint64_t budget = state.restart ? k_find_first_slice_ns : k_find_slice_ns;
    state.restart = false;
    state.awaiting_workers = false;
    const FindProgress progress = state.progress;
    // Set before the check below, so that a search without a matcher counts as finished instead of
    // being stepped forever.
    state.progress.tag = 2;
    if (progress.tag == 2 || !state.matcher)
        return;
    state.ran = true;
    FindSlice slice{state, *state.matcher, clock, clock.now(), budget};
    const core::Rope* rope = text.find_rope();
    const core::LargeText* large = text.find_large();
    if (state.matcher->multi_line()) {
        if (rope != nullptr) {
            find_multi_line_scan(slice, *rope, progress);
        } else {
            // Joining lines would mean reading the whole file into memory.
            state.message_id = "editor-find-large-multiline";
            slice.out = FindProgress{.tag = 2};
        }
    } else if (search::matcher_find_in_str(*state.matcher, std::string_view(), 0).has_value()) {
        if (rope != nullptr)
            find_line_scan_rope(slice, *rope, progress);
        else
            find_line_scan_large(slice, *large, progress);
    } else if (rope != nullptr) {
        find_block_scan_rope(slice, *rope, progress);
    } else if (!large->has_capped_lines() && large->original().valid_utf8) {
        if (find_parallel_eligible(state, *large, progress))
            find_parallel_scan_large(slice, *large, progress);
        else
            find_block_scan_large(slice, *large, progress);
    } else {
        find_line_scan_large(slice, *large, progress);
    }
    state.progress = slice.out;
    if (slice.out.tag == 2)
        state.refill = false;
}

} // namespace quorv::editor
