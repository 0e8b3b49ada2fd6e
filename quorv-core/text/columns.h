#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Aligned columns for delimited (CSV and TSV) documents: the delimiter, per-column maximum
// field widths that follow edits by measuring only the changed lines, column starts, and the
// placement of one line's chars on them.
namespace quorv::core {

/// Texts longer than this (in bytes) get no column layout.
inline constexpr std::uint64_t k_csv_max_bytes = 2 * 1024 * 1024;
/// A column shows at most this many columns of its field width.
inline constexpr std::uint64_t k_csv_column_cap = 32;

/// Column starts (at least one) and the delimiter; immutable once built and shared.
struct CsvColumnLayout {
    std::vector<std::uint64_t> starts;
    char32_t delimiter = ',';

    friend bool operator==(const CsvColumnLayout&, const CsvColumnLayout&) = default;
};

/// The measured widths kept between layouts: the largest field width per column and how many
/// fields have it, with the text they describe.
struct CsvWidthRecord {
    std::string snapshot;
    std::vector<std::uint64_t> widths;
    std::vector<std::uint64_t> counts;
    std::uint64_t tab_width = 4;
    char32_t delimiter = ',';
};

/// ";" for "csv" text with more semicolons than commas, else ","; a tab for "tsv"; none for
/// other languages.
std::optional<char32_t> csv_delimiter(std::string_view language, std::string_view text);

void csv_record_field(std::vector<std::uint64_t>& widths, std::vector<std::uint64_t>& counts,
                      std::uint64_t column, std::uint64_t width);
/// Adds the fields of `text` to the lists. A quote does not hold a row together across a line
/// break; tabs advance from the field start.
void csv_measure_fields(std::string_view text, char32_t delimiter, std::uint64_t tab,
                        std::vector<std::uint64_t>& widths, std::vector<std::uint64_t>& counts);
CsvColumnLayout csv_column_starts(std::span<const std::uint64_t> widths, char32_t delimiter);

/// Equal bytes at the start (or, from the end, at the end) of two texts.
enum class AffixEnd : bool {
    Start = false,
    End = true,
};
std::uint64_t text_common_affix_len(std::string_view a, std::string_view b, AffixEnd end);

/// Brings `record` up to `text`: measures only the changed lines unless a column may have lost
/// its maximum, or the record was made for another delimiter or tab width.
void csv_update_widths(CsvWidthRecord& record, std::string_view text, char32_t delimiter,
                       std::uint64_t tab);

/// The layout of a text, updating (or creating) its width record; none when the text does not
/// qualify (not held whole, layout switched off, over 2 MiB, or no delimiter), which also drops
/// the record.
std::shared_ptr<const CsvColumnLayout>
csv_column_layout(std::string_view language, std::string_view text, bool text_held_whole,
                  bool layout_switch_on, std::uint64_t tab, std::optional<CsvWidthRecord>& record);

/// The column before each of the first `limit` chars of a line (and after the last), and
/// optionally each char's field index.
void csv_line_char_columns(const CsvColumnLayout& layout, std::span<const char32_t> line,
                           std::uint64_t tab, std::uint64_t limit,
                           std::vector<std::uint64_t>& columns, std::vector<std::uint64_t>* fields);

/// The char (as a column in chars) of a line at a display column of the aligned layout: a column
/// in the right half of a char gives the char after it, one past the line its length.
std::uint64_t csv_char_at_column(const CsvColumnLayout& layout, std::span<const char32_t> line,
                                 std::uint64_t column, std::uint64_t tab);

} // namespace quorv::core
