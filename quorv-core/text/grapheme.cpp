/*
 * Splits code points into extended grapheme clusters. GraphemeScan decides, char by char, whether
 * a boundary lies before the next one, using the previous char's class and the emoji and
 * regional-indicator context it carries. Both boundary functions feed a fresh scan forward from a
 * position taken as a boundary.
 */
#include "quorv-core/text/grapheme.h"

#include "quorv-core/text/grapheme_props.h"

namespace quorv::core {

namespace {

using B = GraphemeBreak;

bool is_control_like(B b)
{
    return b == B::Control || b == B::CR || b == B::LF;
}

} // namespace

bool GraphemeScan::push(char32_t c)
{
    const B cur = unicode_grapheme_break(c);
    const bool pict = unicode_is_extended_pictographic(c);
    if (!m_started) {
        m_started = true;
        m_prev = static_cast<unsigned char>(cur);
        m_pict_extend = pict;
        m_pict_zwj = false;
        m_regional = cur == B::RegionalIndicator ? 1 : 0;
        return true;
    }
    // The first matching test decides, so CR LF has to be joined before the control rule can split
    // it.
    const B prev = static_cast<B>(m_prev);
    bool boundary;
    if (prev == B::CR && cur == B::LF)
        boundary = false;
    else if (is_control_like(prev) || is_control_like(cur))
        boundary = true;
    else if (prev == B::L && (cur == B::L || cur == B::V || cur == B::Lv || cur == B::Lvt))
        boundary = false;
    else if ((prev == B::Lv || prev == B::V) && (cur == B::V || cur == B::T))
        boundary = false;
    else if ((prev == B::Lvt || prev == B::T) && cur == B::T)
        boundary = false;
    else if (cur == B::Extend || cur == B::Zwj || cur == B::SpacingMark || prev == B::Prepend)
        boundary = false;
    else if (m_pict_zwj && pict)
        boundary = false;
    else if (prev == B::RegionalIndicator && cur == B::RegionalIndicator)
        boundary = m_regional % 2 == 0;
    else
        boundary = true;

    // Track the emoji-sequence and regional-indicator context for the next char.
    const bool was_pict_run = m_pict_extend;
    if (pict) {
        m_pict_extend = true;
        m_pict_zwj = false;
    } else if (cur == B::Extend && was_pict_run) {
        m_pict_zwj = false;
    } else if (cur == B::Zwj && was_pict_run) {
        m_pict_zwj = true;
        m_pict_extend = false;
    } else {
        m_pict_extend = false;
        m_pict_zwj = false;
    }
    // The test above sees the count up to the previous char: of four indicators in a row, the
    // third sees 2 and starts a new pair.
    m_regional = cur == B::RegionalIndicator ? m_regional + 1 : 0;
    m_prev = static_cast<unsigned char>(cur);
    return boundary;
}

std::size_t grapheme_next_boundary(std::span<const char32_t> chars, std::size_t from)
{
    if (from >= chars.size())
        return chars.size();
    GraphemeScan scan;
    scan.push(chars[from]);
    for (std::size_t i = from + 1; i < chars.size(); ++i) {
        if (scan.push(chars[i]))
            return i;
    }
    return chars.size();
}

std::size_t grapheme_prev_boundary(std::span<const char32_t> chars, std::size_t pos)
{
    if (pos > chars.size())
        pos = chars.size();
    // The scan starts at the front because indicator pairing depends on the whole run. For 'a',
    // CR, LF and pos 3 it finds boundaries at 0 and 1 and returns 1.
    GraphemeScan scan;
    std::size_t last = 0;
    for (std::size_t i = 0; i < pos; ++i) {
        if (scan.push(chars[i]))
            last = i;
    }
    return last;
}

} // namespace quorv::core
