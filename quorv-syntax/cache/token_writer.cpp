#include "quorv-syntax/cache/token_writer.h"

#include <algorithm>

namespace quorv::syntax {

namespace {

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

bool TokenWriter::write(std::uint32_t s, std::uint32_t e, TokenKind kind, std::uint8_t flags)
{
    const bool literal =
        kind == TokenKind::String || kind == TokenKind::Escape || kind == TokenKind::Comment;
    last_literal = literal;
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
        if (s < ls && e > ls && (literal || (flags & token_not_code) != 0))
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
