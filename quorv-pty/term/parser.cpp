/*
 * Turns a byte stream into VtHandler calls. In ground, text is printed and UTF-8 decoded; ESC
 * leads to the escape, CSI, DCS and string states, where parameters, intermediates and string
 * bytes gather in members until a final byte or terminator dispatches them. All progress lives in
 * those members, so input may be cut at any byte between feed calls. String views given to the
 * handler point into the input or into reused parser buffers, so a handler must copy what it wants
 * to keep.
 */
#include "quorv-pty/term/parser.h"

#include <algorithm>

namespace quorv::pty {

namespace {

// The guard in front of the parser cuts strings at 2 MiB; this only keeps a parser that is
// fed directly from growing without bound.
constexpr std::size_t osc_buffer_cap = (2U << 20) + 64;
constexpr std::size_t osc_max_params = 16;

bool is_c0(std::uint8_t b)
{
    return b < 0x20;
}

} // namespace

// Resets the counts only. Old array entries may remain, since a slot is written before `groups`
// takes it in.
void VtParser::clear_sequence()
{
    m_params.groups = 0;
    m_value_count = 0;
    m_current = 0;
    m_have_digit = false;
    m_ignore = false;
    m_intermediate_count = 0;
    m_too_many_intermediates = false;
}

void VtParser::enter_escape()
{
    clear_sequence();
    m_state = State::Escape;
}

void VtParser::param_separator(bool colon)
{
    // Closes the value in progress; a colon keeps it in the same group.
    if (m_value_count >= CsiParams::max_values) {
        // A 33rd value is not stored; the flag goes out with the dispatch so the handler knows the
        // list is incomplete.
        m_ignore = true;
    } else {
        m_params.values[m_value_count] = static_cast<std::uint16_t>(m_current);
        // For "4:3;1" the 4 opens group 0, the colon clears the flag so 3 joins that group (size
        // 2), and the semicolon sets it again so 1 opens group 1 at index 2.
        if (m_have_digit || m_params.groups == 0) {
            m_params.group_start[m_params.groups] = static_cast<std::uint8_t>(m_value_count);
            m_params.group_size[m_params.groups] = 1;
            ++m_params.groups;
        } else {
            ++m_params.group_size[m_params.groups - 1];
        }
        ++m_value_count;
    }
    m_current = 0;
    // m_have_digit now means "the next value opens a new group".
    m_have_digit = !colon;
}

void VtParser::param_digit(std::uint8_t byte)
{
    if (m_params.groups == 0 && m_value_count == 0 && !m_have_digit) {
        m_have_digit = true; // the first value opens group 0
    }
    // Clamping at every digit keeps the product within 32 bits and makes the later cast to 16 bits
    // lossless: 70000 is stored as 65535.
    m_current = std::min<std::uint32_t>(m_current * 10 + (byte - '0'), 65535);
}

void VtParser::finish_params()
{
    // Called at the final byte: the value in progress exists when any parameter byte was seen.
    if (m_value_count > 0 || m_have_digit) {
        param_separator(false);
    }
}

// A private marker such as '?' shares these two slots with the intermediates. A third byte is only
// flagged, which suppresses an ESC dispatch and sets `ignore` on a CSI or DCS one.
void VtParser::collect(std::uint8_t byte)
{
    if (m_intermediate_count < m_intermediates.size()) {
        m_intermediates[m_intermediate_count++] = static_cast<char>(byte);
    } else {
        m_too_many_intermediates = true;
    }
}

// The parameters are views into m_osc, so the dispatch has to come before the clear. An empty
// string still yields one empty parameter.
void VtParser::osc_end(VtHandler& handler, bool bel)
{
    std::array<std::string_view, osc_max_params> params;
    std::size_t count = 0;
    std::string_view rest(m_osc);
    while (count < osc_max_params) {
        const auto semi = rest.find(';');
        if (semi == std::string_view::npos || count + 1 == osc_max_params) {
            if (count + 1 == osc_max_params && semi != std::string_view::npos) {
                // The last place ends at its own semicolon too, so surplus parameters are dropped
                // and not glued onto it.
                rest = rest.substr(0, semi);
            }
            params[count++] = rest;
            break;
        }
        params[count++] = rest.substr(0, semi);
        rest.remove_prefix(semi + 1);
    }
    handler.osc_dispatch(std::span<const std::string_view>(params.data(), count), bel);
    m_osc.clear();
    // clear() keeps the capacity; without this, one large string would hold its memory for as long
    // as the parser lives.
    if (m_osc.capacity() > 4096) {
        m_osc.shrink_to_fit();
    }
}

// Lead bytes set how many continuations are due and the smallest value that length may encode. E4
// B8 AD goes 0x4, 0x138, 0x4E2D. Stray continuations and bytes that can't start a sequence print a
// replacement at once.
void VtParser::ground_utf8(std::uint8_t byte, VtHandler& handler)
{
    if (m_utf8_need > 0) {
        m_codepoint = (m_codepoint << 6) | (byte & 0x3F);
        if (--m_utf8_need == 0) {
            const char32_t c = m_codepoint;
            // Rejects overlong forms, values past Unicode's end and surrogates: E0 80 80 decodes
            // to 0, below the minimum of 0x800.
            if (c < m_utf8_min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                handler.print(0xFFFD);
            } else if (c < 0xA0) {
                // Only U+0080 to U+009F get here, the C1 controls in two-byte form; they are
                // executed and not printed.
                handler.execute(static_cast<std::uint8_t>(c));
            } else {
                handler.print(c);
            }
        }
        return;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        m_codepoint = byte & 0x1F;
        m_utf8_need = 1;
        m_utf8_min = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        m_codepoint = byte & 0x0F;
        m_utf8_need = 2;
        m_utf8_min = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        m_codepoint = byte & 0x07;
        m_utf8_need = 3;
        m_utf8_min = 0x10000;
    } else {
        handler.print(0xFFFD);
    }
}

// Handles the bytes that break off any state outside ground. CAN and SUB discard a pending OSC,
// while ESC dispatches it. Both paths unhook an open DCS, which keeps each dcs_hook paired with a
// dcs_unhook.
void VtParser::anywhere(std::uint8_t byte, VtHandler& handler, bool& handled)
{
    handled = true;
    if (byte == 0x18 || byte == 0x1A) {
        if (m_state == State::DcsPassthrough) {
            handler.dcs_unhook();
        }
        m_osc.clear();
        handler.execute(byte);
        m_state = State::Ground;
    } else if (byte == 0x1B) {
        if (m_state == State::OscString) {
            // ESC alone ends the string; the backslash of the terminator then arrives as an
            // ordinary escape sequence.
            osc_end(handler, false);
        } else if (m_state == State::DcsPassthrough) {
            handler.dcs_unhook();
        }
        enter_escape();
    } else {
        handled = false;
    }
}

void VtParser::feed(std::string_view bytes, VtHandler& handler)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t byte = data[i];
        if (m_state == State::Ground) {
            if (m_utf8_need > 0) {
                if ((byte & 0xC0) == 0x80) {
                    ground_utf8(byte, handler);
                    ++i;
                    continue;
                }
                // A sequence cut short prints one replacement; the byte starts afresh.
                m_utf8_need = 0;
                handler.print(0xFFFD);
            }
            if (byte >= 0x20 && byte < 0x7F) {
                std::size_t end = i + 1;
                // The run stops at the end of this chunk, so text split over two feed calls
                // arrives as two runs.
                while (end < size && data[end] >= 0x20 && data[end] < 0x7F) {
                    ++end;
                }
                handler.print_ascii(bytes.substr(i, end - i));
                i = end;
                continue;
            }
            ++i;
            if (byte >= 0x80) {
                ground_utf8(byte, handler);
            } else if (byte == 0x1B) {
                enter_escape();
            } else if (byte < 0x20) {
                handler.execute(byte);
            }
            // DEL is padding, never text.
            continue;
        }
        ++i;
        bool handled = false;
        // Must come before the switch, because the string states below have no exit of their own
        // for ESC, CAN or SUB.
        anywhere(byte, handler, handled);
        if (handled) {
            continue;
        }
        switch (m_state) {
        case State::Ground:
            break;
        case State::Escape:
        case State::EscapeIntermediate:
            // Control characters inside an escape sequence take effect immediately and the
            // sequence carries on afterwards.
            if (is_c0(byte)) {
                handler.execute(byte);
            } else if (byte >= 0x20 && byte <= 0x2F) {
                collect(byte);
                m_state = State::EscapeIntermediate;
            } else if (m_state == State::Escape && byte == '[') {
                clear_sequence();
                m_state = State::CsiEntry;
            } else if (m_state == State::Escape && byte == ']') {
                m_osc.clear();
                m_state = State::OscString;
            } else if (m_state == State::Escape && byte == 'P') {
                clear_sequence();
                m_state = State::DcsEntry;
            } else if (m_state == State::Escape && (byte == 'X' || byte == '^' || byte == '_')) {
                m_state = State::IgnoreString;
            } else if (byte >= 0x30 && byte <= 0x7E) {
                if (!m_too_many_intermediates) {
                    handler.esc_dispatch(
                        std::string_view(m_intermediates.data(), m_intermediate_count),
                        static_cast<char>(byte));
                }
                m_state = State::Ground;
            }
            break;
        case State::CsiEntry:
        case State::CsiParam:
        case State::CsiIntermediate:
        case State::DcsEntry:
        case State::DcsParam:
        case State::DcsIntermediate: {
            const bool dcs = m_state == State::DcsEntry || m_state == State::DcsParam ||
                             m_state == State::DcsIntermediate;
            const bool entry = m_state == State::CsiEntry || m_state == State::DcsEntry;
            const bool intermediate =
                m_state == State::CsiIntermediate || m_state == State::DcsIntermediate;
            // Controls run in the middle of a CSI header but are dropped in a DCS header. DEL is
            // skipped in both without spoiling the sequence.
            if (is_c0(byte)) {
                if (!dcs) {
                    handler.execute(byte);
                }
            } else if (byte == 0x7F) {
            } else if (byte >= 0x40 && byte <= 0x7E) {
                finish_params();
                // An overfull sequence is still dispatched, so the handler must look at `ignore`
                // before acting.
                const bool ignore = m_ignore || m_too_many_intermediates;
                const std::string_view inter(m_intermediates.data(), m_intermediate_count);
                if (dcs) {
                    handler.dcs_hook(m_params, inter, ignore, static_cast<char>(byte));
                    m_state = State::DcsPassthrough;
                } else {
                    handler.csi_dispatch(m_params, inter, ignore, static_cast<char>(byte));
                    m_state = State::Ground;
                }
            } else if (intermediate) {
                if (byte >= 0x20 && byte <= 0x2F) {
                    collect(byte);
                } else {
                    m_state = dcs ? State::DcsIgnore : State::CsiIgnore;
                }
            } else if (byte >= 0x20 && byte <= 0x2F) {
                finish_params();
                collect(byte);
                m_state = dcs ? State::DcsIntermediate : State::CsiIntermediate;
            } else if (byte >= '0' && byte <= '9') {
                param_digit(byte);
                m_state = dcs ? State::DcsParam : State::CsiParam;
            } else if (byte == ';' || byte == ':') {
                // A leading separator stands for an omitted first value: ";5" gives the groups 0
                // and 5.
                if (m_params.groups == 0 && m_value_count == 0) {
                    m_have_digit = true;
                }
                param_separator(byte == ':');
                m_state = dcs ? State::DcsParam : State::CsiParam;
            } else if (byte >= 0x3C && byte <= 0x3F && entry) {
                // Markers '<' to '?' count only straight after the introducer: "?996" is accepted,
                // but "1?" falls through to the ignore state.
                collect(byte);
                m_state = dcs ? State::DcsParam : State::CsiParam;
            } else if (byte < 0x80) {
                m_state = dcs ? State::DcsIgnore : State::CsiIgnore;
            }
            break;
        }
        case State::CsiIgnore:
            // The rest of a malformed CSI is swallowed up to its final byte, so its tail doesn't
            // show up as text.
            if (is_c0(byte)) {
                handler.execute(byte);
            } else if (byte >= 0x40 && byte <= 0x7E) {
                m_state = State::Ground;
            }
            break;
        case State::DcsPassthrough:
            if (byte != 0x7F) {
                handler.dcs_put(byte);
            }
            break;
        case State::DcsIgnore:
        case State::IgnoreString:
            break;
        case State::OscString:
            if (byte == 0x07) {
                osc_end(handler, true);
                // Past the cap, further bytes are dropped but the string is still dispatched when
                // it ends. Other controls, newlines included, are left out; bytes from 0x80 up are
                // kept undecoded.
                m_state = State::Ground;
            } else if (byte >= 0x20 && m_osc.size() < osc_buffer_cap) {
                m_osc.push_back(static_cast<char>(byte));
            }
            break;
        }
    }
}

} // namespace quorv::pty
