#include "quorv-pty/protocol/char_width.h"

#include "quorv-pty/protocol/char_width_tables.h"

#include <algorithm>
#include <string>

namespace quorv::pty {

int char_base_width(char32_t c)
{
    if (c > 0x10FFFF) {
        return 1;
    }
    const auto block = detail::width_stage1[c >> 8];
    return detail::width_stage2[static_cast<std::size_t>(block) * 256 + (c & 0xFF)];
}

bool emoji_vs16_widens(char32_t c)
{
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
        if (c >= 0xA0 && char_base_width(c) != 0) {
            state.kind = WidthState::Kind::Emoji;
        }
        return WidthStep::Join;
    case WidthState::Kind::Narrow:
        if (c == 0xFE0F) {
            if (emoji_vs16_widens(state.narrow)) {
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

char32_t utf8_next(std::string_view text, std::size_t& pos)
{
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int need = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + static_cast<std::size_t>(need) >= text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<std::size_t>(need) + 1;
    return c;
}

void utf8_append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool CharsWithWidths::next(CharWidth& out)
{
    if (m_pos >= m_text.size()) {
        return false;
    }
    const char32_t c = utf8_next(m_text, m_pos);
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
        std::size_t peek = m_pos;
        if (utf8_next(m_text, peek) == 0xFE0F && emoji_vs16_widens(c)) {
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
