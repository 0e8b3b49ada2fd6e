/*
 * Finds the matches of a search in time slices: line by line over a rope or a large text, or over
 * a flattened copy where a match may span lines. A scan takes a FindProgress saying where to go
 * on, fills the matches, match lines, checkpoints and total in FindState, and leaves the next
 * progress in slice.out. Matches come from find_next_accepted, which applies the rules on empty
 * and whole-word matches. In refill mode a scan fills a moved window of matches and leaves the
 * total and checkpoints alone. find_state_restart goes before a new search, so that old results do
 * not mix in.
 */
#include "quorv-editor/find/find_scan.h"

#include "quorv-core/text/line_splitter.h"

#include <algorithm>
#include <limits>

namespace quorv::editor {

namespace {

using search::MatchRange;
using search::SearchMatcher;

std::uint64_t nanos_between(core::MonoTime from, core::MonoTime to)
{
    // A clock that stands still or steps back counts as no time spent; the unsigned subtraction
    // below would otherwise wrap to a huge value.
    if (to <= from)
        return 0;
    std::uint64_t seconds = to.seconds - from.seconds;
    std::int64_t nanos =
        static_cast<std::int64_t>(to.nanos) - static_cast<std::int64_t>(from.nanos);
    // The nanosecond difference may be negative; the unsigned sum wraps back to the right value.
    // From 1 s 900 ms to 2 s 100 ms: 1,000,000,000 - 800,000,000 = 200,000,000.
    return seconds * 1'000'000'000ull + static_cast<std::uint64_t>(nanos + 0);
}

bool is_continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

/// Moves (byte, chars) forward to `to`, counting chars as bytes that are not continuations.
void advance_chars(std::string_view text, std::uint64_t& byte, std::uint64_t& chars,
                   std::uint64_t to)
{
    // Moves forward only and does not check bounds: `to` must lie within the text. If `byte` is
    // already at or past `to`, nothing changes.
    for (; byte < to; ++byte)
        chars += is_continuation(text[byte]) ? 0 : 1;
}

/// When a scan looks at its time slice: after `k_find_check_lines` accepted matches or
/// `k_find_check_bytes` bytes since the last look, whichever comes first.
class SliceCheckPace {
public:
    explicit SliceCheckPace(std::uint64_t from)
        : m_last_check(from)
    {
    }

    /// Counts the match that ends at `end`; true when the slice is due a look.
    bool due(std::uint64_t end)
    {
        // The subtraction is unsigned, so match ends must not fall below the position of the last
        // look.
        if (++m_accepted < k_find_check_lines && end - m_last_check < k_find_check_bytes)
            return false;
        m_accepted = 0;
        m_last_check = end;
        return true;
    }

private:
    std::uint64_t m_accepted = 0;
    std::uint64_t m_last_check;
};

// Takes over the matcher's gave-up flag for `line`. The flag is cleared even when nothing is
// recorded, or it would be blamed on a later line; the state keeps the first line only, and a
// refill records none.
void collect_gave_up(FindSlice& slice, std::uint64_t line)
{
    if (!slice.matcher.gave_up())
        return;
    slice.matcher.clear_gave_up();
    if (!slice.state.refill && !slice.state.gave_up) {
        slice.state.gave_up = true;
        slice.state.gave_up_line = line;
    }
}

/// Appends a match in refill mode; true when the moved window is full.
bool refill_append(FindState& state, std::uint64_t start, std::uint64_t end)
{
    state.matches.emplace_back(start, end);
    // The window is also full when it reaches the last counted match: with a total of 25 and a
    // window base of 20, five matches fill it and the rest of the text need not be searched.
    return state.matches.size() >= k_find_stored_limit ||
           state.window_base + state.matches.size() == state.total;
}

} // namespace

// Returns the next match at or after `search` that passes the rules, and moves `search` to where
// the following call goes on. `found_from` receives the position whose search gave this match, so
// a checkpoint can find it again. For the whole word "needle" in "a needles needle", the match at
// 2 is rejected, `search` becomes 3, and the match at 10 comes back with `found_from` 3 and
// `search` 16.
std::optional<MatchRange> find_next_accepted(const SearchMatcher& matcher, std::string_view text,
                                             std::uint64_t& search, bool has_previous,
                                             std::uint64_t previous_end, std::uint64_t& found_from)
{
    while (search <= text.size()) {
        found_from = search;
        std::optional<MatchRange> match = search::matcher_find_at(matcher, text, search);
        if (!match)
            return std::nullopt;
        if (match->start == match->end) {
            // An empty match must push the search on by a character, or the same one would be
            // found forever. One that touches the previous match is dropped: x* on "xa" gives [0,
            // 1), skips the empty match at 1 and accepts the one at 2.
            search = match->start + search::utf8_lead_length(text, match->start);
            if (!matcher.allow_empty() || (has_previous && previous_end == match->start))
                continue;
        } else {
            search = match->end;
        }
        if (matcher.whole_word() && !search::match_is_whole_word(text, match->start, match->end)) {
            // Goes on one character after the rejected start, not at its end, so that a match
            // overlapping the rejected one is still found.
            search = match->start + search::utf8_lead_length(text, match->start);
            continue;
        }
        return match;
    }
    return std::nullopt;
}

bool FindSlice::spent() const
{
    // A budget of zero is spent at the first look.
    return nanos_between(start, clock.now()) >= budget_ns;
}

void find_state_restart(FindState& state)
{
    state.matches.clear();
    state.match_lines.clear();
    state.checkpoints.clear();
    state.window_base = 0;
    state.total = 0;
    state.refill = false;
    state.gave_up = false;
    state.gave_up_line = 0;
    state.message_id.reset();
    state.flat.reset();
    // The cursor is a position in the flat text, so the two are dropped together.
    state.flat_cursor = FlatCursor{};
    state.paused_line.reset();
    // ParallelFind cancels its workers when it is destroyed, so dropping the last reference ends a
    // run that belongs to the old search.
    state.parallel.reset();
    state.awaiting_workers = false;
    state.restart = true;
    // Tag 2 means finished: without a matcher there is nothing to scan.
    state.progress = FindProgress{.tag = std::uint64_t(state.matcher ? 0 : 2)};
}

// Records the matches of one line, whose text comes without its ending. `char_index` must be the
// document char at `char_byte`, since chars are counted on from there: in "é needle" with the line
// at char 100, the match starts at byte 3, which is char 102, and ends at char 108. Stop is
// returned only after slice.out is set, so callers must not overwrite it.
ScanStep find_record_line_matches(FindSlice& slice, std::uint64_t line, std::string_view text,
                                  FindResume resume, std::uint64_t char_byte,
                                  std::uint64_t char_index)
{
    const SearchMatcher& matcher = slice.matcher;
    FindState& state = slice.state;
    std::uint64_t search = resume.next_search;
    bool has_previous = resume.tag == 1;
    std::uint64_t previous_end = resume.previous_end;
    std::uint64_t cursor_byte = char_byte;
    std::uint64_t cursor_chars = char_index;
    SliceCheckPace pace(char_byte);
    std::uint64_t found_from = search;
    while (std::optional<MatchRange> match =
               find_next_accepted(matcher, text, search, has_previous, previous_end, found_from)) {
        advance_chars(text, cursor_byte, cursor_chars, match->start);
        const std::uint64_t start_char = cursor_chars;
        advance_chars(text, cursor_byte, cursor_chars, match->end);
        const std::uint64_t end_char = cursor_chars;
        if (state.refill) {
            if (refill_append(state, start_char, end_char)) {
                slice.out = FindProgress{.tag = 2};
                collect_gave_up(slice, line);
                return ScanStep::Stop;
            }
        } else {
            const std::uint64_t n = state.total;
            // The checkpoint holds the state before this match: the search position that found it
            // and the end of the match before it. Resuming there finds this match first, under the
            // same empty-match rule. merge_segment builds the same values for the worker threads,
            // so the two must change together.
            if (n % k_find_checkpoint_interval == 0) {
                FindProgress at{.tag = std::uint64_t(has_previous ? 1 : 0),
                                .previous_end = has_previous ? previous_end : 0,
                                .next_search = found_from,
                                .line = line,
                                .char_index = start_char,
                                .char_byte = match->start};
                state.checkpoints.push_back(FindCheckpoint{at, 0});
            }
            if (n < k_find_stored_limit) {
                state.matches.emplace_back(start_char, end_char);
                // Lines are stored once and in rising order, however many matches they hold.
                if (state.match_lines.empty() || state.match_lines.back() < line)
                    state.match_lines.push_back(line);
            }
            // Counting goes on past the stored limit; matches beyond it survive only as the total
            // and the checkpoints.
            state.total = n + 1;
        }
        has_previous = true;
        previous_end = match->end;
        if (pace.due(match->end)) {
            if (slice.spent()) {
                // `next_search` can lie past the match end: after an empty match at byte 5
                // followed by an ASCII character it is 6, while `previous_end` stays 5. Both are
                // needed to go on without repeating or losing a match.
                slice.out = FindProgress{.tag = 1,
                                         .previous_end = match->end,
                                         .next_search = search,
                                         .line = line,
                                         .char_index = end_char,
                                         .char_byte = match->end};
                collect_gave_up(slice, line);
                return ScanStep::Stop;
            }
        }
    }
    // The last search, which found nothing, may be the one that gave up, so the flag is read after
    // the loop too.
    collect_gave_up(slice, line);
    return ScanStep::Continue;
}

// Looks at the time before searching the line, so a stop names this line from its start and
// nothing in it has been counted. Once the line is handed over, the time is looked at only after
// accepted matches; a long line without any is searched whole.
ScanStep find_hand_over_line(FindSlice& slice, std::uint64_t line, std::uint64_t char_index,
                             std::string_view text)
{
    ++slice.lines;
    if (slice.lines % k_find_check_lines == 0 || slice.bytes >= k_find_check_bytes) {
        slice.bytes = 0;
        if (slice.spent()) {
            slice.out = FindProgress{.tag = 0, .line = line, .char_index = char_index};
            return ScanStep::Stop;
        }
    }
    slice.bytes += text.size();
    return find_record_line_matches(slice, line, text, FindResume{}, 0, char_index);
}

// Joins the lines with single line feeds, whatever their endings were, so flat offsets differ from
// offsets in the rope. `line_starts` keeps the char index of each line in the rope itself:
// "a\r\nb" becomes "a\nb" with line starts 0 and 3.
FlatText flatten_doc_text(const core::Rope& rope)
{
    FlatText flat;
    flat.text.reserve(rope.len_bytes().value());
    flat.line_starts.reserve(rope.len_lines());
    std::uint64_t chars = 0;
    core::RopeLines lines = rope.lines();
    bool first = true;
    while (std::optional<core::RopeSlice> line = lines.next()) {
        if (!first)
            flat.text.push_back('\n');
        first = false;
        flat.line_starts.push_back(chars);
        const std::size_t before = flat.text.size();
        core::RopeChunks chunks = line->chunks();
        while (std::optional<std::string_view> chunk = chunks.next())
            flat.text.append(*chunk);
        // Drop the line's ending (LF, CR LF or CR).
        if (flat.text.size() > before && flat.text.back() == '\n')
            flat.text.pop_back();
        if (flat.text.size() > before && flat.text.back() == '\r')
            flat.text.pop_back();
        // Counts the ending too, although it was cut from the flat text; this keeps the line
        // starts in document chars.
        chars += line->len_chars().value();
    }
    // A text ending with a line break ends with an empty line.
    if (flat.line_starts.size() < rope.len_lines()) {
        flat.text.push_back('\n');
        flat.line_starts.push_back(chars);
    }
    return flat;
}

FlatPosition flat_byte_position(FlatCursor& cursor, const FlatText& flat, std::uint64_t byte)
{
    if (byte < cursor.byte)
        cursor = FlatCursor{};
    byte = std::min<std::uint64_t>(byte, flat.text.size());
    for (; cursor.byte < byte; ++cursor.byte) {
        const char c = flat.text[cursor.byte];
        if (c == '\n') {
            ++cursor.line;
            cursor.line_start_byte = cursor.byte + 1;
            cursor.chars = 0;
        } else if (!is_continuation(c)) {
            ++cursor.chars;
        }
    }
    // Needs at least one line start: the fallback reads the last of them.
    const std::uint64_t line_start = cursor.line < flat.line_starts.size()
                                         ? flat.line_starts[cursor.line]
                                         : flat.line_starts.back();
    return FlatPosition{cursor.line, cursor.line_start_byte, line_start + cursor.chars};
}

void find_line_scan_rope(FindSlice& slice, const core::Rope& rope, FindProgress progress)
{
    std::uint64_t line = progress.line;
    if (line >= rope.len_lines()) {
        slice.out = FindProgress{.tag = 2};
        return;
    }
    std::string scratch;
    std::uint64_t char_index = rope.line_to_char(LineIndex(line)).value();
    bool first = true;
    for (; line < rope.len_lines(); ++line) {
        core::RopeSlice slice_line = rope.line(LineIndex(line));
        core::RopeChunks chunks = slice_line.chunks();
        std::string_view text;
        std::optional<std::string_view> one = chunks.next();
        if (one) {
            // A line held in one chunk is searched in place; only a line split over chunks is
            // copied. `scratch` is reused, so `text` holds only until the next line.
            std::optional<std::string_view> two = chunks.next();
            if (two) {
                scratch.assign(*one);
                scratch.append(*two);
                while (std::optional<std::string_view> more = chunks.next())
                    scratch.append(*more);
                text = scratch;
            } else {
                text = *one;
            }
        }
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        ScanStep step;
        // Resuming inside a line must bypass find_hand_over_line: its stop would send the search
        // back to the line start, and matches already counted there would be counted again.
        if (first && find_progress_inside_line(progress)) {
            ++slice.lines;
            slice.bytes += text.size();
            step = find_record_line_matches(
                slice, line, text,
                FindResume{progress.tag, progress.previous_end, progress.next_search},
                progress.char_byte, progress.char_index);
        } else {
            step = find_hand_over_line(slice, line, char_index, text);
        }
        first = false;
        if (step == ScanStep::Stop)
            return;
        // Adds the full line with its ending, so the next line's start needs no new lookup in the
        // rope.
        char_index += slice_line.len_chars().value();
    }
    slice.out = FindProgress{.tag = 2};
}

void find_line_scan_large(FindSlice& slice, const core::LargeText& text, FindProgress progress)
{
    if (progress.line > text.line_feeds()) {
        slice.out = FindProgress{.tag = 2};
        return;
    }
    const std::uint64_t cap =
        text.has_capped_lines() ? text.line_byte_cap() : std::numeric_limits<std::uint64_t>::max();
    // The callback needs the splitter that it is itself passed to, so it goes through this
    // pointer, which must be set before the walk starts.
    core::LineSplitter* splitter_ref = nullptr;
    bool stopped = false;
    core::LineSplitter splitter(progress.line, CharIndex(0), cap, [&](const core::SplitLine& line) {
        std::string_view line_text =
            core::line_bytes_to_string(line.bytes, line.line_feed, line.cap, *line.scratch);
        const std::uint64_t line_start = splitter_ref->line_start().value();
        ScanStep step;
        if (line.line == progress.line && find_progress_inside_line(progress)) {
            ++slice.lines;
            slice.bytes += line_text.size();
            step = find_record_line_matches(
                slice, line.line, line_text,
                FindResume{progress.tag, progress.previous_end, progress.next_search},
                progress.char_byte, progress.char_index);
        } else {
            step = find_hand_over_line(slice, line.line, line_start, line_text);
        }
        if (step == ScanStep::Stop) {
            // Keeps the finished progress below from overwriting the resume point already in
            // slice.out.
            stopped = true;
            return core::WalkStep::Stop;
        }
        return core::WalkStep::Continue;
    });
    splitter_ref = &splitter;
    core::large_walk_lines(text, LineIndex(progress.line), splitter);
    if (!stopped)
        slice.out = FindProgress{.tag = 2};
}

// Here the byte offsets in the progress count from the start of the flat text, not from a line.
// The flat text is taken out of the state and put back at the end if a later call can use it.
void find_multi_line_scan(FindSlice& slice, const core::Rope& rope, FindProgress progress)
{
    FindState& state = slice.state;
    std::shared_ptr<const FlatText> flat = std::move(state.flat);
    state.flat.reset();
    if (!flat)
        flat = std::make_shared<const FlatText>(flatten_doc_text(rope));
    const std::string_view text = flat->text;
    const SearchMatcher& matcher = slice.matcher;
    bool finished = true;
    // Runs once; the loop is there so that a break leads to the common ending below.
    do {
        // A regex is first asked whether it matches at all, but only at the start of the text; a
        // resumed scan has already passed this.
        if (matcher.is_regex_kind() && progress.next_search == 0 &&
            !search::matcher_is_match(matcher, text))
            break;
        if (progress.next_search > text.size())
            break;
        std::uint64_t search = progress.next_search;
        bool has_previous = progress.tag == 1;
        std::uint64_t previous_end = progress.previous_end;
        SliceCheckPace pace(progress.previous_end);
        std::uint64_t found_from = search;
        while (std::optional<MatchRange> match = find_next_accepted(
                   matcher, text, search, has_previous, previous_end, found_from)) {
            if (state.refill) {
                // Start is looked up before end, because the cursor is cheap only when moving
                // forward.
                FlatPosition start = flat_byte_position(state.flat_cursor, *flat, match->start);
                FlatPosition end = flat_byte_position(state.flat_cursor, *flat, match->end);
                if (refill_append(state, start.char_index, end.char_index))
                    break;
            } else {
                const std::uint64_t n = state.total;
                if (n % k_find_checkpoint_interval == 0) {
                    FlatPosition at = flat_byte_position(state.flat_cursor, *flat, match->start);
                    state.checkpoints.push_back(
                        FindCheckpoint{FindProgress{.tag = std::uint64_t(has_previous ? 1 : 0),
                                                    .previous_end = has_previous ? previous_end : 0,
                                                    .next_search = found_from,
                                                    .line = at.line,
                                                    .char_index = at.char_index,
                                                    .char_byte = match->start},
                                       at.line_start_byte});
                }
                if (n < k_find_stored_limit) {
                    FlatPosition start = flat_byte_position(state.flat_cursor, *flat, match->start);
                    FlatPosition end = flat_byte_position(state.flat_cursor, *flat, match->end);
                    state.matches.emplace_back(start.char_index, end.char_index);
                    for (std::uint64_t l = start.line; l <= end.line; ++l) {
                        if (state.match_lines.empty() || state.match_lines.back() < l)
                            state.match_lines.push_back(l);
                    }
                }
                state.total = n + 1;
            }
            has_previous = true;
            previous_end = match->end;
            if (pace.due(match->end)) {
                if (slice.spent()) {
                    FlatPosition end = flat_byte_position(state.flat_cursor, *flat, match->end);
                    slice.out = FindProgress{.tag = 1,
                                             .previous_end = match->end,
                                             .next_search = search,
                                             .line = end.line,
                                             .char_index = end.char_index,
                                             .char_byte = match->end};
                    // Marks a pause, so that the resume point is kept and the flat text stays for
                    // the next slice.
                    finished = false;
                    break;
                }
            }
        }
    } while (false);
    if (finished)
        slice.out = FindProgress{.tag = 2};
    if (matcher.gave_up()) {
        matcher.clear_gave_up();
        if (!state.refill && !state.gave_up) {
            state.gave_up = true;
            // The search does not go line by line, so no line can be named and 0 is recorded.
            state.gave_up_line = 0;
        }
    }
    // The flat text is kept while the scan is paused, or when there are more matches than are
    // stored and a refill may need it. Otherwise its memory is released here.
    if (!(finished && state.total <= k_find_stored_limit))
        state.flat = std::move(flat);
}

} // namespace quorv::editor
