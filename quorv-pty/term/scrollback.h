#pragma once

#include "quorv-pty/term/cell.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace quorv::pty {

/// Lines that scrolled off the primary screen, oldest first. Absolute line numbers (dropped
/// counter + index) stay valid while old lines are evicted, so the editor can page through it.
struct Scrollback {
    std::deque<HistoryLine> lines;
    std::uint64_t limit = 0;
    std::uint64_t dropped = 0;

    std::uint64_t total() const { return dropped + lines.size(); }
};

/// The largest scrollback a session may ask for; larger requests are cut to it.
inline constexpr std::uint64_t max_scrollback_lines = 1'000'000;

void scrollback_push(Scrollback& scrollback, const TermRow& row);
void scrollback_push_line(Scrollback& scrollback, HistoryLine line);
/// Drops every held line, counting them as dropped.
void scrollback_clear(Scrollback& scrollback);

struct ScrollbackPage {
    std::uint64_t first = 0;
    std::vector<HistoryLine> lines;
};
/// Copies of the lines with absolute numbers from..to-1, clamped to the lines still held.
ScrollbackPage scrollback_page(const Scrollback& scrollback, std::uint64_t from, std::uint64_t to);

} // namespace quorv::pty
