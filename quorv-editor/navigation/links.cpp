/*
 * Finds the link around a char offset and sorts link texts by how they may be opened. The lookup
 * cuts out the offset's line, decodes it to one element per char and runs scanners over it: in
 * Markdown the wiki scan, then the inline scan, and for any text the bare address scan when those
 * found nothing. The scanners work in columns of that line, and only the last step turns their
 * range into document offsets. Telling the kind is a separate step that looks at nothing but the
 * link text.
 */
#include "quorv-editor/navigation/links.h"

#include "quorv-core/editing/movement.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/symbols/text_chars.h"

#include <algorithm>

namespace quorv::editor {

namespace {

using Chars = std::u32string;

// Columns within the scanned line; end is one past the last char.
struct Range {
    std::size_t start = 0;
    std::size_t end = 0;
};

struct Found {
    std::string text;
    Range range;
};

/// The scan's answer: a link, nothing here (go on), or an empty target that ends the search.
struct Scan {
    std::optional<Found> found;
    bool stop = false;
};

std::size_t find(const Chars& line, std::u32string_view needle, std::size_t from)
{
    return line.find(needle, from);
}

// Walks the "[[...]]" pairs from left to right until one covers the column. The brackets belong to
// the link, so a caret on either of them hits.
Scan wiki_link(const Chars& line, std::size_t column)
{
    // Four chars are the least a pair can take, two to open and two to close.
    for (std::size_t s = find(line, U"[[", 0); s != Chars::npos && s + 4 <= line.size();) {
        const std::size_t c = find(line, U"]]", s + 2);
        // Without a "]]" after this opening there is none for a later opening either, so the
        // search can end.
        if (c == Chars::npos)
            break;
        if (s <= column && column < c + 2) {
            std::u32string_view target = std::u32string_view(line).substr(s + 2, c - s - 2);
            // Only the part before the first "|" is the page; "Page Name|alias" gives "Page Name".
            // Without a "|" the find returns npos and the whole text is kept.
            target = trim_blank(target.substr(0, target.find(U'|')));
            if (target.empty())
                return {std::nullopt, true};
            return {Found{std::string(wiki_link_marker) + encode_chars(target), {s, c + 2}}, false};
        }
        s = find(line, U"[[", c + 2);
    }
    return {};
}

// Takes each "](" as the middle of a possible link and looks outwards from it, left for the "["
// and right for the ")". The whole span from bracket to parenthesis hits, label included.
Scan inline_link(const Chars& line, std::size_t column)
{
    for (std::size_t k = find(line, U"](", 0); k != Chars::npos; k = find(line, U"](", k + 2)) {
        std::optional<std::size_t> open;
        std::size_t depth = 0;
        // Going left, a "]" has to be paid off by its own "[" first. In "[x [y]](a(b)c)" the inner
        // pair cancels out and the link opens at column 0.
        for (std::size_t i = k; i-- > 0;) {
            if (line[i] == ']') {
                ++depth;
            } else if (line[i] == '[') {
                if (depth == 0) {
                    open = i;
                    break;
                }
                --depth;
            }
        }
        if (!open)
            continue;
        std::optional<std::size_t> close;
        depth = 0;
        // The same balance to the right: in "(a(b)c)" the first ")" closes the inner pair, so the
        // destination is "a(b)c".
        for (std::size_t i = k + 2; i < line.size(); ++i) {
            if (line[i] == '(') {
                ++depth;
            } else if (line[i] == ')') {
                if (depth == 0) {
                    close = i;
                    break;
                }
                --depth;
            }
        }
        if (!close)
            continue;
        if (column < *open || column > *close)
            continue;
        std::u32string_view destination =
            trim_blank(std::u32string_view(line).substr(k + 2, *close - k - 2));
        // Angle brackets allow blanks in a destination, as in "<my file.md>". A plain one ends at
        // its first blank, which also cuts off a quoted title.
        if (!destination.empty() && destination.front() == '<') {
            destination.remove_prefix(1);
            destination = destination.substr(0, destination.find(U'>'));
        } else {
            std::size_t end = 0;
            while (end < destination.size() && !is_blank_char(destination[end]))
                ++end;
            destination = destination.substr(0, end);
        }
        if (destination.empty())
            return {std::nullopt, true};
        return {Found{encode_chars(destination), {*open, *close + 1}}, false};
    }
    return {};
}

bool ascii_alnum(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char32_t ascii_lower(char32_t c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Any char outside ASCII ends an address, as do blanks, quotes, backticks and angle brackets.
bool ends_url(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c >= 0x80 ||
           c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

// Searches for "://" and grows each match both ways: back over the scheme, forward to the first
// char that ends an address. Matches that do not cover the column are passed over.
std::optional<Found> url(const Chars& line, std::size_t column)
{
    if (line.size() < 3)
        return std::nullopt;
    for (std::size_t i = find(line, U"://", 0); i != Chars::npos; i = find(line, U"://", i + 3)) {
        std::size_t b = 0;
        bool accepted = false;
        for (std::u32string_view scheme : {U"https", U"http"}) {
            const std::size_t length = scheme.size();
            if (i < length)
                continue;
            bool same = true;
            for (std::size_t k = 0; k < length && same; ++k)
                same = ascii_lower(line[i - length + k]) == scheme[k];
            if (!same || (i > length && ascii_alnum(line[i - length - 1])))
                continue;
            b = i - length;
            accepted = true;
            break;
        }
        if (!accepted)
            continue;
        std::size_t e = i + 3;
        while (e < line.size() && !ends_url(line[e]))
            ++e;
        while (e > i + 3) {
            const char32_t last = line[e - 1];
            const auto count = [&line, b, e](char32_t c) {
                return std::count(line.begin() + static_cast<std::ptrdiff_t>(b),
                                  line.begin() + static_cast<std::ptrdiff_t>(e), c);
            };
            if (last == ')' && count(')') > count('(')) {
                --e;
            } else if (last == ']' && count(']') > count('[')) {
                --e;
            } else if (std::u32string_view(U".,;:!?*_~").find(last) != std::u32string_view::npos) {
                --e;
            } else {
                break;
            }
        }
        // Nothing is left after the slashes, so this is a bare scheme and not a link.
        if (e == i + 3)
            continue;
        if (b <= column && column < e)
            return Found{encode_chars(std::u32string_view(line).substr(b, e - b)), {b, e}};
    }
    return std::nullopt;
}

} // namespace

std::optional<LinkHit> link_at_offset(const LinkSource& source, CharIndex offset)
{
    if (source.text == nullptr)
        return std::nullopt;
    const core::DocText& text = *source.text;
    const core::LineCol at = core::doc_offset_to_line_col(text, offset);
    const CharIndex length = core::text_line_len_chars(text, at.line);
    // Checked before the slice, so an overlong line is never copied or decoded.
    if (length.value() > link_line_limit)
        return std::nullopt;
    const CharIndex line_start = offset - at.column;
    const std::optional<std::string> slice =
        core::doc_slice_capped(text, line_start, line_start + length);
    if (!slice)
        return std::nullopt;
    Chars line;
    // Decoding makes an index into the line equal to the char column, which byte positions would
    // not be after a non-ASCII char.
    for (std::size_t p = 0; p < slice->size();)
        line.push_back(core::utf8_next(*slice, p));
    const std::size_t column = at.column.value();
    if (column >= line.size())
        return std::nullopt;

    std::optional<Found> found;
    if (source.language_id == "markdown") {
        Scan scan = wiki_link(line, column);
        if (!scan.found && !scan.stop)
            scan = inline_link(line, column);
        // The caret is in a Markdown link with an empty target; the address scan must not run and
        // answer in its place.
        if (scan.stop)
            return std::nullopt;
        found = std::move(scan.found);
    }
    if (!found)
        found = url(line, column);
    if (!found)
        return std::nullopt;
    return LinkHit{std::move(found->text), source.document_id, source.version,
                   line_start + CharIndex(found->range.start),
                   line_start + CharIndex(found->range.end)};
}

LinkTargetKind link_target_kind(std::string_view link_text)
{
    if (link_text.substr(0, wiki_link_marker.size()) == wiki_link_marker)
        return LinkTargetKind::Wiki;
    // A scheme is letters, digits, "+", "-" and "." after a leading letter, ending in ":".
    std::size_t end = 0;
    while (end < link_text.size() &&
           (ascii_alnum(static_cast<unsigned char>(link_text[end])) || link_text[end] == '+' ||
            link_text[end] == '-' || link_text[end] == '.'))
        ++end;
    // The first char must be a letter and a ":" must follow the run. "docs/readme.md" stops at "/"
    // and counts as a path.
    const bool has_scheme = end > 0 && end < link_text.size() && link_text[end] == ':' &&
                            ((link_text[0] >= 'a' && link_text[0] <= 'z') ||
                             (link_text[0] >= 'A' && link_text[0] <= 'Z'));
    if (!has_scheme)
        return LinkTargetKind::Path;
    std::string scheme(link_text.substr(0, end));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](char c) {
        return static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    });
    // The slashes are required too: "http:no-slashes" has a web scheme but falls through to
    // Refused.
    if ((scheme == "http" || scheme == "https") && link_text.substr(end, 3) == "://")
        return LinkTargetKind::Web;
    return LinkTargetKind::Refused;
}

} // namespace quorv::editor
