/*
 * Holds three independent calculations for the editor area: the width of a number gutter, the
 * visible characters of one line, and the span of commit times in a blame. They keep no state and
 * work only on their arguments.
 */
#include "quorv-app/panes/editor_area_helpers.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorv::app {

float gutter_number_width(float char_width, std::uint64_t largest)
{
    int digits = 1;
    // Each division drops one digit: 1234 goes through 123 and 12 to 1, which makes four digits.
    for (std::uint64_t rest = largest; rest >= 10; rest /= 10)
        ++digits;
    digits = std::max(digits, 2);
    return std::round(static_cast<float>(digits) * char_width + 16.0F);
}

void line_chars_prefix(const core::DocText& text, std::uint64_t line, std::vector<char32_t>& out)
{
    out.clear();
    if (line >= core::text_len_lines(text))
        return;
    const CharIndex start = core::text_line_to_char(text, LineIndex(line));
    // The limit is applied before the slice, so a huge line is never copied whole.
    const std::uint64_t length =
        std::min<std::uint64_t>(core::text_line_len_chars(text, LineIndex(line)).value(),
                                line_chars_limit);
    const std::string bytes =
        core::text_slice_to_string(text, start, CharIndex(start.value() + length));
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const char32_t c = core::utf8_decode(bytes, pos);
        // A lone carriage return inside the line ends it as the views show it.
        if (c == U'\r' || c == U'\n')
            break;
        out.push_back(c);
    }
}

std::pair<std::int64_t, std::int64_t> blame_time_range(std::span<const BlameTime> entries)
{
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    for (const BlameTime& entry : entries) {
        if (entry.uncommitted)
            continue;
        // The first committed entry seeds both ends; starting from 0 would stretch a range of 50
        // to 70 down to 0.
        if (!range)
            range = std::pair(entry.time, entry.time);
        range->first = std::min(range->first, entry.time);
        range->second = std::max(range->second, entry.time);
    }
    return range.value_or(std::pair<std::int64_t, std::int64_t>(0, 0));
}

} // namespace quorv::app
