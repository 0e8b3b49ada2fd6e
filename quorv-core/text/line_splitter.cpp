/*
 * Turns a stream of byte chunks into lines and runs that over the pieces of a large text. Chunks
 * are cut at line feeds and each line goes to the handler through emit; the bytes of an unfinished
 * line wait in m_carry for a later chunk or for finish. Once m_outcome is set, push and finish do
 * nothing until restart_at clears it. large_walk_lines builds on this to work in legs: a line over
 * the cap ends one leg, and the next starts at the following line, found through the line index.
 */
#include "quorv-core/text/line_splitter.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorv::core {

namespace {

constexpr std::uint64_t first_walk_block = 4 * 1024;
constexpr std::uint64_t largest_walk_block = 128 * 1024;

} // namespace

LineSplitter::LineSplitter(std::uint64_t first_line, CharIndex line_start, std::uint64_t cap,
                           LineHandler handler)
    : m_line(first_line)
    , m_line_start(line_start.value())
    , m_cap(cap)
    , m_handler(std::move(handler))
{
}

void LineSplitter::restart_at(std::uint64_t line, CharIndex line_start)
{
    m_carry.clear();
    m_line = line;
    m_line_start = line_start.value();
    m_outcome.reset();
}

bool LineSplitter::emit(std::string_view bytes, std::optional<std::string_view> text,
                        std::uint64_t chars, bool line_feed)
{
    // The views point into the caller's chunk or into m_carry, and both may be overwritten after
    // the call, so a handler must copy what it wants to keep.
    SplitLine line{m_line, bytes, text, chars, line_feed, m_cap, &m_scratch, m_line_start};
    if (m_handler(line) == WalkStep::Stop) {
        m_outcome = WalkOutcome{WalkOutcomeKind::Stopped, m_line};
        return false;
    }
    return true;
}

bool LineSplitter::push(std::string_view chunk)
{
    if (m_outcome)
        return false;
    bool has_feed = chunk.find('\n') != std::string_view::npos;
    // Checked once for the whole chunk, and only when a line ends in it. One bad byte, or a
    // character cut at the chunk's edge, makes all its lines go out without text.
    bool valid = has_feed && utf8_is_valid(chunk);
    std::size_t at = 0;
    while (at < chunk.size()) {
        const char* found =
            static_cast<const char*>(std::memchr(chunk.data() + at, '\n', chunk.size() - at));
        if (found == nullptr)
            break;
        std::size_t feed = static_cast<std::size_t>(found - chunk.data());
        std::string_view bytes = chunk.substr(at, feed - at);
        std::uint64_t chars = 0;
        bool go_on = true;
        // A line cut by the cap is handed over without its line feed, so that a CR at the cut
        // stays: only a CR right before the line feed belongs to the ending.
        if (m_carry.empty()) {
            std::string_view capped = bytes.substr(0, std::min<std::uint64_t>(bytes.size(), m_cap));
            // Counted over the uncapped bytes, because m_line_start advances by this number; a
            // count of the capped bytes would shift the start of each later line.
            chars = valid ? utf8_char_count(bytes) : utf8_count_chars(bytes);
            go_on = emit(capped, valid ? std::optional(capped) : std::nullopt, chars,
                         capped.size() == bytes.size());
        } else {
            // With a cap of 100 and 98 bytes carried, 2 more fit; a third is dropped and makes
            // line_feed false.
            std::uint64_t room = m_cap > m_carry.size() ? m_cap - m_carry.size() : 0;
            chars = utf8_count_chars(m_carry) + utf8_count_chars(bytes);
            m_carry.append(bytes.substr(0, std::min<std::uint64_t>(bytes.size(), room)));
            go_on = emit(m_carry, std::nullopt, chars, bytes.size() <= room);
            m_carry.clear();
        }
        if (!go_on)
            return false;
        ++m_line;
        // The 1 stands for the line feed; a CR before it is already in chars.
        m_line_start += chars + 1;
        at = feed + 1;
    }
    if (at >= chunk.size())
        return true;
    std::string_view rest = chunk.substr(at);
    std::uint64_t room = m_cap > m_carry.size() ? m_cap - m_carry.size() : 0;
    m_carry.append(rest.substr(0, std::min<std::uint64_t>(rest.size(), room)));
    // Below the cap the line stays open. With a cap of 4, a carry of "abcd" ends the leg at once,
    // while "abc" plus CR waits for one more chunk.
    if (m_carry.size() < m_cap)
        return true;
    // A CR that fills the cap may be the line's ending: the next chunk tells.
    if (rest.size() <= room && !m_carry.empty() && m_carry.back() == '\r')
        return true;
    // Too long to carry: hand over what was kept and let the walker jump past the line.
    if (!emit(m_carry, std::nullopt, utf8_count_chars(m_carry), false))
        return false;
    // Reached only when the handler went on; after a Stop, emit has already stored its own
    // outcome.
    m_outcome = WalkOutcome{WalkOutcomeKind::ResumeAfter, m_line};
    return false;
}

void LineSplitter::finish()
{
    if (m_outcome)
        return;
    // An empty carry is handed over too: "a\n" gives "a" and then "". The result can be ignored,
    // since a Stop is kept in m_outcome.
    emit(m_carry, std::nullopt, utf8_count_chars(m_carry), false);
    m_carry.clear();
}

WalkOutcome large_walk_lines(const LargeText& text, LineIndex first_line, LineSplitter& splitter)
{
    std::uint64_t line = first_line.value();
    std::vector<char> buffer;
    for (;;) {
        // Looked up anew for each leg, so the rest of a line over the cap is jumped over instead
        // of streamed.
        LargeLineStart start = text.line_to_char(LineIndex(line));
        splitter.restart_at(line, start.chr);
        std::uint64_t block_size = first_walk_block;
        std::uint64_t offset = start.byte;
        bool ended = false;
        const std::vector<LargePiece>& pieces = text.pieces();
        // The offset into a piece applies only to the leg's first piece; the loop sets it to 0 for
        // the others.
        for (std::size_t p = start.piece; p < pieces.size() && !ended; ++p, offset = 0) {
            const LargePiece& piece = pieces[p];
            if (piece.in_edit_buffer) {
                ended = !splitter.push(
                    text.edit_bytes(piece.byte_offset + offset, piece.byte_length - offset));
                continue;
            }
            while (offset < piece.byte_length && !ended) {
                buffer.resize(std::min(block_size, piece.byte_length - offset));
                std::span<char> block = text.read_original(piece.byte_offset + offset, buffer);
                // Doubles per read, 4, 8, 16 KiB and so on, and starts small again with each leg,
                // so a walk that soon stops reads little.
                block_size = std::min(block_size * 2, largest_walk_block);
                if (block.empty())
                    break;
                offset += block.size();
                ended = !splitter.push(std::string_view(block.data(), block.size()));
            }
        }
        if (!ended)
            splitter.finish();
        std::optional<WalkOutcome> outcome = splitter.outcome();
        // No outcome means that finish handed over the last line and the handler did not stop.
        if (!outcome)
            return WalkOutcome{};
        if (outcome->kind != WalkOutcomeKind::ResumeAfter)
            return *outcome;
        if (outcome->line >= text.line_feeds())
            return *outcome;
        line = outcome->line + 1;
    }
}

std::string_view line_bytes_to_string(std::string_view bytes, bool line_feed, std::uint64_t cap,
                                      std::string& scratch)
{
    if (line_feed && !bytes.empty() && bytes.back() == '\r')
        bytes.remove_suffix(1);
    // Equality counts as well: push cuts a long line to exactly cap bytes, perhaps inside a
    // character. Trimming that partial tail keeps it from being decoded as a replacement
    // character.
    if (bytes.size() >= cap)
        bytes = bytes.substr(0, utf8_trim_partial_tail(bytes.substr(0, cap)));
    if (utf8_is_valid(bytes))
        return bytes;
    utf8_decode_lossy(bytes, scratch);
    // This view lasts only until scratch is used for another line.
    return scratch;
}

} // namespace quorv::core
