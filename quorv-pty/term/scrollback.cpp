/*
 * Holds a bounded queue of history lines and hands out copies of ranges by absolute number. A
 * line's number is dropped plus its index, so each removal from the front must raise dropped by
 * the same amount. Pushing a row converts it to a compact line, while pushing a finished line
 * moves it in.
 */
#include "quorv-pty/term/scrollback.h"

#include "quorv-pty/term/row.h"

#include <algorithm>
#include <utility>

namespace quorv::pty {

void scrollback_push_line(Scrollback& scrollback, HistoryLine line)
{
    // With limit 0 the size test below would hold for an empty deque and pop from it.
    if (scrollback.limit == 0) {
        return;
    }
    if (scrollback.lines.size() >= scrollback.limit) {
        scrollback.lines.pop_front();
        ++scrollback.dropped;
    }
    scrollback.lines.push_back(std::move(line));
}

void scrollback_push(Scrollback& scrollback, const TermRow& row)
{
    if (scrollback.limit == 0) {
        return;
    }
    if (scrollback.lines.size() >= scrollback.limit) {
        // The evicted line's buffers take the new line: a full scrollback allocates nothing.
        HistoryLine recycled = std::move(scrollback.lines.front());
        scrollback.lines.pop_front();
        ++scrollback.dropped;
        row_to_history_line_into(row, recycled);
        scrollback.lines.push_back(std::move(recycled));
        return;
    }
    scrollback.lines.push_back(row_to_history_line(row));
}

void scrollback_clear(Scrollback& scrollback)
{
    // Count before clearing; total() then stays the same and later lines continue the numbering.
    scrollback.dropped += scrollback.lines.size();
    scrollback.lines.clear();
}

ScrollbackPage scrollback_page(const Scrollback& scrollback, std::uint64_t from, std::uint64_t to)
{
    ScrollbackPage page;
    const std::uint64_t total = scrollback.total();
    // With dropped 100 and 50 lines held, a request for 90 to 120 gives first 100 and indexes 0 to
    // 20. A range that ends before it starts comes out empty, since last is clamped to at least
    // first.
    page.first = std::clamp(from, scrollback.dropped, total);
    const std::uint64_t last = std::clamp(to, page.first, total);
    const auto begin = static_cast<std::ptrdiff_t>(page.first - scrollback.dropped);
    const auto end = static_cast<std::ptrdiff_t>(last - scrollback.dropped);
    page.lines.assign(scrollback.lines.begin() + begin, scrollback.lines.begin() + end);
    return page;
}

} // namespace quorv::pty
