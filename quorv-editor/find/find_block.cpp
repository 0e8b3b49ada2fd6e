/*
 * Searches blocks of text for lines that may match and hands those lines over one at a time, for a
 * large text made of pieces and for a rope. Both scans search the whole lines of a block as one
 * region and carry the unfinished last line into the next block, counting line feeds to number
 * what they find. When the slice is spent, the scan stores a line start in slice.out and any bytes
 * already read of that line in the state's paused_line, so the next slice can go on from there.
 * Reaching the end of the text sets tag 2.
 */
#include "quorv-editor/find/find_block.h"

#include "quorv-core/assert.h"
#include "quorv-core/text/text_line.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace quorv::editor {

namespace {

std::uint64_t count_line_feeds(std::string_view bytes)
{
    std::uint64_t count = 0;
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while (at < end) {
        const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (found == nullptr)
            break;
        ++count;
        at = static_cast<const char*>(found) + 1;
    }
    return count;
}

// Drops at most one CR, so "a\r\r" becomes "a\r". Callers pass a line whose line feed is already
// cut off.
std::string_view without_final_cr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

/// The last line feed in [from, to), if any.
std::optional<std::size_t> last_line_feed(std::string_view bytes, std::size_t from, std::size_t to)
{
    if (to <= from)
        return std::nullopt;
    const void* found = memrchr(bytes.data() + from, '\n', to - from);
    if (found == nullptr)
        return std::nullopt;
    // The index counts from the start of `bytes`, not from `from`.
    return static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
}

// Callers use the offset only to pick out the line it falls in, and then hand over that whole
// line.
std::optional<std::size_t> block_find(bool bytes_mode, const search::SearchMatcher& matcher,
                                      std::string_view bytes, std::size_t from)
{
    return bytes_mode ? search::matcher_find_line_candidate(matcher, bytes, from)
                      : search::matcher_find_in_str(matcher, bytes, from);
}

bool find_quick_test(bool bytes_mode, const search::SearchMatcher& matcher, std::string_view line)
{
    return block_find(bytes_mode, matcher, line, 0).has_value();
}

/// The traversal of one large-text block scan.
class LargeBlockScan {
public:
    LargeBlockScan(FindSlice& slice, const core::LargeText& text)
        : m_slice(slice)
        , m_text(text)
        , m_bytes_mode(slice.matcher.kind() != search::SearchMatcher::Kind::BacktrackRegex)
    {
    }

    /// Scans from the start of `start_line`, whose first bytes `carried` were read by an
    /// earlier slice that paused inside the line.
    void run(std::uint64_t start_line, std::string carried)
    {
        core::LargeLineStart start = m_text.line_to_char(LineIndex(start_line));
        m_line = start_line;
        m_char = start.chr.value();
        const std::vector<core::LargePiece>& pieces = m_text.pieces();
        // Skip the carried bytes: they are read, and only the rest of the line is missing.
        std::uint64_t skip = start.byte + carried.size();
        // `skip` counts from the start of the first piece. If the line starts 10 bytes into it and
        // 250 bytes are carried, skip is 260; with pieces of 100, 100 and 200 bytes, two are
        // passed and reading starts 60 bytes into the third. A piece used up exactly is passed as
        // well.
        while (start.piece < pieces.size() && skip >= pieces[start.piece].byte_length) {
            skip -= pieces[start.piece].byte_length;
            ++start.piece;
        }
        start.byte = skip;
        m_carry = std::move(carried);
        std::vector<char> buffer;
        for (std::size_t p = start.piece; p < pieces.size(); ++p) {
            const core::LargePiece& piece = pieces[p];
            std::uint64_t offset = p == start.piece ? start.byte : 0;
            if (piece.in_edit_buffer) {
                // Edit bytes have no offset in the original file from which a line could be worked
                // out later, so line and character must be known before they are scanned.
                resolve();
                std::string_view bytes =
                    m_text.edit_bytes(piece.byte_offset + offset, piece.byte_length - offset);
                if (segment(bytes, p, std::nullopt))
                    return;
                continue;
            }
            // Each original piece starts with a small read, and the size doubles up to the largest
            // block. An early stop thus costs little, and a long piece needs few reads.
            std::uint64_t block = k_find_first_block;
            while (offset < piece.byte_length) {
                buffer.resize(std::min(block, piece.byte_length - offset));
                std::span<char> read = m_text.read_original(piece.byte_offset + offset, buffer);
                block = std::min(block * 2, k_find_largest_block);
                // Without this break an empty read would leave `offset` unchanged and the loop
                // would never end.
                if (read.empty())
                    break;
                if (segment(std::string_view(read.data(), read.size()), p,
                            piece.byte_offset + offset))
                    return;
                offset += read.size();
            }
        }
        // A last line without a line feed is never completed by a segment, so it is still in the
        // carry here.
        if (!m_carry.empty() && find_quick_test(m_bytes_mode, m_slice.matcher, m_carry)) {
            resolve();
            if (find_hand_over_line(m_slice, *m_line, *m_char, m_carry) == ScanStep::Stop)
                return;
        }
        m_slice.out = FindProgress{.tag = 2};
    }

private:
    // Makes both m_line and m_char known. It has to run before either is dereferenced, unless they
    // are already known to be set.
    void resolve()
    {
        auto [line, chr] = find_resolve_line(m_text, m_line, m_char, m_recorded);
        m_line = line;
        m_char = chr;
    }

    /// One segment of bytes: an edit piece, or one read of the original file starting at
    /// `original_at`. True when the scan ended.
    bool segment(std::string_view bytes, std::size_t piece,
                 std::optional<std::uint64_t> original_at)
    {
        // Checked before any of `bytes` is used, so the carry ends exactly where this segment
        // starts. The next slice skips the carried bytes and reads this segment again.
        if (m_slice.spent()) {
            resolve();
            m_slice.out =
                FindProgress{.tag = 0,
                             .line = *m_line,
                             .char_index = m_text.line_to_char(LineIndex(*m_line)).chr.value()};
            // A line longer than a slice can read would otherwise be read from its start again
            // by every slice and never finish.
            if (!m_carry.empty())
                m_slice.state.paused_line = FindPausedLine{m_slice.out, std::move(m_carry)};
            return true;
        }
        std::size_t at = 0;
        if (!m_carry.empty()) {
            const std::size_t feed = bytes.find('\n');
            if (feed == std::string_view::npos) {
                m_carry.append(bytes);
                return false;
            }
            // With "foo" carried and "bar\nbaz\n" read, the carry becomes "foobar" and the search
            // below goes on at "baz".
            m_carry.append(bytes.substr(0, feed));
            std::string_view line = without_final_cr(m_carry);
            if (find_quick_test(m_bytes_mode, m_slice.matcher, line)) {
                resolve();
                if (find_hand_over_line(m_slice, *m_line, *m_char, line) == ScanStep::Stop)
                    return true;
            }
            // The carried line is finished, so the position moves to the next one. While the line
            // number is unknown, only the byte where the next line starts is noted, and no
            // counting is done until a match or a pause needs it.
            if (m_line) {
                ++*m_line;
                if (m_char)
                    *m_char += core::utf8_char_count(m_carry) + 1;
            } else if (original_at) {
                m_recorded = OriginalLineStart{piece, *original_at + feed + 1};
            }
            m_carry.clear();
            at = feed + 1;
        }
        std::string_view rest = bytes.substr(at);
        std::optional<std::size_t> last = last_line_feed(rest, 0, rest.size());
        // Without a line feed the rest belongs to one unfinished line. `rest` may be empty, when
        // the carried line ended with the segment's last byte, and the carry is then empty too.
        if (!last) {
            m_carry.assign(rest);
            return false;
        }
        // For "b\nc\nde" the region is "b\nc\n" and "de" becomes the new carry, so the matcher
        // sees only whole lines here.
        std::string_view region = rest.substr(0, *last + 1);
        const std::optional<std::uint64_t> region_at =
            original_at ? std::optional(*original_at + at) : std::nullopt;
        const bool ended = search_region(region, piece, region_at);
        if (!ended)
            m_carry.assign(rest.substr(*last + 1));
        return ended;
    }

    /// A run of whole lines (ending with a line feed). True when the scan ended.
    bool search_region(std::string_view region, std::size_t piece,
                       std::optional<std::uint64_t> region_at)
    {
        std::size_t origin = 0;
        bool matched_any = false;
        while (origin < region.size()) {
            std::optional<std::size_t> found =
                block_find(m_bytes_mode, m_slice.matcher, region, origin);
            if (!found)
                break;
            // The region starts at a line start, so its offset in the original file is enough to
            // work out the line. This costs a lookup and perhaps some reads, and is done only once
            // something is found.
            if (!m_line) {
                QUORV_ASSERT(region_at.has_value(), "an unknown line lies in the original file");
                m_recorded = OriginalLineStart{piece, *region_at};
                resolve();
            }
            matched_any = true;
            const std::size_t p = *found;
            // In "ab\ncd\nef\n" with a hit at 4, the feed before it is at 2, so the line runs from
            // 3 to 5. The skipped "ab\n" adds one line and three characters, and the search
            // continues at 6.
            std::optional<std::size_t> before = last_line_feed(region, origin, p);
            const std::size_t line_start = before ? *before + 1 : origin;
            std::size_t line_end = region.find('\n', p);
            if (line_end == std::string_view::npos)
                line_end = region.size() - 1;
            std::string_view skipped = region.substr(origin, line_start - origin);
            *m_line += count_line_feeds(skipped);
            // Characters of a short gap are counted in place, starting from the known index. After
            // a longer gap, or when the index is unknown, the text is asked for the start of the
            // line.
            if (skipped.size() <= k_find_small_gap && m_char)
                *m_char += core::utf8_char_count(skipped);
            else
                m_char = m_text.line_to_char(LineIndex(*m_line)).chr.value();
            std::string_view line_bytes = region.substr(line_start, line_end - line_start);
            if (find_hand_over_line(m_slice, *m_line, *m_char, without_final_cr(line_bytes)) ==
                ScanStep::Stop)
                return true;
            // line_bytes still holds a CR, since that takes up a character as well: "ab\r\n"
            // advances by three plus one for the line feed.
            ++*m_line;
            *m_char += core::utf8_char_count(line_bytes) + 1;
            origin = line_end + 1;
        }
        // The last hit was in the region's final line, so m_line and m_char already describe the
        // line after it and can be kept.
        if (matched_any && origin >= region.size())
            return false;
        std::string_view remaining = region.substr(origin);
        // In the original file the tail is not counted; the position is forgotten and the region's
        // end noted as the next line start. An edit piece has no such offset, so its line feeds
        // must be counted now.
        if (region_at) {
            m_line.reset();
            m_char.reset();
            m_recorded = OriginalLineStart{piece, *region_at + region.size()};
        } else {
            *m_line += count_line_feeds(remaining);
            m_char.reset();
        }
        return false;
    }

    FindSlice& m_slice;
    const core::LargeText& m_text;
    const bool m_bytes_mode;
    // Between segments, the number of the line that m_carry begins, or of the next line when the
    // carry is empty. It has no value while only m_recorded describes that line.
    std::optional<std::uint64_t> m_line;
    // Character index of that line's start. It may be missing while m_line is set, and resolve
    // then looks it up.
    std::optional<std::uint64_t> m_char;
    // Start of that line as a piece and a byte of the original file. It is read only while m_line
    // has no value and may be out of date otherwise.
    std::optional<OriginalLineStart> m_recorded;
    // Bytes of a line whose line feed has not been reached. They are copied because the next read
    // reuses the buffer.
    std::string m_carry;
};

/// Scans the paused line of a progress that stopped inside it; true when the scan ended.
bool finish_paused_line(FindSlice& slice, std::uint64_t line, std::string_view text,
                        const FindProgress& progress)
{
    // The whole line is added to the slice's totals, even though its search resumes partway
    // through.
    ++slice.lines;
    slice.bytes += text.size();
    return find_record_line_matches(
               slice, line, text,
               FindResume{progress.tag, progress.previous_end, progress.next_search},
               progress.char_byte, progress.char_index) == ScanStep::Stop;
}

/// The bytes a slice read of the line the scan resumes at, when it paused inside that line.
std::string take_paused_line(FindState& state, const FindProgress& progress)
{
    // The saved bytes leave the state whether they fit or not, so they serve at most once. They
    // count only if the scan resumes at the very position they were saved for; otherwise the line
    // is read from its start.
    std::optional<FindPausedLine> paused = std::exchange(state.paused_line, std::nullopt);
    if (!paused || paused->at != progress)
        return {};
    return std::move(paused->bytes);
}

std::string rope_line_without_ending(const core::Rope& rope, std::uint64_t line)
{
    // The line feed goes first and then the CR, so "a\r\n", "a\n" and a line ended by a lone "a\r"
    // all give "a".
    std::string text = rope.line(LineIndex(line)).to_string();
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

} // namespace

std::pair<std::uint64_t, std::uint64_t> find_resolve_line(const core::LargeText& text,
                                                          std::optional<std::uint64_t> line,
                                                          std::optional<std::uint64_t> char_index,
                                                          std::optional<OriginalLineStart> recorded)
{
    if (line) {
        if (char_index)
            return {*line, *char_index};
        return {*line, text.line_to_char(LineIndex(*line)).chr.value()};
    }
    QUORV_ASSERT(recorded.has_value(), "an unknown line has a recorded original start");
    const core::OriginalFile& original = text.original();
    const std::uint64_t offset = std::min(recorded->byte, original.byte_length);
    const std::vector<core::LineCheckpoint>& checkpoints = original.line_checkpoints;
    // Finds the last checkpoint at or before the offset: with checkpoints at bytes 0, 1000 and
    // 2000, offset 1500 gives the one at 1000. There must be a checkpoint at or before the offset,
    // or std::prev would step before the start of the list.
    auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), offset,
                                  [](std::uint64_t value, const core::LineCheckpoint& checkpoint) {
                                      return value < checkpoint.byte;
                                  });
    const core::LineCheckpoint& checkpoint = *std::prev(after);
    std::uint64_t original_line = checkpoint.line;
    std::uint64_t original_char = checkpoint.chr;
    std::uint64_t at = checkpoint.byte;
    std::vector<char> buffer;
    // Only the bytes between checkpoint and offset are read and counted, 500 in that example.
    while (at < offset) {
        buffer.resize(std::min(k_find_resolution_read, offset - at));
        std::span<char> read = text.read_original(at, buffer);
        if (read.empty())
            break;
        std::string_view bytes(read.data(), read.size());
        original_line += count_line_feeds(bytes);
        original_char += core::utf8_count_chars(bytes);
        at += read.size();
    }
    const core::LargePiece& piece = text.pieces()[recorded->piece];
    return {text.cumulative_line_feeds()[recorded->piece] + original_line -
                piece.original_line_offset,
            text.cumulative_chars()[recorded->piece] + original_char - piece.original_char_offset};
}

void find_block_scan_large(FindSlice& slice, const core::LargeText& text, FindProgress progress)
{
    std::uint64_t start_line = progress.line;
    // A progress inside a line is finished from the full text of that line, so bytes saved for a
    // partly read line no longer apply.
    if (find_progress_inside_line(progress))
        slice.state.paused_line.reset();
    if (find_progress_inside_line(progress) && progress.line <= text.line_feeds()) {
        core::TextLine line = core::large_line_text(text, LineIndex(progress.line));
        if (finish_paused_line(slice, progress.line, *line.find_owned(), progress))
            return;
        ++start_line;
    }
    if (start_line > text.line_feeds()) {
        slice.out = FindProgress{.tag = 2};
        return;
    }
    LargeBlockScan(slice, text).run(start_line, take_paused_line(slice.state, progress));
}

void find_block_scan_rope(FindSlice& slice, const core::Rope& rope, FindProgress progress)
{
    std::uint64_t line = progress.line;
    if (find_progress_inside_line(progress))
        slice.state.paused_line.reset();
    if (find_progress_inside_line(progress) && progress.line < rope.len_lines()) {
        if (finish_paused_line(slice, line, rope_line_without_ending(rope, line), progress))
            return;
        ++line;
    }
    if (line >= rope.len_lines()) {
        slice.out = FindProgress{.tag = 2};
        return;
    }
    const search::SearchMatcher& matcher = slice.matcher;
    const auto line_start = [&](std::uint64_t at) {
        return rope.line_to_char(LineIndex(at)).value();
    };
    std::string carry = take_paused_line(slice.state, progress);
    std::uint64_t visited = 0;
    // The carried bytes are already in hand, so the chunks start right after them.
    core::RopeChunks chunks = rope.chunks_in_bytes(
        ByteOffset(rope.line_to_byte(LineIndex(line)).value() + carry.size()), rope.len_bytes());
    while (std::optional<std::string_view> next = chunks.next()) {
        std::string_view chunk = *next;
        visited += chunk.size();
        // The budget is checked only after enough bytes have gone by, not for each chunk. The
        // current chunk is still unused at this point, so the next slice reads it again.
        if (visited >= k_find_check_bytes) {
            visited = 0;
            if (slice.spent()) {
                slice.out = FindProgress{.tag = 0, .line = line, .char_index = line_start(line)};
                // Resume after the bytes read of a long line rather than at its start.
                if (!carry.empty())
                    slice.state.paused_line = FindPausedLine{slice.out, std::move(carry)};
                return;
            }
        }
        // A lone CR breaks a rope line; line feeds alone cannot count it, so the per-line
        // scan takes over from the current line.
        for (std::size_t cr = chunk.find('\r'); cr != std::string_view::npos;
             cr = chunk.find('\r', cr + 1)) {
            // A CR that ends the chunk also counts as lone, because a line feed in the next chunk
            // cannot be seen from here. The per-line scan starts at `line`, where any carried
            // bytes begin, so dropping the carry loses nothing.
            if (cr + 1 >= chunk.size() || chunk[cr + 1] != '\n') {
                find_line_scan_rope(
                    slice, rope,
                    FindProgress{.tag = 0, .line = line, .char_index = line_start(line)});
                return;
            }
        }
        std::size_t at = 0;
        if (!carry.empty()) {
            const std::size_t feed = chunk.find('\n');
            if (feed == std::string_view::npos) {
                carry.append(chunk);
                continue;
            }
            carry.append(chunk.substr(0, feed));
            std::string_view text = without_final_cr(carry);
            if (search::matcher_find_line_candidate(matcher, text, 0) &&
                find_hand_over_line(slice, line, line_start(line), text) == ScanStep::Stop)
                return;
            ++line;
            carry.clear();
            at = feed + 1;
        }
        std::string_view rest = chunk.substr(at);
        std::optional<std::size_t> last = last_line_feed(rest, 0, rest.size());
        if (!last) {
            carry.assign(rest);
            continue;
        }
        std::string_view region = rest.substr(0, *last + 1);
        std::size_t origin = 0;
        while (origin < region.size()) {
            std::optional<std::size_t> found =
                search::matcher_find_line_candidate(matcher, region, origin);
            if (!found)
                break;
            std::optional<std::size_t> before = last_line_feed(region, origin, *found);
            const std::size_t start = before ? *before + 1 : origin;
            std::size_t end = region.find('\n', *found);
            if (end == std::string_view::npos)
                end = region.size() - 1;
            // `line` is kept exact all the way, unlike in the large scan, and the character index
            // is looked up only for a line that is handed over.
            line += count_line_feeds(region.substr(origin, start - origin));
            if (find_hand_over_line(slice, line, line_start(line),
                                    without_final_cr(region.substr(start, end - start))) ==
                ScanStep::Stop)
                return;
            ++line;
            origin = end + 1;
        }
        // Counts the lines after the last hit, or the whole region when there was none, so that
        // `line` is the number of the line the new carry begins.
        line += count_line_feeds(region.substr(std::min(origin, region.size())));
        carry.assign(rest.substr(*last + 1));
    }
    if (!carry.empty() && search::matcher_find_line_candidate(matcher, carry, 0) &&
        find_hand_over_line(slice, line, line_start(line), carry) == ScanStep::Stop)
        return;
    slice.out = FindProgress{.tag = 2};
}

} // namespace quorv::editor
