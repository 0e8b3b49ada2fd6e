/*
 * Decodes the whole line into code points first, so that quotes, blanks and the tilde are compared
 * as characters rather than bytes, then walks them once with a single word under construction.
 * Quoted runs, a leading tilde and plain characters all add to that word, and white space outside
 * quotes moves it to the result. An unclosed quote ends the walk with a failure, and the words
 * gathered so far are dropped.
 */
#include "quorv-editor/lsp/lsp_command_words.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

namespace quorv::editor {

Result<std::vector<std::string>> command_words_split(std::string_view line,
                                                     const std::optional<std::string>& home)
{
    std::u32string chars;
    std::string valid;
    core::utf8_decode_lossy(line, valid);
    for (std::size_t at = 0; at < valid.size();)
        chars.push_back(core::utf8_decode(valid, at));
    std::vector<std::string> words;
    std::string word;
    // Kept apart from whether the word is empty: two quotes alone set it without adding a
    // character, so "a '' b" gives three words.
    bool in_word = false;
    auto append = [&word](char32_t c) {
        core::utf8_push(word, c);
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        if (core::unicode_is_white_space(c)) {
            if (in_word)
                words.push_back(std::move(word));
            // The word may have just been moved from, so its content is unspecified until cleared.
            word.clear();
            in_word = false;
            continue;
        }
        if (c == U'\'') {
            std::size_t close = chars.find(U'\'', i + 1);
            if (close == std::u32string::npos)
                return Failure::message("format-command-unclosed-single-quote");
            for (std::size_t k = i + 1; k < close; ++k)
                append(chars[k]);
            i = close;
        } else if (c == U'"') {
            std::size_t k = i + 1;
            for (;; ++k) {
                if (k >= chars.size())
                    return Failure::message("format-command-unclosed-double-quote");
                if (chars[k] == U'"')
                    break;
                if (chars[k] == U'\\') {
                    if (k + 1 >= chars.size())
                        return Failure::message("format-command-unclosed-double-quote");
                    char32_t next = chars[k + 1];
                    // Before other characters the backslash is kept: \n stays two characters.
                    if (next != U'\\' && next != U'"')
                        append(U'\\');
                    append(next);
                    ++k;
                    continue;
                }
                append(chars[k]);
            }
            i = k;
        } else if (c == U'~' && !in_word && home && i + 1 < chars.size() && chars[i + 1] == U'/') {
            // Replaces the tilde alone; the slash follows in the next round, so "~/x" with home
            // "/h" gives "/h/x".
            word += *home;
        } else {
            append(c);
        }
        in_word = true;
    }
    if (in_word)
        words.push_back(std::move(word));
    return words;
}

} // namespace quorv::editor
