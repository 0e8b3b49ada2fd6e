/*
 * Small operations on rope views and strings of lines, and the collection of a run of lines into
 * one buffer. For that run, text_lines_into_scratch fixes one length threshold and asks
 * scratch_line_text for each line, which measures the line before it copies it. A line that is too
 * long comes back as none and is stored as an empty line marked cut, so that entries stay in step
 * with line numbers.
 */
#include "quorv-core/text/lines.h"

#include <algorithm>
#include <optional>

namespace quorv::core {

namespace {

// The text of a line without its ending, or none when it is longer than `threshold` bytes
// (then it is not read at all).
std::optional<std::string_view> scratch_line_text(const DocText& text, LineIndex line,
                                                  std::uint64_t threshold, std::string& owned)
{
    if (const Rope* rope = text.find_rope()) {
        const CharIndex start = text_line_to_char(text, line);
        const RopeSlice slice = rope->slice(start, start + text_line_len_chars(text, line));
        // Measured before the copy, so the capped append below never has to cut.
        if (slice.len_bytes().value() > threshold)
            return std::nullopt;
        owned.clear();
        string_push_slice_capped(owned, slice, threshold);
        // The view lasts until the next call refills owned, so the caller must copy the text
        // first.
        return std::string_view(owned);
    }
    // A large text's line length may itself be cut at its byte cap: measure up to the next
    // line's start, ending included.
    const LargeText& large = *text.find_large();
    const CharSpan span = doc_line_char_span(text, line);
    std::uint64_t bytes = large.slice_len_bytes(span.start, span.end);
    if (line.value() + 1 < text_len_lines(text)) {
        // The length test keeps span.end - 2 from reaching before the line. "a\r\n" measures 3
        // bytes and keeps 1; a lone "\n" measures 1 and keeps 0.
        const bool crlf = span.end.value() - span.start.value() >= 2 &&
                          large.slice_to_string(span.end - CharIndex(2), span.end) == "\r\n";
        bytes -= crlf ? 2 : 1;
    }
    if (bytes > threshold)
        return std::nullopt;
    owned = *large_line_prefix(large, line, threshold).find_owned();
    return std::string_view(owned);
}

} // namespace

std::uint64_t slice_leading_blank_count(const RopeSlice& view)
{
    RopeChars chars = view.chars_at(CharIndex(0));
    std::uint64_t count = 0;
    while (std::optional<char32_t> c = chars.next()) {
        if (*c != ' ' && *c != '\t')
            break;
        ++count;
    }
    return count;
}

bool slice_first_non_blank_char(const RopeSlice& view)
{
    // The blanks reach the end when both counts agree: two spaces give 2 of 2, while a space and a
    // letter give 1 of 2.
    return slice_leading_blank_count(view) == view.len_chars().value();
}

bool slice_starts_with(const RopeSlice& view, std::string_view text)
{
    RopeChars chars = view.chars_at(CharIndex(0));
    std::size_t pos = 0;
    while (pos < text.size()) {
        // utf8_next moves pos past one whole char, so the comparison runs by char, not by byte. A
        // view that ends first fails, and an empty text matches any view.
        const char32_t want = utf8_next(text, pos);
        const std::optional<char32_t> have = chars.next();
        if (!have || *have != want)
            return false;
    }
    return true;
}

void string_push_slice_capped(std::string& out, const RopeSlice& view, std::size_t cap)
{
    RopeChunks chunks = view.chunks();
    while (std::optional<std::string_view> chunk = chunks.next()) {
        if (out.size() + chunk->size() <= cap) {
            out.append(*chunk);
            continue;
        }
        // The string may already be longer than cap on entry, where a plain subtraction would
        // wrap. With a cap of 10 and 8 bytes held, 2 remain, and a 3-byte char at that place is
        // left out whole.
        const std::size_t room = cap > out.size() ? cap - out.size() : 0;
        out.append(chunk->substr(0, utf8_prefix_within(*chunk, room)));
        // Ends at the first chunk that is cut; going on could append a later, shorter chunk behind
        // a gap.
        return;
    }
}

bool text_is_blank_line(std::string_view text)
{
    // Only the trailing run of line breaks is dropped: "\n" is blank, but "\n " is not, as its
    // line feed stands before a space.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] != ' ' && text[i] != '\t')
            return false;
    }
    return true;
}

bool text_lines_into_scratch(LineScratch& scratch, const DocText& text, ScratchLineRules rules,
                             LineIndex from, LineIndex to, std::size_t budget)
{
    scratch.text.clear();
    scratch.lines.clear();
    const bool wide = rules.block_comments || rules.long_bracket_comments;
    const std::uint64_t cap = wide ? scratch_wide_line_cap : scratch_line_cap;
    // A large text may have a lower line cap of its own. With 100 there and 40,008 here, a
    // 150-byte line already counts as too long.
    std::uint64_t threshold = cap;
    if (const LargeText* large = text.find_large(); large != nullptr && large->has_capped_lines())
        threshold = std::min(threshold, large->line_byte_cap());
    const std::uint64_t last = std::min<std::uint64_t>(to.value(), text_len_lines(text));
    std::string owned;
    for (std::uint64_t line = from.value(); line < last; ++line) {
        std::optional<std::string_view> content =
            scratch_line_text(text, LineIndex(line), threshold, owned);
        // Applies to narrow rules only: 10,001 two-byte chars take 20,002 bytes, which pass the
        // byte threshold but are dropped here.
        if (content && !wide && utf8_count_chars(*content) > scratch_line_char_cap)
            content.reset();
        const std::size_t size = content ? content->size() : 0;
        // The 1 is the line break, which is all that a cut line costs. On false, the lines
        // collected so far stay in scratch, and their number tells where to go on.
        if (scratch.text.size() + size + 1 > budget)
            return false;
        const std::size_t start = scratch.text.size();
        if (content)
            scratch.text += *content;
        // Recorded before the line break is added, so that end leaves it out: "a" and "bc" become
        // [0, 1) and [2, 4).
        scratch.lines.push_back({start, scratch.text.size(), !content});
        scratch.text.push_back('\n');
    }
    return true;
}

void push_utf16_escapes(std::string& out, char32_t c, EscapeCase hex_case)
{
    const char* digits = hex_case == EscapeCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    auto push_unit = [&](std::uint32_t unit) {
        out += "\\u";
        // Shifts of 12, 8, 4 and 0 keep the leading zeros, so 0x41 is written as 0041.
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(digits[(unit >> shift) & 0xF]);
    };
    if (c < 0x10000) {
        push_unit(c);
    } else {
        // A char past 0xFFFF needs a surrogate pair, ten bits in each half. 0x1F600 leaves 0xF600,
        // which gives 0xD83D and 0xDE00.
        const std::uint32_t v = c - 0x10000;
        push_unit(0xD800 + (v >> 10));
        push_unit(0xDC00 + (v & 0x3FF));
    }
}

} // namespace quorv::core
