/*
 * Measures delimited text and lines its fields up in columns. A width record keeps, for each
 * column, the widest field and how many fields are that wide, next to a copy of the text it was
 * measured from. After an edit the old and new text are compared and only the changed lines are
 * measured, unless the widest field of a column was lost. The widths become column starts, and
 * those place the characters of a line and map a column back to a character.
 */
#include "quorv-core/text/columns.h"

#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"

#include <algorithm>

namespace quorv::core {

namespace {

// Gives the distance to the next stop, not its position: with tabs of 4, column 5 gives 3 and
// column 8 gives 4. The tab must not be 0, so callers raise it to at least 1 first.
std::uint64_t next_tab_stop(std::uint64_t column, std::uint64_t tab)
{
    return tab - column % tab;
}

// Byte offsets where lines start (after LF, CR or CR LF); the first is 0.
std::vector<std::size_t> line_starts(std::string_view text)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            starts.push_back(i + 1);
    }
    return starts;
}

std::size_t line_of_byte(const std::vector<std::size_t>& starts, std::size_t byte)
{
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), byte) -
                                    starts.begin()) -
           1;
}

// The bytes of lines [first, end) without the last line's ending.
std::string_view lines_text(std::string_view text, const std::vector<std::size_t>& starts,
                            std::size_t first, std::size_t end)
{
    if (first >= end)
        return {};
    std::size_t stop = end < starts.size() ? starts[end] : text.size();
    while (stop > starts[first] && (text[stop - 1] == '\n' || text[stop - 1] == '\r'))
        --stop;
    return text.substr(starts[first], stop - starts[first]);
}

// Calls `on_field(column, width)` for every field of `text`.
template <typename OnField>
void walk_fields(std::string_view text, char32_t delimiter, std::uint64_t tab, OnField on_field)
{
    tab = std::max<std::uint64_t>(tab, 1);
    std::uint64_t field = 0;
    std::uint64_t width = 0;
    bool in_quotes = false;
    OptChar pp;
    OptChar p;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8_decode(text, pos);
        if (c == '\n' || c == '\r') {
            on_field(field, width);
            field = 0;
            width = 0;
            // An open quote ends with the line, so it cannot change how later lines split into
            // fields. Measuring changed lines alone depends on this.
            in_quotes = false;
        } else if (c == '"') {
            in_quotes = !in_quotes;
            width += 1;
        } else if (c == delimiter && !in_quotes) {
            on_field(field, width);
            ++field;
            width = 0;
        } else if (c == '\t') {
            width += next_tab_stop(width, tab);
        } else if (c >= 0x20 && c <= 0x7F) {
            width += 1;
        } else if (c >= 0x80) {
            width += char_width_in_sequence(pp, p, c);
        }
        pp = p;
        p = c;
    }
    on_field(field, width);
}

} // namespace

std::optional<char32_t> csv_delimiter(std::string_view language, std::string_view text)
{
    if (language == "tsv")
        return U'\t';
    if (language != "csv")
        return std::nullopt;
    const auto semicolons = std::count(text.begin(), text.end(), ';');
    const auto commas = std::count(text.begin(), text.end(), ',');
    return semicolons > commas ? U';' : U',';
}

void csv_record_field(std::vector<std::uint64_t>& widths, std::vector<std::uint64_t>& counts,
                      std::uint64_t column, std::uint64_t width)
{
    if (widths.size() <= column) {
        widths.resize(column + 1, 0);
        counts.resize(column + 1, 0);
    }
    // A wider field starts the count again at 1: widths 3, 5, 5 leave a maximum of 5 with a count
    // of 2.
    if (width > widths[column]) {
        widths[column] = width;
        counts[column] = 1;
    } else if (width == widths[column]) {
        ++counts[column];
    }
}

void csv_measure_fields(std::string_view text, char32_t delimiter, std::uint64_t tab,
                        std::vector<std::uint64_t>& widths, std::vector<std::uint64_t>& counts)
{
    walk_fields(text, delimiter, tab, [&](std::uint64_t column, std::uint64_t width) {
        csv_record_field(widths, counts, column, width);
    });
}

// The last column's width is not needed, because no start follows it: widths 3, 5 and 2, all below
// the cap, give starts 0, 5 and 12. Without widths the one start 0 remains.
CsvColumnLayout csv_column_starts(std::span<const std::uint64_t> widths, char32_t delimiter)
{
    CsvColumnLayout layout;
    layout.delimiter = delimiter;
    layout.starts.reserve(widths.size() + 1);
    layout.starts.push_back(0);
    // One start per column: each column takes its capped width, the delimiter and a blank.
    for (std::size_t i = 0; i + 1 < widths.size(); ++i)
        layout.starts.push_back(layout.starts.back() + std::min(widths[i], k_csv_column_cap) + 2);
    return layout;
}

std::uint64_t text_common_affix_len(std::string_view a, std::string_view b, AffixEnd end)
{
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t n = 0;
    if (end == AffixEnd::Start) {
        while (n < shorter && a[n] == b[n])
            ++n;
    } else {
        while (n < shorter && a[a.size() - 1 - n] == b[b.size() - 1 - n])
            ++n;
    }
    return n;
}

void csv_update_widths(CsvWidthRecord& record, std::string_view text, char32_t delimiter,
                       std::uint64_t tab)
{
    const auto measure_all = [&] {
        record.widths.clear();
        record.counts.clear();
        csv_measure_fields(text, delimiter, tab, record.widths, record.counts);
    };
    if (record.delimiter != delimiter || record.tab_width != tab) {
        measure_all();
    } else {
        const std::string_view old_text = record.snapshot;
        const auto old_starts = line_starts(old_text);
        const auto new_starts = line_starts(text);
        const std::uint64_t prefix = text_common_affix_len(old_text, text, AffixEnd::Start);
        const std::size_t first =
            std::min(line_of_byte(old_starts, prefix), line_of_byte(new_starts, prefix));
        // Prefix and suffix are found separately and may overlap: "aa" against "aaa" gives 2 for
        // both.
        const std::uint64_t suffix = text_common_affix_len(old_text, text, AffixEnd::End);
        const auto tail_lines = [&](const std::vector<std::size_t>& starts, std::size_t length) {
            const std::size_t from = length - suffix;
            return static_cast<std::size_t>(starts.end() -
                                            std::lower_bound(starts.begin(), starts.end(), from));
        };
        std::size_t tail =
            std::min(tail_lines(old_starts, old_text.size()), tail_lines(new_starts, text.size()));
        // Keeps at least line `first` out of the tail, so an overlap cannot make the two parts
        // cross.
        tail = std::min({tail, old_starts.size() - std::min(first + 1, old_starts.size()),
                         new_starts.size() - std::min(first + 1, new_starts.size())});
        // The new lines go in before the old ones come out, so a field as wide as the one it
        // replaces keeps the maximum alive and saves measuring everything.
        csv_measure_fields(lines_text(text, new_starts, first, new_starts.size() - tail), delimiter,
                           tab, record.widths, record.counts);
        bool lost_maximum = false;
        walk_fields(lines_text(old_text, old_starts, first, old_starts.size() - tail), delimiter,
                    tab, [&](std::uint64_t column, std::uint64_t width) {
                        if (column >= record.widths.size() || width != record.widths[column])
                            return;
                        // This was the last field at the maximum, and the record does not know the
                        // next smaller width, so only a full measurement can find it.
                        if (record.counts[column] <= 1)
                            lost_maximum = true;
                        if (record.counts[column] > 0)
                            --record.counts[column];
                    });
        if (lost_maximum)
            measure_all();
    }
    record.snapshot = std::string(text);
    record.delimiter = delimiter;
    record.tab_width = tab;
}

std::shared_ptr<const CsvColumnLayout>
csv_column_layout(std::string_view language, std::string_view text, bool text_held_whole,
                  bool layout_switch_on, std::uint64_t tab, std::optional<CsvWidthRecord>& record)
{
    std::optional<char32_t> delimiter;
    if (text_held_whole && layout_switch_on && text.size() <= k_csv_max_bytes)
        delimiter = csv_delimiter(language, text);
    if (!delimiter) {
        // Dropped so that no stale text is kept; the next layout starts with a full measurement.
        record.reset();
        return nullptr;
    }
    if (!record) {
        record.emplace();
        record->delimiter = *delimiter;
        record->tab_width = tab;
        csv_measure_fields(text, *delimiter, tab, record->widths, record->counts);
        record->snapshot = std::string(text);
    } else {
        csv_update_widths(*record, text, *delimiter, tab);
    }
    return std::make_shared<const CsvColumnLayout>(csv_column_starts(record->widths, *delimiter));
}

// Appends to `columns` without clearing it: one entry per character and one for the end. With
// starts 0 and 5, "ab,c" gives 0, 1, 2, 5, 6, as the comma stretches to the next start.
void csv_line_char_columns(const CsvColumnLayout& layout, std::span<const char32_t> line,
                           std::uint64_t tab, std::uint64_t limit,
                           std::vector<std::uint64_t>& columns, std::vector<std::uint64_t>* fields)
{
    tab = std::max<std::uint64_t>(tab, 1);
    std::uint64_t column = 0;
    std::uint64_t field = 0;
    bool in_quotes = false;
    OptChar pp;
    OptChar p;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(limit, line.size()));
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = line[i];
        columns.push_back(column);
        if (fields != nullptr)
            fields->push_back(field);
        if (c == layout.delimiter && !in_quotes) {
            column += 1;
            // A field wider than its column has already passed the next start, and the maximum
            // keeps columns from running backwards.
            if (field + 1 < layout.starts.size())
                column = std::max(column, layout.starts[field + 1]);
            ++field;
        } else if (c == '\t') {
            column += next_tab_stop(column, tab);
        } else {
            if (c == '"')
                in_quotes = !in_quotes;
            column += (c >= 0x20 && c <= 0x7E) ? 1 : char_width_in_sequence(pp, p, c);
        }
        pp = p;
        p = c;
    }
    columns.push_back(column);
}

std::uint64_t csv_char_at_column(const CsvColumnLayout& layout, std::span<const char32_t> line,
                                 std::uint64_t column, std::uint64_t tab)
{
    std::vector<std::uint64_t> columns;
    csv_line_char_columns(layout, line, tab, line.size(), columns, nullptr);
    for (std::uint64_t k = 0; k + 1 < columns.size(); ++k) {
        const std::uint64_t w = columns[k + 1] - columns[k];
        // Picks the nearer edge, the later one on a tie. In "ab,c" with starts 0 and 5 the comma
        // covers 2 to 5, so column 3 gives character 2 and column 4 gives 3. Characters of no
        // width are passed over.
        if (w > 0 && column < columns[k + 1] && column >= columns[k])
            return 2 * (column - columns[k]) >= w ? k + 1 : k;
    }
    return line.size();
}

} // namespace quorv::core
