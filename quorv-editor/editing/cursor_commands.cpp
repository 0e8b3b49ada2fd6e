/*
 * Builds cursor sets for a document: a caret on a neighbouring row, the next match or all matches
 * of the selected text, and a column block moved by a step. Each command pushes the cursor history
 * before it stores its new set. The searches share one path: `text_find_occurrences` feeds rope
 * chunks or large-text blocks through `ChunkSearch`, which hands each match with its byte and char
 * position to a callback that decides whether to go on. Whole-word rules are applied in those
 * callbacks, not in the search itself.
 */
#include "quorv-editor/editing/cursor_commands.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/long_lines.h"
#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/vertical.h"
#include "quorv-core/text/large_text.h"
#include "quorv-core/text/rope.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/layout/view_geometry.h"
#include "quorv-search/matcher.h"

#include <algorithm>
#include <functional>
#include <span>
#include <utility>

namespace quorv::editor {

namespace {

/// Bytes read from a large text's pieces at a time while searching it.
constexpr std::uint64_t k_search_block_bytes = 4 * 1024 * 1024;

std::uint64_t byte_of_char(const core::DocText& text, CharIndex at)
{
    if (const core::Rope* rope = text.find_rope())
        return rope->char_to_byte(at).value();
    return text.find_large()->slice_len_bytes(CharIndex(0), at);
}

bool word_char_at(const core::DocText& text, std::uint64_t at)
{
    const std::optional<char32_t> c = core::text_char_at(text, CharIndex(at));
    return c && occurrence_word_char(*c);
}

// Whether a word char stands right before or after the occurrence; the text is read only for
// a neighbour that the chunk holding the occurrence did not hold.
bool match_touches_word(const core::DocText& text, const OccurrenceMatch& match,
                        std::uint64_t needle_chars)
{
    const bool before = match.before.known
                            ? match.before.value && occurrence_word_char(*match.before.value)
                            : match.chr > 0 && word_char_at(text, match.chr - 1);
    if (before)
        return true;
    return match.after.known ? match.after.value && occurrence_word_char(*match.after.value)
                             : word_char_at(text, match.chr + needle_chars);
}

// The char that ends just before byte `at` of the bytes (which start at a char boundary).
std::optional<char32_t> char_ending_at(std::string_view bytes, std::size_t at)
{
    // `at` must be above zero. At most three continuation bytes are stepped over, because a UTF-8
    // char has at most four bytes: for C3 A9 with `at` 2, the start moves from 1 to 0 and both
    // bytes decode as one char.
    std::size_t start = at - 1;
    for (std::size_t back = 0;
         back < 3 && start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80; ++back)
        --start;
    const core::Utf8Step step = core::utf8_step(bytes, start);
    return step.valid ? step.value : core::utf8_replacement_char;
}

using MatchFn = OccurrenceFn;

// Searches the chunks of a text in order, each starting at a char boundary, with the needle's
// length less one byte (moved back to a char boundary) carried into the next buffer, and
// counts chars only as far as the matches and chunk ends need.
class ChunkSearch {
public:
    // `valid` says that every byte sequence is UTF-8, so chars are counted by their lead bytes.
    ChunkSearch(std::string_view needle, const MatchFn& on_match, bool valid, std::uint64_t byte,
                std::uint64_t chr)
        : m_finder(needle)
        , m_on_match(on_match)
        , m_valid(valid)
        , m_byte(byte)
        , m_chr(chr)
    {
    }

    // Feeds the chunk that follows the previous one; false once the caller stopped.
    bool feed(std::string_view chunk)
    {
        return feed_with(chunk.size(), [&](std::span<char> into) {
            std::copy(chunk.begin(), chunk.end(), into.begin());
            return chunk.size();
        });
    }

    // Feeds the next chunk, written by `fill` straight into the search buffer (at most
    // `length` bytes; it returns how many it wrote). False once the caller stopped.
    template <typename Fill>
    bool feed_with(std::size_t length, Fill&& fill)
    {
        const std::size_t carried = m_carry.size();
        // The buffer only grows, so it is not cleared again for every chunk.
        if (m_storage.size() < carried + length)
            m_storage.resize(carried + length);
        std::copy(m_carry.begin(), m_carry.end(), m_storage.begin());
        const std::size_t written = fill(std::span<char>(m_storage.data() + carried, length));
        // `fill` may write less than `length`, and the storage may still hold bytes of an earlier
        // chunk beyond that, so the view ends at `carried + written`.
        return search(std::string_view(m_storage.data(), carried + written), written);
    }

private:
    bool search(std::string_view buffer, std::size_t chunk_size)
    {
        const std::string_view needle = m_finder.needle();
        // `m_byte` and `m_chr` stand at the start of the new chunk, so the carry is subtracted to
        // reach the buffer's own start: with `m_byte` 100 and 4 carried bytes the base is 96, and
        // a match at offset 2 is reported at byte 98.
        const std::uint64_t base_byte = m_byte - m_carry.size();
        std::uint64_t counted_to = 0;
        std::uint64_t counted_chars = m_chr - m_carry_chars;
        for (std::size_t at = 0;;) {
            const std::optional<std::size_t> found = m_finder.find(buffer, at);
            if (!found || *found + needle.size() > buffer.size())
                break;
            const std::uint64_t offset = *found;
            counted_chars += count(buffer.substr(counted_to, offset - counted_to));
            counted_to = offset;
            OccurrenceMatch match{base_byte + offset, counted_chars, {}, {}};
            // At the buffer's edges `before` and `after` stay unknown, which makes
            // `match_touches_word` read the neighbour from the text. Unknown does not mean that
            // the text ends there.
            if (offset > 0)
                match.before = {true, char_ending_at(buffer, offset)};
            if (const std::size_t end = offset + needle.size(); end < buffer.size()) {
                const core::Utf8Step step = core::utf8_step(buffer, end);
                match.after = {true, step.valid ? step.value : core::utf8_replacement_char};
            }
            if (m_on_match(match) == SearchStep::Stop)
                return false;
            // Going on behind the match keeps results from overlapping: "aa" in "aaaa" is found at
            // 0 and 2, not at 1.
            at = offset + needle.size();
        }
        counted_chars += count(buffer.substr(counted_to));
        m_byte += chunk_size;
        m_chr = counted_chars;
        // A tail one byte shorter than the needle is enough to complete a match cut by the chunk
        // end: a 5-byte needle in a 100-byte buffer gives a cut at 96. Moving the cut back to a
        // lead byte can make the tail long enough to hold a whole match again, which `once_each`
        // then drops. A one-byte needle carries nothing.
        std::size_t cut = buffer.size() - std::min(buffer.size(), needle.size() - 1);
        while (cut > 0 && cut < buffer.size() &&
               (static_cast<unsigned char>(buffer[cut]) & 0xC0) == 0x80)
            --cut;
        m_carry.assign(buffer.substr(cut));
        m_carry_chars = count(m_carry);
        return true;
    }

    std::uint64_t count(std::string_view bytes) const
    {
        return m_valid ? core::utf8_char_count(bytes) : core::utf8_count_chars(bytes);
    }

    search::LiteralFinder m_finder;
    // Held by reference, so the callable must outlive the search; `rope_find` and `large_find`
    // keep theirs in the local `filter`.
    const MatchFn& m_on_match;
    bool m_valid = true;
    std::uint64_t m_byte = 0;
    std::uint64_t m_chr = 0;
    std::string m_storage;
    std::string m_carry;
    std::uint64_t m_carry_chars = 0;
};

// Reports each match once: the carried bytes may find a match again that ended in them.
MatchFn once_each(std::string_view needle, std::uint64_t from_byte, const MatchFn& on_match)
{
    // The state lives in the returned callable, so a filter serves one search from left to right.
    // A 3-byte needle reported at byte 10 sets `reported_end` to 13, and finding it at 10 again is
    // ignored. The `from_byte` test drops matches from the part of a large text that is read ahead
    // of the requested start.
    return [needle_size = needle.size(), from_byte, &on_match,
            reported_end = std::uint64_t{0}](const OccurrenceMatch& match) mutable {
        if (match.byte < reported_end || match.byte < from_byte)
            return SearchStep::Continue;
        reported_end = match.byte + needle_size;
        return on_match(match);
    };
}

// Both counters start at `from_byte`, so matches carry positions in the whole rope though the text
// before it is not fed. A match right at the start has no known char before it, and a whole-word
// test reads that one from the rope.
void rope_find(const core::Rope& rope, std::string_view needle, std::uint64_t from_byte,
               const MatchFn& on_match)
{
    const MatchFn filter = once_each(needle, from_byte, on_match);
    ChunkSearch search(needle, filter, true, from_byte,
                       rope.byte_to_char(ByteOffset(from_byte)).value());
    core::RopeChunks chunks = rope.chunks_in_bytes(ByteOffset(from_byte), rope.len_bytes());
    while (const std::optional<std::string_view> chunk = chunks.next()) {
        if (!search.feed(*chunk))
            return;
    }
}

// A block read from a piece, cut back to the start of a char that the block end would split.
std::string piece_block(const core::LargeText& text, std::size_t piece, std::uint64_t from)
{
    std::string block = text.piece_bytes(piece, from, from + k_search_block_bytes);
    if (from + block.size() >= text.pieces()[piece].byte_length)
        return block;
    // A multi-byte char at the end is dropped whether or not it is complete; the caller advances
    // by the returned size, so the next block starts with it. A block ending in E2 82 loses both
    // bytes. Keeping `cut` at one or more stops a block that holds bytes from becoming empty,
    // which the caller would take as the end of the piece.
    std::size_t cut = block.size();
    for (std::size_t back = 0;
         back < 3 && cut > 1 && (static_cast<unsigned char>(block[cut - 1]) & 0xC0) == 0x80; ++back)
        --cut;
    if (cut > 1 && static_cast<unsigned char>(block[cut - 1]) >= 0xC0)
        --cut;
    block.resize(cut);
    return block;
}

void large_find(const core::LargeText& text, std::string_view needle, std::uint64_t from_byte,
                const MatchFn& on_match)
{
    const MatchFn filter = once_each(needle, from_byte, on_match);
    const std::vector<core::LargePiece>& pieces = text.pieces();
    // Pieces wholly before the start are passed by their counts.
    std::size_t first = 0;
    std::uint64_t byte = 0;
    std::uint64_t chr = 0;
    // The needle's length is kept as a margin: with a 5-byte needle, a piece that ends at byte 100
    // is passed only for a start at 105 or later. In a piece that is read, the filter drops
    // matches before `from_byte`.
    for (; first < pieces.size() && byte + pieces[first].byte_length + needle.size() <= from_byte;
         ++first) {
        byte += pieces[first].byte_length;
        chr += pieces[first].chars;
    }
    ChunkSearch search(needle, filter, text.original().valid_utf8, byte, chr);
    for (std::size_t p = first; p < pieces.size(); ++p) {
        const core::LargePiece& piece = pieces[p];
        for (std::uint64_t from = 0; from < piece.byte_length;) {
            std::size_t taken = 0;
            bool more = true;
            if (piece.in_edit_buffer || !text.original().valid_utf8) {
                const std::string block = piece_block(text, p, from);
                taken = block.size();
                if (taken > 0)
                    more = search.feed(block);
            } else {
                // Valid UTF-8 from the file: read straight into the search buffer, which the
                // read trims back to whole chars.
                const std::size_t length = static_cast<std::size_t>(
                    std::min(k_search_block_bytes, piece.byte_length - from));
                more = search.feed_with(length, [&](std::span<char> into) {
                    taken = text.read_original(piece.byte_offset + from, into).size();
                    return taken;
                });
            }
            if (!more)
                return;
            // A read that yields nothing would leave `from` where it is and repeat without end, so
            // the rest of this piece is given up.
            if (taken == 0)
                break;
            from += taken;
        }
    }
}

struct CursorCopy {
    core::SelRange primary;
    core::GoalColumn goal;
};

} // namespace

std::uint64_t editor_visual_column(const Document& doc, std::uint64_t line, std::uint64_t column,
                                   std::uint64_t tab_width)
{
    const std::shared_ptr<const core::CsvColumnLayout> layout = csv_layout_peek(doc, tab_width);
    return core::visual_column(doc, layout.get(), line, column, tab_width);
}

std::optional<Failure> cursors_cap_notice(Document& doc)
{
    if (!core::cursors_take_truncated(doc))
        return std::nullopt;
    return Failure::message("editor-too-many-cursors",
                            {{"count", static_cast<std::int64_t>(core::max_cursors)}});
}

std::optional<Failure> cursor_add_row(Document& doc, RowDirection direction,
                                      std::uint64_t tab_width)
{
    if (!doc_has_text_view(doc))
        return std::nullopt;
    const core::Selection selection = core::cursor_collect_selections(doc);
    // `goals` runs parallel to `selection.ranges`, with the same index for the same cursor, so the
    // new caret must be appended to both.
    std::vector<core::GoalColumn> goals = core::cursor_goal_columns(doc, selection.primary);
    const bool below = direction == RowDirection::Down;
    const std::size_t source = below ? selection.ranges.size() - 1 : 0;
    const CharIndex start = selection.ranges[source].head;

    // The motion works on the primary: lend it the source cursor for one move.
    const CursorCopy saved{doc.selection, doc.motion_column};
    doc.selection = core::SelRange::caret(start);
    doc.motion_column = goals[source];
    core::cursor_move_rows(doc, below ? 1 : -1, false, tab_width);
    const core::SelRange moved = doc.selection;
    const core::GoalColumn moved_goal = doc.motion_column;
    // The primary is put back before the early return and before the history push, so a press that
    // goes nowhere leaves it as it was and the push sees the old cursor, not the lent one.
    doc.selection = saved.primary;
    doc.motion_column = saved.goal;

    if (core::text_char_to_line(doc.text, moved.head) == core::text_char_to_line(doc.text, start))
        return std::nullopt;
    core::cursor_history_push(doc);
    std::vector<core::SelRange> ranges = selection.ranges;
    ranges.push_back(moved);
    goals.push_back(moved_goal);
    const std::size_t primary = ranges.size() - 1;
    core::cursors_set(doc, std::move(ranges), std::move(goals), primary);
    return cursors_cap_notice(doc);
}

bool occurrence_word_char(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    return core::unicode_is_alphabetic(c) || core::unicode_is_numeric(c);
}

std::optional<core::SelRange> word_at_caret(const core::DocText& text, CharIndex position)
{
    const core::LineCol at = core::text_char_to_line_col(text, position);
    const std::uint64_t length = core::text_line_len_chars(text, at.line).value();
    if (length == 0)
        return std::nullopt;
    const std::uint64_t line_start = core::text_line_to_char(text, at.line).value();
    auto char_at = [&](std::uint64_t column) {
        return core::text_char_at(text, CharIndex(line_start + column)).value_or(U' ');
    };
    auto is_word_like = [](core::CharClass c) {
        return c >= core::CharClass::Word;
    };
    // In "foo bar", column 3 is the blank after a word, so the pivot steps back to 2 and the run
    // is 0 to 3; column 7 is the line end, so the pivot becomes 6 and the run 4 to 7. The length
    // is above zero here, so `length - 1` cannot wrap.
    std::uint64_t pivot = at.column.value();
    if (pivot >= length) {
        pivot = length - 1;
    } else if (pivot > 0 && is_word_like(core::char_word_class(char_at(pivot - 1))) &&
               !is_word_like(core::char_word_class(char_at(pivot)))) {
        pivot -= 1;
    }
    const core::CharClass cls = core::char_word_class(char_at(pivot));
    std::uint64_t first = pivot;
    while (first > 0 && core::char_word_class(char_at(first - 1)) == cls)
        --first;
    std::uint64_t end = pivot + 1;
    while (end < length && core::char_word_class(char_at(end)) == cls)
        ++end;
    // The run may be blanks or punctuation, as when the position lies between two blanks. It is
    // refused here, and so is a word-class run with a char that whole-word matching does not
    // count.
    for (std::uint64_t k = first; k < end; ++k) {
        if (!occurrence_word_char(char_at(k)))
            return std::nullopt;
    }
    return core::SelRange{CharIndex(line_start + first), CharIndex(line_start + end)};
}

SearchStep occurrence_match_accept(OccurrenceSearch& search, const OccurrenceMatch& match)
{
    const std::uint64_t b = match.chr;
    if (search.whole_word && match_touches_word(*search.text, match, search.needle_chars))
        return SearchStep::Continue;
    search.ranges.push_back({CharIndex(b), CharIndex(b + search.needle_chars)});
    return search.ranges.size() < core::max_cursors ? SearchStep::Continue : SearchStep::Stop;
}

void text_find_occurrences(const core::DocText& text, std::string_view needle,
                           std::uint64_t from_byte, const OccurrenceFn& on_match)
{
    // The search resumes at the match offset plus the needle's size, so an empty needle could
    // match at the same place again and again.
    if (needle.empty())
        return;
    if (const core::Rope* rope = text.find_rope()) {
        rope_find(*rope, needle, std::min<std::uint64_t>(from_byte, rope->len_bytes().value()),
                  on_match);
        return;
    }
    large_find(*text.find_large(), needle, from_byte, on_match);
}

Result<OccurrenceOutcome> occurrence_next(Document& doc, OccurrenceMode mode)
{
    if (!doc_has_text_view(doc))
        return OccurrenceOutcome::NoTextView;
    core::cursor_history_push(doc);
    const core::DocText& text = doc.text;
    // From a caret this call selects words and searches nothing. The primary decides: if it is on
    // no word the call ends, while a secondary caret on no word stays a caret.
    if (doc.selection.is_caret()) {
        if (!word_at_caret(text, doc.selection.head))
            return OccurrenceOutcome::NotFound;
        core::Selection selection = core::cursor_collect_selections(doc);
        for (core::SelRange& range : selection.ranges) {
            if (!range.is_caret())
                continue;
            if (const std::optional<core::SelRange> word = word_at_caret(text, range.head))
                range = *word;
        }
        core::cursors_set_from_positions(doc, std::move(selection.ranges), selection.primary);
        // Written after the set is stored. A later call honours it only while `owner_primary` and
        // `owner_version` still match the document, so moving the primary or editing ends the
        // whole-word search.
        doc.cursor_state.whole_word = true;
        return OccurrenceOutcome::Found;
    }
    if (text.is_large())
        return Failure::message("editor-large-no-multi-cursor");
    const core::SelRange primary = doc.selection;
    const std::string needle = core::text_slice_to_string(text, primary.lower(), primary.upper());
    const std::uint64_t needle_chars = core::utf8_count_chars(needle);
    // The flag counts while the set was stored for this primary and version, however many
    // secondary cursors it holds.
    const bool whole_word = doc.cursor_state.whole_word &&
                            doc.cursor_state.owner_primary == doc.selection &&
                            doc.cursor_state.owner_version == doc.version;
    core::Selection selection = core::cursor_collect_selections(doc);
    std::vector<core::SelRange> sorted = selection.ranges;
    std::sort(sorted.begin(), sorted.end(), [](const core::SelRange& a, const core::SelRange& b) {
        return std::pair(a.lower(), a.upper()) < std::pair(b.lower(), b.upper());
    });
    auto acceptable = [&](const OccurrenceMatch& match) {
        const std::uint64_t q = match.chr;
        if (whole_word && match_touches_word(text, match, needle_chars))
            return false;
        // Finds the first range that ends after the match starts; as long as the ranges do not
        // overlap, no other needs checking. With a range 4 to 7 and a 3-char needle, a match at 4
        // is refused, while matches at 1 and 7, which just touch the range, are accepted.
        const auto it = std::upper_bound(
            sorted.begin(), sorted.end(), q,
            [](std::uint64_t value, const core::SelRange& r) { return value < r.upper().value(); });
        return it == sorted.end() || it->lower().value() >= q + needle_chars;
    };
    std::optional<std::uint64_t> found;
    const std::uint64_t primary_end = primary.upper().value();
    // The first pass runs from the primary's end to the end of the text. In "foo bar foo" with the
    // primary on the second foo it finds nothing, and the second pass, from byte 0, finds the one
    // at 0.
    text_find_occurrences(text, needle, byte_of_char(text, primary.upper()),
                          [&](const OccurrenceMatch& match) {
                              if (!acceptable(match))
                                  return SearchStep::Continue;
                              found = match.chr;
                              return SearchStep::Stop;
                          });
    if (!found) {
        text_find_occurrences(text, needle, 0, [&](const OccurrenceMatch& match) {
            if (match.chr >= primary_end)
                return SearchStep::Stop;
            if (!acceptable(match))
                return SearchStep::Continue;
            found = match.chr;
            return SearchStep::Stop;
        });
    }
    if (!found)
        return OccurrenceOutcome::NotFound;
    std::vector<core::SelRange> ranges = std::move(selection.ranges);
    // `selection.primary` indexes the list in its collected order, so the erase works on that list
    // and not on `sorted`, and comes before the new range is appended. The new range becomes the
    // primary, from which the next call searches on.
    if (mode == OccurrenceMode::Skip)
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(selection.primary));
    ranges.push_back({CharIndex(*found), CharIndex(*found + needle_chars)});
    const std::size_t index = ranges.size() - 1;
    core::cursors_set_from_positions(doc, std::move(ranges), index);
    return OccurrenceOutcome::Found;
}

std::optional<Failure> select_all_occurrences(Document& doc)
{
    if (!doc_has_text_view(doc))
        return std::nullopt;
    const core::DocText& text = doc.text;
    core::SelRange needle_range = doc.selection;
    bool whole_word = false;
    if (needle_range.is_caret()) {
        const std::optional<core::SelRange> word = word_at_caret(text, needle_range.head);
        if (!word)
            return std::nullopt;
        needle_range = *word;
        whole_word = true;
    }
    const std::string needle =
        core::text_slice_to_string(text, needle_range.lower(), needle_range.upper());
    OccurrenceSearch search;
    search.text = &text;
    search.whole_word = whole_word;
    search.needle_chars = core::utf8_count_chars(needle);
    bool more = false;
    text_find_occurrences(text, needle, 0, [&](const OccurrenceMatch& match) {
        if (search.ranges.size() >= core::max_cursors) {
            // One more acceptable match tells that the set was cut.
            if (whole_word && match_touches_word(text, match, search.needle_chars))
                return SearchStep::Continue;
            more = true;
            return SearchStep::Stop;
        }
        // The answer is not used: it says stop together with the match that fills the set, which
        // would end the search before the branch above could see whether another match follows.
        occurrence_match_accept(search, match);
        return SearchStep::Continue;
    });
    if (search.ranges.empty())
        return std::nullopt;
    core::cursor_history_push(doc);
    // Matches arrive from left to right, so the list is already sorted. The old primary need not
    // be in it: with "aa" selected at 1 in "aaaa", the matches start at 0 and 2, and the one at 2
    // becomes the primary. When the kept ranges end before the old primary, the last one is taken.
    const auto at = std::lower_bound(
        search.ranges.begin(), search.ranges.end(), needle_range.lower(),
        [](const core::SelRange& r, CharIndex value) { return r.lower() < value; });
    const std::size_t primary = at == search.ranges.end()
                                    ? search.ranges.size() - 1
                                    : static_cast<std::size_t>(at - search.ranges.begin());
    core::cursors_set_from_positions(doc, std::move(search.ranges), primary);
    doc.cursor_state.whole_word = whole_word;
    // `more` decides the message here, so the flag is cleared; otherwise a later
    // `cursors_cap_notice` could report this set again.
    core::cursors_take_truncated(doc);
    if (more)
        return Failure::message("editor-too-many-cursors",
                                {{"count", static_cast<std::int64_t>(core::max_cursors)}});
    return std::nullopt;
}

std::optional<Failure> column_select_step(Document& doc, int dx, int dy, std::uint64_t tab_width)
{
    if (!doc_has_text_view(doc))
        return std::nullopt;
    const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
    const core::DocText& text = doc.text;
    const std::shared_ptr<const core::CsvColumnLayout> layout = csv_layout_peek(doc, tab);
    std::uint64_t anchor_line = 0;
    std::uint64_t anchor_column = 0;
    std::uint64_t head_line = 0;
    std::uint64_t head_column = 0;
    const std::optional<BlockSelection>& block = doc.block_selection;
    // The stored block is continued only while selection and version still match. It can hold
    // columns beyond a line's end, which the char positions of the selection cannot express;
    // without it, both ends are converted from char to display columns.
    if (block && block->selection == doc.selection && block->version == doc.version) {
        anchor_line = block->anchor_line;
        anchor_column = block->anchor_column.value();
        head_line = block->head_line;
        head_column = block->head_column.value();
    } else {
        const core::LineCol anchor = core::text_char_to_line_col(text, doc.selection.anchor);
        const core::LineCol head = core::text_char_to_line_col(text, doc.selection.head);
        anchor_line = anchor.line.value();
        head_line = head.line.value();
        anchor_column =
            core::visual_column(doc, layout.get(), anchor_line, anchor.column.value(), tab);
        head_column = core::visual_column(doc, layout.get(), head_line, head.column.value(), tab);
    }
    const std::uint64_t last_line = core::text_len_lines(text) - 1;
    if (dy < 0)
        head_line = head_line > 0 ? head_line - 1 : 0;
    else if (dy > 0)
        head_line = std::min(head_line + 1, last_line);
    head_line = std::min(head_line, last_line);
    if (dx != 0) {
        const std::uint64_t length = core::text_line_len_chars(text, LineIndex(head_line)).value();
        const std::uint64_t width = core::visual_column(doc, layout.get(), head_line, length, tab);
        const std::uint64_t target =
            dx < 0 ? (head_column > 0 ? head_column - 1 : 0) : head_column + 1;
        if (width < std::max(head_column, target)) {
            head_column = target;
        } else {
            std::uint64_t c = std::min(
                line_char_at_column(doc, layout.get(), head_line, DisplayColumn(target), tab),
                length);
            // A target inside a tab or a wide char can lead back to the column the head already
            // has, and the head would be stuck; then one more char is taken. With a tab over
            // columns 0 to 3 and the head at 0, char 0 would give column 0 again, so char 1 is
            // used and the head lands on 4.
            if (core::visual_column(doc, layout.get(), head_line, c, tab) == head_column)
                c = dx < 0 ? (c > 0 ? c - 1 : 0) : std::min(c + 1, length);
            head_column = core::visual_column(doc, layout.get(), head_line, c, tab);
        }
    }
    core::cursor_history_push(doc);
    // The anchor goes in as it was read, so repeated steps move the head's corner while the
    // opposite one stays in place.
    column_selection_set(doc, anchor_line, DisplayColumn(anchor_column), head_line,
                         DisplayColumn(head_column), tab);
    return cursors_cap_notice(doc);
}

} // namespace quorv::editor
