/*
 * Cuts a rope's text into lines in one forward pass, joining the pieces of a line that runs over
 * several chunks. The place in the current chunk, a pending CR and the char counts are kept
 * between calls, so breaks and lines may be split at any chunk seam.
 */
#include "quorv-editor/document/rope_line_reader.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace quorv::editor {

namespace {

void append_capped(std::string& line, std::string_view piece, std::size_t cap, bool& cut)
{
    // Room never goes below zero. With a cap of 10 and 8 bytes held, a piece of 5 bytes adds 2 and
    // sets cut. The cap counts bytes, so it can fall inside a multi-byte char.
    const std::size_t room = cap - std::min(cap, line.size());
    if (piece.size() > room) {
        cut = true;
        piece = piece.substr(0, room);
    }
    line.append(piece);
}

} // namespace

bool RopeLineReader::next(std::string& line)
{
    bool cut = false;
    return next_capped(line, std::numeric_limits<std::size_t>::max(), cut);
}

bool RopeLineReader::next_capped(std::string& line, std::size_t cap, bool& cut)
{
    cut = false;
    if (m_done)
        return false;
    line.clear();
    bool started = false;
    while (true) {
        if (m_position == m_chunk.size()) {
            const std::optional<std::string_view> chunk = m_chunks.next();
            if (!chunk) {
                // The end of the text closes a line too, so this call still returns true and only
                // the next one returns false. An empty rope thus gives one empty line.
                m_done = true;
                if (!started)
                    m_line_start = m_chars;
                return true;
            }
            m_chunk = *chunk;
            m_position = 0;
            continue;
        }
        // The LF of a CR LF pair may sit in the next chunk, so it is skipped when the next line is
        // read. It must be counted before m_line_start is set, or that line would seem to start
        // one char early.
        if (m_after_cr) {
            m_after_cr = false;
            if (m_chunk[m_position] == '\n') {
                ++m_position;
                ++m_chars;
                continue;
            }
        }
        if (!started) {
            started = true;
            m_line_start = m_chars;
        }
        // A plain loop that counts chars on the way (`find_first_of` with a two-byte set asks
        // memchr once per byte).
        std::size_t end = m_position;
        std::uint64_t chars = 0;
        for (; end < m_chunk.size(); ++end) {
            const char c = m_chunk[end];
            if (c == '\n' || c == '\r')
                break;
            // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte
            // char adds 1.
            chars += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
        }
        append_capped(line, m_chunk.substr(m_position, end - m_position), cap, cut);
        m_chars += chars;
        if (end == m_chunk.size()) {
            m_position = end;
            continue;
        }
        m_after_cr = m_chunk[end] == '\r';
        m_position = end + 1;
        ++m_chars;
        return true;
    }
}

} // namespace quorv::editor
