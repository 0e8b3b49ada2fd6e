/*
 * Builds terminals from bytes and turns their rows, scrollback and replies into plain strings that
 * tests can compare.
 */
#include "quorv-pty/testing/term_text.h"

#include "quorv-pty/term/row.h"

namespace quorv::pty::testing {

Terminal fed(std::uint32_t cols, std::uint32_t rows, std::string_view bytes,
             std::uint64_t scrollback)
{
    auto t = term_new(cols, rows, scrollback);
    term_feed_bytes(t, bytes);
    return t;
}

std::string row_text(const Terminal& t, std::uint32_t row)
{
    // at() throws for a row outside the screen instead of reading past it.
    auto line = row_to_history_line(t.screen().rows.at(row));
    while (!line.text.empty() && line.text.back() == ' ') {
        line.text.pop_back();
    }
    return line.text;
}

std::string screen_text(const Terminal& t)
{
    std::string out;
    for (std::uint32_t r = 0; r < t.rows; ++r) {
        if (r > 0) {
            out += '\n';
        }
        out += row_text(t, r);
    }
    // Blank rows go from the bottom only: rows "a", "", "b", "" give "a\n\nb".
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

std::string scrollback_text(const Terminal& t)
{
    std::string out;
    for (const auto& line : t.scrollback.lines) {
        if (!out.empty()) {
            out += '\n';
        }
        out += line.text;
    }
    return out;
}

std::string take_reply(Terminal& t)
{
    std::string reply = std::move(t.reply);
    // A moved-from string has an unspecified value, so it is cleared explicitly.
    t.reply.clear();
    return reply;
}

} // namespace quorv::pty::testing
