/*
 * Cuts a rope into lines without their breaks, one per call, copying pieces from successive chunks
 * until a break or the end of the text.
 */
#include "quorv-editor/symbols/rope_line_reader.h"

namespace quorv::editor {

bool RopeLineReader::next(std::string& line)
{
    if (m_done)
        return false;
    line.clear();
    while (true) {
        if (m_position == m_chunk.size()) {
            const std::optional<std::string_view> chunk = m_chunks.next();
            if (!chunk) {
                // What follows the last break is a line too, even when empty: "a\n" gives "a" and
                // "".
                m_done = true;
                return true;
            }
            m_chunk = *chunk;
            m_position = 0;
            continue;
        }
        // The flag outlives both call and chunk, so a "\r\n" split between two chunks still ends
        // one line.
        if (m_after_cr) {
            m_after_cr = false;
            if (m_chunk[m_position] == '\n') {
                ++m_position;
                continue;
            }
        }
        const std::size_t end = m_chunk.find_first_of("\r\n", m_position);
        if (end == std::string_view::npos) {
            line.append(m_chunk.substr(m_position));
            m_position = m_chunk.size();
            continue;
        }
        line.append(m_chunk.substr(m_position, end - m_position));
        m_after_cr = m_chunk[end] == '\r';
        m_position = end + 1;
        return true;
    }
}

} // namespace quorv::editor
