/*
 * Finds text and positions inside a single line for commands that start from a caret or a column.
 * The word range expands one pivot char over neighbours of the same class, and the find seed
 * builds on it when the selection is a caret. Lines come from either a rope or a large text, and
 * the two are cut in different ways. The column lookup turns a line into a list of start columns
 * and searches that list. No state is kept between calls.
 */
#include "quorv-editor/navigation/word_range.h"

#include "quorv-core/editing/movement.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/large_text.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::editor {

namespace {

// Both limits are exclusive: a range of 1024 chars or a selection of 200 is already refused.
constexpr std::uint64_t k_seed_range_limit = 1024;
constexpr std::uint64_t k_seed_selection_limit = 200;

bool is_word_like(core::CharClass k)
{
    return k != core::CharClass::Space && k != core::CharClass::Punctuation;
}

std::vector<char32_t> slice_chars(const core::RopeSlice& slice)
{
    std::vector<char32_t> chars;
    const std::string text = slice.to_string();
    for (std::size_t at = 0; at < text.size();)
        chars.push_back(core::utf8_next(text, at));
    return chars;
}

} // namespace

core::CharSpan doc_word_range_at(const core::DocText& text, CharIndex at)
{
    const core::LineCol position = core::doc_offset_to_line_col(text, at);
    const core::TextLine line = core::text_line(text, position.line);
    const std::vector<char32_t> chars = slice_chars(core::text_line_as_rope_slice(line));
    const CharIndex start = core::text_line_to_char(text, position.line);
    const std::size_t len = chars.size();
    if (len == 0)
        return {start, start};
    // A position past the last char is pulled back to the line's length, so `column == len` below
    // means "at the end".
    const std::size_t column = std::min<std::size_t>(position.column.value(), len);
    // Picks the pivot char whose class decides the run. In "foo bar" at 3 the char before is a
    // word char and the one at 3 is a space, so the pivot is 2 and the run grows to 0..3. With no
    // word before it, the char at the caret is the pivot, or the last char when the caret is at
    // the end.
    std::size_t f = 0;
    if (column > 0) {
        const bool before_word = is_word_like(core::char_word_class(chars[column - 1]));
        if (!before_word)
            f = column == len ? column - 1 : column;
        else if (column == len || !is_word_like(core::char_word_class(chars[column])))
            f = column - 1;
        else
            f = column;
    }
    const core::CharClass k = core::char_word_class(chars[f]);
    std::size_t back = 0;
    while (f - back > 0 && core::char_word_class(chars[f - back - 1]) == k)
        ++back;
    std::size_t forward = 0;
    while (f + forward < len && core::char_word_class(chars[f + forward]) == k)
        ++forward;
    return {start + CharIndex(f - back), start + CharIndex(f + forward)};
}

std::optional<std::string> find_seed_text_for(const core::DocText& text, core::SelRange selection)
{
    const bool caret = selection.is_caret();
    const core::CharSpan range = caret ? doc_word_range_at(text, selection.head)
                                       : core::CharSpan{selection.lower(), selection.upper()};
    // Order is tested first, so the subtraction never runs on a reversed range. The length is
    // checked before any text is copied out.
    if (range.end <= range.start || (range.end - range.start).value() >= k_seed_range_limit)
        return std::nullopt;
    std::optional<std::string> seed = core::doc_slice_capped(text, range.start, range.end);
    if (!seed)
        return std::nullopt;
    if (!caret) {
        if (core::utf8_char_count(*seed) >= k_seed_selection_limit ||
            seed->find_first_of("\r\n") != std::string::npos)
            return std::nullopt;
        return seed;
    }
    // The word range may also be a run of punctuation or blanks; a caret inside "::" ends here
    // with no seed.
    for (std::size_t at = 0; at < seed->size();) {
        const char32_t c = core::utf8_next(*seed, at);
        if (c != '_' && !core::unicode_is_alphanumeric(c))
            return std::nullopt;
    }
    return seed;
}

core::TextLine doc_get_line(const core::DocText& text, LineIndex line, std::uint64_t byte_limit)
{
    if (const core::LargeText* large = text.find_large())
        return core::large_line_prefix(*large, line, byte_limit);
    const core::Rope& rope = *text.find_rope();
    core::RopeSlice slice = rope.line(line);
    CharIndex end = slice.len_chars();
    // Strips every trailing CR and LF, so "\r\n" goes as a whole and a line of only a break
    // becomes empty.
    while (end.value() > 0) {
        const std::optional<char32_t> last = slice.char_at(end - CharIndex(1));
        if (!last || (*last != '\n' && *last != '\r'))
            break;
        end = end - CharIndex(1);
    }
    return core::TextLine(slice.slice(CharIndex(0), end));
}

std::uint64_t line_char_at_column(const core::CsvColumnLayout* layout, std::uint64_t tab_width,
                                  const core::RopeSlice& line, std::uint64_t column)
{
    const std::vector<char32_t> chars = slice_chars(line);
    std::vector<std::uint64_t> starts;
    if (layout != nullptr) {
        core::csv_line_char_columns(*layout, chars, tab_width, chars.size(), starts, nullptr);
    } else {
        // A tab width of 0 would divide by zero below, so it counts as 1.
        const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
        std::uint64_t at = 0;
        for (const char32_t c : chars) {
            starts.push_back(at);
            if (c == '\t')
                at = (at / tab + 1) * tab;
            else if (c >= 0x20 && c < 0x7F)
                at += 1;
            else
                at += core::unicode_base_width(c);
        }
        // The extra last entry is the line's end column, which gives the last char a width too.
        // "a\tb" with tab width 4 yields 0, 1, 4, 5.
        starts.push_back(at);
    }
    if (starts.empty() || column < starts.front())
        return 0;
    if (column >= starts.back())
        return chars.size();
    // Takes the last char that starts at or before the column. The column is below the last entry
    // here, so `i + 1` is a valid index.
    const auto upper = std::upper_bound(starts.begin(), starts.end(), column);
    const std::size_t i = static_cast<std::size_t>(upper - starts.begin()) - 1;
    // Past half the char's width the next char is nearer; a tie stays left. A tab over columns 1
    // to 4 has half 1, so column 2 gives the tab and column 3 the char after it.
    const std::uint64_t half = (starts[i + 1] - starts[i]) / 2;
    return column - starts[i] > half ? i + 1 : i;
}

} // namespace quorv::editor
