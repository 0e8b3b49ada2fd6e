/*
 * Fills lines greedily with tokens and returns them as slices of the paragraph, so the paragraph's
 * storage must outlive the result. Each token is measured once and added to the running width; a
 * break resets that width, and a token too wide for a whole line is then cut by characters.
 */
#include "quorv-app/view/text_wrap.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

namespace quorv::app {

namespace {

bool is_word_char(char32_t c)
{
    return c >= 0x21 && c <= 0x7E;
}

/// The end of the token that starts at `pos`.
std::size_t token_end(std::string_view text, std::size_t pos)
{
    std::size_t at = pos;
    const char32_t first = core::utf8_decode(text, at);
    if (!is_word_char(first))
        return at;
    // Testing single bytes is enough: every byte of a multi-byte UTF-8 sequence is 0x80 or above
    // and ends the run.
    while (at < text.size() && is_word_char(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

std::string_view trim_end(std::string_view text)
{
    while (!text.empty()) {
        std::size_t start = text.size();
        if (!core::unicode_is_white_space(core::utf8_decode_before(text, start)))
            break;
        text = text.substr(0, start);
    }
    return text;
}

} // namespace

std::vector<std::string_view> wrap_lines(std::string_view paragraph, float max_width,
                                         const MeasureText& measure)
{
    std::vector<std::string_view> lines;
    std::size_t line_start = 0;
    std::size_t last_end = 0;
    std::size_t tokens_on_line = 0;
    float width = 0;
    for (std::size_t pos = 0; pos < paragraph.size();) {
        const std::size_t end = token_end(paragraph, pos);
        const std::string_view token = paragraph.substr(pos, end - pos);
        const float token_width = measure(token);
        width += token_width;
        // The first token of a line never breaks it, since that would only emit an empty line; it
        // goes on to the splitting loop instead.
        if (width > max_width && tokens_on_line > 0) {
            lines.push_back(trim_end(paragraph.substr(line_start, last_end - line_start)));
            tokens_on_line = 0;
            std::size_t at = pos;
            if (core::unicode_is_white_space(core::utf8_decode(paragraph, at))) {
                line_start = last_end = end;
                width = 0;
                pos = end;
                continue;
            }
            line_start = pos;
            width = token_width;
        }
        // A token wider than the line is cut by characters while at least one fits; the rest
        // stays on the line.
        while (width > max_width) {
            float piece = 0;
            std::size_t cut = line_start;
            while (cut < end) {
                const std::size_t step = core::utf8_step(paragraph, cut).length;
                const float char_width = measure(paragraph.substr(cut, step));
                if (piece + char_width > max_width)
                    break;
                piece += char_width;
                cut += step;
            }
            // Not even one character fits, so the rest stays too wide; without this exit the loop
            // would never end.
            if (cut == line_start)
                break;
            lines.push_back(paragraph.substr(line_start, cut - line_start));
            line_start = cut;
            width -= piece;
        }
        last_end = end;
        ++tokens_on_line;
        pos = end;
    }
    // Runs even when no token was read, which gives an empty paragraph its one empty line.
    lines.push_back(paragraph.substr(line_start, last_end - line_start));
    return lines;
}

} // namespace quorv::app
