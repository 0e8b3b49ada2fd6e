/*
 * Builds a terminal's starting state and feeds program output into it. term_feed_bytes scans for
 * strings opened by ESC ] and passes bytes to the parser held in the terminal, whose callbacks
 * reach the term_ functions through TermHandler. The scan counts each string's length, cuts one
 * that grows too long and replaces the parser after a long one. Feed state, length and parser all
 * live in Terminal, so a sequence may be split between calls.
 */
#include "quorv-pty/term/terminal.h"

#include "quorv-pty/term/osc.h"
#include "quorv-pty/term/perform.h"
#include "quorv-pty/term/row.h"

#include <algorithm>

namespace quorv::pty {

namespace {

// Strings up to this many bytes end without the parser being replaced. Lengths count from the byte
// after ESC ].
constexpr std::uint64_t osc_normal_max = 65536;
// 2U << 20 is 2,097,152 bytes; a string of exactly that length is still passed whole.
constexpr std::uint64_t osc_cut_at = 2U << 20;

class TermHandler final : public VtHandler {
public:
    explicit TermHandler(Terminal& terminal)
        : m_t(terminal)
    {
    }
    void print(char32_t c) override
    {
        // Printed text resets this flag, on both print paths; control bytes and escape sequences
        // do not touch it here.
        m_t.scrollback_cleared = false;
        term_print(m_t, c);
    }
    void print_ascii(std::string_view run) override
    {
        m_t.scrollback_cleared = false;
        term_print_ascii(m_t, run);
    }
    void execute(std::uint8_t byte) override { term_execute(m_t, byte); }
    void csi_dispatch(const CsiParams& params, std::string_view intermediates, bool ignore,
                      char final_byte) override
    {
        term_csi_dispatch(m_t, params, intermediates, ignore, final_byte);
    }
    void esc_dispatch(std::string_view intermediates, char final_byte) override
    {
        term_esc_dispatch(m_t, intermediates, final_byte);
    }
    void osc_dispatch(std::span<const std::string_view> params, bool bel) override
    {
        term_osc_dispatch(m_t, params, bel);
    }
    void dcs_hook(const CsiParams& params, std::string_view intermediates, bool ignore,
                  char final_byte) override
    {
        term_dcs_hook(m_t, params, intermediates, ignore, final_byte);
    }
    void dcs_put(std::uint8_t byte) override { term_dcs_put(m_t, byte); }
    void dcs_unhook() override { term_dcs_unhook(m_t); }

private:
    Terminal& m_t;
};

std::size_t find_string_end(std::string_view bytes, std::size_t from)
{
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (ch == '\x07' || ch == '\x18' || ch == '\x1a' || ch == '\x1b') {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

TermScreen screen_new(std::uint32_t cols, std::uint32_t rows)
{
    TermScreen screen;
    TermRow blank;
    row_reset(blank, cols, {});
    screen.rows.assign(rows, blank);
    return screen;
}

void tab_stops_reset(Terminal& t)
{
    t.tab_stops.assign(t.cols, 0);
    // At 20 columns the stops are 8 and 16; column 0 gets none.
    for (std::uint32_t c = 8; c < t.cols; c += 8) {
        t.tab_stops[c] = 1;
    }
}

Terminal term_new(std::uint32_t cols, std::uint32_t rows, std::uint64_t scrollback_limit)
{
    Terminal t;
    t.cols = std::max<std::uint32_t>(cols, 1);
    t.rows = std::max<std::uint32_t>(rows, 1);
    t.primary = screen_new(t.cols, t.rows);
    t.alternate = screen_new(t.cols, t.rows);
    t.scrollback.limit = std::min(scrollback_limit, max_scrollback_lines);
    t.dirty.assign(t.rows, 0);
    t.top = 0;
    // The bottom of the scroll region is exclusive, so the full screen is 0 to rows.
    t.bottom = t.rows;
    tab_stops_reset(t);
    return t;
}

void term_reply(Terminal& t, std::string_view bytes)
{
    t.reply += bytes;
}

void term_feed_bytes(Terminal& t, std::string_view bytes)
{
    TermHandler handler(t);
    auto feed = [&](std::string_view part) {
        if (!part.empty()) {
            t.parser.feed(part, handler);
        }
    };
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    while (i < size) {
        // A pass may change state without consuming a byte; the next state then looks at the same
        // byte again.
        switch (t.feed_state) {
        case FeedState::Ground: {
            std::size_t scan = i;
            while (true) {
                const auto esc = bytes.find('\x1b', scan);
                if (esc == std::string_view::npos) {
                    feed(bytes.substr(i));
                    i = size;
                    break;
                }
                if (esc + 1 == size) {
                    // The parser already receives this ESC, so the next call must not feed it
                    // again, just judge the byte after it.
                    feed(bytes.substr(i));
                    i = size;
                    t.feed_state = FeedState::EscapeAtEnd;
                    break;
                }
                if (bytes[esc + 1] == ']') {
                    feed(bytes.substr(i, esc + 2 - i));
                    i = esc + 2;
                    t.string_length = 0;
                    t.feed_state = FeedState::InString;
                    break;
                }
                // Other sequences stay in the pending run, which begins at i. Moving on by one
                // byte alone lets ESC ESC ] still be recognised at the second ESC.
                scan = esc + 1;
            }
            break;
        }
        case FeedState::EscapeAtEnd:
            if (bytes[i] == ']') {
                feed(bytes.substr(i, 1));
                ++i;
                t.string_length = 0;
                t.feed_state = FeedState::InString;
            } else {
                t.feed_state = FeedState::Ground;
            }
            break;
        case FeedState::InString: {
            const auto end = find_string_end(bytes, i);
            const std::size_t stop = end == std::string_view::npos ? size : end;
            const std::uint64_t n = stop - i;
            // With 2,097,000 bytes counted and 500 more at hand, 152 are still fed. CAN then
            // cancels the string, a fresh parser takes over and the rest is swallowed in Discard.
            if (t.string_length + n > osc_cut_at) {
                const auto allowed = static_cast<std::size_t>(osc_cut_at - t.string_length);
                feed(bytes.substr(i, allowed));
                feed("\x18");
                t.parser = VtParser{};
                i += allowed;
                t.feed_state = FeedState::Discard;
                break;
            }
            feed(bytes.substr(i, n));
            t.string_length += n;
            i = stop;
            if (end == std::string_view::npos) {
                break;
            }
            // The terminator is left unconsumed here; Ground feeds it along with what follows.
            if (t.string_length <= osc_normal_max) {
                t.feed_state = FeedState::Ground;
                break;
            }
            feed(bytes.substr(i, 1));
            ++i;
            if (bytes[end] == '\x1b') {
                t.feed_state = FeedState::LongStringEscape;
            } else {
                t.parser = VtParser{};
                t.feed_state = FeedState::Ground;
            }
            break;
        }
        case FeedState::LongStringEscape:
            if (bytes[i] == '\\') {
                feed(bytes.substr(i, 1));
                ++i;
                t.parser = VtParser{};
                t.feed_state = FeedState::Ground;
            } else {
                // The ESC was fed but does not end in a backslash; it may open a new string, which
                // EscapeAtEnd checks on this same byte.
                t.feed_state = FeedState::EscapeAtEnd;
            }
            break;
        case FeedState::Discard: {
            const auto end = find_string_end(bytes, i);
            if (end == std::string_view::npos) {
                i = size;
                break;
            }
            // The terminator is skipped as well, since the parser was replaced and knows of no
            // open string.
            i = end + 1;
            t.feed_state = bytes[end] == '\x1b' ? FeedState::DiscardEscape : FeedState::Ground;
            break;
        }
        case FeedState::DiscardEscape:
            if (bytes[i] == '\\') {
                ++i;
                t.feed_state = FeedState::Ground;
            } else {
                // The ESC was swallowed in Discard but starts a new sequence, so the parser must
                // get it before the current byte.
                feed("\x1b");
                t.feed_state = FeedState::EscapeAtEnd;
            }
            break;
        }
    }
}

} // namespace quorv::pty
