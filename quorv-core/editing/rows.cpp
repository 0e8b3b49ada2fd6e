#include "quorv-core/editing/rows.h"

#include "quorv-core/text/indent.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"
#include "quorv-core/text/wrap.h"

#include <algorithm>

namespace quorv::core {

namespace {

using WrapLines = std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>;

// Ranges whose last line is below the line.
std::size_t ranges_ending_before(const FoldLayout& layout, std::uint64_t line)
{
    const auto& ranges = layout.hidden_ranges;
    return static_cast<std::size_t>(
        std::lower_bound(ranges.begin(), ranges.end(), line,
                         [](const LineRange& r, std::uint64_t value) { return r.last < value; }) -
        ranges.begin());
}

// Ranges whose first line is below the line.
std::size_t ranges_starting_before(const FoldLayout& layout, std::uint64_t line)
{
    const auto& ranges = layout.hidden_ranges;
    return static_cast<std::size_t>(
        std::lower_bound(ranges.begin(), ranges.end(), line,
                         [](const LineRange& r, std::uint64_t value) { return r.first < value; }) -
        ranges.begin());
}

bool row_tables_current(const FoldLayout& layout)
{
    return layout.wrap && layout.wrap_prefix.size() == layout.wrap->lines.size() + 1;
}

const std::vector<std::uint64_t>* stored_row_starts(const FoldLayout& layout, std::uint64_t line)
{
    if (!layout.wrap)
        return nullptr;
    const WrapLines& lines = layout.wrap->lines;
    const auto it = std::lower_bound(
        lines.begin(), lines.end(), line,
        [](const auto& entry, std::uint64_t value) { return entry.first < value; });
    return it != lines.end() && it->first == line ? &it->second : nullptr;
}

// The line a hidden line stands for: the line above its range, or none for a range that
// starts at line 0.
std::optional<std::uint64_t> shown_line(const FoldLayout& layout, std::uint64_t line)
{
    const std::optional<LineRange> range = layout_hidden_range_of(layout, line);
    if (!range)
        return line;
    if (range->first == 0)
        return std::nullopt;
    return range->first - 1;
}

std::vector<char32_t> read_chars(const DocText& text, std::uint64_t line, std::uint64_t from,
                                 std::uint64_t to)
{
    const CharIndex start = text_line_to_char(text, LineIndex(line));
    const std::string bytes =
        text_slice_to_string(text, start + CharIndex(from), start + CharIndex(to));
    std::vector<char32_t> chars;
    chars.reserve(to - from);
    for (std::size_t pos = 0; pos < bytes.size();)
        chars.push_back(utf8_next(bytes, pos));
    return chars;
}

} // namespace

std::optional<LineRange> layout_hidden_range_of(const FoldLayout& layout, std::uint64_t line)
{
    const std::size_t k = ranges_ending_before(layout, line);
    if (k < layout.hidden_ranges.size() && layout.hidden_ranges[k].first <= line)
        return layout.hidden_ranges[k];
    return std::nullopt;
}

std::uint64_t layout_visible_line(const FoldLayout& layout, std::uint64_t line)
{
    const std::optional<std::uint64_t> shown = shown_line(layout, line);
    if (!shown)
        return 0;
    const std::size_t j = ranges_starting_before(layout, *shown);
    return *shown - layout.hidden_prefix[j];
}

std::uint64_t layout_line_of_visible(const FoldLayout& layout, std::uint64_t visible)
{
    const auto& ranges = layout.hidden_ranges;
    std::size_t lo = 0;
    std::size_t hi = ranges.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (visible < ranges[mid].first - layout.hidden_prefix[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    return layout.hidden_prefix[lo] + visible;
}

std::uint64_t layout_rows_before_line(const FoldLayout& layout, std::uint64_t line)
{
    const std::optional<std::uint64_t> shown = shown_line(layout, line);
    if (!shown)
        return 0;
    const std::uint64_t visible = layout_visible_line(layout, *shown);
    if (!row_tables_current(layout))
        return visible;
    const WrapLines& lines = layout.wrap->lines;
    const auto f = std::lower_bound(
        lines.begin(), lines.end(), *shown,
        [](const auto& entry, std::uint64_t value) { return entry.first < value; });
    return visible + layout.wrap_prefix[static_cast<std::size_t>(f - lines.begin())];
}

LineRow layout_row_to_line(const FoldLayout& layout, std::uint64_t row)
{
    const auto [line, inside] = fold_layout_row_to_line(layout, row);
    return {line, inside};
}

std::uint64_t layout_extra_rows(const FoldLayout& layout, std::uint64_t line)
{
    const std::vector<std::uint64_t>* starts = stored_row_starts(layout, line);
    if (starts == nullptr || layout_hidden_range_of(layout, line))
        return 0;
    return starts->size();
}

std::uint64_t line_row_count_with_virtuals(const FoldLayout& layout, std::uint64_t line)
{
    return 1 + layout_extra_rows(layout, line);
}

bool layout_is_fold_header(const FoldLayout& layout, std::uint64_t line)
{
    if (layout_hidden_range_of(layout, line))
        return false;
    return std::any_of(layout.entries.begin(), layout.entries.end(),
                       [&](const FoldEntry& fold) { return fold.header_line == line; });
}

std::vector<LineRun> layout_visible_runs(const FoldLayout& layout, std::uint64_t first_row,
                                         std::uint64_t count, std::uint64_t line_count)
{
    std::vector<LineRun> runs;
    if (count == 0)
        return runs;
    std::uint64_t first_visible = first_row;
    std::uint64_t n = count;
    if (layout.wrap && !layout.wrap->lines.empty()) {
        const std::uint64_t top = layout_row_to_line(layout, first_row).line;
        const std::uint64_t bottom = layout_row_to_line(layout, first_row + count - 1).line;
        first_visible = layout_visible_line(layout, top);
        n = layout_visible_line(layout, bottom) - first_visible + 1;
    }
    std::uint64_t r = layout_line_of_visible(layout, first_visible);
    const auto& ranges = layout.hidden_ranges;
    while (r < line_count) {
        const auto c = static_cast<std::size_t>(
            std::upper_bound(
                ranges.begin(), ranges.end(), r,
                [](std::uint64_t value, const LineRange& range) { return value < range.first; }) -
            ranges.begin());
        const std::uint64_t q = c < ranges.size() ? ranges[c].first : line_count;
        const std::uint64_t end = r + n;
        const std::uint64_t p = std::min({end, q, line_count});
        if (p > r)
            runs.push_back({r, p});
        if (end == p)
            break;
        n = end - p;
        r = c < ranges.size() && q == p ? ranges[c].last + 1 : p;
    }
    return runs;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>>
layout_row_span_of_ranges(const FoldLayout& layout, std::span<const LineRange> ranges)
{
    for (const LineRange& hidden : layout.hidden_ranges) {
        const auto it = std::lower_bound(
            ranges.begin(), ranges.end(), hidden.first,
            [](const LineRange& r, std::uint64_t value) { return r.last < value; });
        if (it == ranges.end() || it->first > hidden.first || hidden.last > it->last)
            return std::nullopt;
    }
    std::vector<LineRange> pieces;
    const auto& hidden = layout.hidden_ranges;
    for (const LineRange& given : ranges) {
        std::uint64_t c = given.first;
        for (std::size_t h = ranges_ending_before(layout, c);
             h < hidden.size() && given.last >= hidden[h].first; ++h) {
            if (c < hidden[h].first)
                pieces.push_back({c, hidden[h].first - 1});
            c = std::max(c, hidden[h].last + 1);
        }
        if (given.last >= c)
            pieces.push_back({c, given.last});
    }
    if (pieces.empty())
        return std::nullopt;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> span;
    for (const LineRange& piece : pieces) {
        const std::uint64_t start = layout_rows_before_line(layout, piece.first);
        const std::uint64_t end = layout_rows_before_line(layout, piece.last) +
                                  line_row_count_with_virtuals(layout, piece.last);
        if (span && start != span->second)
            return std::nullopt;
        span = span ? std::pair{span->first, end} : std::pair{start, end};
    }
    return span;
}

std::uint64_t doc_layout_row_count(const Document& doc)
{
    const FoldLayout& layout = doc.fold_layout;
    const std::uint64_t lines = text_len_lines(doc.text);
    const std::uint64_t last = lines - 1;
    return std::max<std::uint64_t>(1, layout_rows_before_line(layout, last) +
                                          (layout_hidden_range_of(layout, last)
                                               ? 0
                                               : line_row_count_with_virtuals(layout, last)));
}

LineRow editor_last_line_and_virtual_rows(const Document& doc, std::uint64_t row)
{
    const std::uint64_t last = text_len_lines(doc.text) - 1;
    const FoldLayout& layout = doc.fold_layout;
    const LineRow found = layout_row_to_line(layout, row);
    if (found.line > last || row >= doc_layout_row_count(doc)) {
        const std::uint64_t shown = shown_line(layout, last).value_or(0);
        return {shown, layout_extra_rows(layout, shown)};
    }
    return found;
}

std::uint64_t editor_display_row_of_offset(const Document& doc, CharIndex position)
{
    const LineCol at = text_char_to_line_col(doc.text, position);
    return layout_rows_before_line(doc.fold_layout, at.line.value()) +
           wrap_row_of_column(doc, at.line.value(), at.column.value());
}

std::span<const std::uint64_t> wrap_line_row_starts(const Document& doc, std::uint64_t line)
{
    const std::vector<std::uint64_t>* starts = stored_row_starts(doc.fold_layout, line);
    if (starts == nullptr)
        return {};
    return *starts;
}

std::uint64_t wrap_row_of_column(const Document& doc, std::uint64_t line, std::uint64_t column)
{
    const std::span<const std::uint64_t> starts = wrap_line_row_starts(doc, line);
    return static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), column) -
                                      starts.begin());
}

namespace {

// Chars of the line that are wrapped: all of a line shown whole or of a large text, else up
// to the wrap layout's per-line limit.
std::uint64_t laid_out_chars(const Document& doc, std::uint64_t line)
{
    const std::uint64_t length = text_line_len_chars(doc.text, LineIndex(line)).value();
    const std::optional<WrapLayout>& wrap = doc.fold_layout.wrap;
    const bool whole = doc.text.is_large() || doc.long_lines.is_long(line);
    if (wrap && wrap->line_limit && !whole)
        return std::min(length, *wrap->line_limit);
    return length;
}

// The continuation indent comes from the line's leading blanks, as the wrap rule has it.
std::uint64_t continuation_indent_of(const Document& doc, std::uint64_t line,
                                     std::uint64_t laid_out)
{
    const std::optional<WrapLayout>& wrap = doc.fold_layout.wrap;
    const std::uint64_t tab = wrap ? std::max<std::uint64_t>(wrap->tab_width, 1) : 4;
    const std::vector<char32_t> lead =
        read_chars(doc.text, line, 0, std::min<std::uint64_t>(laid_out, 256));
    const std::uint64_t blanks = leading_blanks_width(lead, tab);
    return wrap && 2 * blanks <= wrap->wrap_width ? blanks : 0;
}

} // namespace

std::shared_ptr<const LineRowLayout> wrap_chunk_layout(const Document& doc, std::uint64_t line,
                                                       std::uint64_t first_row,
                                                       std::uint64_t end_row)
{
    const std::optional<WrapLayout>& wrap = doc.fold_layout.wrap;
    if (!wrap || !(doc.text.is_large() || doc.long_lines.is_long(line)))
        return nullptr;
    const std::span<const std::uint64_t> starts = wrap_line_row_starts(doc, line);
    if (starts.empty())
        return nullptr;
    const std::uint64_t chunks = starts.size() / k_wrap_checkpoint_rows;
    const std::uint64_t e = std::min(chunks, first_row / k_wrap_checkpoint_rows);
    const std::uint64_t g = std::max(
        e, std::min(chunks, (std::max(end_row, first_row + 1) - 1) / k_wrap_checkpoint_rows));
    auto matches = [&](const LongLineEntries::Chunk& chunk) {
        return chunk.line == line && chunk.version == doc.version &&
               chunk.wrap_width == wrap->wrap_width && chunk.tab_width == wrap->tab_width &&
               chunk.first_chunk == e && chunk.last_chunk == g;
    };
    // The lock is held from the look-up through the insertion, so a chunk is laid out once.
    return doc.long_lines.with_entries([&](LongLineEntries& entries) {
        std::vector<LongLineEntries::Chunk>& cache = entries.chunks;
        const auto hit = std::find_if(cache.begin(), cache.end(), matches);
        if (hit != cache.end()) {
            std::rotate(hit, hit + 1, cache.end());
            return cache.back().layout;
        }
        const std::uint64_t laid_out = laid_out_chars(doc, line);
        auto out = std::make_shared<LineRowLayout>();
        out->continuation_indent = continuation_indent_of(doc, line, laid_out);
        // Rows [e * 128, (g + 1) * 128): starts[k] is where row k + 1 begins.
        const std::uint64_t row = e * k_wrap_checkpoint_rows;
        const std::uint64_t from = row == 0 ? 0 : starts[row - 1];
        const std::uint64_t last_start = (g + 1) * k_wrap_checkpoint_rows - 1;
        const std::uint64_t to = last_start < starts.size() ? starts[last_start] : laid_out;
        out->chars = read_chars(doc.text, line, from, to);
        for (std::uint64_t k = row; k < std::min<std::uint64_t>(last_start, starts.size()); ++k)
            out->row_starts.push_back(starts[k] - from);
        out->first_row = row;
        out->first_row_column = row == 0 ? 0 : out->continuation_indent;
        out->char_offset = from;
        out->reaches_line_end = to >= laid_out;
        if (cache.size() >= wrap_chunk_cache_limit)
            cache.erase(cache.begin());
        cache.push_back({line, doc.version, wrap->wrap_width, wrap->tab_width, e, g, out});
        return std::shared_ptr<const LineRowLayout>(out);
    });
}

std::shared_ptr<const LineRowLayout> wrap_line_layout(const Document& doc, std::uint64_t line,
                                                      std::uint64_t row)
{
    if (std::shared_ptr<const LineRowLayout> chunk = wrap_chunk_layout(doc, line, row, row + 1))
        return chunk;
    auto out = std::make_shared<LineRowLayout>();
    const std::uint64_t laid_out = laid_out_chars(doc, line);
    out->continuation_indent = continuation_indent_of(doc, line, laid_out);
    out->chars = read_chars(doc.text, line, 0, laid_out);
    for (std::uint64_t start : wrap_line_row_starts(doc, line)) {
        if (start < laid_out)
            out->row_starts.push_back(start);
    }
    return out;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> doc_line_hints(const Document& doc,
                                                                    std::uint64_t line)
{
    const InlineHints* hints = doc_find_inline_hints(doc);
    if (hints == nullptr)
        return {};
    return hints->line_hints(LineIndex(line));
}

std::uint64_t row_visual_column(std::span<const std::pair<std::uint64_t, std::uint64_t>> hints,
                                const LineRowLayout& layout, std::uint64_t first, std::uint64_t end,
                                std::uint64_t start_column, std::uint64_t tab_width)
{
    const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
    std::uint64_t column = start_column;
    OptChar pp;
    OptChar p;
    auto hint =
        std::lower_bound(hints.begin(), hints.end(), layout.char_offset + first,
                         [](const auto& h, std::uint64_t value) { return h.first < value; });
    end = std::min<std::uint64_t>(end, layout.chars.size());
    for (std::uint64_t k = first; k < end; ++k) {
        for (; hint != hints.end() && hint->first == layout.char_offset + k; ++hint)
            column += hint->second;
        const char32_t c = layout.chars[k];
        if (c == '\t')
            column += tab - column % tab;
        else if (c >= 0x20 && c <= 0x7E)
            column += 1;
        else
            column += char_width_in_sequence(pp, p, c);
        pp = p;
        p = c;
    }
    return column;
}

} // namespace quorv::core
