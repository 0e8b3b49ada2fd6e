/*
 * Works out whether a text is indented with tabs or spaces and how wide, and decides where a
 * requested width belongs. detect_indent feeds lines to indent_stats_add_line, which gathers
 * counts until the line limit, and indent_stats_result turns the counts into a verdict.
 * indent_size_change works from settings and an earlier verdict, not from text.
 */
#include "quorv-core/text/indent.h"

#include "quorv-core/diff/line_diff.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::core {

bool indent_stats_add_line(IndentStats& stats, std::uint64_t index, std::string_view text)
{
    if (index >= k_indent_detect_lines)
        return true;
    std::size_t n = 0;
    while (n < text.size() && (text[n] == ' ' || text[n] == '\t'))
        ++n;
    // A blank line leaves previous_indent alone, so the lines around it are still compared with
    // each other.
    if (n == text.size())
        return false;
    if (n > 0) {
        if (text[0] == '\t') {
            ++stats.tab_lines;
            stats.previous_indent.reset();
            return false;
        }
        // Spaces followed by a tab count for neither style and break the chain of comparisons.
        if (text.substr(0, n).find('\t') != std::string_view::npos) {
            stats.previous_indent.reset();
            return false;
        }
        // The continuation of a block comment says nothing about the indentation.
        if (text[n] == '*')
            return false;
        ++stats.space_lines;
        stats.smallest_space_indent = std::min<std::uint64_t>(stats.smallest_space_indent, n);
    }
    // Indents of 0, 4 and 0 count a change of 4 twice. Other steps, such as 1, are not counted but
    // still move the reference.
    if (stats.previous_indent) {
        const std::uint64_t d = *stats.previous_indent;
        const std::uint64_t k = n > d ? n - d : d - n;
        if (k >= 2 && k <= 8)
            ++stats.change_counts[k];
    }
    stats.previous_indent = n;
    return false;
}

DetectedIndent indent_stats_result(const IndentStats& stats)
{
    using Kind = DetectedIndent::Kind;
    if (stats.tab_lines == 0 && stats.space_lines == 0)
        return {Kind::Undecided, 0};
    // With equal counts the spaces win.
    if (stats.space_lines < stats.tab_lines)
        return {Kind::Tabs, 0};
    std::uint64_t best = 2;
    for (std::uint64_t k = 3; k <= 8; ++k) {
        // The strict comparison gives a tie to the smaller width.
        if (stats.change_counts[k] > stats.change_counts[best])
            best = k;
    }
    if (stats.change_counts[best] > 0)
        return {Kind::Spaces, best};
    // No change was counted, as when each line is indented by 4, so the smallest indent serves as
    // the width.
    if (stats.smallest_space_indent >= 2 && stats.smallest_space_indent <= 8)
        return {Kind::Spaces, stats.smallest_space_indent};
    return {Kind::Undecided, 0};
}

DetectedIndent detect_indent(std::string_view text)
{
    IndentStats stats;
    std::uint64_t index = 0;
    for (std::string_view line : split_text_lines(text)) {
        // With the ending left on, a line of mere blanks would not be seen as blank.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        line = line.substr(0, utf8_prefix_within(line, k_indent_detect_line_bytes));
        if (indent_stats_add_line(stats, index++, line))
            break;
    }
    return indent_stats_result(stats);
}

IndentSizeChange indent_size_change(const IndentStyleInputs& inputs, std::uint64_t requested)
{
    bool tabs = false;
    if (inputs.override_tabs) {
        tabs = *inputs.override_tabs;
    } else {
        const bool base_tabs =
            inputs.detected_tabs ? *inputs.detected_tabs : inputs.language_indent.starts_with('\t');
        // A style from .editorconfig beats the detected or language style; a size alone leaves
        // that style in force.
        if (!inputs.editorconfig_style_tabs && !inputs.editorconfig_size_set)
            tabs = base_tabs;
        else if (!base_tabs)
            tabs = inputs.editorconfig_style_tabs.value_or(false);
        else
            tabs = inputs.editorconfig_style_tabs.value_or(true);
    }
    if (tabs)
        return {IndentSizeChange::Target::TabWidth, std::clamp<std::uint64_t>(requested, 1, 16)};
    return {IndentSizeChange::Target::SpaceIndent, std::clamp<std::uint64_t>(requested, 1, 8)};
}

} // namespace quorv::core
