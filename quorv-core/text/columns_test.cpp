/*
 * Tests the aligned column layout of delimited text, from the choice of delimiter to the column of
 * each char. One helper measures a text into fresh width lists, the other decodes a line and
 * places its chars on a layout. The last test carries one width record through random edits and
 * compares it after each applied edit with a fresh measurement, so a width left stale by an update
 * shows up at the step that caused it.
 */
#include "quorv-core/text/columns.h"

#include "quorv-core/text/utf8.h"

#include <random>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using Widths = std::vector<std::uint64_t>;

Widths measure(std::string_view text, char32_t delimiter = ',', std::uint64_t tab = 4)
{
    Widths widths;
    Widths counts;
    csv_measure_fields(text, delimiter, tab, widths, counts);
    return widths;
}

Widths columns_of(const CsvColumnLayout& layout, std::string_view line, std::uint64_t tab = 4)
{
    Widths columns;
    // The limit is above the length of the lines used here, so the result has one column per char
    // plus the one after the last: "a,b" gives four values.
    csv_line_char_columns(layout, utf8_decode_all(line), tab, 1000, columns, nullptr);
    return columns;
}

TEST(DelimitedColumns, Delimiter)
{
    EXPECT_EQ(csv_delimiter("csv", "a;b;c,d"), U';');
    EXPECT_EQ(csv_delimiter("csv", "a,b;c"), U',');
    EXPECT_EQ(csv_delimiter("csv", "abc"), U',');
    EXPECT_EQ(csv_delimiter("tsv", "a,b"), U'\t');
    EXPECT_EQ(csv_delimiter("python", "a,b"), std::nullopt);
}

TEST(DelimitedColumns, FieldWidths)
{
    EXPECT_EQ(measure("\"a,b\",c"), (Widths{5, 1}));
    EXPECT_EQ(measure("\"a\"\"b,c\",d"), (Widths{8, 1}));
    EXPECT_EQ(measure("字,ab\n,abc"), (Widths{2, 3}));
    // The tab takes 4 columns from the start of its own field and the x makes 5; counted from the
    // line start it would take only 1.
    EXPECT_EQ(measure("ab,\tx"), (Widths{2, 5}));
    EXPECT_EQ(measure("a\tb", '\t'), (Widths{1, 1}));
}

TEST(DelimitedColumns, LayoutPlacesFields)
{
    const std::string wide(40, 'w');
    const CsvColumnLayout layout = csv_column_starts(measure(wide + ",x\na,b"), ',');
    // The 40-wide field counts as 32, the cap, and the next column starts two after that, at 34.
    EXPECT_EQ(layout.starts, (Widths{0, 34}));
    EXPECT_EQ(columns_of(layout, "a,b"), (Widths{0, 1, 34, 35}));
    // The long field is not cut: its comma sits at 40, already past the start at 34, so the x
    // follows at 41 and the line ends at 42.
    EXPECT_EQ(columns_of(layout, wide + ",x").back(), 42u);
    // Extra fields follow one another; a tab is drawn from the line start.
    EXPECT_EQ(columns_of(layout, "a,b,c"), (Widths{0, 1, 34, 35, 36, 37}));
    const CsvColumnLayout tabbed = csv_column_starts(measure("ab,\tx"), ',');
    EXPECT_EQ(columns_of(tabbed, "ab,\tx"), (Widths{0, 1, 2, 4, 8, 9}));
    EXPECT_EQ(csv_column_starts({}, ',').starts, (Widths{0}));
}

TEST(DelimitedColumns, QualifyingTexts)
{
    std::optional<CsvWidthRecord> record;
    const std::string largest(k_csv_max_bytes, 'a');
    // A text of exactly the maximum size still qualifies; one more byte gives no layout and drops
    // the record.
    EXPECT_NE(csv_column_layout("csv", largest, true, true, 4, record), nullptr);
    EXPECT_TRUE(record.has_value());
    EXPECT_EQ(csv_column_layout("csv", largest + "a", true, true, 4, record), nullptr);
    EXPECT_FALSE(record.has_value());
    EXPECT_EQ(csv_column_layout("tsv", "a\tb", false, true, 4, record), nullptr);
    EXPECT_EQ(csv_column_layout("tsv", "a\tb", true, false, 4, record), nullptr);
}

// Updating the record edit by edit gives the widths of measuring each text afresh.
TEST(DelimitedColumns, IncrementalUpdatesMatchAFullMeasurement)
{
    std::mt19937 rng(11);
    const std::vector<std::string> pieces = {"a",    "bbbb", ",",  ",",  "\n",
                                             "\r\n", "\"",   "字", "\t", "cc"};
    std::string text = "name,value\nx,1\nlonger field,22\n";
    std::optional<CsvWidthRecord> record;
    ASSERT_NE(csv_column_layout("csv", text, true, true, 4, record), nullptr);
    for (int step = 0; step < 300; ++step) {
        const std::size_t at = rng() % (text.size() + 1);
        const std::size_t length = std::min<std::size_t>(rng() % 6, text.size() - at);
        std::string inserted;
        for (std::uint32_t k = rng() % 3; k > 0; --k)
            inserted += pieces[rng() % pieces.size()];
        std::string next = text.substr(0, at) + inserted + text.substr(at + length);
        // Keep the text valid UTF-8: only cut at char boundaries.
        if (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue;
        if (at + length < text.size() &&
            (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
            continue;
        // Reached only when both cut points are char boundaries; a skipped step leaves text and
        // record as they were, still in agreement.
        text = std::move(next);
        SCOPED_TRACE(::testing::Message() << "step " << step);
        const auto layout = csv_column_layout("csv", text, true, true, 4, record);
        ASSERT_NE(layout, nullptr);
        // No piece contains a semicolon, so the delimiter stays a comma and the fresh measurement
        // can name it directly.
        ASSERT_EQ(record->widths, measure(text, ',')) << text;
    }
}

} // namespace
} // namespace quorv::core
