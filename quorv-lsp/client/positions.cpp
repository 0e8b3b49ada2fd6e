/*
 * Converts between the line and column a server sends and the editor's character offset in a rope,
 * in either column unit. Incoming positions are clamped into the text, while outgoing offsets that
 * fit no position are refused. A range is two converted positions, and re-encoding one goes
 * through character offsets, so the rope must hold the text the range was made for.
 */
#include "quorv-lsp/client/positions.h"

#include <algorithm>

namespace quorv::lsp {
namespace {

// The end of a line's content: the next line's start with its LF, then its CR, removed.
CharIndex line_content_end(const core::Rope& rope, std::size_t line)
{
    // The last line has no next line to measure back from, so its content runs to the end of the
    // text.
    if (line + 1 >= rope.len_lines())
        return rope.len_chars();
    CharIndex end = rope.line_to_char(LineIndex(line + 1));
    CharIndex start = rope.line_to_char(LineIndex(line));
    if (end > start && rope.char_at(end - CharIndex(1)) == U'\n')
        --end;
    if (end > start && rope.char_at(end - CharIndex(1)) == U'\r')
        --end;
    return end;
}

bool position_before(const LspPosition& a, const LspPosition& b)
{
    return std::pair(a.line, a.character) < std::pair(b.line, b.character);
}

} // namespace

CharIndex lsp_position_to_offset(PositionEncoding encoding, const core::Rope& rope,
                                 std::uint64_t line, std::uint64_t character)
{
    if (line >= rope.len_lines())
        return rope.len_chars();
    auto index = static_cast<std::size_t>(line);
    CharIndex start = rope.line_to_char(LineIndex(index));
    CharIndex end = line_content_end(rope, index);
    if (encoding == PositionEncoding::Utf32) {
        // The minimum is taken in 64 bits before narrowing, so a huge column cannot wrap to a
        // small one.
        std::uint64_t width = (end - start).value();
        return start + CharIndex(static_cast<std::size_t>(std::min(character, width)));
    }
    std::size_t u0 = rope.char_to_utf16(start).value();
    std::size_t u1 = rope.char_to_utf16(end).value();
    std::uint64_t target = u0 + std::min<std::uint64_t>(character, u1 - u0);
    return rope.utf16_to_char(Utf16Offset(static_cast<std::size_t>(target)));
}

std::optional<std::pair<CharIndex, CharIndex>>
lsp_range_to_char_range(const core::Rope& rope, const LspRange& range, PositionEncoding encoding)
{
    // Checked on the positions as sent: columns 9 to 5 on a two-character line would both clamp to
    // 2 and pass as an empty range.
    if (position_before(range.end, range.start))
        return std::nullopt;
    CharIndex start =
        lsp_position_to_offset(encoding, rope, range.start.line, range.start.character);
    CharIndex end = lsp_position_to_offset(encoding, rope, range.end.line, range.end.character);
    if (end < start)
        return std::nullopt;
    return std::pair(start, end);
}

std::optional<LspPosition> offset_to_lsp_position(const core::Rope& rope, CharIndex offset,
                                                  PositionEncoding encoding)
{
    if (offset > rope.len_chars())
        return std::nullopt;
    // Columns stop before the CR and the next line starts after the LF, so no position names this
    // offset.
    if (offset.value() > 0 && rope.char_at(offset - CharIndex(1)) == U'\r' &&
        rope.char_at(offset) == U'\n')
        return std::nullopt;
    LineIndex line = rope.char_to_line(offset);
    CharIndex start = rope.line_to_char(line);
    std::uint64_t character = 0;
    if (encoding == PositionEncoding::Utf32)
        character = (offset - start).value();
    else
        character = (rope.char_to_utf16(offset) - rope.char_to_utf16(start)).value();
    return LspPosition{line.value(), character};
}

std::optional<LspRange> lsp_range_reencode(const LspRange& range, PositionEncoding from,
                                           const core::Rope& rope, PositionEncoding to)
{
    std::optional<std::pair<CharIndex, CharIndex>> offsets =
        lsp_range_to_char_range(rope, range, from);
    if (!offsets)
        return std::nullopt;
    // With equal encodings the range comes back as sent, columns past the line included; the
    // conversion above served only to refuse a reversed one.
    if (from == to)
        return range;
    std::optional<LspPosition> start = offset_to_lsp_position(rope, offsets->first, to);
    std::optional<LspPosition> end = offset_to_lsp_position(rope, offsets->second, to);
    if (!start || !end)
        return std::nullopt;
    return LspRange{*start, *end};
}

} // namespace quorv::lsp
