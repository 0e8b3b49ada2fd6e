/*
 * Turns decoded characters into terminal cell widths. A table gives the width of a character on
 * its own, and a small state machine then decides whether it starts a cell, joins the one before
 * or widens it. The text walker decodes UTF-8, feeds each character through that machine and looks
 * one character ahead, because a width already returned can't be changed later.
 */
#include "quorv-pty/protocol/char_width.h"

#include "quorv-core/text/utf8.h"
#include "quorv-pty/protocol/char_width_tables.h"

#include <algorithm>

namespace quorv::pty {

int char_base_width(char32_t c)
{
    if (c > 0x10FFFF) {
        return 1;
    }
    // Two-stage lookup: the high bits pick a block and the low byte an entry among its 256. U+4E2D
    // reads stage one at 0x4E and the block's entry 0x2D. The check above keeps the first index at
    // 0x10FF or less.
    const auto block = detail::width_stage1[c >> 8];
    return detail::width_stage2[static_cast<std::size_t>(block) * 256 + (c & 0xFF)];
}

bool emoji_vs16_widens(char32_t c)
{
    // The binary search needs the table in ascending order.
    const auto* end = detail::emoji_vs16_bases + detail::emoji_vs16_base_count;
    return std::binary_search(detail::emoji_vs16_bases, end, c);
}

namespace {

bool in_pictographic_blocks(char32_t c)
{
    return (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF);
}

WidthStep general_step(WidthState& state, char32_t c)
{
    if (c < 0x80) {
        if (c >= 0x20 && c < 0x7F) {
            state = {WidthState::Kind::Narrow, c};
            return WidthStep::NewNarrow;
        }
        // Control characters take no cell and leave the state alone, so the last cell stays the
        // one that later characters act on.
        return WidthStep::Join;
    }
    if (c < 0xA0) {
        return WidthStep::Join;
    }
    const int w = char_base_width(c);
    if (w == 0) {
        return WidthStep::Join;
    }
    if (w == 1) {
        state = {WidthState::Kind::Narrow, c};
        return WidthStep::NewNarrow;
    }
    // Only wide characters from the pictographic blocks can be extended by a joiner; after a CJK
    // character the next emoji starts its own cell.
    state = {in_pictographic_blocks(c) ? WidthState::Kind::Emoji : WidthState::Kind::None, 0};
    return WidthStep::NewWide;
}

} // namespace

WidthStep char_width_step(WidthState& state, char32_t c)
{
    switch (state.kind) {
    case WidthState::Kind::Emoji:
        if (c == 0x200D) {
            state.kind = WidthState::Kind::EmojiJoiner;
            return WidthStep::Join;
        }
        // The state stays Emoji, so a joiner may still follow the skin tone.
        if (c >= 0x1F3FB && c <= 0x1F3FF) {
            return WidthStep::Join;
        }
        break;
    case WidthState::Kind::EmojiJoiner:
        if (c < 0x80) {
            if (c >= 0x20 && c < 0x7F) {
                state.kind = WidthState::Kind::Emoji;
            }
            return WidthStep::Join;
        }
        // The joiner is used up by the first character with a width of its own, whatever it is;
        // zero-width ones leave it waiting.
        if (c >= 0xA0 && char_base_width(c) != 0) {
            state.kind = WidthState::Kind::Emoji;
        }
        return WidthStep::Join;
    case WidthState::Kind::Narrow:
        if (c == 0xFE0F) {
            if (emoji_vs16_widens(state.narrow)) {
                // Becoming Emoji lets a joiner continue the sequence after the selector.
                state = {WidthState::Kind::Emoji, 0};
                return WidthStep::Widen;
            }
            return WidthStep::Join;
        }
        break;
    case WidthState::Kind::None:
        break;
    }
    return general_step(state, c);
}

char32_t utf8_next_lenient(std::string_view text, std::size_t& pos)
{
    const auto step = core::utf8_step(text, pos);
    pos += step.length;
    return step.valid ? step.value : core::utf8_replacement_char;
}

bool CharsWithWidths::next(CharWidth& out)
{
    if (m_pos >= m_text.size()) {
        return false;
    }
    const char32_t c = utf8_next_lenient(m_text, m_pos);
    switch (char_width_step(m_state, c)) {
    case WidthStep::Join:
    case WidthStep::Widen:
        out = {c, 0};
        return true;
    case WidthStep::NewWide:
        out = {c, 2};
        return true;
    case WidthStep::NewNarrow:
        break;
    }
    // A following emoji presentation selector makes this cell wide; the selector itself then
    // widens with width 0 on the next call.
    if (m_pos < m_text.size()) {
        // Peeks with a copy of the position, so the selector is still there for the next call.
        std::size_t peek = m_pos;
        if (utf8_next_lenient(m_text, peek) == 0xFE0F && emoji_vs16_widens(c)) {
            out = {c, 2};
            return true;
        }
    }
    out = {c, 1};
    return true;
}

std::uint64_t text_cell_width(std::string_view text)
{
    std::uint64_t total = 0;
    auto it = chars_with_widths(text);
    CharWidth cw{};
    while (it.next(cw)) {
        total += static_cast<std::uint64_t>(cw.width);
    }
    return total;
}

} // namespace quorv::pty
