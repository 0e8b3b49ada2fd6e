/*
 * Builds scanners either from UTF-8 text, decoded into characters the scanner owns, or over
 * characters that stay with the caller.
 */
#include "quorv-editor/navigation/char_scanner.h"

#include "quorv-core/text/utf8.h"

namespace quorv::editor {

CharScanner char_scanner_new(std::string_view text)
{
    std::u32string chars;
    // The byte count is an upper bound for the characters.
    chars.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        chars.push_back(core::utf8_decode(text, pos));
    return CharScanner(std::move(chars));
}

CharScanner char_scanner_new(const CharSource& source)
{
    return CharScanner(source);
}

} // namespace quorv::editor
