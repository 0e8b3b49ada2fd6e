/*
 * Cuts program output into views of the caller's buffer without copying, so that buffer must
 * outlive the results.
 */
#include "quorv-editor/process/output_text.h"

namespace quorv::editor {

std::string_view trim_output(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos)
        return {};
    // Both positions are inclusive, hence the 1: for " ab\n" they are 1 and 2, giving length 2.
    return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

std::vector<std::string_view> output_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Without a further line feed `end` is `npos`; the huge count is then clamped to the rest
        // of the text.
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        // For "a\r\nb\n" this finally reaches 5, the size, so no empty line follows "b".
        start = end + 1;
    }
    return lines;
}

} // namespace quorv::editor
