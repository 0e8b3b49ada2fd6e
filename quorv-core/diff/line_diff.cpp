/*
 * Compares texts as lists of lines and returns the changed ranges as hunks. The common start and
 * end are set aside, the lines between get dense ids, a bounded search compares the ids, and the
 * hunks are shifted back to whole-list lines. Lines, keys and tokens are views, so the texts must
 * outlive them. Edits with character positions are built from such hunks, and separate helpers cut
 * a text into word tokens and give these ids for a finer comparison.
 */
#include "quorv-core/diff/line_diff.h"

#include "quorv-core/diff/diff_internal.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace quorv::core {

namespace {

// The ending takes part in the hash because it takes part in equality: "a" at the end of a text
// and "a\n" are different keys.
struct LineKeyHash {
    std::size_t operator()(const LineKey& key) const noexcept
    {
        return std::hash<std::string_view>{}(key.content) ^ (key.has_ending ? 0x5bd1e995U : 0U);
    }
};

// The next id is the size of the map before the insertion, so ids stay dense and continue over
// calls that share a map. The keys a, b, a give 0, 1, 0 when the map starts empty.
template <typename Key, typename Hash>
void intern_into(std::span<const Key> keys, std::unordered_map<Key, std::uint32_t, Hash>& map,
                 std::vector<std::uint32_t>& ids)
{
    ids.reserve(keys.size());
    for (const Key& key : keys) {
        auto [it, inserted] = map.try_emplace(key, static_cast<std::uint32_t>(map.size()));
        ids.push_back(it->second);
    }
}

// "\r\n" is tested first; otherwise only the '\n' would be cut and a '\r' would stay in the
// content. "a\r\n", "a\n" and "a\r" all give the same key, while "a" without a break gives
// another.
LineKey line_key(std::string_view line)
{
    if (line.ends_with("\r\n"))
        return {line.substr(0, line.size() - 2), true};
    if (line.ends_with('\n') || line.ends_with('\r'))
        return {line.substr(0, line.size() - 1), true};
    return {line, false};
}

// Lines compared by their keys without building a key list: a large comparison then touches
// less memory.
struct LineByKeyHash {
    std::size_t operator()(std::string_view line) const noexcept
    {
        return LineKeyHash{}(line_key(line));
    }
};

// Must agree with `LineByKeyHash`: both go through `line_key`, so lines that are equal here also
// hash alike.
struct LineByKeyEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        return line_key(a) == line_key(b);
    }
};

// Dense ids for equal keys, in the order keys first occur. Open addressing over one flat array:
// a node-based map costs an allocation and a few cache misses per line, which was most of the
// time of comparing large texts.
template <typename Key, typename Hash, typename Equal>
class KeyInterner {
public:
    explicit KeyInterner(std::size_t key_count)
    {
        // A power of two lets a mask replace the division when a slot is chosen. It is at least
        // twice the key count: 20 keys give 64 slots.
        std::size_t capacity = 16;
        while (capacity < 2 * key_count)
            capacity *= 2;
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        m_keys.reserve(key_count);
    }

    /// Ids of `keys`; together the calls may intern at most the `key_count` given at creation.
    std::vector<std::uint32_t> intern(std::span<const Key> keys)
    {
        // Hashing first keeps the probe loop short, so that the processor overlaps the cache
        // misses of several probes.
        std::vector<std::uint64_t> hashes(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            hashes[i] = static_cast<std::uint64_t>(Hash{}(keys[i]));
        std::vector<std::uint32_t> ids(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            ids[i] = id_of(keys[i], hashes[i]);
        return ids;
    }

private:
    struct Slot {
        // Zero marks a free slot, so id 0 is stored as 1.
        std::uint32_t id_plus_one = 0;
        std::uint32_t tag = 0;
    };

    std::uint32_t id_of(const Key& key, std::uint64_t hash)
    {
        // The low bits of the hash choose the slot and the high ones form the tag, which spares a
        // full key comparison when two different keys meet in the same probe.
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        // At most half the slots are ever taken, so the probe always finds a free one.
        for (std::size_t i = static_cast<std::size_t>(hash) & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.id_plus_one == 0) {
                m_keys.push_back(key);
                // After the push the size of the list is the new id plus one.
                slot = {static_cast<std::uint32_t>(m_keys.size()), tag};
                return slot.id_plus_one - 1;
            }
            if (slot.tag == tag && Equal{}(m_keys[slot.id_plus_one - 1], key))
                return slot.id_plus_one - 1;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::vector<Key> m_keys;
};

// Common prefix and suffix of two lists, the suffix never reaching into the prefix.
template <typename T, typename Equal>
std::pair<std::size_t, std::size_t> common_affixes(std::span<const T> a, std::span<const T> b)
{
    const Equal equal;
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t prefix = 0;
    while (prefix < shorter && equal(a[prefix], b[prefix]))
        ++prefix;
    std::size_t suffix = 0;
    // Only lines outside the prefix may count. For a, a against a, the prefix is 1 and the suffix
    // must stay 0, or the one line would be used twice and the length of the middle would wrap
    // below zero.
    while (suffix < shorter - prefix && equal(a[a.size() - 1 - suffix], b[b.size() - 1 - suffix]))
        ++suffix;
    return {prefix, suffix};
}

// Hunks of the middles between a common prefix and suffix, shifted to whole-list lines.
template <typename T, typename Hash, typename Equal = std::equal_to<T>>
std::vector<DiffHunk> diff_middles(std::span<const T> a, std::span<const T> b)
{
    auto [prefix, suffix] = common_affixes<T, Equal>(a, b);
    // Both lists are used up by the common parts, so they are equal.
    if (prefix + suffix == a.size() && prefix + suffix == b.size())
        return {};
    const auto old_middle = a.subspan(prefix, a.size() - prefix - suffix);
    const auto new_middle = b.subspan(prefix, b.size() - prefix - suffix);
    // One interner serves both sides, since an id has to mean the same key in each. It is sized
    // for the case that no key repeats.
    KeyInterner<T, Hash, Equal> interner(old_middle.size() + new_middle.size());
    const std::vector<std::uint32_t> old_ids = interner.intern(old_middle);
    const std::vector<std::uint32_t> new_ids = interner.intern(new_middle);
    std::vector<DiffHunk> hunks = detail::diff_ids_bounded(old_ids, new_ids);
    for (DiffHunk& hunk : hunks) {
        hunk.old_start += prefix;
        hunk.old_end += prefix;
        hunk.new_start += prefix;
        hunk.new_end += prefix;
    }
    return hunks;
}

enum class WordClass {
    Word,
    LineBreak,
    Blank,
    Other,
};

WordClass word_class(char32_t c)
{
    // Breaks are tested before blanks because they are white space too.
    if (c == '\n' || c == '\r')
        return WordClass::LineBreak;
    // The underscore is neither a letter nor a number, but counting it here keeps foo_bar1 in one
    // piece.
    if (c == '_' || unicode_is_alphabetic(c) || unicode_is_numeric(c))
        return WordClass::Word;
    if (unicode_is_white_space(c))
        return WordClass::Blank;
    return WordClass::Other;
}

} // namespace

std::vector<std::string_view> split_text_lines(std::string_view text)
{
    // One search per kind of break, each kept until the scan passes it: find_first_of with a
    // two-char set costs a call per byte.
    std::vector<std::string_view> lines;
    // Counts only '\n', so a text with lone '\r' breaks may make the list grow.
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    std::size_t next_lf = text.find('\n');
    std::size_t next_cr = text.find('\r');
    // An empty text has no lines, and a break at the very end starts no further line: "a\n" is one
    // line.
    while (start < text.size()) {
        // When no such break is left the value is npos, which is never below `start`, so the
        // search is not repeated.
        if (next_lf < start)
            next_lf = text.find('\n', start);
        if (next_cr < start)
            next_cr = text.find('\r', start);
        std::size_t end = std::min(next_lf, next_cr);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        // A '\r' directly before a '\n' is one break of two characters. In "a\r\nb" they are at 1
        // and 2, so the first line ends at 3.
        end += (end == next_cr && end + 1 == next_lf) ? 2 : 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::vector<LineKey> strip_line_endings(std::span<const std::string_view> lines)
{
    std::vector<LineKey> keys;
    keys.reserve(lines.size());
    for (std::string_view line : lines)
        keys.push_back(line_key(line));
    return keys;
}

std::vector<DiffHunk> diff_line_keys(std::span<const LineKey> old_keys,
                                     std::span<const LineKey> new_keys)
{
    return diff_middles<LineKey, LineKeyHash>(old_keys, new_keys);
}

// Gives the same hunks as `diff_line_keys` on stripped lines: another kind of ending is no change,
// a missing ending is one.
std::vector<DiffHunk> diff_text_lines(std::string_view old_text, std::string_view new_text)
{
    const auto old_lines = split_text_lines(old_text);
    const auto new_lines = split_text_lines(new_text);
    return diff_middles<std::string_view, LineByKeyHash, LineByKeyEqual>(old_lines, new_lines);
}

// Has no fallback, so the caller gets nothing when the search gives up, unlike with
// `diff_ids_bounded`.
std::optional<std::vector<DiffHunk>> diff_id_sequences(std::span<const std::uint32_t> old_ids,
                                                       std::span<const std::uint32_t> new_ids)
{
    return detail::search_shortest_edits(old_ids, new_ids, detail::k_work_limit).hunks;
}

namespace detail {

// The greedy search of Myers. Pass d finds for each diagonal k = x - y the farthest old position x
// that d insertions and deletions can reach, matching lines being free. The first pass to reach
// both ends gives the shortest script, which is then read back from the stored passes.
EditSearch search_shortest_edits(std::span<const std::uint32_t> old_ids,
                                 std::span<const std::uint32_t> new_ids, std::uint64_t work_limit)
{
    const auto n = static_cast<std::int64_t>(old_ids.size());
    const auto m = static_cast<std::int64_t>(new_ids.size());
    // Removing every old line and adding every new one takes n + m edits, so a longer script is
    // never needed.
    const std::int64_t max = std::min(n + m, static_cast<std::int64_t>(k_max_edit_distance));
    const std::int64_t offset = max + 1;
    // Diagonals run from -max to max and each reads a neighbour on both sides, which makes 2 * max
    // + 3 entries. The zeros let pass 0 start at x = 0.
    std::vector<std::int64_t> v(static_cast<std::size_t>(2 * max + 3), 0);
    std::vector<std::int32_t> history;
    std::uint64_t work = 0;
    std::int64_t found = -1;

    for (std::int64_t d = 0;; ++d) {
        if (d == max + 1)
            return {std::nullopt, work};
        bool reached = false;
        // Each edit moves to a neighbouring diagonal, so a pass visits every second one. It reads
        // only the others, which still hold the previous pass, and one array is enough.
        for (std::int64_t k = -d; k <= d; k += 2) {
            const std::int64_t down = v[static_cast<std::size_t>(offset + k + 1)];
            const std::int64_t right = v[static_cast<std::size_t>(offset + k - 1)];
            // Moving down inserts a new line and keeps x; moving right removes an old line and
            // adds one to x. The farther result wins, and the outermost diagonals have only one
            // neighbour to come from.
            std::int64_t x = (k == -d || (k != d && right < down)) ? down : right + 1;
            std::int64_t y = x - k;
            const std::int64_t snake_start = x;
            while (x < n && y < m &&
                   old_ids[static_cast<std::size_t>(x)] == new_ids[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            v[static_cast<std::size_t>(offset + k)] = x;
            // Each diagonal costs one step plus one for each matched line.
            work += static_cast<std::uint64_t>(x - snake_start) + 1;
            if (x >= n && y >= m)
                reached = true;
        }
        // Every diagonal from -d to d is stored, 2d + 1 values, also those this pass did not
        // visit. That keeps the start of a pass at a square: passes 0 to 2 fill 1 + 3 + 5 = 9
        // entries.
        for (std::int64_t k = -d; k <= d; ++k)
            history.push_back(static_cast<std::int32_t>(v[static_cast<std::size_t>(offset + k)]));
        if (reached) {
            found = d;
            break;
        }
        // Checked once per pass and after the success test, so the work can end above the limit
        // and a search that finishes in that same pass still counts.
        if (work >= work_limit)
            return {std::nullopt, work};
    }

    // Backtrack through the stored passes; pass d starts at history index d².
    struct Step {
        // The position before the edit, which is where the matching lines of the previous pass
        // ended.
        std::int64_t x;
        std::int64_t y;
        bool inserted;
    };
    std::vector<Step> steps;
    steps.reserve(static_cast<std::size_t>(found));
    const auto at = [&](std::int64_t d, std::int64_t k) {
        return static_cast<std::int64_t>(history[static_cast<std::size_t>(d * d + k + d)]);
    };
    std::int64_t x = n;
    std::int64_t y = m;
    for (std::int64_t d = found; d >= 1; --d) {
        const std::int64_t k = x - y;
        // Has to make the same choice as the forward pass, or the path would run through positions
        // that were never reached. The tests on k also keep the lookups inside the stored range of
        // pass d - 1.
        const bool down = k == -d || (k != d && at(d - 1, k - 1) < at(d - 1, k + 1));
        const std::int64_t previous_k = down ? k + 1 : k - 1;
        const std::int64_t previous_x = at(d - 1, previous_k);
        const std::int64_t previous_y = previous_x - previous_k;
        steps.push_back({previous_x, previous_y, down});
        x = previous_x;
        y = previous_y;
    }

    std::vector<DiffHunk> hunks;
    // The steps were collected from the end of the texts, so the reverse order gives ascending
    // hunks.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const auto sx = static_cast<std::uint64_t>(it->x);
        const auto sy = static_cast<std::uint64_t>(it->y);
        // An edit that starts where the last hunk ends on both sides extends it; a matched line
        // between them would leave a gap. Replacing one line is a removal at (0, 0) and an
        // insertion at (1, 0), joined into old [0, 1) and new [0, 1).
        if (!hunks.empty() && hunks.back().old_end == sx && hunks.back().new_end == sy) {
            if (it->inserted)
                ++hunks.back().new_end;
            else
                ++hunks.back().old_end;
        } else if (it->inserted) {
            hunks.push_back({sx, sx, sy, sy + 1});
        } else {
            hunks.push_back({sx, sx + 1, sy, sy});
        }
    }
    return {std::move(hunks), work};
}

} // namespace detail

std::vector<Edit> edits_between_texts(std::string_view old_text, std::string_view new_text)
{
    const auto old_lines = split_text_lines(old_text);
    const auto new_lines = split_text_lines(new_text);
    // Lines are compared here with their endings, unlike in `diff_text_lines`, so a change from
    // "\n" to "\r\n" also gives an edit.
    const std::vector<DiffHunk> hunks = diff_middles<std::string_view, std::hash<std::string_view>>(
        std::span<const std::string_view>(old_lines), std::span<const std::string_view>(new_lines));

    // Neighbouring lines are adjacent views into one text, so a single range covers them all. The
    // empty case returns first, because `from` may then be one past the last line.
    const auto join = [](std::span<const std::string_view> lines, std::uint64_t from,
                         std::uint64_t to) {
        if (from == to)
            return std::string();
        const char* first = lines[from].data();
        const char* last = lines[to - 1].data() + lines[to - 1].size();
        return std::string(first, static_cast<std::size_t>(last - first));
    };

    std::vector<Edit> edits;
    edits.reserve(hunks.size());
    // Characters of the old text up to the end of the previous hunk, so that no line is counted
    // twice.
    std::uint64_t running = 0;
    std::uint64_t previous_end = 0;
    for (const DiffHunk& hunk : hunks) {
        std::uint64_t start = running;
        for (std::uint64_t line = previous_end; line < hunk.old_start; ++line)
            start += utf8_char_count(old_lines[line]);
        Edit edit{join(old_lines, hunk.old_start, hunk.old_end),
                  join(new_lines, hunk.new_start, hunk.new_end), CharIndex(start)};
        running = start + utf8_char_count(edit.removed);
        previous_end = hunk.old_end;
        edits.push_back(std::move(edit));
    }
    // Positions count characters of the old text. With the last edit first, applying them in order
    // leaves the positions of the remaining ones valid.
    std::reverse(edits.begin(), edits.end());
    return edits;
}

// Runs of word characters, blanks or line breaks form one token each, and any other character is a
// token by itself: "foo  ==" gives foo, the two blanks, and two single signs.
std::vector<WordToken> tokenize_for_word_diff(std::string_view text)
{
    std::vector<WordToken> tokens;
    std::size_t pos = 0;
    std::uint64_t chars = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::uint64_t char_start = chars;
        const WordClass cls = word_class(utf8_decode(text, pos));
        ++chars;
        if (cls != WordClass::Other) {
            while (pos < text.size()) {
                // Decodes with a copy of the position, so a character of another class is left for
                // the next token.
                std::size_t next = pos;
                if (word_class(utf8_decode(text, next)) != cls)
                    break;
                pos = next;
                ++chars;
            }
        }
        tokens.push_back(
            {text.substr(start, pos - start), CharIndex(char_start), CharIndex(chars)});
    }
    return tokens;
}

// A token of line breaks is keyed by their number alone, with "\r\n" counted once, so "\r\n\n" and
// "\n\n" are equal. Other tokens have a count of 0 and cannot be mistaken for breaks.
WordTokenKey word_token_key(const WordToken& token)
{
    if (token.text.empty() || (token.text[0] != '\n' && token.text[0] != '\r'))
        return {token.text, 0};
    std::uint64_t breaks = 0;
    for (std::size_t i = 0; i < token.text.size(); ++i) {
        if (token.text[i] == '\r' && i + 1 < token.text.size() && token.text[i + 1] == '\n')
            ++i;
        ++breaks;
    }
    return {std::string_view(), breaks};
}

// The caller keeps the map. Ids of two texts can be compared only when both calls use the same
// one.
std::vector<std::uint32_t> intern_word_tokens(std::span<const WordTokenKey> keys, WordIdMap& map)
{
    std::vector<std::uint32_t> ids;
    intern_into(keys, map, ids);
    return ids;
}

} // namespace quorv::core
