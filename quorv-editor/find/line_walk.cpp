#include "quorv-editor/find/line_walk.h"

#include "quorv-core/text/line_splitter.h"

#include <algorithm>
#include <optional>
#include <string>

namespace quorv::editor {

void for_each_doc_line(
    const core::DocText& text, std::uint64_t large_cap,
    const std::function<void(std::uint64_t line, std::uint64_t first_char, std::string_view)>& fn)
{
    if (const core::Rope* rope = text.find_rope()) {
        core::RopeLines lines = rope->lines();
        std::uint64_t chars = 0;
        std::uint64_t given = 0;
        std::string buffer;
        while (std::optional<core::RopeSlice> line = lines.next()) {
            buffer = line->to_string();
            std::string_view view = buffer;
            if (!view.empty() && view.back() == '\n')
                view.remove_suffix(1);
            if (!view.empty() && view.back() == '\r')
                view.remove_suffix(1);
            fn(given, chars, view);
            ++given;
            chars += line->len_chars().value();
        }
        // A text ending with a line break ends with an empty line the walk does not give.
        if (given < rope->len_lines())
            fn(given, chars, std::string_view());
        return;
    }
    const core::LargeText& large = *text.find_large();
    const std::uint64_t cap =
        large.has_capped_lines() ? std::min(large.line_byte_cap(), large_cap) : large_cap;
    core::LineSplitter* splitter_ref = nullptr;
    core::LineSplitter splitter(0, CharIndex(0), cap, [&](const core::SplitLine& line) {
        const std::string_view view =
            core::line_bytes_to_string(line.bytes, line.line_feed, line.cap, *line.scratch);
        fn(line.line, splitter_ref->line_start().value(), view);
        return core::WalkStep::Continue;
    });
    splitter_ref = &splitter;
    core::large_walk_lines(large, LineIndex(0), splitter);
}

} // namespace quorv::editor
