/*
 * Works out what the text area shows around the caret: which text to look for elsewhere, which
 * lines form the block in focus, and where a moving caret stands at a given time. A query is built
 * from the selection first and then handed to the search, which returns indices into the chars it
 * was given. The focus block grows outward from the caret line, judging neighbours by a bounded
 * prefix. The glide keeps its state in an optional owned by the caller, so the same object has to
 * be passed on each frame.
 */
#include "quorv-editor/view/caret_layers.h"

#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/view/scroll.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace quorv::editor {

namespace {

constexpr std::uint64_t k_query_max_chars = 200;
constexpr std::uint64_t k_line_char_scan = 10'000;
// Counted separately above and below the caret line, so a block holds at most 500 + 1 + 500 =
// 1,001 lines.
constexpr std::uint64_t k_focus_reach = 500;
/// A prose line is judged by its first bytes.
constexpr std::uint64_t k_focus_line_bytes = 4096;

std::string line_prefix(const core::DocText& text, std::uint64_t line, std::uint64_t max_chars)
{
    const std::uint64_t start = core::text_line_to_char(text, LineIndex(line)).value();
    const std::uint64_t length = core::text_line_len_chars(text, LineIndex(line)).value();
    return core::text_slice_to_string(text, CharIndex(start),
                                      CharIndex(start + std::min(length, max_chars)));
}

// The result points into the caller's string, which must outlive it. That is why focus_block keeps
// each line it trims in a named string.
std::string_view trim(std::string_view s)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The name of the command a trimmed line starts with ("section" for "\section*{x}").
std::string_view command_name(std::string_view line)
{
    if (line.size() < 2 || line[0] != '\\')
        return {};
    std::size_t end = 1;
    // The cast matters: isalpha is undefined for negative values, which bytes of non-ASCII text
    // can be where char is signed.
    while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])) != 0)
        ++end;
    return line.substr(1, end - 1);
}

// Separators belong to no block: focus_block stops before them and gives a caret on one a block of
// that line alone. Expects a trimmed line, since the "%" or backslash has to be the first char.
bool latex_separator(std::string_view line)
{
    static constexpr std::array<std::string_view, 30> names{"begin",
                                                            "end",
                                                            "label",
                                                            "centering",
                                                            "raggedright",
                                                            "raggedleft",
                                                            "includegraphics",
                                                            "toprule",
                                                            "midrule",
                                                            "bottomrule",
                                                            "hline",
                                                            "cline",
                                                            "cmidrule",
                                                            "vspace",
                                                            "hspace",
                                                            "smallskip",
                                                            "medskip",
                                                            "bigskip",
                                                            "newpage",
                                                            "clearpage",
                                                            "pagebreak",
                                                            "maketitle",
                                                            "tableofcontents",
                                                            "documentclass",
                                                            "usepackage",
                                                            "input",
                                                            "include",
                                                            "bibliography",
                                                            "bibliographystyle",
                                                            ""};
    if (line.starts_with('%'))
        return true;
    const std::string_view name = command_name(line);
    return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

// Unlike a separator, such a line is part of the block it opens, so text below it reaches up to it
// and no further.
bool latex_block_start(std::string_view line)
{
    static constexpr std::array<std::string_view, 12> names{
        "item",          "bibitem",   "part",         "chapter", "section", "subsection",
        "subsubsection", "paragraph", "subparagraph", "caption", "title",   "author"};
    const std::string_view name = command_name(line);
    return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

// Strips the comment, then an optional length such as "[2pt]", then a star, and judges the
// backslashes left at the end. "\item two [x]\\[2pt]" becomes "\item two [x]\\", whose two
// trailing backslashes are a forced line end.
bool latex_paragraph_end(std::string_view line)
{
    // The comment starts at the first "%" not escaped by an odd run of backslashes.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%')
            continue;
        std::size_t slashes = 0;
        while (slashes < i && line[i - 1 - slashes] == '\\')
            ++slashes;
        // In "50\%" one backslash precedes the sign, so the scan goes on; in "a\\% note" there are
        // two, so the line is cut to "a\\" and counts as a paragraph end.
        if (slashes % 2 == 0) {
            line = line.substr(0, i);
            break;
        }
    }
    line = trim(line);
    // The bracket goes before the star because the full form is "\\*[2pt]".
    if (line.ends_with(']')) {
        const std::size_t open = line.rfind('[');
        if (open != std::string_view::npos)
            line = trim(line.substr(0, open));
    }
    if (line.ends_with('*'))
        line.remove_suffix(1);
    std::size_t slashes = 0;
    while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\')
        ++slashes;
    // Backslashes pair up: two or four end the line, while an odd run leaves one over and does not
    // count.
    return slashes >= 2 && slashes % 2 == 0;
}

bool markdown_blank(std::string_view line)
{
    line = trim(line);
    while (line.starts_with('>'))
        line = trim(line.substr(1));
    return line.empty();
}

bool is_decimal_digit(char32_t c)
{
    return c >= '0' && c <= '9';
}

LogicalRect rect_lerp(const LogicalRect& a, const LogicalRect& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.w + (b.w - a.w) * t,
            a.h + (b.h - a.h) * t};
}

bool rect_near(const LogicalRect& a, const LogicalRect& b)
{
    return std::fabs(a.x - b.x) <= 0.1F && std::fabs(a.y - b.y) <= 0.1F &&
           std::fabs(a.w - b.w) <= 0.1F && std::fabs(a.h - b.h) <= 0.1F;
}

} // namespace

bool is_word_char(char32_t c)
{
    // isalnum is defined just for EOF and values that fit an unsigned char, so larger code points
    // must not reach it.
    if (c < 0x80)
        return std::isalnum(static_cast<int>(c)) != 0 || c == '_';
    return core::unicode_is_alphanumeric(c);
}

// For a caret, the word is found by walking outward in the decoded line, so a caret at either edge
// of a word finds it too. For a selection, the selected text itself is the needle.
std::optional<OccurrenceQuery> occurrence_query_at_caret(const Document& doc)
{
    const core::SelRange& selection = doc.selection;
    const core::LineCol head = core::text_char_to_line_col(doc.text, selection.head);
    if (selection.is_caret()) {
        if (head.column.value() > k_line_char_scan)
            return std::nullopt;
        const std::vector<char32_t> chars =
            core::utf8_decode_all(line_prefix(doc.text, head.line.value(), k_line_char_scan));
        const std::uint64_t at = std::min<std::uint64_t>(head.column.value(), chars.size());
        std::uint64_t first = at;
        // In "int value = 42;" with the caret at column 6, first falls back to 4 and end moves on
        // to 9, the range of "value".
        while (first > 0 && is_word_char(chars[first - 1]))
            --first;
        std::uint64_t end = at;
        while (end < chars.size() && is_word_char(chars[end]))
            ++end;
        if (end == first || end - first > k_query_max_chars ||
            std::all_of(chars.begin() + static_cast<std::ptrdiff_t>(first),
                        chars.begin() + static_cast<std::ptrdiff_t>(end), is_decimal_digit))
            return std::nullopt;
        const std::uint64_t line_start = selection.head.value() - head.column.value();
        OccurrenceQuery query;
        query.chars.assign(chars.begin() + static_cast<std::ptrdiff_t>(first),
                           chars.begin() + static_cast<std::ptrdiff_t>(end));
        query.start = line_start + first;
        query.end = line_start + end;
        query.whole_word = true;
        return query;
    }
    const std::uint64_t start = selection.lower().value();
    const std::uint64_t end = selection.upper().value();
    // The end is the position after the last selected char, so a selection that takes in the line
    // break ends on the next line and gives no query.
    if (end - start > k_query_max_chars || core::text_char_to_line(doc.text, CharIndex(start)) !=
                                               core::text_char_to_line(doc.text, CharIndex(end)))
        return std::nullopt;
    OccurrenceQuery query;
    query.chars = core::utf8_decode_all(
        core::text_slice_to_string(doc.text, CharIndex(start), CharIndex(end)));
    if (std::all_of(query.chars.begin(), query.chars.end(), core::unicode_is_white_space))
        return std::nullopt;
    query.start = start;
    query.end = end;
    return query;
}

std::vector<std::uint64_t> find_occurrences(std::span<const char32_t> chars,
                                            const OccurrenceQuery& query, std::size_t limit)
{
    std::vector<std::uint64_t> out;
    const std::span<const char32_t> needle = query.chars;
    if (needle.empty() || needle.size() > chars.size())
        return out;
    for (std::size_t i = 0; i + needle.size() <= chars.size() && out.size() < limit;) {
        // The first char rules out most places without a call to compare the rest.
        if (chars[i] != needle[0] ||
            !std::equal(needle.begin() + 1, needle.end(),
                        chars.begin() + static_cast<std::ptrdiff_t>(i) + 1)) {
            ++i;
            continue;
        }
        const std::size_t end = i + needle.size();
        // The ends of the given chars count as word boundaries, so a caller that passes a slice
        // gets a match at its edge even if a word char follows outside it.
        if (query.whole_word && ((i > 0 && is_word_char(chars[i - 1])) ||
                                 (end < chars.size() && is_word_char(chars[end])))) {
            ++i;
            continue;
        }
        out.push_back(i);
        // Going on after the match keeps results from overlapping: "aba" in "ababab" is found at
        // 0, and the one at 2 is passed over.
        i = end;
    }
    return out;
}

std::pair<std::uint64_t, std::uint64_t> focus_block(const core::DocText& text,
                                                    std::uint64_t caret_line, FocusMode mode)
{
    const std::uint64_t lines = core::text_len_lines(text);
    if (mode == FocusMode::None || caret_line >= lines)
        return {caret_line, caret_line};
    const auto read = [&](std::uint64_t line) {
        return line_prefix(text, line, k_focus_line_bytes);
    };
    if (mode == FocusMode::Markdown) {
        if (markdown_blank(read(caret_line)))
            return {caret_line, caret_line};
        std::uint64_t first = caret_line;
        while (first > 0 && caret_line - first < k_focus_reach && !markdown_blank(read(first - 1)))
            --first;
        std::uint64_t last = caret_line;
        while (last + 1 < lines && last - caret_line < k_focus_reach &&
               !markdown_blank(read(last + 1)))
            ++last;
        return {first, last};
    }
    const std::string caret_text = read(caret_line);
    const std::string_view caret = trim(caret_text);
    if (caret.empty() || latex_separator(caret))
        return {caret_line, caret_line};
    std::uint64_t first = caret_line;
    if (!latex_block_start(caret)) {
        while (first > 0 && caret_line - first < k_focus_reach) {
            const std::string above_text = read(first - 1);
            const std::string_view above = trim(above_text);
            // A block start above is taken in and ends the search. A blank line, a separator or a
            // paragraph end ends it too but stays outside, since a paragraph end belongs to the
            // block above.
            if (latex_block_start(above)) {
                --first;
                break;
            }
            if (above.empty() || latex_separator(above) || latex_paragraph_end(above))
                break;
            --first;
        }
    }
    std::uint64_t last = caret_line;
    if (!latex_paragraph_end(caret)) {
        while (last + 1 < lines && last - caret_line < k_focus_reach) {
            const std::string below_text = read(last + 1);
            const std::string_view below = trim(below_text);
            // A line that starts a block belongs to the next block even when it also ends one.
            if (below.empty() || latex_separator(below) || latex_block_start(below))
                break;
            ++last;
            // The closing line is part of the block, so it is counted before the search stops.
            if (latex_paragraph_end(below))
                break;
        }
    }
    return {first, last};
}

LogicalRect caret_glide(std::optional<CaretGlide>& glide, std::uint64_t doc_id,
                        const LogicalRect& target, core::MonoTime now, bool& moving)
{
    moving = false;
    // Both ends are set to the target, so the next glide starts from this place and not from the
    // caret of another document.
    if (!glide || glide->doc_id != doc_id) {
        glide = CaretGlide{doc_id, target, target, now, false};
        return target;
    }
    const auto shown_at = [&](core::MonoTime at) {
        if (!glide->running)
            return glide->to;
        const float t = std::clamp(static_cast<float>(nanos_between(glide->started, at)) /
                                       static_cast<float>(k_caret_glide_duration.count()),
                                   0.0F, 1.0F);
        // Cubic ease-out, fast at first and slow at the end. At 60 ms t is 0.5, so the factor is 1
        // - 0.125 = 0.875, and a move from 100 to 200 is drawn at 187.5.
        const float rest = 1 - t;
        return rect_lerp(glide->from, glide->to, 1 - rest * rest * rest);
    };
    // A resting caret takes over tiny moves at once. While it glides they are left alone, so the
    // end point stays put; a call after the glide has ended picks them up.
    if (rect_near(glide->to, target) && !glide->running)
        glide->to = target;
    if (!rect_near(glide->to, target)) {
        // The new glide starts from where the caret is drawn now, not from the old target, so a
        // target that changes mid-glide causes no jump. It is read before glide is overwritten,
        // since shown_at depends on that state.
        const LogicalRect shown = shown_at(now);
        // Can happen mid-glide, when the new target is a place the caret is just passing; there is
        // nothing left to animate.
        if (rect_near(shown, target)) {
            glide = CaretGlide{doc_id, target, target, now, false};
            return target;
        }
        glide = CaretGlide{doc_id, shown, target, now, true};
    }
    // Cleared before the return, so the last frame is drawn exactly on the target and moving is
    // already false there.
    if (glide->running && nanos_between(glide->started, now) >= k_caret_glide_duration.count())
        glide->running = false;
    moving = glide->running;
    return shown_at(now);
}

} // namespace quorv::editor
