#include "quorv-editor/find/line_walk.h"

#include "quorv-core/text/line_splitter.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <optional>
#include <string>

namespace quorv::editor {

namespace {

/// The rope's lines from one pass over its chunks, broken at LF, CR and CR LF as the rope
/// breaks them: looking each line up in the tree would cost a descent per line.
void walk_rope_lines(
    const core::Rope& rope,
    const std::function<void(std::uint64_t line, std::uint64_t first_char, std::string_view)>& fn)
{
    std::uint64_t line = 0;
    std::uint64_t first_char = 0;
    // The part of the current line in earlier chunks.
    std::string held;
    // The last line ended with a CR, whose LF may start the next chunk.
    bool after_cr = false;
    const auto emit = [&](std::string_view text, std::uint64_t ending) {
        fn(line, first_char, text);
        ++line;
        first_char += core::utf8_char_count(text) + ending;
    };
    core::RopeChunks chunks = rope.chunks();
    while (std::optional<std::string_view> next = chunks.next()) {
        std::string_view chunk = *next;
        std::size_t at = 0;
        if (after_cr && !chunk.empty() && chunk.front() == '\n') {
            ++first_char;
            at = 1;
        }
        after_cr = false;
        while (at < chunk.size()) {
            const std::size_t end = chunk.find_first_of("\r\n", at);
            if (end == std::string_view::npos) {
                held.append(chunk.substr(at));
                break;
            }
            std::string_view text = chunk.substr(at, end - at);
            if (!held.empty()) {
                held.append(text);
                text = held;
            }
            std::uint64_t ending = 1;
            at = end + 1;
            if (chunk[end] == '\r') {
                if (at < chunk.size() && chunk[at] == '\n') {
                    ending = 2;
                    ++at;
                } else if (at == chunk.size()) {
                    after_cr = true;
                }
            }
            emit(text, ending);
            held.clear();
        }
    }
    // The last line, empty when the text ends with a line break.
    fn(line, first_char, held);
}

} // namespace

void for_each_doc_line(
    const core::DocText& text, std::uint64_t large_cap,
    const std::function<void(std::uint64_t line, std::uint64_t first_char, std::string_view)>& fn)
{
    if (const core::Rope* rope = text.find_rope()) {
        walk_rope_lines(*rope, fn);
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
