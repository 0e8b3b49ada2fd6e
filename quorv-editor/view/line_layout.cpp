/*
 * Converts between character indices, rows and cell columns of a line whose text may continue over
 * several rows. layout_fill_columns turns characters, row starts and extras into one logical
 * column per index; bidi_cells needs those columns and moves right-to-left stretches within each
 * row; the caret functions then read both results. row_starts has to be ascending and leaves out
 * the first row, which starts at 0. Two further helpers measure indentation and decide whether a
 * line counts as long.
 */
#include "quorv-editor/view/line_layout.h"

#include "quorv-core/text/indent.h"
#include "quorv-core/text/utf8.h"
#include "vorn-render/text/bidi.h"

#include <algorithm>
#include <cmath>

namespace quorv::editor {

// Counts the row starts at or before index, so a character at a start belongs to the new row: with
// starts {10, 20}, index 9 is in row 0 and 10 in row 1.
std::uint64_t layout_row_of(const LineLayout& layout, std::uint64_t index)
{
    return static_cast<std::uint64_t>(
        std::upper_bound(layout.row_starts.begin(), layout.row_starts.end(), index) -
        layout.row_starts.begin());
}

CharPlace layout_char_place(const LineLayout& layout, std::uint64_t index, float cell_width)
{
    const std::uint64_t clamped = std::min<std::uint64_t>(index, layout.chars.size());
    const std::uint64_t row = layout_row_of(layout, clamped);
    const std::uint64_t column = layout.columns.empty() ? 0
                                 : layout.bidi.empty()
                                     ? layout.columns[clamped]
                                     : bidi_caret_column(layout.bidi, layout.columns, clamped);
    return {row, layout.origin_x + static_cast<float>(column) * cell_width};
}

// The range is half-open. row may be at most row_starts.size(); a larger one reads outside the
// vector.
std::pair<std::uint64_t, std::uint64_t> layout_row_range(const LineLayout& layout,
                                                         std::uint64_t row)
{
    const std::uint64_t first = row == 0 ? 0 : layout.row_starts[row - 1];
    const std::uint64_t end =
        row < layout.row_starts.size() ? layout.row_starts[row] : layout.chars.size();
    return {first, end};
}

void layout_fill_columns(LineLayout& layout, std::uint64_t first_row_column,
                         std::uint64_t continuation_column, std::uint64_t tab_width)
{
    const std::vector<char32_t>& chars = layout.chars;
    layout.columns.assign(chars.size() + 1, 0);
    std::uint64_t column = first_row_column;
    std::size_t next_row = 0;
    std::size_t next_extra = 0;
    for (std::size_t i = 0; i <= chars.size(); ++i) {
        // Three one-cell characters with a row start at 2, first column 0 and continuation column
        // 4 get the columns 0, 1, 4, 5; the last entry is the end of the text.
        if (next_row < layout.row_starts.size() && layout.row_starts[next_row] == i) {
            column = continuation_column;
            ++next_row;
        }
        // Extras need ascending indices. Those at i add up before the column is stored, so they
        // shift character i and the rest of its row.
        while (next_extra < layout.extras.size() && layout.extras[next_extra].first <= i) {
            if (layout.extras[next_extra].first == i)
                column += layout.extras[next_extra].second;
            ++next_extra;
        }
        layout.columns[i] = column;
        if (i == chars.size())
            break;
        const std::optional<char32_t> pp = i >= 2 ? std::optional(chars[i - 2]) : std::nullopt;
        const std::optional<char32_t> p = i >= 1 ? std::optional(chars[i - 1]) : std::nullopt;
        column += char_cells(pp, p, chars[i], column, tab_width);
    }
}

BidiCells bidi_cells(std::span<const char32_t> chars, std::span<const std::uint64_t> columns,
                     std::span<const std::uint64_t> row_starts)
{
    BidiCells cells;
    // An empty result makes the caret functions fall back to the logical columns.
    if (columns.size() != chars.size() + 1)
        return cells;
    const std::vector<std::uint8_t> levels = vorn::render::bidi_levels_ltr(chars);
    if (levels.empty())
        return cells;
    cells.rtl.resize(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        cells.rtl[i] = levels[i] & 1;
    cells.visual.assign(columns.begin(), columns.end() - 1);
    // A row's last char ends where the next row starts over, so its cells come from the char.
    cells.width.resize(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const bool row_end = std::binary_search(row_starts.begin(), row_starts.end(), i + 1);
        // Within a row the difference also includes extras placed before the next character. At a
        // row end it could wrap below zero, as in 4 - 9.
        cells.width[i] = row_end ? char_cells(i >= 2 ? std::optional(chars[i - 2]) : std::nullopt,
                                              i >= 1 ? std::optional(chars[i - 1]) : std::nullopt,
                                              chars[i], columns[i], 1)
                                 : columns[i + 1] - columns[i];
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> groups;
    std::vector<std::uint8_t> group_levels;
    std::size_t next_row = 0;
    std::size_t k = 0;
    while (k < chars.size()) {
        while (next_row < row_starts.size() && row_starts[next_row] <= k)
            ++next_row;
        const std::uint64_t row_end =
            next_row < row_starts.size()
                ? std::min<std::uint64_t>(row_starts[next_row], chars.size())
                : chars.size();
        if (levels[k] == 0) {
            ++k;
            continue;
        }
        const std::size_t start = k;
        // A block stops at the row's end, so reordering never moves a character to another row.
        while (k < row_end && levels[k] != 0)
            ++k;
        cells.blocks.emplace_back(start, k);
        // A char without cells (a mark, a joiner) stays with the char before it.
        groups.clear();
        group_levels.clear();
        for (std::size_t j = start; j < k; ++j) {
            // The test for start ensures that a group exists before back() is used, even if the
            // block opens with a mark.
            if (j == start || cells.width[j] != 0) {
                groups.emplace_back(j, j + 1);
                group_levels.push_back(levels[j]);
            } else {
                groups.back().second = j + 1;
            }
        }
        // The block keeps its left edge and total width, so the characters after it stay put.
        // Three one-cell right-to-left characters at columns 5, 6, 7 get the visual columns 7, 6,
        // 5.
        std::uint64_t x = columns[start];
        for (const std::uint32_t g : vorn::render::bidi_visual_order(group_levels)) {
            const auto [first, end] = groups[g];
            const std::uint64_t at = x;
            for (std::uint64_t j = first; j < end; ++j) {
                cells.visual[j] = at;
                x += cells.width[j];
            }
        }
    }
    if (cells.blocks.empty())
        return {};
    return cells;
}

std::uint64_t bidi_caret_column(const BidiCells& bidi, std::span<const std::uint64_t> columns,
                                std::uint64_t index)
{
    const std::uint64_t n = bidi.visual.size();
    if (bidi.empty() || columns.size() != n + 1)
        return columns.empty() ? 0 : columns[std::min<std::uint64_t>(index, columns.size() - 1)];
    // After a right-to-left last character the caret sits at that character's left edge.
    if (index >= n)
        return n > 0 && bidi.rtl[n - 1] != 0 ? bidi.visual[n - 1] : columns[n];
    if (bidi.rtl[index] == 0)
        return bidi.visual[index];
    // The caret before a right-to-left character is at its right edge: a one-cell character at
    // visual column 7 gives 7 + 1 = 8.
    return bidi.visual[index] + bidi.width[index];
}

std::uint64_t bidi_index_at_column(const BidiCells& bidi, std::span<const std::uint64_t> columns,
                                   std::uint64_t first, std::uint64_t end, double column)
{
    std::uint64_t best = first;
    double best_distance = -1;
    // Scans the whole range, end included, because caret columns need not rise with the index in
    // mixed text. On equal distance the lower index wins.
    for (std::uint64_t index = first; index <= end; ++index) {
        // Marks and joiners are not caret positions of their own.
        if (index > first && index < end && index < bidi.width.size() && bidi.width[index] == 0)
            continue;
        const double distance =
            std::abs(static_cast<double>(bidi_caret_column(bidi, columns, index)) - column);
        if (best_distance < 0 || distance < best_distance) {
            best = index;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<std::uint64_t> text_indent_column(std::string_view text, std::uint64_t tab_width)
{
    // A blank line yields no value, which differs from the 0 of text without indentation.
    if (text.find_first_not_of(" \t") == std::string_view::npos)
        return std::nullopt;
    return core::leading_blanks_width(text, tab_width);
}

bool frame_line_is_long(const FrameLine& line, std::uint64_t byte_cap)
{
    // Text within three bytes of the cap already counts as long: with a cap of 100, 97 bytes meet
    // this test and 96 do not.
    if (line.cut || line.text.size() + 3 >= byte_cap)
        return true;
    // UTF-8 text has no more characters than bytes, so short text skips the count below.
    if (line.text.size() <= k_line_char_limit)
        return false;
    return core::utf8_char_count(line.text) > k_line_char_limit;
}

} // namespace quorv::editor
