#include "quorv-editor/view/line_layout.h"

#include "quorv-core/text/indent.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::editor {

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
    const std::uint64_t column = layout.columns.empty() ? 0 : layout.columns[clamped];
    return {row, layout.origin_x + static_cast<float>(column) * cell_width};
}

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
        if (next_row < layout.row_starts.size() && layout.row_starts[next_row] == i) {
            column = continuation_column;
            ++next_row;
        }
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

std::optional<std::uint64_t> text_indent_column(std::string_view text, std::uint64_t tab_width)
{
    if (text.find_first_not_of(" \t") == std::string_view::npos)
        return std::nullopt;
    return core::leading_blanks_width(text, tab_width);
}

bool frame_line_is_long(const FrameLine& line, std::uint64_t byte_cap)
{
    if (line.cut || line.text.size() + 3 >= byte_cap)
        return true;
    if (line.text.size() <= k_line_char_limit)
        return false;
    return core::utf8_char_count(line.text) > k_line_char_limit;
}

} // namespace quorv::editor
