/*
 * Feeds the start of each leading line to shared indent statistics and returns their verdict. A
 * large text is walked by a splitter that hands lines to a callback, while a rope is sliced line
 * by line. Both cut lines to the same prefix, so the two forms are judged alike, and both stop
 * early once the statistics want no more lines.
 */
#include "quorv-editor/document/indent_guess.h"

#include "quorv-core/text/line_splitter.h"

#include <algorithm>

namespace quorv::editor {

namespace {

/// The line cut to its first 128 bytes at a char boundary.
std::string_view line_prefix(std::string_view line)
{
    if (line.size() <= core::k_indent_detect_line_bytes)
        return line;
    line = line.substr(0, core::k_indent_detect_line_bytes);
    // A 3-byte char starting at byte 126 would be split by the cut, so the prefix then ends at
    // 126.
    return line.substr(0, core::utf8_trim_partial_tail(line));
}

} // namespace

core::DetectedIndent detect_indentation(const core::DocText& text)
{
    core::IndentStats stats;
    if (const core::LargeText* large = text.find_large()) {
        const std::uint64_t cap =
            std::min<std::uint64_t>(core::k_indent_detect_line_bytes, large->line_byte_cap());
        core::LineSplitter splitter(0, CharIndex(0), cap, [&](const core::SplitLine& line) {
            std::string_view bytes =
                core::line_bytes_to_string(line.bytes, line.line_feed, line.cap, *line.scratch);
            return core::indent_stats_add_line(stats, line.line, line_prefix(bytes))
                       ? core::WalkStep::Stop
                       : core::WalkStep::Continue;
        });
        core::large_walk_lines(*large, LineIndex(0), splitter);
        return core::indent_stats_result(stats);
    }
    const core::Rope& rope = *text.find_rope();
    const std::uint64_t lines =
        std::min<std::uint64_t>(rope.len_lines(), core::k_indent_detect_lines);
    for (std::uint64_t i = 0; i < lines; ++i) {
        // Only the line's first bytes matter: read a bounded slice, not the whole line.
        const CharIndex start = rope.line_to_char(LineIndex(i));
        const CharIndex end =
            i + 1 < rope.len_lines() ? rope.line_to_char(LineIndex(i + 1)) : rope.len_chars();
        // The slice is bounded in chars, up to 128 of them, which can exceed 128 bytes for
        // non-ASCII text; `line_prefix` then applies the byte limit.
        std::string line = rope.slice_to_string(
            start,
            CharIndex(std::min(end.value(), start.value() + core::k_indent_detect_line_bytes)));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (core::indent_stats_add_line(stats, i, line_prefix(line)))
            break;
    }
    return core::indent_stats_result(stats);
}

} // namespace quorv::editor
