#pragma once

#include "quorv-core/editing/history.h"
#include "quorv-core/result.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-search/matcher.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The in-document find: the scan state and the line and multi-line scans that advance over a
// document text in short time slices on the event-loop thread, storing the first matches,
// counting all of them and leaving checkpoints from which a scan can restart in the middle of
// the text. The block scans build on these; `find_step` chooses between them.
namespace quorv {
class JobExecutor;
}

namespace quorv::editor {

class ParallelFind;

/// Matches kept as positions; later ones are only counted.
inline constexpr std::uint64_t k_find_stored_limit = 10'000;
/// A checkpoint precedes every match whose number is a multiple of this.
inline constexpr std::uint64_t k_find_checkpoint_interval = 5'000;
/// The clock is read after this many lines or accepted matches, or this many bytes. A regular
/// expression run over 256 lines (a few calls each) or 256 KiB can take over a millisecond on a
/// busy machine; reading the clock four times as often keeps a slice within a millisecond of
/// its budget for the cost of a few more cheap clock reads.
inline constexpr std::uint64_t k_find_check_lines = 64;
inline constexpr std::uint64_t k_find_check_bytes = 65'536;

/// Where a find scan stands. Tag 2: finished; 0 and 1: more to scan, 1 also meaning that an
/// accepted match precedes the resume point in its line (ending at `previous_end`). Byte
/// offsets are in the line (in the flat text for a multi-line scan); `char_index` holds at
/// `char_byte`, and a `char_byte` of 0 means the line's start.
struct FindProgress {
    std::uint64_t tag = 0;
    std::uint64_t previous_end = 0;
    std::uint64_t next_search = 0;
    std::uint64_t line = 0;
    std::uint64_t char_index = 0;
    std::uint64_t char_byte = 0;

    friend bool operator==(const FindProgress&, const FindProgress&) = default;
};

/// A progress that finds the checkpointed match next, and the byte offset of that match's
/// line start in the flat text (0 in the line scans).
struct FindCheckpoint {
    FindProgress progress;
    std::uint64_t flat_line_start = 0;

    friend bool operator==(const FindCheckpoint&, const FindCheckpoint&) = default;
};

/// Every line of a rope joined by single line feeds, and each line's first char in the
/// document (whose line endings may be two chars long).
struct FlatText {
    std::string text;
    std::vector<std::uint64_t> line_starts;
};

/// A forward-only position cursor over a flat text.
struct FlatCursor {
    std::uint64_t byte = 0;
    std::uint64_t line = 0;
    std::uint64_t line_start_byte = 0;
    std::uint64_t chars = 0;
};

/// The first bytes of a line that a block scan read before its slice ran out inside the line,
/// kept with the progress that pauses at the line's start so that the next slice reads on from
/// there: a line longer than a slice can read would otherwise never finish.
struct FindPausedLine {
    FindProgress at;
    std::string bytes;
};

/// What a find state searches: an editor document, a text of the diff view, or nothing.
enum class FindTargetKind : std::uint8_t {
    Document = 0,
    DiffText = 1,
    None = 2,
};

/// A window's find record: the query and its options, the matcher built from them, and the
/// matches found so far in the target's text at the target's version.
struct FindState {
    FindTargetKind target_kind = FindTargetKind::None;
    /// Which of the diff view's texts is searched.
    std::uint64_t target_key = 0;
    std::uint64_t target_id = 0;
    std::uint64_t target_version = 0;

    std::string query;
    search::SearchOptions options;
    std::string replacement;
    /// The query and options the matcher was last built from; none forces a rebuild.
    std::optional<std::string> built_query;
    search::SearchOptions built_options;
    /// The engine's complaint about a query that does not compile.
    std::optional<Failure> matcher_error;
    /// The query is the pattern of the last Vim search, whose empty matches are not reported.
    bool vim_pattern = false;

    std::optional<search::SearchMatcher> matcher;
    FindProgress progress{.tag = 2};
    /// Stored matches (start char, end char), in text order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> matches;
    /// Lines holding part of a stored match, ascending, without duplicates.
    std::vector<std::uint64_t> match_lines;
    std::vector<FindCheckpoint> checkpoints;
    /// Number of the first stored match among all matches (matches skipped before them).
    std::uint64_t window_base = 0;
    std::uint64_t total = 0;
    /// Collect mode: the scan only fills a moved window of stored matches, taking no
    /// checkpoints and counting nothing.
    bool refill = false;
    bool gave_up = false;
    std::uint64_t gave_up_line = 0;
    /// A message id shown with the results.
    std::optional<std::string> message_id;
    std::shared_ptr<const FlatText> flat;
    FlatCursor flat_cursor;
    std::optional<FindPausedLine> paused_line;
    /// A new search is due; the next slice is the short first one.
    bool restart = false;
    /// Idle: slices run only when a new search is due.
    bool suspended = false;
    /// A slice got past its early returns.
    bool ran = false;
    /// Where a find over a large text may search segments ahead of the event loop; none keeps
    /// the whole scan on the event loop.
    JobExecutor* executor = nullptr;
    /// A large text with fewer bytes than this left to search stays on the event loop: for
    /// less, handing segments to workers costs more than it saves.
    std::uint64_t parallel_min_bytes = 8 * 1024 * 1024;
    /// The workers' scan of the current search, when one runs.
    std::shared_ptr<ParallelFind> parallel;
    /// The last slice found nothing to merge and nothing to do until a worker finishes.
    bool awaiting_workers = false;
};

/// Starts the find over: results, checkpoints and flat text dropped, the scan at line 0
/// (finished at once without a matcher), the restart flag set.
void find_state_restart(FindState& state);

FlatText flatten_doc_text(const core::Rope& rope);

/// (line, byte offset of that line's start, char index) of a flat-text byte offset; moves
/// the cursor there.
struct FlatPosition {
    std::uint64_t line = 0;
    std::uint64_t line_start_byte = 0;
    std::uint64_t char_index = 0;
};
FlatPosition flat_byte_position(FlatCursor& cursor, const FlatText& flat, std::uint64_t byte);

enum class ScanStep {
    Continue,
    Stop,
};

/// What the line scans share within one slice.
struct FindSlice {
    FindState& state;
    const search::SearchMatcher& matcher;
    const core::MonotonicClock& clock;
    core::MonoTime start;
    std::uint64_t budget_ns = 0;
    /// Lines handed over and their bytes since the last clock reading.
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    /// The progress the scan leaves (tag 2 when it finished).
    FindProgress out{.tag = 2};

    bool spent() const;
};

/// Where a line's search resumes: (tag, previous match end, next search).
struct FindResume {
    std::uint64_t tag = 0;
    std::uint64_t previous_end = 0;
    std::uint64_t next_search = 0;
};

/// Counts, stores and checkpoints the matches of one line (its text without ending). Stops
/// when the slice is spent (having written a tag 1 progress) or a refill is complete.
ScanStep find_record_line_matches(FindSlice& slice, std::uint64_t line, std::string_view text,
                                  FindResume resume, std::uint64_t char_byte,
                                  std::uint64_t char_index);

/// Hands a whole line to the recorder after the periodic time check; stops when the slice is
/// spent (pausing at the line's start) or the recorder stops.
ScanStep find_hand_over_line(FindSlice& slice, std::uint64_t line, std::uint64_t char_index,
                             std::string_view text);

/// The next match of `text` from `search` that the find accepts (no empty match unless the
/// matcher allows them, none right where the previous one ended, whole words only when asked);
/// `search` moves past every candidate looked at and `found_from` is where the accepted match
/// was searched from.
std::optional<search::MatchRange> find_next_accepted(const search::SearchMatcher& matcher,
                                                     std::string_view text, std::uint64_t& search,
                                                     bool has_previous, std::uint64_t previous_end,
                                                     std::uint64_t& found_from);

/// Whether a progress resumes inside its line rather than at its start.
inline bool find_progress_inside_line(const FindProgress& progress)
{
    return progress.char_byte != 0 || progress.tag == 1;
}

/// The per-line scans, also used by the block scans when they give way.
void find_line_scan_rope(FindSlice& slice, const core::Rope& rope, FindProgress progress);
void find_line_scan_large(FindSlice& slice, const core::LargeText& text, FindProgress progress);

/// The scan of a matcher that may match across lines: over the rope's flat text, which the
/// state keeps between slices while the scan is unfinished or matches beyond the stored ones
/// remain to be refilled.
void find_multi_line_scan(FindSlice& slice, const core::Rope& rope, FindProgress progress);

} // namespace quorv::editor
