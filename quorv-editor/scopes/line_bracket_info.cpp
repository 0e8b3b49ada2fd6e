/*
 * Turns one line's text and its highlight tokens into a record of indentation, brackets and
 * display columns. Both entry points check the tab width, decide from the char count whether
 * brackets are wanted, and hand over to one shared routine. That routine walks the chars once and
 * moves through the tokens in step, so the tokens must be in line order. Brackets inside strings,
 * escapes or comments are recorded apart by char index alone.
 */
#include "quorv-editor/scopes/line_bracket_info.h"

#include "quorv-core/assert.h"
#include "quorv-core/text/indent.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"
#include "quorv-editor/scopes/scope_rules.h"
#include "quorv-syntax/token_kind.h"

#include <optional>
#include <string>

namespace quorv::editor {

namespace {

/// Longest line, in chars, whose brackets are looked at (longer ones are not highlighted).
constexpr std::uint64_t k_bracket_line_chars = 10'000;

// The second value is true for an opening bracket; chars that are no bracket give none.
std::optional<std::pair<BracketType, bool>> bracket_of(char32_t c)
{
    switch (c) {
    case '(':
        return std::pair{BracketType::Paren, true};
    case ')':
        return std::pair{BracketType::Paren, false};
    case '[':
        return std::pair{BracketType::Square, true};
    case ']':
        return std::pair{BracketType::Square, false};
    case '{':
        return std::pair{BracketType::Brace, true};
    case '}':
        return std::pair{BracketType::Brace, false};
    default:
        return std::nullopt;
    }
}

bool kind_hides_brackets(std::uint8_t kind)
{
    return kind == static_cast<std::uint8_t>(syntax::TokenKind::String) ||
           kind == static_cast<std::uint8_t>(syntax::TokenKind::Escape) ||
           kind == static_cast<std::uint8_t>(syntax::TokenKind::Comment);
}

// The record of a line's text; `brackets` false leaves its brackets out.
LineBracketInfo line_info_of(std::string_view content, std::span<const HighlightToken> spans,
                             std::uint64_t tab_width, bool brackets)
{
    LineBracketInfo info;
    info.valid = true;
    info.indent_width = static_cast<std::uint32_t>(core::leading_blanks_width(content, tab_width));
    info.has_text = !line_is_blank(content);
    // Indentation and the text flag are set by now, so a line too long for brackets still has a
    // usable indentation record.
    if (!brackets)
        return info;
    std::optional<char32_t> before_previous;
    std::optional<char32_t> previous;
    std::uint64_t column = 0;
    // The first token not yet passed. It only moves forward, which is why tokens out of order
    // would be missed.
    std::size_t span = 0;
    std::size_t at = 0;
    for (std::uint32_t index = 0; at < content.size(); ++index) {
        const char32_t c = core::utf8_decode(content, at);
        if (const std::optional<std::pair<BracketType, bool>> bracket = bracket_of(c)) {
            // Token ends are exclusive: a token {5, 8} covers chars 5 to 7 and is passed at index
            // 8. Catching up at brackets alone is enough because the index only grows.
            while (span < spans.size() && spans[span].end <= index)
                ++span;
            // The cast to 16 bits loses nothing, since callers ask for brackets only on lines of
            // at most 10,000 chars.
            if (span < spans.size() && spans[span].start <= index &&
                kind_hides_brackets(spans[span].kind))
                info.ignored.push_back(static_cast<std::uint16_t>(index));
            else
                info.brackets.push_back(LineBracket{index, static_cast<std::uint32_t>(column),
                                                    bracket->first, bracket->second});
        }
        // A tab runs to the next multiple of the tab width: at column 5 with width 4 it adds 3 and
        // lands on 8. A width of zero would divide by zero here, hence the asserts in the callers.
        if (c == '\t')
            column += tab_width - column % tab_width;
        else if (c >= 0x20 && c < 0x7F)
            column += 1;
        else
            column += core::char_width_in_sequence(before_previous, previous, c);
        // The two chars before the current one are kept because the width lookup takes them as
        // context.
        before_previous = previous;
        previous = c;
    }
    info.brackets.shrink_to_fit();
    info.ignored.shrink_to_fit();
    return info;
}

} // namespace

LineBracketInfo scope_line_info(const core::DocText& text, std::uint64_t line,
                                std::span<const HighlightToken> spans, std::uint64_t tab_width)
{
    QUORV_ASSERT(tab_width > 0, "a tab width of at least one");
    // A line past the end gives a valid record with no text and no brackets, and the text is not
    // read.
    if (line >= core::text_len_lines(text)) {
        LineBracketInfo info;
        info.valid = true;
        return info;
    }
    // A line over 40,008 bytes has over 10,000 chars, so the char count alone decides (a large
    // text's line is read cut).
    const bool brackets =
        core::text_line_len_chars(text, LineIndex(line)).value() <= k_bracket_line_chars;
    return line_info_of(scope_line_text(text, line), spans, tab_width, brackets);
}

LineBracketInfo scope_line_info_of_text(std::string_view content,
                                        std::span<const HighlightToken> spans,
                                        std::uint64_t tab_width)
{
    QUORV_ASSERT(tab_width > 0, "a tab width of at least one");
    return line_info_of(content, spans, tab_width,
                        core::utf8_char_count(content) <= k_bracket_line_chars);
}

} // namespace quorv::editor
