/*
 * Finds where tokens end: numbers, backslash escapes, quoted strings, nested comments, literals,
 * code fences and heredocs. The functions take byte offsets into one text plus an exclusive bound,
 * keep no state between calls and answer with offsets into that same text. An unclosed comment,
 * fence or heredoc yields the bound itself. quoted_scan also produces output, sending string and
 * escape spans to a SpanWriter in text order, while the others just measure. The fence and heredoc
 * searches go line by line through line_end.
 */
#include "welk-hl/vm/engine.h"

#include <algorithm>
#include <cstring>

namespace welk::hl::detail {

namespace {

bool is_hex(std::uint8_t c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_letter(std::uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::uint32_t skip_while(std::string_view text, std::uint32_t end, std::uint32_t p,
                         bool (*accept)(std::uint8_t))
{
    while (p < end && accept(at(text, p)))
        ++p;
    return p;
}

// Returns the offset of the line feed itself, so callers step over it with e + 1. Needs from <=
// to, because the unsigned to - from would otherwise wrap.
std::uint32_t line_end(std::string_view text, std::uint32_t from, std::uint32_t to)
{
    const void* found = std::memchr(text.data() + from, '\n', to - from);
    return found == nullptr
               ? to
               : static_cast<std::uint32_t>(static_cast<const char*>(found) - text.data());
}

} // namespace

// Tries a 0b, 0o or 0x prefix first, since those forms take no point or exponent; otherwise it
// reads digits, an optional fraction and an optional exponent. A prefix with no digits after it
// still counts as two bytes.
std::uint32_t number_end(std::string_view text, std::uint32_t end, std::uint32_t p)
{
    const auto digits = [](std::uint8_t c) {
        return is_digit(c) || c == '_';
    };
    if (p >= end)
        return p;
    if (at(text, p) == '0' && p + 1 < end) {
        const std::uint8_t radix = at(text, p + 1);
        if (radix == 'b' || radix == 'B')
            return skip_while(text, end, p + 2,
                              [](std::uint8_t c) { return c == '0' || c == '1' || c == '_'; });
        if (radix == 'o' || radix == 'O')
            return skip_while(text, end, p + 2,
                              [](std::uint8_t c) { return (c >= '0' && c <= '7') || c == '_'; });
        if (radix == 'x' || radix == 'X')
            return skip_while(text, end, p + 2,
                              [](std::uint8_t c) { return is_hex(c) || c == '_'; });
    }
    std::uint32_t q = p;
    if (at(text, q) == '.') {
        q = skip_while(text, end, q + 1, digits);
    } else {
        q = skip_while(text, end, q, digits);
        // The point is taken when a digit or a complete exponent follows it, so 1.x ends after the
        // 1 while 1.e5 is one number.
        if (q < end && at(text, q) == '.' && q + 1 < end) {
            const std::uint8_t after = at(text, q + 1);
            if (is_digit(after)) {
                q = skip_while(text, end, q + 1, digits);
            } else if (after == 'e' || after == 'E') {
                std::uint32_t e = q + 2;
                if (e < end && (at(text, e) == '+' || at(text, e) == '-'))
                    ++e;
                if (e < end && is_digit(at(text, e)))
                    q = q + 1; // the point belongs to the number; the exponent follows
            }
        }
    }
    // The exponent is taken whole or not at all: in 1e no digit follows the e, so q stays after
    // the 1.
    if (q < end && (at(text, q) == 'e' || at(text, q) == 'E')) {
        std::uint32_t e = q + 1;
        if (e < end && (at(text, e) == '+' || at(text, e) == '-'))
            ++e;
        if (e < end && is_digit(at(text, e)))
            q = skip_while(text, end, e, digits);
    }
    return q;
}

std::uint32_t escape_end(std::string_view text, std::uint32_t end, std::uint32_t b,
                         std::uint8_t flags)
{
    if (b + 1 >= end)
        return end;
    const std::uint8_t c = at(text, b + 1);
    const auto hex_digits = [&](std::uint32_t from, std::uint32_t most) {
        std::uint32_t q = from;
        while (q < end && q - from < most && is_hex(at(text, q)))
            ++q;
        return q;
    };
    if (flags != 0) {
        if (c == 'x' && (flags & 1) != 0)
            return hex_digits(b + 2, 2);
        if (c == 'u' && (flags & 8) != 0 && b + 2 < end && at(text, b + 2) == '{') {
            std::uint32_t q = b + 3;
            bool digit = false;
            while (q < end && (is_hex(at(text, q)) || at(text, q) == '_' || at(text, q) == ' ')) {
                digit = digit || is_hex(at(text, q));
                ++q;
            }
            if (digit && q < end && at(text, q) == '}')
                return q + 1;
            return b + 2;
        }
        if (c == 'u' && (flags & 2) != 0)
            return hex_digits(b + 2, 4);
        if (c == 'U' && (flags & 4) != 0)
            return hex_digits(b + 2, 8);
        if ((flags & 16) != 0 && c >= '0' && c <= '7') {
            std::uint32_t q = b + 1;
            while (q < end && q - (b + 1) < 3 && at(text, q) >= '0' && at(text, q) <= '7')
                ++q;
            return q;
        }
    }
    // CR LF counts as one line break; otherwise the line feed would be left behind as string text.
    if (c == '\r' && b + 2 < end && at(text, b + 2) == '\n')
        return b + 3;
    if (c >= 0x80)
        return next_char(text, b + 1, end);
    return b + 2;
}

// Handles no escapes: a backslash is an ordinary byte here. The result lies past the closing
// quote, but at the line feed when that ends a single-line string.
std::uint32_t quoted_simple_end(std::string_view text, std::uint32_t end, std::uint32_t p,
                                std::uint8_t quote, bool multi_line)
{
    for (std::uint32_t i = p; i < end; ++i) {
        const std::uint8_t c = at(text, i);
        if (c == quote)
            return i + 1;
        if (c == '\n' && !multi_line)
            return i;
    }
    return end;
}

// a is the start of the text not yet emitted and i the scan position, so a span can begin before
// the point where scanning starts. In mode 2 escapes become spans of their own; in other modes
// they are stepped over and the string stays one span.
std::uint32_t quoted_scan(std::string_view text, std::uint32_t end, std::uint32_t a,
                          std::uint32_t i, const QuotedRule& rule, const SpanWriter& writer)
{
    const bool multi_line = (rule.flags & 4) != 0;
    const std::uint8_t mode = rule.flags & 3;
    while (i < end) {
        const std::uint8_t c = at(text, i);
        if (c == rule.quote) {
            span_emit(writer, a, i + 1, rule.style);
            return i + 1;
        }
        if (c == '\n' && !multi_line) {
            span_emit(writer, a, i, rule.style);
            return i;
        }
        if (c == '\\' && i + 1 < end) {
            if (mode == 2) {
                span_emit(writer, a, i, rule.style);
                a = escape_end(text, end, i, rule.escape_flags);
                // i still marks the backslash, so the escape is [i, a) and plain string text
                // resumes at a.
                span_emit(writer, i, a, style::escape);
                i = a;
                continue;
            }
            // Stepping over the escaped byte keeps an escaped quote from closing the string. In a
            // single-line string a line feed is left for the next round, which ends the string
            // there.
            i += (at(text, i + 1) == '\n' && !multi_line) ? 1 : 2;
            continue;
        }
        ++i;
    }
    span_emit(writer, a, end, rule.style);
    return end;
}

bool starts_with_at(std::string_view text, std::uint32_t end, std::uint32_t p,
                    std::string_view bytes, bool fold)
{
    // Clamping p keeps the unsigned subtraction from wrapping when p lies past end.
    if (bytes.size() > end - std::min(p, end))
        return false;
    if (!fold)
        return std::memcmp(text.data() + p, bytes.data(), bytes.size()) == 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (ascii_lower(at(text, p + static_cast<std::uint32_t>(i))) !=
            ascii_lower(static_cast<std::uint8_t>(bytes[i])))
            return false;
    return true;
}

std::uint32_t nested_comment_end(std::string_view text, std::uint32_t end, std::uint32_t u,
                                 std::string_view open, std::string_view close)
{
    if (close.empty())
        return end;
    std::uint32_t depth = 1;
    std::uint32_t q = u;
    while (q < end) {
        const std::string_view rest = text.substr(q, end - q);
        const std::size_t c = rest.find(close);
        if (c == std::string_view::npos)
            return end;
        // Only an open before this close matters, so the search stops there.
        const std::size_t o =
            open.empty() ? std::string_view::npos : rest.substr(0, c + open.size() - 1).find(open);
        // With identical delimiters no open can begin before the close, so the first hit closes
        // the comment.
        if (o != std::string_view::npos && o < c) {
            ++depth;
            q += static_cast<std::uint32_t>(o + open.size());
        } else {
            --depth;
            q += static_cast<std::uint32_t>(c + close.size());
            if (depth == 0)
                return q;
        }
    }
    return end;
}

Found find_literal(std::string_view text, std::uint32_t from, std::uint32_t to,
                   std::string_view needle, bool fold, const ClassSet* follow)
{
    if (needle.empty() || from > to || needle.size() > to - from)
        return {};
    const auto n = static_cast<std::uint32_t>(needle.size());
    const auto accept = [&](std::uint32_t i) {
        if (!starts_with_at(text, to, i, needle, fold))
            return false;
        // A match that ends exactly at to passes, as there is no following byte to test.
        return follow == nullptr || i + n >= to || follow->contains(at(text, i + n));
    };
    const auto first = static_cast<std::uint8_t>(needle[0]);
    // memchr looks for a single byte value, so a first letter that may have either case is
    // searched byte by byte.
    if (fold && is_letter(first)) {
        for (std::uint32_t i = from; i + n <= to; ++i)
            if (ascii_lower(at(text, i)) == ascii_lower(first) && accept(i))
                return {true, i};
        return {};
    }
    std::uint32_t i = from;
    while (i + n <= to) {
        // The length covers just the starts where the whole needle still fits; the loop condition
        // keeps it at 1 or more.
        const void* hit = std::memchr(text.data() + i, first, to - n + 1 - i);
        if (hit == nullptr)
            return {};
        i = static_cast<std::uint32_t>(static_cast<const char*>(hit) - text.data());
        if (accept(i))
            return {true, i};
        ++i;
    }
    return {};
}

// A closing line has up to indent leading spaces, at least count fence bytes, then blanks alone.
// The range starts at the line's first byte and leaves out its line feed.
LineRange find_fence_close(std::string_view text, std::uint32_t from, std::uint32_t to,
                           std::uint8_t fence, std::uint32_t count, std::uint32_t indent)
{
    std::uint32_t s = from;
    while (s < to) {
        const std::uint32_t e = line_end(text, s, to);
        std::uint32_t i = s;
        while (i < e && i - s < indent && at(text, i) == ' ')
            ++i;
        std::uint32_t run = i;
        while (run < e && at(text, run) == fence)
            ++run;
        // run > i demands one fence byte even when count is 0.
        if (run - i >= count && run > i) {
            std::uint32_t rest = run;
            while (rest < e &&
                   (at(text, rest) == ' ' || at(text, rest) == '\t' || at(text, rest) == '\r'))
                ++rest;
            if (rest == e)
                return {s, e};
        }
        s = e + 1;
    }
    return {to, to};
}

// Bits in flags: 1 permits leading spaces, 2 leading tabs, 4 lets text follow the tag. The range
// includes the indentation.
LineRange find_heredoc_end(std::string_view text, std::uint32_t from, std::uint32_t to,
                           std::string_view tag, std::uint8_t flags)
{
    const bool spaces = (flags & 1) != 0;
    const bool tabs = (flags & 2) != 0;
    const bool prefix = (flags & 4) != 0;
    const auto n = static_cast<std::uint32_t>(tag.size());
    std::uint32_t s = from;
    while (s < to) {
        const std::uint32_t e = line_end(text, s, to);
        std::uint32_t i = s;
        while (i < e && ((spaces && at(text, i) == ' ') || (tabs && at(text, i) == '\t')))
            ++i;
        // Leaves a trailing CR out of the comparison so that CR LF text matches; e > i keeps a
        // from falling before i.
        const std::uint32_t a = (e > i && at(text, e - 1) == '\r') ? e - 1 : e;
        if (prefix) {
            if (starts_with_at(text, a, i, tag, false)) {
                const std::uint32_t after = i + n;
                if (after == a)
                    return {s, e};
                const std::uint8_t c = at(text, after);
                // The tag must not run on into a longer word: EOF; ends the heredoc, EOFX does
                // not. Bytes from 0x80 up count as part of a word.
                if (!is_letter(c) && !is_digit(c) && c != '_' && c < 0x80)
                    return {s, after};
            }
        } else if (a - i == n && text.substr(i, n) == tag) {
            return {s, e};
        }
        s = e + 1;
    }
    return {to, to};
}

} // namespace welk::hl::detail
