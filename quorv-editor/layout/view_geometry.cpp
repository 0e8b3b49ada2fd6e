/*
 * Answers layout questions about a document for the editor view: how many rows it scrolls over,
 * which char lies at a display column, which lines a rectangular selection covers. The per-line
 * functions read chars with read_chars and add up their cells with Walk, unless a CSV layout or
 * the core's long-line column index answers instead. csv_layout_peek supplies that CSV layout to
 * the char lookup, the block selection and the core's vertical motion, so the three agree on where
 * columns lie. Long lines borrow their index from the core, extend it and hand it back.
 */
#include "quorv-editor/layout/view_geometry.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/long_lines.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/editing/vertical.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"
#include "quorv-core/text/wrap.h"

#include <algorithm>
#include <limits>

namespace quorv::editor {

namespace {

constexpr std::uint64_t k_csv_peek_max_chars = 2'097'152;

// Chars [start, end) of the text; bytes that are not UTF-8 count one char per bad sequence.
std::vector<char32_t> read_chars(const core::DocText& text, std::uint64_t start, std::uint64_t end)
{
    std::string bytes = core::text_slice_to_string(text, CharIndex(start), CharIndex(end));
    std::string valid;
    // Lossy decoding comes first, so that utf8_next meets only valid UTF-8 in the loop below.
    if (!core::utf8_is_valid(bytes)) {
        core::utf8_decode_lossy(bytes, valid);
        bytes = std::move(valid);
    }
    std::vector<char32_t> chars;
    // A char takes at least one byte, so the byte count is enough room.
    chars.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();)
        chars.push_back(core::utf8_next(bytes, pos));
    return chars;
}

// Walks chars from `column` (the chars before them given as context) and answers the index of
// the char at the display column, or none when the walk ends first.
struct Walk {
    std::uint64_t column = 0;
    // The two chars before the next one, pp being the older. They outlive a chunk, so a line read
    // in pieces measures the same as one read whole.
    core::OptChar pp;
    core::OptChar p;

    // Adds one char; true with `hit` set when the target column lies in its cells.
    bool step(char32_t c, std::uint64_t target, std::uint64_t tab, std::uint64_t index,
              std::uint64_t& hit)
    {
        const std::uint64_t w = core::char_cells(pp, p, c, column, tab);
        pp = p;
        p = c;
        // The target must not lie left of `column`, since the subtraction below is unsigned. A
        // char without cells is never hit, so its column goes to the next char that has some.
        if (w > 0 && target < column + w) {
            // The left half of the cells gives this char, the right half the next: for a char of 2
            // cells at column 10, target 10 gives index and target 11 gives index + 1. `column` is
            // not advanced on a hit, so the walk must end there.
            hit = 2 * (target - column) >= w ? index + 1 : index;
            return true;
        }
        column += w;
        return false;
    }
};

std::uint64_t line_start_of(const core::DocText& text, std::uint64_t line)
{
    return core::text_line_to_char(text, LineIndex(line)).value();
}

std::uint64_t line_length_of(const core::DocText& text, std::uint64_t line)
{
    return core::text_line_len_chars(text, LineIndex(line)).value();
}

// Whether the line's display width reaches the column, reading no further than needed.
bool line_reaches_column(const Document& doc, const core::CsvColumnLayout* layout,
                         std::uint64_t line, std::uint64_t column, std::uint64_t tab)
{
    // Even an empty line reaches column 0, so a block that starts at the left edge skips no line
    // for being short.
    if (column == 0)
        return true;
    const std::uint64_t start = line_start_of(doc.text, line);
    const std::uint64_t length = line_length_of(doc.text, line);
    if (layout != nullptr) {
        std::vector<std::uint64_t> columns;
        const std::vector<char32_t> chars = read_chars(doc.text, start, start + length);
        core::csv_line_char_columns(*layout, chars, tab, chars.size(), columns, nullptr);
        return !columns.empty() && columns.back() >= column;
    }
    Walk walk;
    std::uint64_t unused = 0;
    for (std::uint64_t from = 0; from < length; from += 4096) {
        const std::vector<char32_t> chars =
            read_chars(doc.text, start + from, start + std::min(length, from + 4096));
        for (const char32_t c : chars) {
            // With the largest possible target no char is hit, so the step only adds up widths.
            // Testing after each char ends the walk early, and at most one chunk of 4096 chars is
            // read beyond need.
            walk.step(c, std::numeric_limits<std::uint64_t>::max(), tab, 0, unused);
            if (walk.column >= column)
                return true;
        }
    }
    return false;
}

} // namespace

std::uint64_t doc_visual_row_count(const Document& doc)
{
    if (doc.diff_view)
        return std::max<std::uint64_t>(doc.diff_view->row_count(), 1);
    // Rounds up, so 17 bytes take 2 rows; an empty file still has 1.
    if (doc.hex_view)
        return std::max<std::uint64_t>((doc.hex_view->size + 15) / 16, 1);
    if (doc.log_view)
        return std::max<std::uint64_t>(doc.log_view->rows ? doc.log_view->rows->row_count() : 0, 1);
    const core::FoldLayout& layout = doc.fold_layout;
    const std::uint64_t lines = core::text_len_lines(doc.text);
    // The last entry of the prefix table is the total of hidden lines, so the table must not be
    // empty. The comparison below keeps the unsigned subtraction from wrapping around.
    const std::uint64_t hidden = layout.hidden_prefix.back();
    const std::uint64_t shown = std::max<std::uint64_t>(lines > hidden ? lines - hidden : 0, 1);
    return shown + core::layout_extra_row_total(layout);
}

std::vector<std::uint64_t> line_wrap_row_starts(const core::DocText& text, std::uint64_t line,
                                                std::uint64_t wrap_width, std::uint64_t tab_width)
{
    const std::uint64_t start = line_start_of(text, line);
    const std::uint64_t length = line_length_of(text, line);
    // A cheap upper bound that counts each char as a full tab or 2 cells, whichever is more. With
    // tab width 4 and wrap width 80, a line of 20 chars is known to fit without being read, while
    // one of 21 has to be measured. The division keeps the product from overflowing.
    const std::uint64_t per_char = std::max<std::uint64_t>(tab_width, 2);
    const bool bound_fits = length <= std::numeric_limits<std::uint64_t>::max() / per_char &&
                            length * per_char <= wrap_width;
    if (bound_fits)
        return {};
    const std::vector<char32_t> chars = read_chars(text, start, start + length);
    const std::uint64_t width = std::max<std::uint64_t>(wrap_width, 1);
    Walk walk;
    std::uint64_t unused = 0;
    bool fits = true;
    for (const char32_t c : chars) {
        walk.step(c, std::numeric_limits<std::uint64_t>::max(), tab_width, 0, unused);
        // A line that fills the row exactly still fits. The walk stops at the first char beyond
        // the width, and only then is the line really wrapped.
        if (walk.column > width) {
            fits = false;
            break;
        }
    }
    if (fits)
        return {};
    return core::wrap_line(chars, wrap_width, tab_width, {}).row_starts;
}

std::uint64_t line_row_of_column(const Document& doc, std::uint64_t line, std::uint64_t column,
                                 std::uint64_t wrap_width, std::uint64_t tab_width)
{
    auto row_in = [&](const std::vector<std::uint64_t>& starts) {
        // The row is the number of starts at or before the column: with starts 80 and 160, column
        // 79 is in row 0, column 80 in row 1 and column 160 in row 2. No starts give row 0.
        return static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), column) -
                                          starts.begin());
    };
    // The document's own wrap layout follows every edit, so it is current.
    if (const std::optional<core::WrapLayout>& wrap = doc.fold_layout.wrap) {
        // An entry for the line is used whatever width was asked for. A missing entry counts only
        // if the layout has the same width and tab: a line that fits at 80 may still need two rows
        // at 40, so it is then wrapped afresh.
        if (core::wrap_find_line(doc.fold_layout, line) != nullptr ||
            (wrap->wrap_width == wrap_width && wrap->tab_width == tab_width))
            return core::wrap_row_of_column(doc, line, column);
    }
    return row_in(line_wrap_row_starts(doc.text, line, wrap_width, tab_width));
}

std::uint64_t line_char_at_column(const Document& doc, const core::CsvColumnLayout* layout,
                                  std::uint64_t line, DisplayColumn display_column,
                                  std::uint64_t tab_width)
{
    const std::uint64_t column = display_column.value();
    const std::uint64_t start = line_start_of(doc.text, line);
    const std::uint64_t length = line_length_of(doc.text, line);
    if (layout != nullptr)
        return core::csv_char_at_column(*layout, read_chars(doc.text, start, start + length),
                                        column, tab_width);
    if (doc.long_lines.is_long(line) && length > core::long_line_direct_chars)
        return core::long_line_char_at_column(doc, line, column, tab_width);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> hints;
    if (const core::InlineHints* found = core::doc_find_inline_hints(doc))
        hints = found->line_hints(LineIndex(line));
    // Hints are pairs of a char index and a width in cells. The cursor only moves forward, so they
    // have to come in ascending char order.
    std::size_t next_hint = 0;
    Walk walk;
    std::uint64_t hit = 0;
    for (std::uint64_t from = 0; from < length; from += 4096) {
        const std::vector<char32_t> chars =
            read_chars(doc.text, start + from, start + std::min(length, from + 4096));
        for (std::uint64_t i = 0; i < chars.size(); ++i) {
            const std::uint64_t index = from + i;
            // The cells of a hint lie before its char and count as that char's. With a 5-cell hint
            // at char 3, which would otherwise start at column 3, columns 3 to 7 all give char 3
            // and the char itself moves to column 8. Several hints at one char add up.
            for (; next_hint < hints.size() && hints[next_hint].first <= index; ++next_hint) {
                if (hints[next_hint].first < index)
                    continue;
                if (column < walk.column + hints[next_hint].second)
                    return index;
                walk.column += hints[next_hint].second;
            }
            if (walk.step(chars[i], column, tab_width, index, hit))
                return hit;
        }
    }
    // A column past the last char gives the end of the line, as does any column of an empty line.
    return length;
}

std::shared_ptr<const core::CsvColumnLayout> csv_layout_peek(const Document& doc,
                                                             std::uint64_t tab_width)
{
    // Both the version and the tab width have to match, because an edit or another tab width moves
    // the columns.
    if (doc.column_layout_cache && doc.column_layout_cache->version == doc.version &&
        doc.column_layout_cache->tab_width == tab_width)
        return doc.column_layout_cache->layout;
    // Only delimited languages have columns: other texts are not copied to find that out.
    const bool delimited = doc.language.id == "csv" || doc.language.id == "tsv";
    if (!delimited || !doc.text.is_rope() || !doc.align_columns ||
        core::text_len_chars(doc.text).value() > k_csv_peek_max_chars)
        return nullptr;
    // The fields are measured over the whole text, so an uncached call costs a full copy and scan
    // each time; the limit above bounds that cost. A caller with many lines should ask once and
    // pass the layout on.
    const std::string whole =
        core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
    const std::optional<char32_t> delimiter = core::csv_delimiter(doc.language.id, whole);
    if (!delimiter)
        return nullptr;
    std::vector<std::uint64_t> widths;
    std::vector<std::uint64_t> counts;
    core::csv_measure_fields(whole, *delimiter, tab_width, widths, counts);
    return std::make_shared<const core::CsvColumnLayout>(
        core::csv_column_starts(widths, *delimiter));
}

namespace {

// Found by the core's vertical motion among the document's carriers; it only answers questions.
class EditorAlignedColumns final
    : public core::PositionCarrier
    , public core::AlignedColumns {
public:
    core::CarrierStage stage() const override { return core::CarrierStage::Layout; }
    // The carrier keeps no state that an edit could outdate: each answer comes from
    // csv_layout_peek, which checks the version.
    core::CarrierNeeds needs(const core::Document&) const override
    {
        return core::CarrierNeeds::None;
    }
    std::shared_ptr<const core::CsvColumnLayout>
    aligned_columns(const core::Document& doc, std::uint64_t tab_width) const override
    {
        // Only the editor's documents get this carrier.
        return csv_layout_peek(static_cast<const Document&>(doc), tab_width);
    }
};

} // namespace

// Taking the editor's own Document here is what makes the downcast in aligned_columns valid.
void doc_attach_aligned_columns(Document& doc)
{
    (void)doc.carriers.find_or_add<EditorAlignedColumns>();
}

std::uint64_t doc_char_at_column(const Document& doc, std::uint64_t line, DisplayColumn column,
                                 std::uint64_t tab_width)
{
    // The shared pointer keeps the layout alive while the raw pointer is in use.
    const std::shared_ptr<const core::CsvColumnLayout> layout = csv_layout_peek(doc, tab_width);
    return line_char_at_column(doc, layout.get(), line, column, tab_width);
}

void column_selection_set(Document& doc, std::uint64_t anchor_line, DisplayColumn anchor_column,
                          std::uint64_t head_line, DisplayColumn head_column,
                          std::uint64_t tab_width)
{
    // Relies on the text having at least one line. Corners past the end move to the last line.
    const std::uint64_t last = core::text_len_lines(doc.text) - 1;
    anchor_line = std::min(anchor_line, last);
    head_line = std::min(head_line, last);
    // Fetched once for the block, since a layout that is not cached would be measured again for
    // every line.
    const std::shared_ptr<const core::CsvColumnLayout> layout = csv_layout_peek(doc, tab_width);
    const std::uint64_t min_column = std::min(anchor_column, head_column).value();
    std::vector<core::SelRange> ranges;
    std::optional<std::size_t> primary;
    for (std::uint64_t line = std::min(anchor_line, head_line);
         line <= std::max(anchor_line, head_line); ++line) {
        const bool is_head = line == head_line;
        if (core::fold_line_hidden(doc.fold_layout, line))
            continue;
        // Past the limit the loop goes on only to reach the head line: for a head far below the
        // anchor that makes 10,001 ranges and then the head's own. Lines that end before the
        // block's left edge are left out.
        if (!is_head && (ranges.size() >= k_block_select_max_ranges ||
                         !line_reaches_column(doc, layout.get(), line, min_column, tab_width)))
            continue;
        const std::uint64_t start = line_start_of(doc.text, line);
        const std::uint64_t length = line_length_of(doc.text, line);
        auto at = [&](DisplayColumn column) {
            return CharIndex(
                start +
                std::min(line_char_at_column(doc, layout.get(), line, column, tab_width), length));
        };
        // Taken before the push, so it is the index the head's range is about to get.
        if (is_head)
            primary = ranges.size();
        // The two columns are not sorted, so each range runs the way the block was drawn, also
        // from right to left.
        ranges.push_back({at(anchor_column), at(head_column)});
    }
    // The head line is hidden in a fold. The ranges gathered so far are dropped and a single caret
    // stays at the old head.
    if (!primary) {
        core::cursors_clear_secondaries(doc);
        doc.selection = core::SelRange::caret(doc.selection.head);
    } else {
        // The cursor set keeps at most its limit of ranges around the primary.
        core::cursors_set_from_positions(doc, std::move(ranges), *primary);
    }
    // Recorded last, because it copies the selection that was just set. The columns are kept as
    // given, even where they lie past the end of a line.
    doc.block_selection = BlockSelection{anchor_line, anchor_column, head_line,
                                         head_column, doc.selection, doc.version};
}

std::optional<LongLineSpan> long_line_span(const Document& doc, std::uint64_t line,
                                           std::uint64_t tab_width, std::uint64_t first_column,
                                           std::uint64_t last_column)
{
    const std::uint64_t length = line_length_of(doc.text, line);
    if (length <= core::long_line_direct_chars)
        return std::nullopt;
    core::LongLineIndex index = core::long_line_index_take(doc, line, tab_width);
    const std::uint64_t before = index.entry.indexed_chars;
    // One call reads at most one batch further, so a far jump spreads its reads over frames.
    core::long_line_index_extend(doc, index, last_column + 1,
                                 index.entry.indexed_chars + core::long_line_chunk_max);
    const core::LongLineEntries::Columns& entry = index.entry;
    const std::vector<std::uint64_t>& marks = entry.boundaries;
    // The last mark at or before the first column; marks[k] is the display column of char k *
    // 1024. This needs a first mark of 0, or the subtraction would wrap. With marks 0, 1024 and
    // 2048, column 1500 falls in block 1 and the span starts at char 1024.
    const auto first_block =
        static_cast<std::uint64_t>(std::upper_bound(marks.begin(), marks.end(), first_column) -
                                   marks.begin()) -
        1;
    // The last block that starts at or before the last column: with the same marks, column 2047
    // gives block 1 and column 2048 gives block 2.
    const auto last_block = static_cast<std::uint64_t>(std::max<std::ptrdiff_t>(
        std::lower_bound(marks.begin(), marks.end(), last_column + 1) - marks.begin() - 1, 0));
    LongLineSpan span;
    span.first_char = first_block * k_long_line_column_step;
    span.first_column = marks[first_block];
    // The last block may be only partly indexed, so the end stops at the indexed chars, but never
    // before the start of the span.
    span.end_char = std::max(
        std::min((last_block + 1) * k_long_line_column_step, entry.indexed_chars), span.first_char);
    span.line_length = length;
    span.complete = entry.indexed_column > last_column + 1 || entry.indexed_chars >= length;
    // Comes after the span is filled, because `entry` and `marks` refer into the index that is
    // moved away here.
    core::long_line_index_keep(doc, std::move(index), before);
    return span;
}

} // namespace quorv::editor
