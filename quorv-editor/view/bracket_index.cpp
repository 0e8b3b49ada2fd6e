/*
 * Pairs the brackets of a document and answers which pair surrounds a position. Each refresh first
 * brings the stored lines up to the document's version, by moving columns in place or by cutting
 * from the first changed line, then matches further lines in order against a stack of open
 * brackets. That stack, the per-line start states and the entry list must agree at every line
 * boundary, since a cut rebuilds the stack from the other two. Lookups read the finished index
 * only. Caret matching is separate: it scans the rope directly and needs no index.
 */
#include "quorv-editor/view/bracket_index.h"

#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/change_record.h"
#include "quorv-editor/document/highlight_progress.h"
#include "quorv-editor/document/rope_line_reader.h"

#include <algorithm>
#include <array>

namespace quorv::editor {

namespace {

// Lines that start within this many chars of the top are always indexed.
constexpr std::uint64_t k_prefix_chars = 524'288;

// `k_bracket_none` is the largest 32-bit value, so it works as "no indent yet" here: the minimum
// of it and a real indent is the real indent.
std::uint32_t min_indent(std::uint32_t a, std::uint32_t b)
{
    return std::min(a, b);
}

// Entry links are signed because -1 means none, so indexes must fit in 31 bits.
std::int32_t as_entry(std::size_t index)
{
    return static_cast<std::int32_t>(index);
}

// Reads a line's brackets with the string and comment tokens of the highlighter, when the
// document has one; false when the highlighter has not reached the line yet.
class BracketLineReader {
public:
    explicit BracketLineReader(Document& doc)
        : m_doc(doc)
        , m_progress(find_highlight_progress(doc))
    {
    }

    // Highlights up to `line`; false when the highlighter stopped at its budget first.
    bool advance_to(std::uint64_t line)
    {
        // Without a highlighter there is nothing to wait for, so every line counts as reached.
        if (m_progress == nullptr || m_progress->find_cache() == nullptr)
            return true;
        return highlight_advance_to_line(m_progress, m_doc.text, LineIndex(line));
    }

    std::optional<LineBracketInfo> read(std::uint64_t line, std::uint64_t tab_width)
    {
        // Without a cache the list stays empty, and the line's brackets are read with no tokens to
        // rule any out.
        m_tokens.clear();
        const HighlightCacheAccess* cache =
            m_progress == nullptr ? nullptr : m_progress->find_cache();
        // No result tells the caller to stop or fall back, rather than count brackets without the
        // tokens the highlighter would supply.
        if (cache != nullptr &&
            !cache->line_tokens(LineIndex(line), m_tokens, TokenMode::Brackets).has_value())
            return std::nullopt;
        const core::Rope* rope = m_doc.text.find_rope();
        if (rope == nullptr)
            return scope_line_info(m_doc.text, line, m_tokens, tab_width);
        // Lines read in order come from one pass over the rope's chunks.
        if (!m_lines || m_next_line != line)
            m_lines.emplace(*rope, LineIndex(line));
        // A read of any other line reseats the reader, so a single-line update followed by a scan
        // further down still gets the right text.
        m_next_line = line + 1;
        // A line the rope reader cannot deliver is read as empty; without the clear, the previous
        // line's text would be counted again.
        if (!m_lines->next(m_text))
            m_text.clear();
        return scope_line_info_of_text(m_text, m_tokens, tab_width);
    }

    const HighlightCacheAccess* cache() const
    {
        return m_progress == nullptr ? nullptr : m_progress->find_cache();
    }

private:
    Document& m_doc;
    HighlightProgress* m_progress = nullptr;
    std::vector<HighlightToken> m_tokens;
    std::optional<RopeLineReader> m_lines;
    // The line `m_lines` delivers next; meaningful only while `m_lines` is set.
    std::uint64_t m_next_line = 0;
    std::string m_text;
};

// Open brackets on the stack per kind. Matching uses the counts to know whether a close bracket
// has a candidate without searching the stack.
std::array<std::uint32_t, 3> open_counts(const BracketIndex& index)
{
    std::array<std::uint32_t, 3> counts{};
    for (const auto& [entry, indent] : index.stack)
        ++counts[static_cast<std::size_t>(index.entries[entry].kind)];
    return counts;
}

void reset(BracketIndex& index)
{
    index.lines.clear();
    index.entries.clear();
    index.innermost.clear();
    index.innermost_min_indent.clear();
    // `first_entry` holds one value more than there are lines, so an empty index still needs its
    // leading 0.
    index.first_entry.assign(1, 0);
    index.stack.clear();
}

// Forgets lines from `line` on: their entries go, the brackets open at its start lose their
// partners, and the open stack is rebuilt from the enclosing links.
void truncate(BracketIndex& index, std::uint64_t line)
{
    if (line >= index.lines.size())
        return;
    index.stack.clear();
    // Walks outward from the innermost bracket open at the start of `line`. Its minimum comes from
    // the per-line array, those of the outer ones from `enclosing_min_indent`. Both are exact,
    // because a bracket's minimum does not change while another lies above it on the stack.
    std::uint32_t at = index.innermost[line];
    std::uint32_t indent = index.innermost_min_indent[line];
    while (at != k_bracket_none) {
        index.stack.emplace_back(at, indent);
        BracketEntry& open = index.entries[at];
        // The bracket was still open at this line's start, so a partner can only be among the
        // entries removed below. A link left in place would point past the end or at a new,
        // unrelated entry.
        open.partner = -1;
        open.inner_min_indent = k_bracket_none;
        open.guide_column = -1;
        indent = open.enclosing_min_indent;
        at = open.enclosing < 0 ? k_bracket_none : static_cast<std::uint32_t>(open.enclosing);
    }
    // The walk went from inner to outer, while the stack keeps the innermost last.
    std::reverse(index.stack.begin(), index.stack.end());
    // Must come before `first_entry` is shortened only in meaning, not in effect: the value at
    // `line` is the count of entries before it, and it survives below as the closing value.
    index.entries.resize(index.first_entry[line]);
    index.lines.resize(line);
    index.innermost.resize(line);
    index.innermost_min_indent.resize(line);
    index.first_entry.resize(line + 1);
}

// Pairs the brackets of the next line with the open stack.
void match_line(BracketIndex& index, LineBracketInfo info, std::array<std::uint32_t, 3>& counts)
{
    const auto line = static_cast<std::uint32_t>(index.lines.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& stack = index.stack;
    // The state is saved before this line's indent and brackets touch the stack, since a cut at
    // this line has to restore exactly that.
    index.innermost.push_back(stack.empty() ? k_bracket_none : stack.back().first);
    index.innermost_min_indent.push_back(stack.empty() ? k_bracket_none : stack.back().second);
    // Only the top bracket takes the indent; outer ones receive it when the top is popped. This
    // happens before the line's own brackets are handled, so the indent of a closing line counts
    // for the pair, that of its opening line does not.
    if (info.has_text && !stack.empty())
        stack.back().second = min_indent(stack.back().second, info.indent_width);
    for (const LineBracket& bracket : info.brackets) {
        const auto kind = static_cast<std::size_t>(bracket.type);
        BracketEntry entry;
        entry.line = line;
        entry.char_index = bracket.index;
        entry.column = bracket.column;
        entry.kind = bracket.type;
        entry.open = bracket.open;
        const std::size_t id = index.entries.size();
        if (bracket.open) {
            entry.depth = as_entry(stack.size());
            entry.enclosing = stack.empty() ? -1 : as_entry(stack.back().first);
            entry.enclosing_min_indent = stack.empty() ? k_bracket_none : stack.back().second;
            index.entries.push_back(entry);
            stack.emplace_back(static_cast<std::uint32_t>(id), k_bracket_none);
            ++counts[kind];
            continue;
        }
        // A close bracket with no open one of its kind leaves the stack alone. The check also
        // guarantees that the loop below finds a match before the stack runs empty.
        if (counts[kind] == 0) {
            entry.depth = as_entry(stack.size());
            entry.enclosing = stack.empty() ? -1 : as_entry(stack.back().first);
            index.entries.push_back(entry);
            continue;
        }
        // Pops down to the nearest open bracket of the same kind; the ones above it stay
        // unmatched.
        std::uint32_t carried = k_bracket_none;
        std::uint32_t open_id = 0;
        while (true) {
            const auto [top, indent] = stack.back();
            stack.pop_back();
            // The minimum gathers over every popped bracket, so lines inside a skipped, unmatched
            // bracket still count for the pair around it.
            carried = min_indent(carried, indent);
            const auto top_kind = static_cast<std::size_t>(index.entries[top].kind);
            --counts[top_kind];
            if (top_kind == kind) {
                open_id = top;
                break;
            }
        }
        // This reference ends with the `push_back` below, which may move the entries, so
        // everything written through it comes first.
        BracketEntry& open = index.entries[open_id];
        // The close bracket shares the depth and enclosing link of its open one, not those of the
        // stack before the pops.
        entry.depth = open.depth;
        entry.enclosing = open.enclosing;
        entry.partner = as_entry(open_id);
        open.partner = as_entry(id);
        open.inner_min_indent = carried;
        // For "call(", "  1,", "      2)" the columns are 4 and 7 and the indents 2 and 6, giving
        // 2. A pair on one line has no indent of its own, so `carried` is `k_bracket_none` and a
        // column wins.
        open.guide_column =
            static_cast<std::int32_t>(std::min({open.column, entry.column, carried}));
        index.entries.push_back(entry);
        // Hands the inner minimum to the bracket that is now on top, which saw none of those lines
        // while it was covered.
        if (!stack.empty())
            stack.back().second = min_indent(stack.back().second, carried);
    }
    index.first_entry.push_back(static_cast<std::uint32_t>(index.entries.size()));
    // Comes last: the loop above reads `info`, and the line's number is the size of `lines` before
    // this.
    index.lines.push_back(std::move(info));
}

// Compares what pairing and indent minima depend on. Char indexes and columns are left out, as
// those are what the in-place update rewrites.
bool same_structure(const LineBracketInfo& a, const LineBracketInfo& b)
{
    if (a.has_text != b.has_text || a.indent_width != b.indent_width ||
        a.brackets.size() != b.brackets.size())
        return false;
    for (std::size_t k = 0; k < a.brackets.size(); ++k) {
        if (a.brackets[k].type != b.brackets[k].type || a.brackets[k].open != b.brackets[k].open)
            return false;
    }
    return true;
}

// Recomputes the guide from current columns; `inner_min_indent` still holds because no line's
// indent changed.
void set_guide(BracketEntry& open, const BracketEntry& close)
{
    open.guide_column =
        static_cast<std::int32_t>(std::min({open.column, close.column, open.inner_min_indent}));
}

// An edit inside one line that keeps its brackets' kinds, order and the line's indent moves
// only columns: the line's entries and the guides of their pairs are updated in place.
bool sync_one_line(BracketIndex& index, Document& doc, BracketLineReader& reader)
{
    const core::ChangeRing& ring = doc.change_ring;
    // Only a single step from the indexed version qualifies, as just the newest change record is
    // examined.
    if (ring.size() == 0 || index.version + 1 != doc.version)
        return false;
    const core::ChangeRecord& record = ring.at(ring.size() - 1);
    if (record.version != doc.version || !record.lines)
        return false;
    const std::uint64_t line = record.lines->first.value();
    // The edit must begin and end on the same line both before and after, so no later line was
    // renumbered, and that line must already be indexed.
    if (record.lines->old_last.value() != line || record.lines->new_last.value() != line ||
        line >= index.lines.size())
        return false;
    std::optional<LineBracketInfo> fresh = reader.read(line, index.tab_width);
    if (!fresh || !same_structure(index.lines[line], *fresh))
        return false;
    const auto [first, end] = bracket_line_entries(index, line);
    // All columns are written before any guide is computed, because a pair may have both brackets
    // on this line and needs both new values.
    for (std::uint32_t k = first; k < end; ++k) {
        const LineBracket& bracket = fresh->brackets[k - first];
        index.entries[k].char_index = bracket.index;
        index.entries[k].column = bracket.column;
    }
    for (std::uint32_t k = first; k < end; ++k) {
        BracketEntry& entry = index.entries[k];
        if (entry.partner < 0)
            continue;
        BracketEntry& partner = index.entries[static_cast<std::size_t>(entry.partner)];
        // The guide is stored on the open bracket, which may sit on another line when this entry
        // is the close.
        if (entry.open)
            set_guide(entry, partner);
        else
            set_guide(partner, entry);
    }
    index.lines[line] = std::move(*fresh);
    return true;
}

// The first line that starts after the head of the text, or after the lines the highlighter
// has covered when that is later: the index always reaches it.
std::uint64_t prefix_boundary(const Document& doc, const HighlightCacheAccess* cache,
                              std::uint64_t line_count)
{
    const std::uint64_t chars = core::text_len_chars(doc.text).value();
    std::uint64_t boundary = line_count;
    // The line holding the char at the limit is included, hence the added 1; a shorter text is
    // indexed whole.
    if (chars > k_prefix_chars)
        boundary =
            core::text_char_to_line_col(doc.text, CharIndex(k_prefix_chars)).line.value() + 1;
    if (cache != nullptr)
        boundary = std::max(boundary, cache->valid_end());
    return std::min(boundary, line_count);
}

} // namespace

// The order matters: changes are applied first, then surplus lines are cut, and only then does
// scanning resume at the first missing line. `more` asks the caller to call again.
const BracketIndex* bracket_index_refresh(Document& doc, std::uint64_t tab_width,
                                          std::uint64_t view_end, bool& more)
{
    more = false;
    if (doc.text.is_large()) {
        bracket_index_drop(doc);
        return nullptr;
    }
    BracketIndex& index = doc.carriers.find_or_add<BracketIndex>();
    BracketLineReader reader(doc);
    // Language affects which brackets count and tab width affects every column and indent, so a
    // change of either discards all lines.
    if (index.language != doc.language.id || index.tab_width != tab_width) {
        reset(index);
        index.language = doc.language.id;
        index.tab_width = tab_width;
        index.version = doc.version;
    } else if (index.version != doc.version) {
        const auto [first_line, first_char] =
            doc_first_change_since(doc.change_ring, index.version, doc.version);
        (void)first_char;
        // An all-ones first line skips both the update and the cut, so the entries stay. The
        // version moves only afterwards, because the one-line update compares the old one.
        if (first_line != ~std::uint64_t{0} && !sync_one_line(index, doc, reader))
            truncate(index, first_line);
        index.version = doc.version;
    }

    const std::uint64_t line_count = core::text_len_lines(doc.text);
    if (index.lines.size() > line_count)
        truncate(index, line_count);
    const std::uint64_t target =
        std::min(line_count, std::max(view_end, prefix_boundary(doc, reader.cache(), line_count)));
    std::uint64_t line = index.lines.size();
    // A target of 100,001 lines takes at least 26 calls: 25 of 4,000 lines and one for the last.
    const std::uint64_t stop = std::min(target, line + k_bracket_lines_per_frame);
    index.scanned_last_frame = 0;
    // The lines the highlighter did reach are still matched below.
    if (line < stop && !reader.advance_to(stop - 1))
        more = true;
    std::array<std::uint32_t, 3> counts = open_counts(index);
    for (; line < stop; ++line) {
        std::optional<LineBracketInfo> info = reader.read(line, tab_width);
        // Stopping here keeps the indexed lines contiguous; the next refresh resumes at this line.
        if (!info)
            break;
        match_line(index, std::move(*info), counts);
        ++index.scanned_last_frame;
    }
    more = more || index.lines.size() < target;
    return &index;
}

void bracket_index_drop(Document& doc)
{
    (void)doc.carriers.take<BracketIndex>();
}

std::optional<BracketPair> bracket_pair_at(const BracketIndex& index, std::uint32_t entry)
{
    if (entry >= index.entries.size())
        return std::nullopt;
    const BracketEntry& open = index.entries[entry];
    if (!open.open || open.partner < 0)
        return std::nullopt;
    const BracketEntry& close = index.entries[static_cast<std::size_t>(open.partner)];
    BracketPair pair;
    pair.open_line = open.line;
    pair.open_char = open.char_index;
    pair.close_line = close.line;
    pair.close_char = close.char_index;
    pair.open_column = open.column;
    pair.close_column = close.column;
    // The unset guide is -1, which would turn into a huge column in the unsigned result.
    pair.guide_column = static_cast<std::uint64_t>(std::max(open.guide_column, 0));
    pair.same_line = open.line == close.line;
    return pair;
}

std::pair<std::uint32_t, std::uint32_t> bracket_line_entries(const BracketIndex& index,
                                                             std::uint64_t line)
{
    // An unindexed line gives an empty range, so callers can loop over it without a check.
    if (line >= index.lines.size())
        return {0, 0};
    return {index.first_entry[line], index.first_entry[line + 1]};
}

std::optional<std::uint32_t> bracket_enclosing_pair(const BracketIndex& index, std::uint64_t line,
                                                    std::uint64_t char_in_line)
{
    if (line >= index.lines.size())
        return std::nullopt;
    // Call only for an entry with a partner, since the link is used as an index. A position on the
    // close bracket itself still counts as inside: in "a(b(c), {" char 5 belongs to the pair at 3
    // and 5, char 6 to the one opened at 1.
    const auto closes_after = [&](const BracketEntry& open) {
        const BracketEntry& close = index.entries[static_cast<std::size_t>(open.partner)];
        return close.line > line || (close.line == line && close.char_index >= char_in_line);
    };
    std::optional<std::uint32_t> best;
    const auto [first, end] = bracket_line_entries(index, line);
    for (std::uint32_t k = first; k < end; ++k) {
        const BracketEntry& e = index.entries[k];
        if (!e.open || e.partner < 0 || e.char_index > char_in_line || !closes_after(e))
            continue;
        if (!best || e.depth > index.entries[*best].depth)
            best = k;
    }
    if (best)
        return best;
    // Reached when no pair opened on this line fits. Unmatched brackets are stepped over through
    // their enclosing link, as are pairs that close before the position.
    for (std::uint32_t at = index.innermost[line]; at != k_bracket_none;) {
        const BracketEntry& e = index.entries[at];
        if (e.partner >= 0 && closes_after(e))
            return at;
        at = e.enclosing < 0 ? k_bracket_none : static_cast<std::uint32_t>(e.enclosing);
    }
    return std::nullopt;
}

namespace {

struct BracketChar {
    char32_t open = 0;
    char32_t close = 0;
    bool is_open = false;
};

std::optional<BracketChar> bracket_char(std::optional<char32_t> c)
{
    if (!c)
        return std::nullopt;
    switch (*c) {
    case '(':
    case ')':
        return BracketChar{'(', ')', *c == '('};
    case '[':
    case ']':
        return BracketChar{'[', ']', *c == '['};
    case '{':
    case '}':
        return BracketChar{'{', '}', *c == '{'};
    default:
        return std::nullopt;
    }
}

// The partner of the bracket at `at`, scanning away from it.
std::optional<std::uint64_t> partner_of(const core::Rope& rope, std::uint64_t at,
                                        const BracketChar& bracket)
{
    // Only the bracket's own kind is counted, so other kinds in between neither nest nor block the
    // match.
    const char32_t same = bracket.is_open ? bracket.open : bracket.close;
    const char32_t other = bracket.is_open ? bracket.close : bracket.open;
    // An opening bracket scans from the char after it; a closing one starts at its own offset,
    // where `prev` yields the char before it.
    core::RopeChars chars = rope.chars_at(CharIndex(bracket.is_open ? at + 1 : at));
    std::uint64_t depth = 1;
    std::uint64_t position = at;
    // A partner exactly 20,000 chars away is still found, one at 20,001 is not.
    for (std::uint64_t seen = 0; seen < k_caret_match_chars; ++seen) {
        const std::optional<char32_t> c = bracket.is_open ? chars.next() : chars.prev();
        if (!c)
            return std::nullopt;
        position = bracket.is_open ? position + 1 : position - 1;
        if (*c == same)
            ++depth;
        else if (*c == other && --depth == 0)
            return position;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> caret_bracket_match(const Document& doc,
                                                                           CharIndex caret)
{
    const core::Rope* rope = doc.text.find_rope();
    if (rope == nullptr)
        return std::nullopt;
    const std::uint64_t at = caret.value();
    std::optional<std::uint64_t> found_at;
    // The char at the caret wins over the one before it. In "f(a[1], ..." caret 5 is on "]" and
    // caret 6 just after it, and both give 3 and 5.
    std::optional<BracketChar> bracket = bracket_char(rope->char_at(caret));
    if (bracket) {
        found_at = at;
    } else if (at > 0) {
        bracket = bracket_char(rope->char_at(CharIndex(at - 1)));
        found_at = at - 1;
    }
    if (!bracket)
        return std::nullopt;
    // When the chosen bracket has no partner the result is none; the char before the caret is not
    // tried as a second choice.
    const std::optional<std::uint64_t> partner = partner_of(*rope, *found_at, *bracket);
    if (!partner)
        return std::nullopt;
    return std::pair{std::min(*found_at, *partner), std::max(*found_at, *partner)};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>>
caret_bracket_match_cached(CaretBracketMatch& memo, const Document& doc, CharIndex caret)
{
    // A search that found nothing is remembered too, so a lone bracket does not cost a full scan
    // on each call.
    if (memo.doc_id != doc.id || memo.version != doc.version || memo.caret != caret.value()) {
        memo.doc_id = doc.id;
        memo.version = doc.version;
        memo.caret = caret.value();
        memo.pair = caret_bracket_match(doc, caret);
    }
    return memo.pair;
}

} // namespace quorv::editor
