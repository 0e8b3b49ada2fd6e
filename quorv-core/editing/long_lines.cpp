/*
 * Converts between char positions and display columns in very long lines without measuring from
 * the line start each time. A cached entry per line and tab width records the column at regular
 * char intervals; a lookup extends it as far as needed, picks the nearest boundary and walks the
 * few chars after it. Lookups take the entry out of the cache, extend it and put it back at the
 * front, so the text is scanned without holding the cache's lock. Shorter lines and CSV layouts
 * are measured directly.
 */
#include "quorv-core/editing/long_lines.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace quorv::core {

namespace {

// boundaries[k] is the display column before char k * step, and boundaries[0] is 0. The lookups
// below rely on that spacing.
constexpr std::uint64_t step = long_line_checkpoint_chars;

bool printable_ascii(unsigned char byte)
{
    // Such a byte is one char and one column wide, which lets long_line_feed count whole runs
    // without decoding.
    return byte >= 0x20 && byte <= 0x7E;
}

// Chars [from, to) of the line, decoded the way the lossy decoder reads them.
std::vector<char32_t> line_chars(const DocText& text, std::uint64_t line_start, std::uint64_t from,
                                 std::uint64_t to)
{
    const std::string bytes =
        text_slice_to_string(text, CharIndex(line_start + from), CharIndex(line_start + to));
    std::vector<char32_t> chars;
    // The byte count is an upper bound, since a char takes at least one byte.
    chars.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Step s = utf8_step(bytes, at);
        chars.push_back(s.valid ? s.value : utf8_replacement_char);
        at += s.length;
    }
    return chars;
}

std::uint64_t line_length(const DocText& text, std::uint64_t line)
{
    return text_line_len_chars(text, LineIndex(line)).value();
}

std::uint64_t direct_visual_column(const Document& doc, std::uint64_t line, std::uint64_t column,
                                   std::uint64_t tab)
{
    const TextLine value = text_line(doc.text, LineIndex(line));
    const RopeSlice view = text_line_as_rope_slice(value).slice(
        CharIndex(0), text_line_len_chars(doc.text, LineIndex(line)));
    // A column past the end of the line is measured as the end of the line.
    const std::uint64_t n = std::min<std::uint64_t>(column, view.len_chars().value());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> hints;
    if (const InlineHints* found = doc_find_inline_hints(doc))
        hints = found->line_hints(LineIndex(line));
    if (hints.empty())
        return slice_display_column(view, n, tab);
    return slice_display_column_with_hints(view, n, tab, hints);
}

// The two chars before char `at` of the line (none before its start).
LongLineScan scan_context(const DocText& text, std::uint64_t line_start, std::uint64_t at)
{
    // The test keeps the unsigned subtraction from wrapping near the line start. At position 1
    // only the previous char is filled in.
    const std::uint64_t from = at >= 2 ? at - 2 : 0;
    const std::vector<char32_t> chars = line_chars(text, line_start, from, at);
    LongLineScan scan;
    for (const char32_t c : chars) {
        scan.before_previous = scan.previous;
        scan.previous = c;
    }
    return scan;
}

} // namespace

// Cells that char c takes when it starts at the given column. The two chars before it matter
// because a sequence can change the width of its parts.
std::uint64_t char_cells(OptChar before_previous, OptChar previous, char32_t c,
                         std::uint64_t column, std::uint64_t tab_width)
{
    if (c == '\t') {
        const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
        // Distance to the next tab stop: with width 4, a tab at column 6 takes 2 cells and one at
        // column 8 takes 4.
        return tab - column % tab;
    }
    if (c >= 0x20 && c <= 0x7E)
        return 1;
    return char_width_in_sequence(before_previous, previous, c);
}

// Adds the bytes to the entry and advances scan with it. The bytes must begin at the line's char
// indexed_chars, and scan must hold the two chars before that point.
void long_line_feed(LongLineEntries::Columns& entry, LongLineScan& scan, std::string_view bytes)
{
    const std::uint64_t tab = std::max<std::uint64_t>(entry.tab_width, 1);
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs stop at the next boundary, because the column has to be recorded exactly there.
        // With a step of 1,024 and 1,000 chars indexed, a run covers at most 24.
        const std::uint64_t to_boundary = step - entry.indexed_chars % step;
        std::size_t run = 0;
        while (run < to_boundary && at + run < bytes.size() &&
               printable_ascii(static_cast<unsigned char>(bytes[at + run])))
            ++run;
        if (run > 0) {
            entry.indexed_column += run;
            entry.indexed_chars += run;
            // A run of one char leaves the old previous char as the one before it, so this must be
            // set before scan.previous is overwritten.
            scan.before_previous =
                run >= 2 ? OptChar(static_cast<unsigned char>(bytes[at + run - 2])) : scan.previous;
            scan.previous = static_cast<unsigned char>(bytes[at + run - 1]);
            at += run;
        } else {
            // Chunks are cut by chars, so a sequence the chunk end cuts short is one the
            // text itself holds broken, and it counts as one replacement char.
            const Utf8Step s = utf8_step(bytes, at);
            const char32_t c = s.valid ? s.value : utf8_replacement_char;
            entry.indexed_column +=
                char_cells(scan.before_previous, scan.previous, c, entry.indexed_column, tab);
            entry.indexed_chars += 1;
            scan.before_previous = scan.previous;
            scan.previous = c;
            at += s.length;
        }
        // Each pass adds at least one char and never crosses a boundary, so no boundary is missed
        // or recorded twice.
        if (entry.indexed_chars % step == 0)
            entry.boundaries.push_back(entry.indexed_column);
    }
}

bool long_line_eligible(const Document& doc, std::uint64_t line)
{
    return doc.long_lines.is_long(line);
}

// Removes the entry from the cache, so the caller owns it until long_line_index_keep puts it back.
// Without a cached entry, a fresh one starts at column 0.
LongLineIndex long_line_index_take(const Document& doc, std::uint64_t line, std::uint64_t tab_width)
{
    const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
    LongLineIndex index;
    index.start = text_line_to_char(doc.text, LineIndex(line)).value();
    index.length = line_length(doc.text, line);
    index.entry = doc.long_lines.with_entries([&](LongLineEntries& entries) {
        const auto it =
            std::find_if(entries.columns.begin(), entries.columns.end(),
                         [&](const auto& e) { return e.line == line && e.tab_width == tab; });
        if (it == entries.columns.end())
            return LongLineEntries::Columns{line, tab, {0}, 0, 0};
        // Moved out first, because erase destroys or overwrites the element.
        LongLineEntries::Columns found = std::move(*it);
        entries.columns.erase(it);
        return found;
    });
    return index;
}

// Scans on until the indexed column passes `column` or `chars` chars are indexed, whichever comes
// first. Callers pass the largest integer for the limit they do not need.
void long_line_index_extend(const Document& doc, LongLineIndex& index, std::uint64_t column,
                            std::uint64_t chars)
{
    LongLineEntries::Columns& entry = index.entry;
    // The length caps the goal, so a request without a char limit stops at the end of the line.
    const std::uint64_t goal_chars = std::min(chars, index.length);
    if (entry.indexed_column > column || entry.indexed_chars >= goal_chars)
        return;
    // An entry does not store the last two chars, so they are read back from the text before
    // scanning resumes.
    LongLineScan scan = scan_context(doc.text, index.start, entry.indexed_chars);
    while (entry.indexed_column <= column && entry.indexed_chars < goal_chars) {
        // Enough chars for the display columns still missing (a char is at least one column
        // wide unless it has no width at all), read in large chunks.
        const std::uint64_t missing_columns = column - entry.indexed_column + 1;
        const std::uint64_t missing = std::min(missing_columns, goal_chars - entry.indexed_chars);
        std::uint64_t chunk = std::clamp(missing, long_line_chunk_min, long_line_chunk_max);
        // Rounds up to whole steps, so 5,000 chars become 5,120 with a step of 1,024. The cut to
        // the line's end comes afterwards, or the chunk could reach past it.
        chunk = (chunk + step - 1) / step * step;
        chunk = std::min(chunk, index.length - entry.indexed_chars);
        const std::uint64_t expected = entry.indexed_chars + chunk;
        const std::string bytes =
            text_slice_to_string(doc.text, CharIndex(index.start + entry.indexed_chars),
                                 CharIndex(index.start + expected));
        long_line_feed(entry, scan, bytes);
        if (entry.indexed_chars < expected) {
            // The text gave fewer chars than the line claimed (a failed read of a large
            // text): the line ends where the chars do.
            index.length = entry.indexed_chars;
            break;
        }
    }
}

// Puts the entry at the front, so the list runs from most to least recently used and resizing
// drops the oldest. The generation rises only when more chars were indexed.
void long_line_index_keep(const Document& doc, LongLineIndex index, std::uint64_t indexed_before)
{
    const bool grew = index.entry.indexed_chars != indexed_before;
    doc.long_lines.with_entries([&](LongLineEntries& entries) {
        entries.columns.insert(entries.columns.begin(), std::move(index.entry));
        if (entries.columns.size() > long_line_index_limit)
            entries.columns.resize(long_line_index_limit);
        if (grew)
            ++entries.generation;
    });
}

std::uint64_t visual_column(const Document& doc, const CsvColumnLayout* layout, std::uint64_t line,
                            std::uint64_t column, std::uint64_t tab_width)
{
    const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
    if (layout != nullptr) {
        const std::uint64_t start = text_line_to_char(doc.text, LineIndex(line)).value();
        const std::uint64_t length = line_length(doc.text, line);
        // Reads only the chars before the wanted column; the last column computed for them is the
        // answer.
        const std::vector<char32_t> chars =
            line_chars(doc.text, start, 0, std::min(length, column));
        std::vector<std::uint64_t> columns;
        csv_line_char_columns(*layout, chars, tab, chars.size(), columns, nullptr);
        return columns.empty() ? 0 : columns.back();
    }
    if (!long_line_eligible(doc, line) || line_length(doc.text, line) <= long_line_direct_chars)
        return direct_visual_column(doc, line, column, tab);
    LongLineIndex index = long_line_index_take(doc, line, tab);
    const std::uint64_t before = index.entry.indexed_chars;
    const std::uint64_t target = std::min(column, index.length);
    // No column limit is set here, so scanning goes by chars alone.
    long_line_index_extend(doc, index, std::numeric_limits<std::uint64_t>::max(), target);
    // Takes the last boundary at or before the target: char 2,500 gives k = 2, and the walk covers
    // 452 chars from 2,048. The cap matters when the line turned out shorter than it claimed.
    const std::uint64_t k =
        std::min<std::uint64_t>(index.entry.boundaries.size() - 1, target / step);
    std::uint64_t width = index.entry.boundaries[k];
    const std::uint64_t start = index.start;
    // Clamped again, because extending can lower index.length. The values needed later are copied
    // out before the index is moved away below.
    const std::uint64_t end = std::min(target, index.length);
    long_line_index_keep(doc, std::move(index), before);
    // At most 1,023 chars after the boundary, walked outside the lock.
    LongLineScan scan = scan_context(doc.text, start, k * step);
    for (const char32_t c : line_chars(doc.text, start, k * step, end)) {
        width += char_cells(scan.before_previous, scan.previous, c, width, tab);
        scan.before_previous = scan.previous;
        scan.previous = c;
    }
    return width;
}

// Finds the char position closest to a display column, the reverse of visual_column. Columns
// beyond the text give the end of the line.
std::uint64_t long_line_char_at_column(const Document& doc, std::uint64_t line,
                                       std::uint64_t column, std::uint64_t tab_width)
{
    const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
    LongLineIndex index = long_line_index_take(doc, line, tab);
    const std::uint64_t before = index.entry.indexed_chars;
    long_line_index_extend(doc, index, column, std::numeric_limits<std::uint64_t>::max());
    const std::vector<std::uint64_t>& marks = index.entry.boundaries;
    // The last boundary at or before the column. boundaries[0] is 0, so upper_bound never returns
    // the first element and k cannot wrap.
    const auto k = static_cast<std::uint64_t>(std::upper_bound(marks.begin(), marks.end(), column) -
                                              marks.begin()) -
                   1;
    const std::uint64_t walk_start = k * step;
    std::uint64_t width = marks[k];
    const std::uint64_t start = index.start;
    const std::uint64_t walk_end = std::min(walk_start + step, index.length);
    long_line_index_keep(doc, std::move(index), before);
    LongLineScan scan = scan_context(doc.text, start, walk_start);
    std::uint64_t at = walk_start;
    for (const char32_t c : line_chars(doc.text, start, walk_start, walk_end)) {
        const std::uint64_t w = char_cells(scan.before_previous, scan.previous, c, width, tab);
        // A column in the first half of a wide char gives the position before it, otherwise the
        // one after. For a tab of 4 cells at column 8, column 9 gives at and column 10 gives at +
        // 1. Chars without width are passed over.
        if (w > 0 && column < width + w)
            return 2 * (column - width) >= w ? at + 1 : at;
        width += w;
        scan.before_previous = scan.previous;
        scan.previous = c;
        ++at;
    }
    // No char covers the column, so it lies at or past the end of the line.
    return walk_end;
}

// Answers from what is already indexed and reads no chars for it. Each unscanned char counts as
// one column: with 8,192 of 100,000 chars scanned to column 9,000, the estimate is 9,000 + 91,808
// = 100,808.
LongLineWidthEstimate long_line_width_estimate(const Document& doc, std::uint64_t line,
                                               std::uint64_t tab_width)
{
    if (!long_line_eligible(doc, line))
        return {};
    const std::uint64_t length = line_length(doc.text, line);
    if (length <= long_line_direct_chars)
        return {};
    const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
    return doc.long_lines.with_entries([&](LongLineEntries& entries) {
        auto it = std::find_if(entries.columns.begin(), entries.columns.end(),
                               [&](const auto& e) { return e.line == line && e.tab_width == tab; });
        if (it == entries.columns.end()) {
            entries.columns.insert(entries.columns.begin(),
                                   LongLineEntries::Columns{line, tab, {0}, 0, 0});
            if (entries.columns.size() > long_line_index_limit)
                entries.columns.resize(long_line_index_limit);
            // Set again, because inserting and resizing invalidate iterators.
            it = entries.columns.begin();
        } else {
            // Moves the entry to the front and keeps the order of the others, so a line that is
            // still being asked about is not the first one dropped.
            std::rotate(entries.columns.begin(), it, it + 1);
            it = entries.columns.begin();
        }
        // Capped so that the subtraction below cannot wrap.
        const std::uint64_t scanned = std::min(it->indexed_chars, length);
        return LongLineWidthEstimate{it->indexed_column + (length - scanned),
                                     scanned >= length ? LongLineIndexState::Complete
                                                       : LongLineIndexState::Partial};
    });
}

std::uint64_t long_line_generation(const Document& doc)
{
    // Adds the counter that long_line_index_keep raises, so the sum also changes when an index
    // grows and an estimate may have become more exact.
    return doc.long_lines.generation +
           doc.long_lines.with_entries(
               [](const LongLineEntries& entries) { return entries.generation; });
}

} // namespace quorv::core
