/*
 * Turns byte ranges reported over several joined lines into per-line tokens measured in
 * characters. Each range goes through write, which first lets track_block look for heredoc and
 * block scalar bodies when the tracker is on, then cuts the range at line boundaries and appends
 * the pieces to the block. The cursor made of current, pos_byte and pos_char moves forward, so
 * ranges have to arrive in text order.
 */
#include "quorv-syntax/cache/token_writer.h"

#include <algorithm>

namespace quorv::syntax {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes, so the two bytes of "é" add one.
std::uint64_t count_chars(std::string_view text, std::uint64_t from, std::uint64_t to)
{
    std::uint64_t n = 0;
    for (std::uint64_t i = from; i < to; ++i)
        n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

} // namespace

TokenWriter::TokenWriter(std::string_view text, std::uint64_t base,
                         std::span<const BatchLine> lines, std::size_t current,
                         std::size_t line_end, TokenBlock& block, bool ascii)
    : text(text)
    , base(base)
    , lines(lines)
    , current(current)
    , line_end(line_end)
    , block(block)
    , pos_byte(current < line_end ? lines[current].start - base : 0)
    , pos_char(current < line_end ? lines[current].char_base : 0)
    , ascii(ascii)
{
}

std::optional<std::uint64_t> TokenWriter::track_block(std::uint64_t s, std::uint64_t e,
                                                      TokenKind kind)
{
    BlockTracker& t = tracker;
    const std::string_view token = text.substr(s, e - s);
    const bool interpolation = token.size() > 1 && token.starts_with("#{");
    if (t.open) {
        // Tokens that end at or before the body, such as the rest of the header line, leave the
        // block open.
        if (t.body_start >= e)
            return std::nullopt;
        const std::uint64_t p = std::max(s, t.body_start);
        if (kind == TokenKind::String || (t.ruby && kind == TokenKind::Keyword && interpolation)) {
            t.open = false;
            // Finds the start of the line holding the first body token. With a YAML header
            // indented by 2 and the token at offset 4, the four blanks pass and 2 < 4 marks that
            // line; at offset 2 it is not marked.
            const std::size_t nl = text.substr(t.body_start, p - t.body_start).rfind('\n');
            const std::uint64_t l =
                nl == std::string_view::npos ? t.body_start : t.body_start + nl + 1;
            const std::string_view lead = text.substr(l, p - l);
            if (lead.find_first_not_of(" \t") == std::string_view::npos &&
                (t.ruby || t.header_indent < p - l))
                return l;
            return std::nullopt;
        }
        const std::string_view rest = text.substr(p, e - p);
        if (rest.find_first_not_of("\t\n\f\r ") == std::string_view::npos)
            return std::nullopt;
        if (!t.ruby && kind == TokenKind::Comment)
            return std::nullopt;
        // Another visible token means no literal body followed. Control falls through because this
        // same token may be a new header.
        t.open = false;
    }
    bool header = false;
    if (t.ruby) {
        header = kind == TokenKind::Keyword && !interpolation && s >= 2 &&
                 (text.substr(s - 2, 2) == "<<" ||
                  (s >= 3 && (text.substr(s - 3, 3) == "<<-" || text.substr(s - 3, 3) == "<<~")));
    } else {
        // The size limit admits `|`, `>-` and `|2+` as block scalar headers.
        header = !token.empty() && kind == TokenKind::None && token.size() < 4 &&
                 (token[0] == '|' || token[0] == '>') &&
                 token.substr(1).find_first_not_of("+-123456789") == std::string_view::npos;
    }
    if (header) {
        const std::size_t nl = text.find('\n', e);
        // Without a later newline nl + 1 wraps to 0, but the block stays closed and body_start is
        // not read.
        t.open = nl != std::string_view::npos;
        t.body_start = nl + 1;
        if (!t.ruby) {
            const std::size_t before = s == 0 ? std::string_view::npos : text.rfind('\n', s - 1);
            const std::uint64_t line = before == std::string_view::npos ? 0 : before + 1;
            std::uint64_t indent = 0;
            while (line + indent < text.size() && text[line + indent] == ' ')
                ++indent;
            t.header_indent = indent;
        }
    }
    return std::nullopt;
}

bool TokenWriter::write(std::uint32_t s, std::uint32_t e, TokenKind kind, std::uint8_t flags)
{
    const bool literal =
        kind == TokenKind::String || kind == TokenKind::Escape || kind == TokenKind::Comment;
    last_literal = literal;
    std::optional<std::uint64_t> marked;
    if (tracker.on && s <= e && e <= text.size()) {
        marked = track_block(s, e, kind);
        block_open = tracker.open;
    }
    if (e == 0)
        return true;
    if (current >= line_end)
        return false;
    while (true) {
        const BatchLine& line = lines[current];
        const std::uint64_t ls = line.start - base;
        const std::uint64_t le = line.end - base;
        if (e < ls)
            return true;
        // The bit is set on an existing row, so line_starts must already hold an entry for the
        // first line before write runs; later rows are pushed at the bottom of the loop.
        if ((marked && *marked == ls) ||
            (s < ls && e > ls && (literal || (flags & token_not_code) != 0)))
            block.line_starts[current] |= starts_inside_bit;
        const std::uint64_t ps = std::max<std::uint64_t>(s, ls);
        const std::uint64_t pe = std::min<std::uint64_t>(e, le);
        if (!(kind == TokenKind::None && flags == 0) && line.highlightable && ps < pe) {
            const std::uint64_t start_char =
                pos_char + (ascii ? ps - pos_byte : count_chars(text, pos_byte, ps));
            const std::uint64_t length = ascii ? pe - ps : count_chars(text, ps, pe);
            const auto stored_kind =
                kind == TokenKind::None ? std::uint8_t{0} : static_cast<std::uint8_t>(kind);
            block.tokens.push_back({static_cast<std::uint16_t>(start_char),
                                    static_cast<std::uint16_t>(start_char + length), flags,
                                    stored_kind});
            pos_char = start_char + length;
            pos_byte = pe;
        }
        // A range ending on this line keeps current in place for the next call; a longer one opens
        // the next row, even if that line gets no token.
        if (le >= e)
            return true;
        ++current;
        if (current >= line_end)
            return false;
        pos_byte = lines[current].start - base;
        pos_char = lines[current].char_base;
        block.line_starts.push_back(static_cast<std::uint32_t>(block.tokens.size()));
    }
}

} // namespace quorv::syntax
