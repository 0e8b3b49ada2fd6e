#pragma once

#include "quorv-core/text/rope.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorv::editor {

/// Reads a rope's lines in order in one pass over its chunks, each without its ending (LF,
/// CR or CR LF, as the rope breaks lines). Cheaper than asking the rope for each line by
/// index, which searches the tree and counts within a chunk every time. The rope must outlive
/// the reader.
class RopeLineReader {
public:
    explicit RopeLineReader(const core::Rope& text)
        : m_chunks(text.chunks())
    {
    }
    /// Starts at the beginning of `first` (below the rope's line count).
    RopeLineReader(const core::Rope& text, LineIndex first)
        : m_chunks(text.chunks_at_line(first))
    {
    }

    /// The next line into `line`; false after the last one (a text that ends with a line
    /// break has an empty last line).
    bool next(std::string& line);
    /// As `next`, keeping at most `cap` bytes of the line in `line`; `cut` tells whether the
    /// line was longer (the reader still moves past all of it).
    bool next_capped(std::string& line, std::size_t cap, bool& cut);
    /// Chars from where the reader started to the first char of the line read last.
    std::uint64_t line_start_char() const { return m_line_start; }

private:
    core::RopeChunks m_chunks;
    std::string_view m_chunk;
    std::size_t m_position = 0;
    bool m_done = false;
    /// The last line ended with a CR: an LF right after it belongs to the same break.
    bool m_after_cr = false;
    /// Chars passed over so far, and where the last line read starts.
    std::uint64_t m_chars = 0;
    std::uint64_t m_line_start = 0;
};

} // namespace quorv::editor
