/*
 * Carries char positions in an old text to the matching places in the text that a list of edits
 * produces. Positions outside the removed text move by the net length change of the edits before
 * them. Those inside go through a line diff between the edit's removed and inserted text, with
 * blanks and line endings ignored. That diff picks a small pair of old and new regions, and the
 * offset is then placed by counting non-whitespace chars and line breaks. A change in indentation
 * or wrapping therefore leaves a position beside the same token.
 */
#include "quorv-core/diff/position_map.h"

#include "quorv-core/diff/diff_internal.h"
#include "quorv-core/diff/line_diff.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quorv::core {

namespace {

// Clamps at 0 and at the largest value instead of wrapping around.
std::uint64_t add_saturating(std::uint64_t position, std::int64_t shift)
{
    if (shift < 0) {
        // Adding 1 before negating keeps the smallest int64 in range, since its plain negation
        // would overflow.
        const auto down = static_cast<std::uint64_t>(-(shift + 1)) + 1;
        return position < down ? 0 : position - down;
    }
    const auto up = static_cast<std::uint64_t>(shift);
    return position > std::numeric_limits<std::uint64_t>::max() - up
               ? std::numeric_limits<std::uint64_t>::max()
               : position + up;
}

// The listed bytes are all ASCII, so testing single bytes cannot hit the middle of a multi-byte
// UTF-8 char.
constexpr bool is_blank_byte(unsigned char b)
{
    return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

// Lines that differ only in blanks or endings hash alike: "a b\r\n" and "ab" give the same value,
// and all blank lines share the starting value.
std::uint64_t line_hash_ignoring_blanks(std::string_view line)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char ch : line) {
        const auto b = static_cast<unsigned char>(ch);
        if (is_blank_byte(b))
            continue;
        hash ^= b;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Char index at which each line starts, plus `total` as one extra entry. The extra entry lets a
// half-open line range that ends at the last line, or an empty one past it, be looked up without a
// special case.
std::vector<std::uint64_t> line_starts(std::span<const std::string_view> lines, std::uint64_t total)
{
    std::vector<std::uint64_t> starts;
    starts.reserve(lines.size() + 1);
    std::uint64_t at = 0;
    for (std::string_view line : lines) {
        starts.push_back(at);
        at += utf8_char_count(line);
    }
    starts.push_back(total);
    return starts;
}

// Equal segments pair their lines one to one, so a position is carried within its own line.
// Changed segments have no such pairing and are carried as one region.
enum class SegmentKind {
    Equal,
    Changed,
};

// One run of old lines and its counterpart in the new text, with half-open ranges. Segments ascend
// and cover the old text without gaps, which the binary search in `carry` relies on.
struct MapSegment {
    SegmentKind kind;
    std::uint64_t old_char_start;
    std::uint64_t old_char_end;
    std::uint64_t new_char_start;
    std::uint64_t old_line_start;
    std::uint64_t old_line_end;
    std::uint64_t new_line_start;
    std::uint64_t new_line_end;
};

// Where offset `offset` of `old_region` lands in `new_region` (the carrying rules).
std::uint64_t carry_offset(std::string_view old_region, std::uint64_t offset,
                           std::string_view new_region)
{
    // The offset is described by the number of text chars before it and the line breaks since the
    // last of them. Blanks are not counted, as their number may differ in the new region.
    std::uint64_t non_white = 0;
    std::uint64_t breaks = 0;
    bool before_is_text = false;
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < offset && pos < old_region.size(); ++i) {
        const char32_t c = utf8_decode(old_region, pos);
        if (!unicode_is_white_space(c)) {
            ++non_white;
            breaks = 0;
            before_is_text = true;
            continue;
        }
        before_is_text = false;
        // A CR LF pair counts once: count the LF only when no CR came right before it.
        if (c == '\n') {
            // `pos` is already past the LF, so the byte before the LF is at `pos - 2`.
            if (!(pos >= 2 && old_region[pos - 2] == '\r'))
                ++breaks;
        } else if (c == '\r') {
            ++breaks;
        }
    }
    bool next_is_text = false;
    if (pos < old_region.size()) {
        std::size_t probe = pos;
        next_is_text = !unicode_is_white_space(utf8_decode(old_region, probe));
    }
    const bool seen_text = non_white > 0;

    // X: right after the j-th non-whitespace char of the new region.
    std::size_t x_byte = 0;
    std::uint64_t x = 0;
    if (non_white > 0) {
        std::uint64_t count = 0;
        std::size_t at = 0;
        std::uint64_t chars = 0;
        while (at < new_region.size() && count < non_white) {
            const char32_t c = utf8_decode(new_region, at);
            ++chars;
            if (!unicode_is_white_space(c))
                ++count;
        }
        // The new region has fewer text chars than were counted, so the result is its end, but
        // before a final line break to stay on that line. For offset 3 of "abc\n" and new region
        // "ab\n" the length 3 drops to 2.
        if (count < non_white) {
            std::uint64_t length = utf8_char_count(new_region);
            if (new_region.ends_with("\r\n"))
                length -= 2;
            else if (new_region.ends_with("\n") || new_region.ends_with("\r"))
                length -= 1;
            return length;
        }
        x_byte = at;
        x = chars;
    }
    // Right after a text char, or in blanks trailing it on the same line, the position sticks to
    // that char. Offset 4 of "ab  \n" lands at 2 in "ab\n".
    if (before_is_text || (!next_is_text && seen_text && breaks == 0))
        return x;

    const auto peek = [&](std::size_t at) {
        std::size_t probe = at;
        return utf8_decode(new_region, probe);
    };
    // Right before a text char, the position stays in front of the next one, whatever whitespace
    // now lies between. Offset 3 of "a  b" lands at 2 in "a b".
    if (next_is_text) {
        while (x_byte < new_region.size() && unicode_is_white_space(peek(x_byte))) {
            utf8_decode(new_region, x_byte);
            ++x;
        }
        return x;
    }
    // Among blank lines, step over as many breaks as lay between the last text and the offset, but
    // stop at text or at the end of the region. CR LF is one break but two chars, so `x` grows by
    // 2.
    if (breaks > 0) {
        std::uint64_t counted = 0;
        while (counted < breaks) {
            if (x_byte >= new_region.size())
                return x;
            const char32_t c = peek(x_byte);
            if (!unicode_is_white_space(c))
                return x;
            if (c == '\r' && x_byte + 1 < new_region.size() && new_region[x_byte + 1] == '\n') {
                x_byte += 2;
                x += 2;
                ++counted;
            } else {
                utf8_decode(new_region, x_byte);
                ++x;
                if (c == '\n' || c == '\r')
                    ++counted;
            }
        }
    }
    // Horizontal step: skip a blank run only when a token follows it on the same line.
    std::size_t run_byte = x_byte;
    std::uint64_t run = 0;
    while (run_byte < new_region.size()) {
        const char32_t c = peek(run_byte);
        if (c == '\n' || c == '\r' || !unicode_is_white_space(c))
            break;
        utf8_decode(new_region, run_byte);
        ++run;
    }
    // Inside indentation the position moves up to the token: offset 2 of "    a" becomes 4 in the
    // same text. On a line holding just blanks it stays at the start of the run.
    if (run_byte < new_region.size() && !unicode_is_white_space(peek(run_byte)))
        return x + run;
    return x;
}

// Maps offsets within one edit's removed text to offsets within its inserted text. The lines are
// views, so both strings must outlive the mapper.
class PositionMapper {
public:
    PositionMapper(std::string_view removed, std::string_view inserted)
        : m_old_lines(split_text_lines(removed))
        , m_new_lines(split_text_lines(inserted))
        , m_old_starts(line_starts(m_old_lines, utf8_char_count(removed)))
        , m_new_starts(line_starts(m_new_lines, utf8_char_count(inserted)))
    {
        std::vector<std::uint32_t> old_ids;
        std::vector<std::uint32_t> new_ids;
        intern(old_ids, new_ids);
        std::vector<DiffHunk> hunks = detail::diff_ids_bounded(old_ids, new_ids);
        // An empty hunk at the end of both sides makes the loop emit the equal lines after the
        // last real hunk, or the whole text when there is none.
        hunks.push_back(
            {m_old_lines.size(), m_old_lines.size(), m_new_lines.size(), m_new_lines.size()});
        std::uint64_t previous_old = 0;
        std::uint64_t previous_new = 0;
        for (const DiffHunk& hunk : hunks) {
            if (previous_old < hunk.old_start) {
                m_segments.push_back({SegmentKind::Equal, m_old_starts[previous_old],
                                      m_old_starts[hunk.old_start], m_new_starts[previous_new],
                                      previous_old, hunk.old_start, previous_new, hunk.new_start});
            }
            // A pure insertion gets no segment because no old char lies in it. The next equal
            // segment starts after the inserted lines, so a position at the start of a line moves
            // along with that line.
            if (hunk.old_start < hunk.old_end) {
                m_segments.push_back({SegmentKind::Changed, m_old_starts[hunk.old_start],
                                      m_old_starts[hunk.old_end], m_new_starts[hunk.new_start],
                                      hunk.old_start, hunk.old_end, hunk.new_start, hunk.new_end});
            }
            previous_old = hunk.old_end;
            previous_new = hunk.new_end;
        }
    }

    std::uint64_t carry(std::uint64_t v) const
    {
        // Finds the first segment that ends after `v`; a position on a boundary belongs to the
        // later segment.
        auto it = std::upper_bound(
            m_segments.begin(), m_segments.end(), v,
            [](std::uint64_t value, const MapSegment& s) { return value < s.old_char_end; });
        if (it == m_segments.end())
            return m_new_starts.back();
        const MapSegment& segment = *it;
        std::uint64_t old_begin = 0;
        std::string_view old_region;
        std::string_view new_region;
        std::uint64_t base = 0;
        if (segment.kind == SegmentKind::Equal) {
            const auto first =
                m_old_starts.begin() + static_cast<std::ptrdiff_t>(segment.old_line_start + 1);
            const auto last =
                m_old_starts.begin() + static_cast<std::ptrdiff_t>(segment.old_line_end);
            // Counts the line starts after the segment's first that are at or before `v`. With
            // starts 0, 2, 4 and `v` 3 that is 1, so the second old line is paired with the second
            // new line.
            const auto later = static_cast<std::uint64_t>(std::upper_bound(first, last, v) - first);
            const std::uint64_t old_line = segment.old_line_start + later;
            const std::uint64_t new_line = segment.new_line_start + later;
            old_begin = m_old_starts[old_line];
            old_region = m_old_lines[old_line];
            new_region = m_new_lines[new_line];
            base = m_new_starts[new_line];
        } else {
            old_begin = segment.old_char_start;
            old_region = join(m_old_lines, segment.old_line_start, segment.old_line_end);
            new_region = join(m_new_lines, segment.new_line_start, segment.new_line_end);
            base = segment.new_char_start;
        }
        return base + carry_offset(old_region, v - old_begin, new_region);
    }

private:
    static std::string_view join(std::span<const std::string_view> lines, std::uint64_t from,
                                 std::uint64_t to)
    {
        // An empty range has no last line to read, and `from` may be one past the end. This
        // happens when changed lines were deleted outright; their positions then all land at the
        // segment's new start.
        if (from == to)
            return {};
        // The lines are adjacent slices of one string, so the region runs from the first line's
        // start to the last one's end without copying.
        const char* first = lines[from].data();
        const char* last = lines[to - 1].data() + lines[to - 1].size();
        return {first, static_cast<std::size_t>(last - first)};
    }

    void intern(std::vector<std::uint32_t>& old_ids, std::vector<std::uint32_t>& new_ids) const
    {
        // Both sides share one map, so lines with equal hashes get equal ids across the two texts.
        std::unordered_map<std::uint64_t, std::uint32_t> map;
        const auto add = [&](std::span<const std::string_view> lines,
                             std::vector<std::uint32_t>& ids) {
            ids.reserve(lines.size());
            for (std::string_view line : lines) {
                auto [it, inserted] = map.try_emplace(line_hash_ignoring_blanks(line),
                                                      static_cast<std::uint32_t>(map.size()));
                ids.push_back(it->second);
            }
        };
        add(m_old_lines, old_ids);
        add(m_new_lines, new_ids);
    }

    // The line lists must stay declared before the starts, which are computed from them during
    // initialisation.
    std::vector<std::string_view> m_old_lines;
    std::vector<std::string_view> m_new_lines;
    std::vector<std::uint64_t> m_old_starts;
    std::vector<std::uint64_t> m_new_starts;
    std::vector<MapSegment> m_segments;
};

} // namespace

// Edits must be listed last first without overlap, with starts that count in the old text.
// Positions may come in any order and repeat; results keep the caller's order.
std::vector<CharIndex> map_positions_through_edits(std::span<const Edit> edits,
                                                   std::span<const CharIndex> positions)
{
    std::vector<CharIndex> result(positions.begin(), positions.end());
    if (positions.empty() || edits.empty())
        return result;
    // Sorting indexes instead of positions allows one forward pass over both lists while results
    // go back to their original slots.
    std::vector<std::size_t> order(positions.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return positions[a] < positions[b]; });

    std::size_t cursor = 0;
    std::int64_t shift = 0;
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        const std::uint64_t s = edit->start.value();
        const std::uint64_t r = utf8_char_count(edit->removed);
        const std::uint64_t a = utf8_char_count(edit->inserted);
        while (cursor < order.size() && positions[order[cursor]].value() < s) {
            result[order[cursor]] =
                CharIndex(add_saturating(positions[order[cursor]].value(), shift));
            ++cursor;
        }
        std::optional<PositionMapper> mapper;
        // A position at `s + r` is left for the next edit or the final loop, so it follows the
        // text after the edit. With nothing removed, a position at `s` does the same: inserting 2
        // chars at 3 moves 3 to 5.
        while (cursor < order.size() && positions[order[cursor]].value() < s + r) {
            // The diff is built on the first position inside the removed text, so edits that
            // contain none skip its cost.
            if (!mapper)
                mapper.emplace(edit->removed, edit->inserted);
            const std::uint64_t p = positions[order[cursor]].value();
            result[order[cursor]] = CharIndex(add_saturating(s, shift) + mapper->carry(p - s));
            ++cursor;
        }
        // Updated after the edit's own positions, because `s + shift` above must be the edit's
        // start in the new text. Removing 4 chars and inserting 6 adds 2 for what follows.
        shift += static_cast<std::int64_t>(a) - static_cast<std::int64_t>(r);
    }
    for (; cursor < order.size(); ++cursor)
        result[order[cursor]] = CharIndex(add_saturating(positions[order[cursor]].value(), shift));
    return result;
}

} // namespace quorv::core
