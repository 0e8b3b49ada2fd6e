/*
 * Takes the rope's own UTF-16 offset of a char position and subtracts one unit for each CR LF pair
 * that lies wholly before it.
 */
#include "quorv-editor/lsp/utf16_offset.h"

#include <optional>
#include <string_view>

namespace quorv::editor {

std::uint64_t text_utf16_offset_crlf_once(const core::Rope& text, CharIndex p)
{
    std::uint64_t units = text.char_to_utf16(p).value();
    std::uint64_t pairs = 0;
    core::RopeChunks chunks = text.chunks_in_bytes(ByteOffset(0), text.char_to_byte(p));
    // Lives outside the chunk loop because a pair may be split between two chunks.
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

} // namespace quorv::editor
