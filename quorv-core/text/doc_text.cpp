/*
 * Answers questions about lines, positions, slices and brackets of a document, and applies edits
 * to it, whichever of its two forms it holds. Most functions ask for the rope first and otherwise
 * use the large text. Bracket searches walk char by char through a cursor that hides the form,
 * while bulk slices and dense edits of a rope go through a reader that moves forward over its
 * chunks once. Positions are counted in chars; bytes matter only for size limits and for the
 * choice between editing and rebuilding a rope.
 */
#include "quorv-core/text/doc_text.h"

#include <algorithm>
#include <string>

namespace quorv::core {

namespace {

// Chars of a rope line's ending: 2 for CR LF, 1 for a lone LF or CR, 0 otherwise.
std::size_t rope_ending_chars(const RopeSlice& line)
{
    RopeChars chars = line.chars_at(line.len_chars());
    std::optional<char32_t> last = chars.prev();
    // The chars come backwards, so the LF of a CR LF is seen first and one more step back shows
    // whether a CR precedes it.
    if (last == U'\n')
        return chars.prev() == U'\r' ? 2 : 1;
    return last == U'\r' ? 1 : 0;
}

// CR and LF belong here because a rope line is read with its ending; otherwise the last char found
// on a line would be its break.
bool is_edge_blank(char32_t c)
{
    return c == U'\t' || c == U'\n' || c == U'\r' || c == U' ';
}

// Chars the backward search for an enclosing bracket may read before it gives up, which bounds the
// cost of one lookup in a huge text.
constexpr std::uint64_t enclosing_bracket_budget = 1'000'000;

// Chars of [start, end) read backwards or forwards through the text, one line at a time so
// that a large text is read in line-sized pieces.
class TextCursor {
public:
    TextCursor(const DocText& text, CharIndex at)
        : m_text(text)
        , m_pos(at)
    {
    }

    CharIndex pos() const { return m_pos; }

    std::optional<char32_t> next()
    {
        if (const Rope* rope = m_text.find_rope()) {
            // The iterator is created by the first read and then kept, so later reads walk on from
            // it instead of looking the position up in the tree again.
            if (!m_rope_chars) {
                m_rope_chars = rope->chars_at(m_pos);
            }
            std::optional<char32_t> c = m_rope_chars->next();
            // The position moves only when a char was returned, which keeps it in step with the
            // iterator at the ends of the text.
            if (c)
                ++m_pos;
            return c;
        }
        return step(true);
    }

    std::optional<char32_t> prev()
    {
        if (const Rope* rope = m_text.find_rope()) {
            if (!m_rope_chars)
                m_rope_chars = rope->chars_at(m_pos);
            std::optional<char32_t> c = m_rope_chars->prev();
            if (c)
                --m_pos;
            return c;
        }
        return step(false);
    }

private:
    // Large text: chars come from a decoded block around the position, so a long scan reads
    // the file in blocks rather than once per char.
    std::optional<char32_t> step(bool forward)
    {
        const LargeText& large = *m_text.find_large();
        CharIndex length = large.len_chars();
        if (forward ? m_pos >= length : m_pos.value() == 0)
            return std::nullopt;
        CharIndex target = forward ? m_pos : m_pos - CharIndex(1);
        // The block starts out empty and so contains no position, which makes the first read load
        // one.
        if (target < m_block_start || target >= m_block_start + CharIndex(m_block.size())) {
            CharIndex from = forward ? target
                                     : CharIndex(target.value() > large_block_chars
                                                     ? target.value() + 1 - large_block_chars
                                                     : 0);
            CharIndex to = std::min(length, from + CharIndex(large_block_chars));
            std::string bytes = large.slice_to_string(from, to);
            RopeSlice view = RopeSlice::borrowed(bytes);
            RopeChars chars = view.chars_at(CharIndex(0));
            m_block.clear();
            // Decoding to one element per char lets the following steps index the block by char
            // offset, whatever the byte length of the chars.
            while (std::optional<char32_t> c = chars.next())
                m_block.push_back(*c);
            m_block_start = from;
            if (target >= m_block_start + CharIndex(m_block.size()))
                return std::nullopt;
        }
        char32_t c = m_block[(target - m_block_start).value()];
        // After a forward step the position is just past the char, after a backward step it is the
        // char's own; callers derive the place of a found bracket from this.
        m_pos = forward ? m_pos + CharIndex(1) : target;
        return c;
    }

    static constexpr std::size_t large_block_chars = 4096;

    // Held by reference: the document must outlive the cursor and stay unedited meanwhile, because
    // neither the iterator nor the decoded block is refreshed.
    const DocText& m_text;
    CharIndex m_pos;
    std::optional<RopeChars> m_rope_chars;
    std::u32string m_block;
    CharIndex m_block_start;
};

// Works in both directions, and an empty result doubles as the test for "not a bracket".
std::optional<char32_t> matching_bracket(char32_t c)
{
    switch (c) {
    case U'(':
        return U')';
    case U'[':
        return U']';
    case U'{':
        return U'}';
    case U')':
        return U'(';
    case U']':
        return U'[';
    case U'}':
        return U'{';
    default:
        return std::nullopt;
    }
}

bool is_opener(char32_t c)
{
    return c == U'(' || c == U'[' || c == U'{';
}

// Counts nesting of one bracket kind and ignores the others. `open` is the char found at
// `bracket`, so it is a closing bracket when the scan runs backwards. In "(a(b)c)" from 0, the
// bracket at 2 raises the depth to 1, the one at 4 lowers it to 0, and the one at 6 meets depth 0
// and is the match.
std::optional<CharIndex> scan_match(const DocText& text, CharIndex bracket, char32_t open,
                                    std::uint64_t budget)
{
    std::optional<char32_t> close = matching_bracket(open);
    bool forward = is_opener(open);
    std::uint64_t depth = 0;
    // Both directions start beyond the bracket itself, which would otherwise be counted as a
    // nested one.
    TextCursor cursor(text, forward ? bracket + CharIndex(1) : bracket);
    for (std::uint64_t seen = 0; seen < budget; ++seen) {
        std::optional<char32_t> c = forward ? cursor.next() : cursor.prev();
        if (!c)
            return std::nullopt;
        if (*c == open) {
            ++depth;
        } else if (*c == close) {
            if (depth == 0)
                return forward ? cursor.pos() - CharIndex(1) : cursor.pos();
            --depth;
        }
    }
    // A spent budget gives the same answer as a missing match, so callers can't tell the two
    // apart.
    return std::nullopt;
}

} // namespace

DocText::DocText() = default;

DocText::DocText(Rope rope)
    : m_text(std::move(rope))
{
}

DocText::DocText(LargeText large)
    : m_text(std::make_unique<LargeText>(std::move(large)))
{
}

// The pointer must not be null: the text functions dereference it whenever there is no rope.
DocText::DocText(std::unique_ptr<LargeText> large)
    : m_text(std::move(large))
{
}

// A unique_ptr can't be copied, so a large text is copied into an object of its own.
DocText::DocText(const DocText& other)
{
    if (const LargeText* large = other.find_large())
        m_text = std::make_unique<LargeText>(*large);
    else
        m_text = *other.find_rope();
}

DocText& DocText::operator=(const DocText& other)
{
    // The copy is complete before it is moved in, so an exception while copying leaves the old
    // text in place.
    if (this != &other)
        *this = DocText(other);
    return *this;
}

DocText::~DocText() = default;

const LargeText* DocText::find_large() const
{
    const auto* large = std::get_if<std::unique_ptr<LargeText>>(&m_text);
    // Null both for a rope and for a large text that has been moved away.
    return large ? large->get() : nullptr;
}

LargeText* DocText::find_large()
{
    auto* large = std::get_if<std::unique_ptr<LargeText>>(&m_text);
    return large ? large->get() : nullptr;
}

// Without a rope the document must hold a large text, so the pointer is used unchecked; the
// lookups below rely on the same either-or.
CharIndex text_len_chars(const DocText& text)
{
    if (const Rope* rope = text.find_rope())
        return rope->len_chars();
    return text.find_large()->len_chars();
}

std::size_t text_len_lines(const DocText& text)
{
    if (const Rope* rope = text.find_rope())
        return rope->len_lines();
    return text.find_large()->len_lines();
}

TextLine text_line(const DocText& text, LineIndex line)
{
    if (const Rope* rope = text.find_rope())
        return TextLine(rope->line(line));
    return text.find_large()->line_text(line);
}

CharIndex text_line_to_char(const DocText& text, LineIndex line)
{
    if (const Rope* rope = text.find_rope())
        return rope->line_to_char(line);
    return text.find_large()->line_to_char(line).chr;
}

CharIndex text_line_len_chars(const DocText& text, LineIndex line)
{
    if (const Rope* rope = text.find_rope()) {
        RopeSlice slice = rope->line(line);
        // The rope counts the ending as part of the line: "ab" with CR LF has 4 chars, 2 of them
        // ending, which leaves 2.
        return slice.len_chars() - CharIndex(rope_ending_chars(slice));
    }
    return text.find_large()->line_len_chars(line);
}

std::string text_slice_to_string(const DocText& text, CharIndex start, CharIndex end)
{
    if (const Rope* rope = text.find_rope())
        return rope->slice_to_string(start, end);
    return text.find_large()->slice_to_string(start, end);
}

std::string text_line_to_string(const DocText& text, LineIndex line)
{
    const CharIndex start = text_line_to_char(text, line);
    return text_slice_to_string(text, start, start + text_line_len_chars(text, line));
}

LineIndex text_char_to_line(const DocText& text, CharIndex at)
{
    if (const Rope* rope = text.find_rope())
        return rope->char_to_line(std::min(at, rope->len_chars()));
    return text.find_large()->char_to_line(at);
}

LineCol text_char_to_line_col(const DocText& text, CharIndex at)
{
    at = std::min(at, text_len_chars(text));
    LineIndex line = text_char_to_line(text, at);
    CharIndex column = at - text_line_to_char(text, line);
    // In a rope with "ab", CR LF, "cd", position 3 lies between CR and LF: its raw column 3 is cut
    // to 2, the end of the line's text.
    return LineCol{line, std::min(column, text_line_len_chars(text, line))};
}

CharIndex doc_line_col_to_char(const DocText& text, LineIndex line, CharIndex column)
{
    line = std::min(line, LineIndex(text_len_lines(text) - 1));
    // Column 10 on the line "abc" becomes 3, so the result stays before the line break instead of
    // running into the next line.
    return text_line_to_char(text, line) + std::min(column, text_line_len_chars(text, line));
}

CharSpan doc_line_char_span(const DocText& text, LineIndex line)
{
    CharIndex start = text_line_to_char(text, line);
    // The last line has no following start to end at, so the text length is used. For "ab", LF,
    // "cd" the spans are [0, 3) and [3, 5).
    CharIndex end = line.value() + 1 < text_len_lines(text)
                        ? text_line_to_char(text, line + LineIndex(1))
                        : text_len_chars(text);
    return CharSpan{start, end};
}

namespace {

/// A rope rebuilt in one pass costs about as much as one tree edit for every few KiB of text.
constexpr std::uint64_t k_rope_rebuild_bytes_per_edit = 4096;

/// Copies or skips whole chars of a rope's chunks, in order.
class RopeChunkReader {
public:
    explicit RopeChunkReader(const Rope& rope)
        : m_chunks(rope.chunks())
    {
    }

    /// Hands the next `chars` chars to `out` (all that is left when fewer remain).
    template <typename Out>
    void take(std::uint64_t chars, Out&& out)
    {
        // A request may span chunks: with 5 chars left in the current one, taking 7 hands over
        // those 5 and then the first 2 of the next.
        while (chars > 0) {
            if (m_chunk.empty()) {
                std::optional<std::string_view> next = m_chunks.next();
                if (!next)
                    return;
                m_chunk = *next;
                m_chunk_chars = utf8_char_count(m_chunk);
            }
            if (m_chunk_chars <= chars) {
                out(m_chunk);
                chars -= m_chunk_chars;
                m_chunk = {};
                m_chunk_chars = 0;
                continue;
            }
            // Cutting at the byte where a char starts keeps multi-byte chars whole in both parts.
            const std::size_t bytes = utf8_byte_of_char(m_chunk, chars);
            out(m_chunk.substr(0, bytes));
            m_chunk.remove_prefix(bytes);
            m_chunk_chars -= chars;
            chars = 0;
        }
    }

    // The held remainder has to go first to keep the text in order. Make this the last call on a
    // reader: the remainder is not cleared, so a second call would append it again.
    void rest(RopeBuilder& builder)
    {
        if (!m_chunk.empty())
            builder.append(m_chunk);
        while (std::optional<std::string_view> next = m_chunks.next())
            builder.append(*next);
    }

private:
    RopeChunks m_chunks;
    // The part of the current chunk not yet taken. The count below describes exactly this view, so
    // the two must change together.
    std::string_view m_chunk;
    std::uint64_t m_chunk_chars = 0;
};

/// The rope with replacements applied that are ascending, do not overlap and are given in
/// positions of the rope.
Rope rope_rebuilt(const Rope& rope, std::span<const LargeReplace> ascending_old)
{
    RopeBuilder builder;
    RopeChunkReader reader(rope);
    std::uint64_t at = 0;
    const auto keep = [&](std::string_view bytes) { builder.append(bytes); };
    const auto drop = [](std::string_view) {};
    for (const LargeReplace& r : ascending_old) {
        // Keeps the gap since the previous replacement; out of order or overlapping input would
        // make this unsigned difference wrap. For "abcdef" with 2 chars at 1 replaced by "X" and 1
        // char at 4 removed: keep "a", drop "bc", add "X", keep "d", drop "e", and the rest "f"
        // gives "aXdf".
        reader.take(r.start.value() - at, keep);
        reader.take(r.removed.value(), drop);
        builder.append(r.inserted);
        at = r.start.value() + r.removed.value();
    }
    reader.rest(builder);
    return builder.finish();
}

} // namespace

std::optional<std::string> doc_slice_capped(const DocText& text, CharIndex start, CharIndex end)
{
    // An empty or reversed range is an empty string, not the missing value that stands for "too
    // long".
    if (start >= end)
        return std::string();
    std::uint64_t bytes = 0;
    if (const Rope* rope = text.find_rope()) {
        CharIndex length = rope->len_chars();
        bytes = rope->char_to_byte(std::min(end, length)).value() -
                rope->char_to_byte(std::min(start, length)).value();
    } else {
        bytes = text.find_large()->slice_len_bytes(start, end);
    }
    // A range of exactly the cap is still copied.
    if (bytes > doc_slice_byte_cap)
        return std::nullopt;
    return text_slice_to_string(text, start, end);
}

std::optional<std::vector<std::string>> doc_slices_capped(const DocText& text,
                                                          std::span<const CharSpan> ranges)
{
    std::vector<std::string> out;
    out.reserve(ranges.size());
    bool in_order = true;
    // The reader can't go back, so each range must start at or after the end of the one before;
    // ranges that touch are fine.
    for (std::size_t i = 0; i < ranges.size() && in_order; ++i)
        in_order = ranges[i].start <= ranges[i].end &&
                   (i == 0 || ranges[i - 1].end <= ranges[i].start);
    const Rope* rope = text.find_rope();
    if (rope == nullptr || !in_order) {
        for (const CharSpan& range : ranges) {
            std::optional<std::string> slice = doc_slice_capped(text, range.start, range.end);
            // One range over the cap discards the whole result, including slices already copied.
            if (!slice)
                return std::nullopt;
            out.push_back(std::move(*slice));
        }
        return out;
    }
    RopeChunkReader reader(*rope);
    std::uint64_t at = 0;
    for (const CharSpan& range : ranges) {
        // A char takes at most 4 bytes: only a range of more chars than a quarter of the cap
        // can pass it, and only such a range is measured before it is read.
        const std::uint64_t chars = range.end.value() - range.start.value();
        if (chars > doc_slice_byte_cap / 4 && rope->char_to_byte(range.end).value() -
                                                      rope->char_to_byte(range.start).value() >
                                                  doc_slice_byte_cap)
            return std::nullopt;
        reader.take(range.start.value() - at, [](std::string_view) {});
        // An empty range gets its string too, so result i belongs to range i.
        std::string& slice = out.emplace_back();
        reader.take(chars, [&](std::string_view bytes) { slice.append(bytes); });
        at = range.end.value();
    }
    return out;
}

CharsBefore text_chars_before(const DocText& text, CharIndex at, CharIndex count)
{
    CharIndex end = at + count;
    // Copies no more than is needed: position 10 with count 5 reads [13, 15). With count 1 just
    // one char is read and with 0 none, so chars before the position are never reported.
    CharIndex start = end - std::min(count, CharIndex(2));
    std::string slice = text_slice_to_string(text, start, end);
    RopeSlice view = RopeSlice::borrowed(slice);
    RopeChars chars = view.chars_at(view.len_chars());
    CharsBefore result;
    result.last = chars.prev();
    if (result.last)
        result.before_last = chars.prev();
    return result;
}

std::optional<char32_t> text_line_edge_char(const DocText& text, LineIndex line, bool from_end)
{
    TextLine content = text_line(text, line);
    RopeSlice view = text_line_as_rope_slice(content);
    RopeChars chars = view.chars_at(from_end ? view.len_chars() : CharIndex(0));
    while (std::optional<char32_t> c = from_end ? chars.prev() : chars.next()) {
        if (!is_edge_blank(*c))
            return c;
    }
    return std::nullopt;
}

std::optional<LineIndex> text_find_fence_line(const DocText& text, LineIndex start, LineIndex last)
{
    constexpr std::uint64_t fence_line_limit = 40'012;
    std::uint64_t limit = fence_line_limit;
    // A large text may have a lower cap of its own; the smaller limit wins.
    if (const LargeText* large = text.find_large())
        limit = std::min(limit, large->line_byte_cap());
    std::size_t stop = std::max(start, last).value();
    std::size_t lines = text_len_lines(text);
    for (std::size_t line = 1; line <= stop && line < lines; ++line) {
        std::string content;
        if (const Rope* rope = text.find_rope()) {
            RopeSlice slice = rope->line(LineIndex(line));
            if (slice.len_bytes().value() > limit)
                continue;
            content = slice.to_string();
        } else {
            // Asking for one more than the limit makes a longer line recognizable by its size
            // without fetching all of it.
            TextLine owned = text.find_large()->line_prefix(LineIndex(line), limit + 1);
            content = *owned.find_owned();
            if (content.size() > limit)
                continue;
        }
        // Blanks are cut at the end only, so "---" followed by spaces counts and an indented one
        // does not. A blank line gives npos.
        std::size_t end = content.find_last_not_of(" \t\n\f\r");
        if (end != std::string::npos && content.substr(0, end + 1) == "---")
            return LineIndex(line);
    }
    return std::nullopt;
}

// Reads backwards and stacks closing brackets until their openers turn up. In "(a[b]c" from 6, the
// "]" is stacked, the "[" removes it, and the "(" meets an empty stack and is the answer, 0.
std::optional<CharIndex> text_enclosing_open_bracket(const DocText& text, CharIndex at)
{
    std::vector<char32_t> pending;
    TextCursor cursor(text, std::min(at, text_len_chars(text)));
    for (std::uint64_t seen = 0; seen < enclosing_bracket_budget; ++seen) {
        std::optional<char32_t> c = cursor.prev();
        if (!c)
            return std::nullopt;
        if (*c == U')' || *c == U']' || *c == U'}') {
            pending.push_back(*c);
        } else if (is_opener(*c)) {
            if (pending.empty())
                return cursor.pos();
            // An opener of another kind than the latest pending closer is passed over and the
            // closer stays pending.
            if (pending.back() == matching_bracket(*c))
                pending.pop_back();
        }
    }
    return std::nullopt;
}

std::optional<BracketMatch> text_bracket_match(const DocText& text, CharIndex at,
                                               std::uint64_t budget)
{
    CharIndex length = text_len_chars(text);
    at = std::min(at, length);
    // The char before the position is tried first. If it is no bracket or has no match, the char
    // at the position gets its turn, with a full budget again: in ")(a)" at 1, the bracket at 0
    // fails and the one at 1 matches 3.
    std::vector<CharIndex> candidates;
    if (at.value() > 0)
        candidates.push_back(at - CharIndex(1));
    if (at < length)
        candidates.push_back(at);
    for (CharIndex bracket : candidates) {
        std::string c = text_slice_to_string(text, bracket, bracket + CharIndex(1));
        std::optional<char32_t> value = RopeSlice::borrowed(c).char_at(CharIndex(0));
        if (!value || !matching_bracket(*value))
            continue;
        if (std::optional<CharIndex> match = scan_match(text, bracket, *value, budget))
            return BracketMatch{bracket, *match};
    }
    return std::nullopt;
}

LineEnding text_detect_line_ending(const Rope& text)
{
    // The first break decides; a text without one is LF.
    constexpr std::size_t look_lines = 100;
    std::size_t lines = std::min(text.len_lines(), look_lines);
    // The final line of a text has no break to judge, so the last line counted is left out and a
    // one-line text goes straight to LF.
    for (std::size_t line = 0; line + 1 < lines; ++line) {
        RopeSlice slice = text.line(LineIndex(line));
        RopeChars chars = slice.chars_at(slice.len_chars());
        std::optional<char32_t> last = chars.prev();
        if (last == U'\n')
            return chars.prev() == U'\r' ? LineEnding::CrLf : LineEnding::Lf;
        if (last == U'\r')
            return LineEnding::Cr;
    }
    return LineEnding::Lf;
}

void text_replace(DocText& text, CharIndex start, CharIndex removed, std::string_view inserted)
{
    if (Rope* rope = text.find_rope()) {
        // The rope takes an end position, the large text below the number of chars removed.
        rope->replace(start, start + removed, inserted);
        return;
    }
    text.find_large()->apply_change(start, removed, inserted);
}

void text_replace_batch(DocText& text, std::span<const LargeReplace> replaces)
{
    if (LargeText* large = text.find_large()) {
        large->apply_batch(replaces);
        return;
    }
    Rope& rope = *text.find_rope();
    // The size test also keeps the division away from zero. A rope of 102,400 bytes with 50
    // replacements has 2,048 bytes for each and is rebuilt; with 10 it has 10,240 and is edited in
    // place.
    if (replaces.size() >= 2 &&
        rope.len_bytes().value() / replaces.size() < k_rope_rebuild_bytes_per_edit) {
        // The rebuild needs positions in the text as it was before the batch; when they can't be
        // given, the edits below are made one by one.
        if (std::optional<std::vector<LargeReplace>> old = large_replaces_in_old_text(replaces)) {
            rope = rope_rebuilt(rope, *old);
            return;
        }
    }
    // Each position refers to the text left by the earlier replacements, so the order must be
    // kept.
    for (const LargeReplace& r : replaces)
        rope.replace(r.start, r.start + r.removed, r.inserted);
}

// Reads the document at the time of each call, so it must still exist then, and an edit between
// calls shifts the ranges that follow.
std::optional<CharSpan> LineColumnRanges::next()
{
    while (m_next < m_items.size()) {
        // Advancing before the checks means a skipped item is not looked at again.
        const LineColumns& item = m_items[m_next++];
        // Checked before the start lookup, because a rope expects an existing line.
        if (item.line.value() >= text_len_lines(*m_text))
            continue;
        CharIndex start = text_line_to_char(*m_text, item.line);
        // The end is compared with the length of the whole text, not of the line. A line starting
        // at 10 with columns 2 to 5 gives [12, 15), provided the text has at least 15 chars.
        if (start + item.end > text_len_chars(*m_text))
            continue;
        return CharSpan{start + item.start, start + item.end};
    }
    return std::nullopt;
}

} // namespace quorv::core
