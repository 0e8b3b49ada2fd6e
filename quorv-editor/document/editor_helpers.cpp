#include "quorv-editor/document/editor_helpers.h"

#include <algorithm>

namespace quorv::editor {

namespace {

bool is_below(const std::filesystem::path& path, const std::filesystem::path& root)
{
    auto mismatch = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return mismatch.first == root.end() && mismatch.second != path.end();
}

} // namespace

std::uint64_t text_utf16_offset_crlf_once(const core::Rope& text, CharIndex p)
{
    std::uint64_t units = text.char_to_utf16(p).value();
    std::uint64_t pairs = 0;
    core::RopeChunks chunks = text.chunks_in_bytes(ByteOffset(0), text.char_to_byte(p));
    bool after_cr = false;
    while (std::optional<std::string_view> chunk = chunks.next()) {
        for (char c : *chunk) {
            if (c == '\n' && after_cr)
                ++pairs;
            after_cr = c == '\r';
        }
    }
    return units - pairs;
}

std::vector<std::filesystem::path> path_ancestors_within(const std::filesystem::path& start,
                                                         const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> out;
    std::filesystem::path candidate = start;
    while (is_below(candidate, root)) {
        out.push_back(candidate);
        std::filesystem::path parent = candidate.parent_path();
        if (parent == candidate || parent.empty())
            break;
        candidate = parent;
    }
    return out;
}

} // namespace quorv::editor
