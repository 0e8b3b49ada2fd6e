/*
 * Converts between text lines and display rows when folds hide lines and wrapped lines take more
 * than one row. A line goes first to its index among the shown lines, by taking off the hidden
 * lines above, and then to a row, by adding the extra rows above. These steps are binary searches,
 * so the layout's lists must be sorted and hidden_prefix must match hidden_ranges. The second half
 * finds the rows inside one line: lines with checkpoints are wrapped in chunks cached with the
 * document, others are wrapped whole on each call.
 */
#include "quorv-core/editing/rows.h"

#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"
#include "quorv-core/text/wrap.h"

#include <algorithm>

namespace quorv::core {

namespace {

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

// The entry of the line in a list sorted by line.
template <typename Entry>
const Entry* entry_of_line(const std::vector<Entry>& entries, std::uint64_t line)
{
    const auto it = std::lower_bound(
        entries.begin(), entries.end(), line,
        [](const Entry& entry, std::uint64_t value) { return entry.line < value; });
    return it != entries.end() && it->line == line ? &*it : nullptr;
}

// Null means that wrapping is off or the line is not listed; callers take both as a line of one
// row.
const WrapLine* listed_line(const FoldLayout& layout, std::uint64_t line)
{
    return layout.wrap ? entry_of_line(layout.wrap->lines, line) : nullptr;
}

const WrapCheckpoints* find_wrap_checkpoints(const FoldLayout& layout, std::uint64_t line)
{
    return layout.wrap ? entry_of_line(layout.wrap->checkpoints, line) : nullptr;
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
    // Steps over one range, so the result is a shown line as long as no other range ends right
    // above this one.
    return range->first - 1;
}

// Yields one element per char, so index i is the char at column from + i of the line; from must
// not exceed to.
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
    const auto& entries = layout.row_entries;
    const auto f = std::lower_bound(
        entries.begin(), entries.end(), *shown,
        [](const FoldLayout::RowEntry& entry, std::uint64_t value) { return entry.line < value; });
    if (f == entries.begin())
        return visible;
    return visible + std::prev(f)->rows_before + std::prev(f)->extra;
}

LineRow layout_row_to_line(const FoldLayout& layout, std::uint64_t row)
{
    const auto [line, inside] = fold_layout_row_to_line(layout, row);
    return {line, inside};
}

std::uint64_t layout_extra_rows(const FoldLayout& layout, std::uint64_t line)
{
    const WrapLine* entry = listed_line(layout, line);
    if (entry == nullptr || layout_hidden_range_of(layout, line))
        return 0;
    return entry->extra;
}

// The last entry's rows_before leaves out its own extra rows, so they are added to reach the
// total.
std::uint64_t layout_extra_row_total(const FoldLayout& layout)
{
    if (layout.row_entries.empty())
        return 0;
    return layout.row_entries.back().rows_before + layout.row_entries.back().extra;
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

// Gives the shown lines that cover the rows as half-open runs, cut at hidden ranges and at
// line_count. A wrapped line that is partly among the rows is included whole.
std::vector<LineRun> layout_visible_runs(const FoldLayout& layout, std::uint64_t first_row,
                                         std::uint64_t count, std::uint64_t line_count)
{
    std::vector<LineRun> runs;
    if (count == 0)
        return runs;
    // Without row entries each shown line takes one row, so rows serve directly as indexes of
    // shown lines.
    std::uint64_t first_visible = first_row;
    std::uint64_t n = count;
    if (!layout.row_entries.empty()) {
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

// Gives the rows taken by the ranges as one half-open span, or nothing if they do not form one.
// The ranges must be sorted, since they are searched by their last line.
std::optional<std::pair<std::uint64_t, std::uint64_t>>
layout_row_span_of_ranges(const FoldLayout& layout, std::span<const LineRange> ranges)
{
    // Each hidden range has to lie whole within one given range; if one is cut or lies outside
    // them, there is no span.
    for (const LineRange& hidden : layout.hidden_ranges) {
        const auto it = std::lower_bound(
            ranges.begin(), ranges.end(), hidden.first,
            [](const LineRange& r, std::uint64_t value) { return r.last < value; });
        if (it == ranges.end() || it->first > hidden.first || hidden.last > it->last)
            return std::nullopt;
    }
    // Cuts the hidden lines out: 0-9 with 2-3 hidden becomes 0-1 and 4-9. Without extra rows the
    // pieces take rows 0 to 2 and 2 to 8, which meet, so the span is {0, 8}.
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

// Maps a row past the end to the last row of the last shown line. Rows in a line count from 0, so
// the index of its last row equals its number of extra rows.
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

namespace {

// Chars of the line that are wrapped: all of a line shown whole or of a large text, else up
// to the wrap layout's per-line limit.
std::uint64_t laid_out_chars(const Document& doc, std::uint64_t line)
{
    const std::uint64_t length = text_line_len_chars(doc.text, LineIndex(line)).value();
    const std::optional<WrapLayout>& wrap = doc.fold_layout.wrap;
    if (wrap && wrap->line_limit && !doc.long_lines.is_long(line))
        return std::min(length, *wrap->line_limit);
    return length;
}

// The line wrapped whole (up to its limit), hints included.
std::shared_ptr<LineRowLayout> whole_line_layout(const Document& doc, std::uint64_t line)
{
    auto out = std::make_shared<LineRowLayout>();
    const std::optional<WrapLayout>& wrap = doc.fold_layout.wrap;
    if (!wrap)
        return out;
    out->chars = read_chars(doc.text, line, 0, laid_out_chars(doc, line));
    // row_starts holds the starts of the rows after the first, so leaving it empty describes a
    // single row.
    if (listed_line(doc.fold_layout, line) == nullptr)
        return out;
    LineWrap rows =
        wrap_line(out->chars, wrap->wrap_width, wrap->tab_width, doc_line_hints(doc, line));
    out->row_starts = std::move(rows.row_starts);
    out->continuation_indent = rows.continuation_indent;
    return out;
}

// Rows [first chunk * 128, (last chunk + 1) * 128) of a line with checkpoints, wrapped from
// the checkpoint that starts them; hints are not applied inside chunks.
std::shared_ptr<LineRowLayout> lay_out_chunk(const Document& doc, const WrapCheckpoints& record,
                                             std::uint64_t first_chunk, std::uint64_t last_chunk)
{
    const WrapLayout& wrap = *doc.fold_layout.wrap;
    // marks[i] is the column where chunk i + 1 begins, so n marks divide the line into n + 1
    // chunks and the last one ends at char_count.
    const std::vector<std::uint64_t>& marks = record.checkpoints;
    const std::uint64_t from = first_chunk == 0 ? 0 : marks[first_chunk - 1];
    const std::uint64_t to = last_chunk < marks.size() ? marks[last_chunk] : record.char_count;
    auto out = std::make_shared<LineRowLayout>();
    out->chars = read_chars(doc.text, record.line, from, to);
    out->continuation_indent = record.continuation_indent;
    out->first_row = first_chunk * k_wrap_checkpoint_rows;
    out->first_row_column = first_chunk == 0 ? 0 : record.continuation_indent;
    out->char_offset = from;
    out->reaches_line_end = to >= record.char_count;
    LineWrap rows;
    rows.first_row_start = out->first_row_column;
    rows.continuation_indent = record.continuation_indent;
    const std::uint64_t blanks =
        static_cast<std::uint64_t>(std::find_if(out->chars.begin(), out->chars.end(),
                                                [](char32_t c) { return c != ' ' && c != '\t'; }) -
                                   out->chars.begin());
    // Chunk 0 alone holds the start of the line; the others have their continuation indent from
    // the record, so the flag is off for them.
    wrap_row_breaks(out->chars, first_chunk == 0 ? WrapIndentFlag::On : WrapIndentFlag::Off, blanks,
                    wrap.wrap_width, wrap.tab_width, {}, rows);
    out->row_starts = std::move(rows.row_starts);
    return out;
}

} // namespace

const WrapLine* wrap_find_line(const FoldLayout& layout, std::uint64_t line)
{
    return listed_line(layout, line);
}

std::vector<std::uint64_t> wrap_line_row_starts(const Document& doc, std::uint64_t line)
{
    if (listed_line(doc.fold_layout, line) == nullptr)
        return {};
    return whole_line_layout(doc, line)->row_starts;
}

std::uint64_t wrap_row_of_column(const Document& doc, std::uint64_t line, std::uint64_t column)
{
    if (listed_line(doc.fold_layout, line) == nullptr)
        return 0;
    std::shared_ptr<const LineRowLayout> rows;
    if (const WrapCheckpoints* record = find_wrap_checkpoints(doc.fold_layout, line)) {
        // The checkpoint at or before the column starts the chunk that holds it.
        const std::vector<std::uint64_t>& marks = record->checkpoints;
        // A column equal to a mark belongs to the chunk that starts there: with marks 900 and
        // 1800, column 899 gives 0 and 900 gives 1.
        const auto chunk = static_cast<std::uint64_t>(
            std::upper_bound(marks.begin(), marks.end(), column) - marks.begin());
        rows = wrap_chunk_layout(doc, line, chunk * k_wrap_checkpoint_rows,
                                 chunk * k_wrap_checkpoint_rows + 1);
    }
    if (!rows)
        rows = whole_line_layout(doc, line);
    const std::vector<std::uint64_t>& starts = rows->row_starts;
    // row_starts is relative to the chunk, so its offset comes off first. Counting the starts at
    // or before the column puts a boundary on the later row: with starts 80 and 160, 79 is on row
    // 0 and 80 on row 1.
    const std::uint64_t inside = column >= rows->char_offset ? column - rows->char_offset : 0;
    return rows->first_row +
           static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), inside) -
                                      starts.begin());
}

// Gives the row's half-open column range and whether it ends the line. A row past the layout's end
// is taken as its last: with starts 80 and 160 and 200 chars, row 1 spans 80 to 160 and row 5
// spans 160 to 200.
WrapRowSpan wrap_row_span(const Document& doc, std::uint64_t line, std::uint64_t row)
{
    const std::shared_ptr<const LineRowLayout> rows = wrap_line_layout(doc, line, row);
    const std::vector<std::uint64_t>& starts = rows->row_starts;
    const std::uint64_t j =
        row < rows->first_row ? 0 : std::min<std::uint64_t>(starts.size(), row - rows->first_row);
    const std::uint64_t start = j == 0 ? 0 : starts[j - 1];
    const std::uint64_t end = j < starts.size() ? starts[j] : rows->chars.size();
    return {rows->char_offset + start, rows->char_offset + end,
            j == starts.size() && rows->reaches_line_end};
}

// Returns null for a line without checkpoints, which callers answer by wrapping the line whole.
std::shared_ptr<const LineRowLayout> wrap_chunk_layout(const Document& doc, std::uint64_t line,
                                                       std::uint64_t first_row,
                                                       std::uint64_t end_row)
{
    const std::optional<WrapLayout>& wrap = doc.fold_layout.wrap;
    const WrapCheckpoints* record = find_wrap_checkpoints(doc.fold_layout, line);
    if (record == nullptr)
        return nullptr;
    const std::uint64_t chunks = record->checkpoints.size();
    const std::uint64_t e = std::min(chunks, first_row / k_wrap_checkpoint_rows);
    // end_row is exclusive: at 128 rows per chunk, rows 100 to 300 need chunks 0 to 299 / 128 = 2.
    // Using at least first_row + 1 makes an empty range ask for one row and keeps the subtraction
    // from going below zero.
    const std::uint64_t g = std::max(
        e, std::min(chunks, (std::max(end_row, first_row + 1) - 1) / k_wrap_checkpoint_rows));
    // The version and both widths are part of the key, so chunks from before an edit or a width
    // change stop matching and are pushed out by newer ones.
    auto matches = [&](const LongLineEntries::Chunk& chunk) {
        return chunk.line == line && chunk.version == doc.version &&
               chunk.wrap_width == wrap->wrap_width && chunk.tab_width == wrap->tab_width &&
               chunk.first_chunk == e && chunk.last_chunk == g;
    };
    // The lock is held from the look-up through the insertion, so a chunk is laid out once.
    return doc.long_lines.with_entries([&](LongLineEntries& entries) {
        // Ordered from least to most recently used: a hit moves to the back, and the front is
        // dropped when the cache is full. The layouts are shared, so a caller can keep using one
        // that has been dropped.
        std::vector<LongLineEntries::Chunk>& cache = entries.chunks;
        const auto hit = std::find_if(cache.begin(), cache.end(), matches);
        if (hit != cache.end()) {
            std::rotate(hit, hit + 1, cache.end());
            return cache.back().layout;
        }
        std::shared_ptr<const LineRowLayout> out = lay_out_chunk(doc, *record, e, g);
        if (cache.size() >= wrap_chunk_cache_limit)
            cache.erase(cache.begin());
        cache.push_back({line, doc.version, wrap->wrap_width, wrap->tab_width, e, g, out});
        return out;
    });
}

// The result may start at a later chunk, so rows and columns must be taken relative to its
// first_row and char_offset, as wrap_row_span does.
std::shared_ptr<const LineRowLayout> wrap_line_layout(const Document& doc, std::uint64_t line,
                                                      std::uint64_t row)
{
    if (std::shared_ptr<const LineRowLayout> chunk = wrap_chunk_layout(doc, line, row, row + 1))
        return chunk;
    return whole_line_layout(doc, line);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> doc_line_hints(const Document& doc,
                                                                    std::uint64_t line)
{
    const InlineHints* hints = doc_find_inline_hints(doc);
    if (hints == nullptr)
        return {};
    return hints->line_hints(LineIndex(line));
}

// Gives the display column reached after the chars from first up to end. Both count from the start
// of the layout's chars, while hint positions are columns of the whole line, hence the added
// char_offset.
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
        // Hints at a char are added before it, and several at one place add up. A hint at end
        // itself is not reached.
        for (; hint != hints.end() && hint->first == layout.char_offset + k; ++hint)
            column += hint->second;
        const char32_t c = layout.chars[k];
        // A tab goes to the next stop: at column 5 with width 4 it adds 4 - 5 % 4 = 3.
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
