/*
 * Presents a file and its edits as one text, kept as an ordered list of pieces that point into the
 * original file or into append-only edit chunks. Running tables of chars and line feeds lead from
 * a char or line to its piece, and checkpoints limit how much of the file is read to find the
 * byte. Reads collect raw bytes and decode them once joined. Edits split, add and drop pieces,
 * rebuild the tables, which also drops the cached line, and heal chars that a join brought
 * together. Copies share the file and the chunks.
 */
#include "quorv-core/text/large_text.h"

#include "quorv-core/assert.h"
#include "quorv-core/text/text_line.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace quorv::core {

namespace {

constexpr std::uint64_t scan_block = 16 * 1024;
// Line reads start with 4 KiB and double up to 128 KiB, so short lines stay cheap and very long
// ones need few reads.
constexpr std::uint64_t first_line_block = 4 * 1024;
constexpr std::uint64_t largest_line_block = 128 * 1024;
constexpr std::uint64_t edit_chunk_capacity = 64 * 1024;

std::uint64_t count_line_feeds(std::string_view bytes)
{
    return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

std::uint64_t floor_sub(std::uint64_t a, std::uint64_t b)
{
    // Stops at zero instead of wrapping, which matters where a position found in the file lies
    // before the start of the piece that asked for it.
    return a > b ? a - b : 0;
}

// Index of the last entry at or below `value` in a sorted table (ties: the last of them).
template <typename T, typename Key>
std::size_t last_at_or_below(const std::vector<T>& table, std::uint64_t value, Key key)
{
    // With the table {0, 5, 9}, value 5 gives index 1, the piece that starts there, and 9 gives 2,
    // which is one past the last piece; callers rule out the text's end first. The result is also
    // 0 for an empty table or a value below the first entry, so callers must check where that can
    // happen.
    auto it = std::upper_bound(table.begin(), table.end(), value,
                               [&](std::uint64_t v, const T& entry) { return v < key(entry); });
    return it == table.begin() ? 0 : static_cast<std::size_t>(it - table.begin()) - 1;
}

// The text of a line's bytes (its ending already left out): cut to the cap on a char
// boundary, decoded when not valid UTF-8.
TextLine owned_line(std::string bytes, std::uint64_t cap)
{
    // Also runs when the size equals the cap, since the bytes may have been cut there in the
    // middle of a char.
    if (bytes.size() >= cap)
        bytes.resize(utf8_trim_partial_tail(std::string_view(bytes).substr(0, cap)));
    if (utf8_is_valid(bytes))
        return TextLine(std::move(bytes));
    std::string decoded;
    utf8_decode_lossy(bytes, decoded);
    return TextLine(std::move(decoded));
}

} // namespace

// Storage of fixed size that never moves, so views into it stay valid as more text is added.
// Copies of a text share it; how much of it is in use is kept by each text in its own
// EditChunkRef.
struct LargeText::EditChunk {
    explicit EditChunk(std::uint64_t size)
        : data(std::make_unique<char[]>(size))
        , capacity(size)
    {
    }
    std::unique_ptr<char[]> data;
    std::uint64_t capacity = 0;
};

LargeText::LargeText(std::shared_ptr<const OriginalFile> original, std::uint64_t line_byte_cap)
    : m_original(std::move(original))
    , m_line_byte_cap(line_byte_cap)
{
    QUORV_ASSERT(m_original != nullptr, "a large text has an original file");
    // The whole file becomes one piece that takes its counts from the index. An empty file gets
    // none, so that no piece has length zero.
    if (m_original->byte_length > 0) {
        m_pieces.push_back(LargePiece{0, m_original->byte_length, m_original->char_count,
                                      m_original->line_feed_count, 0, 0, false});
    }
    rebuild_cumulative(0);
}

// The copy shares the edit chunks but may not write to them. If both texts have used 10 bytes of a
// chunk, the source may go on at byte 10, and a copy writing there too would overwrite it. With
// the tail closed, the copy's next insertion opens a chunk of its own. The cached line is not
// taken over.
LargeText::LargeText(const LargeText& other)
    : m_original(other.m_original)
    , m_line_byte_cap(other.m_line_byte_cap)
    , m_edits(other.m_edits)
    , m_tail_writable(false)
    , m_invalid_edits(other.m_invalid_edits)
    , m_pieces(other.m_pieces)
    , m_cum_chars(other.m_cum_chars)
    , m_cum_lfs(other.m_cum_lfs)
{
}

LargeText& LargeText::operator=(const LargeText& other)
{
    if (this == &other)
        return *this;
    m_original = other.m_original;
    m_line_byte_cap = other.m_line_byte_cap;
    m_edits = other.m_edits;
    // As in the copy constructor, the shared tail chunk must not be written from this text.
    m_tail_writable = false;
    m_invalid_edits = other.m_invalid_edits;
    m_pieces = other.m_pieces;
    m_cum_chars = other.m_cum_chars;
    m_cum_lfs = other.m_cum_lfs;
    std::lock_guard lock(m_cache_lock);
    m_cache.reset();
    return *this;
}

LargeText::LargeText(LargeText&& other) noexcept
    : m_original(std::move(other.m_original))
    , m_line_byte_cap(other.m_line_byte_cap)
    , m_edits(std::move(other.m_edits))
    , m_tail_writable(other.m_tail_writable)
    , m_invalid_edits(other.m_invalid_edits)
    , m_pieces(std::move(other.m_pieces))
    , m_cum_chars(std::move(other.m_cum_chars))
    , m_cum_lfs(std::move(other.m_cum_lfs))
{
    // The source gives up the right to write to the tail chunk, which now belongs to the new text.
    // Its tables go back to a single zero, the state that fits an empty piece list. Its original
    // file pointer is null after the move.
    other.m_tail_writable = false;
    other.m_cum_chars.assign(1, 0);
    other.m_cum_lfs.assign(1, 0);
}

LargeText& LargeText::operator=(LargeText&& other) noexcept
{
    if (this == &other)
        return *this;
    m_original = std::move(other.m_original);
    m_line_byte_cap = other.m_line_byte_cap;
    m_edits = std::move(other.m_edits);
    m_tail_writable = other.m_tail_writable;
    m_invalid_edits = other.m_invalid_edits;
    m_pieces = std::move(other.m_pieces);
    m_cum_chars = std::move(other.m_cum_chars);
    m_cum_lfs = std::move(other.m_cum_lfs);
    other.m_tail_writable = false;
    other.m_cum_chars.assign(1, 0);
    other.m_cum_lfs.assign(1, 0);
    // The cached line belongs to the text that was replaced and would otherwise answer for the
    // same line number in the new one.
    std::lock_guard lock(m_cache_lock);
    m_cache.reset();
    return *this;
}

LargeText::~LargeText() = default;

bool LargeText::is_unedited() const
{
    // An edit chunk counts as an edit even if no piece uses it any more, for example after typed
    // text was deleted again. Without chunks, only deletions are possible, and these show as a
    // missing, shorter, shifted or second piece.
    if (!m_edits.empty())
        return false;
    if (m_original->byte_length == 0)
        return m_pieces.empty();
    return m_pieces.size() == 1 && !m_pieces[0].in_edit_buffer && m_pieces[0].byte_offset == 0 &&
           m_pieces[0].byte_length == m_original->byte_length;
}

std::uint64_t LargeText::len_bytes() const
{
    std::uint64_t bytes = 0;
    for (const LargePiece& piece : m_pieces)
        bytes += piece.byte_length;
    return bytes;
}

std::uint64_t LargeText::effective_cap() const
{
    return has_capped_lines() ? m_line_byte_cap : std::numeric_limits<std::uint64_t>::max();
}

// Copies the bytes behind the last used byte and returns their offset in one address space that
// spans all chunks. A chunk that cannot take the whole insertion is left as it is, because an
// insertion must lie in one chunk. Bytes already written are never changed, which is what lets
// copies share them.
std::uint64_t LargeText::append_edit(std::string_view bytes)
{
    if (!m_tail_writable || m_edits.empty() ||
        m_edits.back().used + bytes.size() > m_edits.back().chunk->capacity) {
        // A gap of one between chunks keeps a piece from growing across a chunk end.
        std::uint64_t base =
            m_edits.empty() ? 0 : m_edits.back().base + m_edits.back().chunk->capacity + 1;
        // An insertion larger than 64 KiB gets a chunk of exactly its own size.
        auto chunk =
            std::make_shared<EditChunk>(std::max<std::uint64_t>(edit_chunk_capacity, bytes.size()));
        m_edits.push_back(EditChunkRef{std::move(chunk), base, 0});
        m_tail_writable = true;
    }
    EditChunkRef& tail = m_edits.back();
    std::memcpy(tail.chunk->data.get() + tail.used, bytes.data(), bytes.size());
    std::uint64_t offset = tail.base + tail.used;
    tail.used += bytes.size();
    return offset;
}

std::string_view LargeText::edit_bytes(std::uint64_t offset, std::uint64_t length) const
{
    // Bases rise with each chunk, so the last base at or below the offset names the chunk. The
    // first assert catches an empty table, the second a range that runs past the bytes this text
    // has used.
    std::size_t index =
        last_at_or_below(m_edits, offset, [](const EditChunkRef& e) { return e.base; });
    QUORV_ASSERT(index < m_edits.size(), "an edit piece lies in the edit buffer");
    const EditChunkRef& ref = m_edits[index];
    QUORV_ASSERT(offset + length <= ref.base + ref.used, "an edit piece lies in one chunk");
    return std::string_view(ref.chunk->data.get() + (offset - ref.base), length);
}

// Fills the buffer from the original file and cuts an incomplete char off its end. An empty span
// means a failed read or the end of the file, and callers stop on it. The result may be shorter
// than the buffer, so they must advance by its size and not by what they asked for.
std::span<char> LargeText::read_original(std::uint64_t offset, std::span<char> buffer) const
{
    const OriginalFile& original = *m_original;
    if (offset >= original.byte_length || buffer.empty())
        return {};
    std::uint64_t wanted = std::min<std::uint64_t>(buffer.size(), original.byte_length - offset);
    std::uint64_t got = 0;
    while (got < wanted) {
        Result<std::size_t> read = original.reader->read_at(original.base_offset + offset + got,
                                                            buffer.subspan(got, wanted - got));
        if (!read)
            return {};
        if (*read == 0)
            break;
        got += *read;
    }
    // Only a full buffer is trimmed; after a short read the file has ended and its last bytes are
    // all there is. If trimming would leave nothing, the bytes are kept, because an empty span
    // would look like the end.
    if (got == buffer.size()) {
        std::size_t trimmed = utf8_trim_partial_tail(std::string_view(buffer.data(), got));
        if (trimmed > 0)
            got = trimmed;
    }
    return buffer.subspan(0, got);
}

std::pair<std::uint64_t, std::uint64_t> LargeText::original_line_start(std::uint64_t line) const
{
    const OriginalFile& original = *m_original;
    // Lines past the end count as the last one. Line n starts right after the n-th line feed, so
    // the search below is for that feed, starting from the nearest checkpoint at or before it.
    line = std::min(line, original.line_feed_count);
    const std::vector<LineCheckpoint>& checkpoints = original.line_checkpoints;
    std::size_t index =
        last_at_or_below(checkpoints, line, [](const LineCheckpoint& c) { return c.line; });
    LineCheckpoint at = checkpoints.empty() ? LineCheckpoint{} : checkpoints[index];
    std::vector<char> buffer(scan_block);
    while (at.line < line) {
        std::span<char> block = read_original(at.byte, buffer);
        // On a failed read the position reached so far is returned, which then lies before the
        // wanted line.
        if (block.empty())
            break;
        std::string_view bytes(block.data(), block.size());
        std::uint64_t feeds = count_line_feeds(bytes);
        if (at.line + feeds < line) {
            at.line += feeds;
            at.byte += bytes.size();
            at.chr += utf8_count_chars(bytes);
            continue;
        }
        std::size_t pos = 0;
        for (std::uint64_t seen = 0;; ++pos) {
            if (bytes[pos] == '\n' && ++seen == line - at.line)
                break;
        }
        at.chr += utf8_count_chars(bytes.substr(0, pos + 1));
        at.byte += pos + 1;
        at.line = line;
    }
    return {at.byte, at.chr};
}

// Turns a char offset within a piece into a byte offset within it, together with the number of
// line feeds before that point. Edit pieces are stepped through from their start. Pieces of the
// file go through the position cache, then the checkpoints, then a short walk over the file, so
// the cost does not grow with the size of the piece.
std::pair<std::uint64_t, std::uint64_t> LargeText::piece_char_to_byte(std::size_t piece_index,
                                                                      std::uint64_t chars) const
{
    const LargePiece& piece = m_pieces[piece_index];
    if (piece.in_edit_buffer) {
        std::string_view bytes = edit_bytes(piece.byte_offset, piece.byte_length);
        std::size_t at = 0;
        std::uint64_t feeds = 0;
        for (std::uint64_t i = 0; i < chars && at < bytes.size(); ++i) {
            feeds += bytes[at] == '\n' ? 1 : 0;
            at += utf8_step(bytes, at).length;
        }
        return {at, feeds};
    }
    const OriginalFile& original = *m_original;
    // The search runs in chars of the whole original file; the result is brought back to the piece
    // at the end.
    std::uint64_t target = std::min(piece.original_char_offset + chars, original.char_count);
    auto by_char = [](const LineCheckpoint& c) {
        return c.chr;
    };
    const std::size_t keys =
        original.line_checkpoints.size() + original.mid_line_checkpoints.size();
    LineCheckpoint at;
    // If the target lies between the same two checkpoints as the last lookup, both table searches
    // can be left out.
    std::optional<OriginalPositionCache::Start> start = original.positions.recent(target);
    if (!start) {
        // The nearest checkpoint at or before the target and where the next one begins; its
        // index (mid-line ones after the line ones) keys the cache of resolved positions.
        const std::vector<LineCheckpoint>& lines = original.line_checkpoints;
        const std::vector<LineCheckpoint>& mids = original.mid_line_checkpoints;
        const std::size_t line_index = lines.empty() ? 0 : last_at_or_below(lines, target, by_char);
        OriginalPositionCache::Start found;
        found.key = line_index;
        found.from = lines.empty() ? LineCheckpoint{} : lines[line_index];
        found.limit = line_index + 1 < lines.size() ? lines[line_index + 1].chr : ~0ull;
        if (!mids.empty()) {
            const std::size_t mid_index = last_at_or_below(mids, target, by_char);
            const LineCheckpoint& mid = mids[mid_index];
            // The char test is needed because the search also gives index 0 when every mid-line
            // checkpoint lies behind the target. Of two usable checkpoints, the one further on
            // leaves less to walk.
            if (mid.chr <= target && mid.byte > found.from.byte) {
                found.from = mid;
                found.key = lines.size() + mid_index;
            }
            const auto next = std::upper_bound(
                mids.begin(), mids.end(), target,
                [](std::uint64_t value, const LineCheckpoint& c) { return value < c.chr; });
            if (next != mids.end())
                found.limit = std::min(found.limit, next->chr);
        }
        start = original.positions.nearest(found, target);
    }
    at = start->at;
    const std::size_t key = start->key;
    // Every char takes at least one byte, so reading no more bytes than chars are still wanted
    // never reads past the goal; a checkpoint lies a few KiB back, and reading whole blocks
    // would count many chars beyond it on every lookup.
    std::vector<char> buffer(std::clamp<std::uint64_t>(target - at.chr, 4, scan_block));
    // Moves `at` forward to the goal, by whole blocks while these fit and by single chars in the
    // last one. It returns false if the file cannot be read that far. Reads are never below 4
    // bytes, the longest UTF-8 char, so a full char always fits.
    auto walk_to = [&](std::uint64_t goal) {
        while (at.chr < goal) {
            const std::uint64_t wanted = std::clamp<std::uint64_t>(goal - at.chr, 4, scan_block);
            std::span<char> block = read_original(
                at.byte, std::span<char>(buffer).first(std::min(wanted, buffer.size())));
            if (block.empty())
                return false;
            std::string_view bytes(block.data(), block.size());
            std::uint64_t count = utf8_count_chars(bytes);
            if (at.chr + count <= goal) {
                at.chr += count;
                at.byte += bytes.size();
                at.line += count_line_feeds(bytes);
                continue;
            }
            std::size_t pos = 0;
            while (at.chr < goal && pos < bytes.size()) {
                at.line += bytes[pos] == '\n' ? 1 : 0;
                pos += utf8_step(bytes, pos).length;
                ++at.chr;
            }
            at.byte += pos;
        }
        return true;
    };
    if (at.chr < target) {
        // Cursors read around their own position (the char before, the line, the edit), so
        // the walk stops once a little before the target too and remembers both places.
        constexpr std::uint64_t lead = 64;
        // From char 1000 to 1500 the walk stops at 1436 first. If the target is at most 64 chars
        // away, the first call does nothing and `before` is the starting point.
        const bool walked = walk_to(target > at.chr + lead ? target - lead : at.chr);
        const LineCheckpoint before = at;
        // Only a complete walk is remembered; a position cut short by a failed read would mislead
        // later lookups.
        if (walked && walk_to(target))
            original.positions.remember(key, keys, before, at);
    }
    // The position was found in the whole file, so it is made relative to the piece and held
    // within its length.
    return {std::min(floor_sub(at.byte, piece.byte_offset), piece.byte_length),
            floor_sub(at.line, piece.original_line_offset)};
}

namespace {

LineCheckpoint nearest_in(const LineCheckpoint& from, const LineCheckpoint& before,
                          const LineCheckpoint& at, std::uint64_t target)
{
    // Relies on the order from, before, at, and takes the last of them that does not pass the
    // target, since a walk can only go forward.
    if (at.chr <= target)
        return at;
    if (before.chr <= target)
        return before;
    return from;
}

} // namespace

std::optional<OriginalPositionCache::Start>
OriginalPositionCache::recent(std::uint64_t target) const
{
    std::lock_guard lock(m_mutex);
    // The last range holds for targets from its checkpoint up to, but not including, the next one.
    // At `limit` itself, the next checkpoint is the better start.
    if (!m_last || target < m_last->from.chr || target >= m_last->limit)
        return std::nullopt;
    Start start = *m_last;
    // Several keys share a slot: with 8 slots, keys 3 and 11 both use slot 3. The stored key tells
    // whether the positions belong to this checkpoint; if not, the checkpoint itself is the start.
    // The empty test also avoids a modulo by zero.
    const Slot& slot = m_slots.empty() ? Slot{} : m_slots[start.key % m_slots.size()];
    start.at =
        slot.key == start.key ? nearest_in(start.from, slot.before, slot.at, target) : start.from;
    return start;
}

OriginalPositionCache::Start OriginalPositionCache::nearest(Start found, std::uint64_t target) const
{
    std::lock_guard lock(m_mutex);
    // Stored before `at` is filled in, because `recent` works out the starting point anew for its
    // own target.
    m_last = found;
    found.at = found.from;
    if (!m_slots.empty()) {
        const Slot& slot = m_slots[found.key % m_slots.size()];
        if (slot.key == found.key)
            found.at = nearest_in(found.from, slot.before, slot.at, target);
    }
    return found;
}

void OriginalPositionCache::remember(std::size_t key, std::size_t keys,
                                     const LineCheckpoint& before, const LineCheckpoint& at) const
{
    // The cache lives in the OriginalFile, which several texts can share, and it changes during
    // const lookups, so each access takes the lock.
    std::lock_guard lock(m_mutex);
    // Slots are created on the first completed walk, so a file that never needs one costs no
    // memory here. The count is rounded up to a power of two and then stays: 5 checkpoints give 8
    // slots, if `max_slots` allows as many.
    if (m_slots.empty())
        m_slots.resize(std::bit_ceil(std::clamp<std::size_t>(keys, 1, max_slots)));
    m_slots[key % m_slots.size()] = Slot{key, before, at};
}

// Finds where a line starts as piece, byte in that piece, and char in the text. A line number past
// the end gives the last line.
LargeLineStart LargeText::line_to_char(LineIndex line) const
{
    std::uint64_t wanted = std::min<std::uint64_t>(line.value(), line_feeds());
    if (wanted == 0)
        return LargeLineStart{0, 0, CharIndex(0)};
    // The first piece whose end reaches the wanted line feed count.
    auto it = std::lower_bound(m_cum_lfs.begin() + 1, m_cum_lfs.end(), wanted);
    // With feed sums {0, 3, 3, 7}, feed 3 is found in piece 0 and feed 4 in piece 2 as its first;
    // piece 1 has no feeds and is passed over.
    std::size_t c = static_cast<std::size_t>(it - m_cum_lfs.begin()) - 1;
    QUORV_ASSERT(c < m_pieces.size(), "the line feed table covers the line");
    const LargePiece& piece = m_pieces[c];
    std::uint64_t k = wanted - m_cum_lfs[c];
    std::uint64_t byte = 0;
    std::uint64_t chars = 0;
    if (piece.in_edit_buffer) {
        std::string_view bytes = edit_bytes(piece.byte_offset, piece.byte_length);
        std::size_t pos = 0;
        for (std::uint64_t seen = 0; seen < k; ++pos) {
            QUORV_ASSERT(pos < bytes.size(), "a piece holds the line feeds its counts promise");
            if (bytes[pos] == '\n')
                ++seen;
        }
        byte = pos;
        chars = utf8_count_chars(bytes.substr(0, pos));
    } else {
        // Line numbers of the file differ from those of the text. If 100 feeds of the file lie
        // before this piece, its second feed is the file's feed 102. The results are then clamped
        // to the piece.
        auto [start_byte, start_char] = original_line_start(k + piece.original_line_offset);
        byte = std::min(floor_sub(start_byte, piece.byte_offset), piece.byte_length);
        chars = std::min(floor_sub(start_char, piece.original_char_offset), piece.chars);
    }
    CharIndex at(m_cum_chars[c] + chars);
    // A line feed that ends a piece puts the line start at byte 0 of the next one. For a text that
    // ends in a line feed, that index is one past the last piece, and readers must accept it.
    if (byte >= piece.byte_length)
        return LargeLineStart{c + 1, 0, at};
    return LargeLineStart{c, byte, at};
}

LineIndex LargeText::char_to_line(CharIndex at) const
{
    // The end of the text belongs to the last line. It is handled first because the table search
    // would give an index without a piece.
    if (at >= len_chars())
        return LineIndex(line_feeds());
    std::size_t i = last_at_or_below(m_cum_chars, at.value(), [](std::uint64_t v) { return v; });
    auto [byte, feeds] = piece_char_to_byte(i, at.value() - m_cum_chars[i]);
    return LineIndex(m_cum_lfs[i] + feeds);
}

LargePiecePos LargeText::char_to_piece(CharIndex at) const
{
    if (at >= len_chars())
        return LargePiecePos{m_pieces.size(), 0};
    std::size_t i = last_at_or_below(m_cum_chars, at.value(), [](std::uint64_t v) { return v; });
    return LargePiecePos{i, piece_char_to_byte(i, at.value() - m_cum_chars[i]).first};
}

// Collects the raw bytes of a line from its start, across pieces, until a line feed, the cap or
// the end of the text. The line ending is left out. The bytes are neither trimmed to whole chars
// nor decoded here; `owned_line` does that.
LargeLineBytes LargeText::line_bytes(LineIndex line, std::uint64_t cap) const
{
    LargeLineStart start = line_to_char(line);
    LargeLineBytes result;
    std::uint64_t block_size = first_line_block;
    std::vector<char> buffer;
    std::uint64_t offset = start.byte;
    // The bytes fill the cap and end in a CR whose next byte is still unread: the CR belongs
    // to the line's text unless that byte is a line feed.
    bool cr_at_cap = false;
    // Appends the bytes before a line feed, up to the cap; true when nothing more is needed.
    // A CR right before the line feed is left out wherever the pieces or the cap cut.
    auto take = [&](std::string_view bytes) {
        if (bytes.empty())
            return false;
        // Example with cap 4: a block ends with "abc\r" and the next begins with a line feed. The
        // CR already fills the cap, so one more byte decides: on a line feed the CR is dropped, on
        // anything else it stays as text.
        if (cr_at_cap) {
            if (bytes.front() == '\n') {
                result.bytes.pop_back();
                result.line_feed = true;
            }
            return true;
        }
        std::size_t feed = bytes.find('\n');
        std::size_t length = feed == std::string_view::npos ? bytes.size() : feed;
        std::uint64_t room = cap > result.bytes.size() ? cap - result.bytes.size() : 0;
        std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(length, room));
        result.bytes.append(bytes.substr(0, taken));
        // The cap was reached before the line feed, so the line is cut and `line_feed` stays unset
        // even if the feed is in this block.
        if (taken < length)
            return true;
        if (feed != std::string_view::npos) {
            result.line_feed = true;
            if (!result.bytes.empty() && result.bytes.back() == '\r')
                result.bytes.pop_back();
            return true;
        }
        if (result.bytes.size() < cap)
            return false;
        cr_at_cap = !result.bytes.empty() && result.bytes.back() == '\r';
        return !cr_at_cap;
    };
    // Only the first piece is entered part way; every later one is read from byte 0.
    for (std::size_t p = start.piece; p < m_pieces.size(); ++p, offset = 0) {
        const LargePiece& piece = m_pieces[p];
        if (piece.in_edit_buffer) {
            if (take(edit_bytes(piece.byte_offset + offset, piece.byte_length - offset)))
                return result;
            continue;
        }
        while (offset < piece.byte_length) {
            buffer.resize(std::min(block_size, piece.byte_length - offset));
            std::span<char> block = read_original(piece.byte_offset + offset, buffer);
            block_size = std::min(block_size * 2, largest_line_block);
            // A failed read ends this piece only, and the line goes on with the piece that
            // follows.
            if (block.empty())
                break;
            if (take(std::string_view(block.data(), block.size())))
                return result;
            offset += block.size();
        }
    }
    return result;
}

// The caller must hold `m_cache_lock` for as long as it uses the returned reference, since the
// next lookup or edit replaces the entry. The line number is clamped before comparing, so all
// numbers past the end share the last line's entry.
const LargeText::CachedLine& LargeText::cached_line(LineIndex line) const
{
    std::uint64_t wanted = std::min<std::uint64_t>(line.value(), line_feeds());
    if (m_cache && m_cache->line == wanted)
        return *m_cache;
    std::uint64_t cap = effective_cap();
    LargeLineBytes bytes = line_bytes(LineIndex(wanted), cap);
    TextLine text = owned_line(std::move(bytes.bytes), cap);
    std::string owned = *text.find_owned();
    // Counts chars in the text after capping and decoding, so the length fits what `line_text`
    // returns and not the bytes in the file.
    std::uint64_t chars = utf8_count_chars(owned);
    m_cache = CachedLine{std::move(owned), wanted, chars};
    return *m_cache;
}

TextLine LargeText::line_text(LineIndex line) const
{
    std::lock_guard lock(m_cache_lock);
    return TextLine(cached_line(line).text);
}

CharIndex LargeText::line_len_chars(LineIndex line) const
{
    std::lock_guard lock(m_cache_lock);
    return CharIndex(cached_line(line).chars);
}

TextLine LargeText::line_prefix(LineIndex line, std::uint64_t limit) const
{
    // Does not use the cache, because the limit changes from call to call and a cut line must not
    // be kept as the full one.
    if (has_capped_lines() && limit >= m_line_byte_cap)
        limit = m_line_byte_cap;
    LargeLineBytes bytes = line_bytes(line, limit);
    return owned_line(std::move(bytes.bytes), limit);
}

// Returns bytes exactly as stored, unlike `read_original`, which trims a cut char. Callers join
// the parts of neighbouring pieces, and a trimmed end would lose bytes there. A failed read gives
// a shorter string.
std::string LargeText::piece_bytes(std::size_t piece_index, std::uint64_t from,
                                   std::uint64_t to) const
{
    const LargePiece& piece = m_pieces[piece_index];
    to = std::min(to, piece.byte_length);
    if (from >= to)
        return {};
    if (piece.in_edit_buffer)
        return std::string(edit_bytes(piece.byte_offset + from, to - from));
    const OriginalFile& original = *m_original;
    std::uint64_t offset = piece.byte_offset + from;
    if (offset >= original.byte_length)
        return {};
    std::uint64_t wanted = std::min(to - from, original.byte_length - offset);
    std::string bytes(wanted, '\0');
    std::uint64_t got = 0;
    while (got < wanted) {
        Result<std::size_t> read = original.reader->read_at(
            original.base_offset + offset + got, std::span<char>(bytes.data() + got, wanted - got));
        if (!read || *read == 0)
            break;
        got += *read;
    }
    bytes.resize(got);
    return bytes;
}

std::string LargeText::slice_to_string(CharIndex start, CharIndex end) const
{
    CharIndex length = len_chars();
    // A reversed range becomes empty: start 8 with end 3 turns into 3 to 3.
    start = std::min(std::min(start, end), length);
    end = std::min(end, length);
    if (start >= end)
        return {};
    LargePiecePos first = char_to_piece(start);
    LargePiecePos last = char_to_piece(end);
    std::string bytes;
    // If the end falls on a piece's start, `last.byte` is 0 and that piece adds nothing. If it is
    // the end of the text, `last.piece` is one past the list and the second test stops the loop.
    for (std::size_t p = first.piece; p <= last.piece && p < m_pieces.size(); ++p) {
        std::uint64_t from = p == first.piece ? first.byte : 0;
        std::uint64_t to = p == last.piece ? last.byte : m_pieces[p].byte_length;
        bytes += piece_bytes(p, from, to);
    }
    // Checked after joining, so a char whose bytes lie in two pieces is decoded as one.
    if (utf8_is_valid(bytes))
        return bytes;
    std::string decoded;
    utf8_decode_lossy(bytes, decoded);
    return decoded;
}

// Adds up stored bytes without building the string. For invalid text, decoding can change the
// length, so this may differ from the size of `slice_to_string`.
std::uint64_t LargeText::slice_len_bytes(CharIndex start, CharIndex end) const
{
    CharIndex length = len_chars();
    start = std::min(std::min(start, end), length);
    end = std::min(end, length);
    if (start >= end)
        return 0;
    LargePiecePos first = char_to_piece(start);
    LargePiecePos last = char_to_piece(end);
    std::uint64_t bytes = 0;
    for (std::size_t p = first.piece; p <= last.piece && p < m_pieces.size(); ++p) {
        std::uint64_t from = p == first.piece ? first.byte : 0;
        std::uint64_t to = p == last.piece ? last.byte : m_pieces[p].byte_length;
        bytes += to - from;
    }
    return bytes;
}

// Removes first and inserts afterwards at the same start. The bytes are not erased anywhere;
// pieces are only cut, dropped or added. The tables are rebuilt before each later step, as the
// searches and splits depend on them.
void LargeText::apply_change(CharIndex start, CharIndex removed, std::string_view inserted)
{
    std::uint64_t a = start.value();
    // The piece after the removed range, which now follows the piece before it.
    std::size_t joined = 0;
    if (removed.value() > 0) {
        // The start is split first: the second split happens at or after it and so cannot shift
        // `m`. With both cuts in place, the removed range is exactly the pieces from m up to o.
        std::size_t m = split_at(start);
        std::size_t o = split_at(start + removed);
        m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(m),
                       m_pieces.begin() + static_cast<std::ptrdiff_t>(o));
        rebuild_cumulative(m);
        joined = m;
    }
    if (inserted.empty()) {
        // When nothing was removed either, the index is still 0 and the call returns at once.
        heal_join(joined);
        return;
    }
    std::uint64_t chars = utf8_count_chars(inserted);
    std::uint64_t feeds = count_line_feeds(inserted);
    m_invalid_edits = m_invalid_edits || !utf8_is_valid(inserted);
    std::uint64_t q = append_edit(inserted);
    // Looks for the piece that holds char a - 1, the one before the insertion. If it ends at both
    // the insertion point and the end of the edit data, it can simply grow: a piece at offset 0
    // with 3 bytes takes new bytes at offset 3. A leading continuation byte is kept out, since it
    // could complete a char and make the added counts wrong.
    if (a > 0) {
        // Typing: the new bytes follow the edit piece that ends at the insertion point.
        std::size_t i = last_at_or_below(m_cum_chars, a - 1, [](std::uint64_t v) { return v; });
        if (i < m_pieces.size()) {
            LargePiece& piece = m_pieces[i];
            if (m_cum_chars[i] + piece.chars == a && piece.in_edit_buffer &&
                piece.byte_offset + piece.byte_length == q &&
                !utf8_is_continuation(static_cast<unsigned char>(inserted.front()))) {
                piece.byte_length += inserted.size();
                piece.chars += chars;
                piece.line_feeds += feeds;
                rebuild_cumulative(i);
                heal_join(i + 1);
                return;
            }
        }
    }
    std::size_t k = split_at(start);
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(k),
                    LargePiece{q, inserted.size(), chars, feeds, 0, 0, true});
    rebuild_cumulative(k);
    // The right join goes first. Healing it may change pieces from k onwards, but none before, so
    // k is still the index of the left join.
    heal_join(k + 1);
    heal_join(k);
}

bool LargeText::joins_may_merge(std::span<const LargeReplace> replaces) const
{
    // Pieces of valid text hold whole chars, so no join can bring the bytes of one char
    // together; otherwise a join may heal into a char that shifts every later position.
    if (!m_original->valid_utf8 || m_invalid_edits)
        return true;
    return std::any_of(replaces.begin(), replaces.end(),
                       [](const LargeReplace& r) { return !utf8_is_valid(r.inserted); });
}

std::optional<std::vector<LargeReplace>> large_replaces_in_old_text(
    std::span<const LargeReplace> replaces)
{
    // Starts are given for one-by-one application, each in the text that the changes before it
    // left. They can be turned into positions of the old text if they only move forward past the
    // text inserted before, or only move backward before the previous start. Mixed or overlapping
    // orders give no result.
    auto chars_of = [](const LargeReplace& r) {
        return utf8_count_chars(r.inserted);
    };
    bool ascending = true;
    bool descending = true;
    for (std::size_t i = 1; i < replaces.size() && (ascending || descending); ++i) {
        const LargeReplace& prev = replaces[i - 1];
        const LargeReplace& next = replaces[i];
        ascending = ascending && next.start.value() >= prev.start.value() + chars_of(prev);
        descending = descending && next.start.value() + next.removed.value() <= prev.start.value();
    }
    if (!ascending && !descending)
        return std::nullopt;
    std::vector<LargeReplace> old;
    old.reserve(replaces.size());
    if (ascending) {
        // Each start counts the changes before it; take them off to reach the old text.
        std::int64_t shift = 0;
        for (const LargeReplace& r : replaces) {
            // Example: replacing 1 char at 2 with "abc" shifts later text by 2, so a following
            // start of 10 was 8 in the old text.
            const auto start =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(r.start.value()) - shift);
            old.push_back({CharIndex(start), r.removed, r.inserted});
            shift += static_cast<std::int64_t>(chars_of(r)) -
                     static_cast<std::int64_t>(r.removed.value());
        }
    } else {
        // Each later change lies before the earlier ones and was not moved by them, so the
        // positions are already old ones and only the order is turned round.
        old.assign(replaces.rbegin(), replaces.rend());
    }
    return old;
}

void LargeText::apply_batch(std::span<const LargeReplace> replaces)
{
    std::optional<std::vector<LargeReplace>> old;
    // One pass over the pieces rebuilds the tables once instead of for each change. It does no
    // healing, so it is used only where no join can merge bytes into a char. A single change gains
    // nothing from it.
    if (replaces.size() >= 2 && !joins_may_merge(replaces))
        old = large_replaces_in_old_text(replaces);
    if (!old) {
        for (const LargeReplace& r : replaces)
            apply_change(r.start, r.removed, r.inserted);
        return;
    }
    rebuild_with(*old);
}

// Needs changes in ascending order without overlap, at positions in the old text, because the read
// position only moves forward. `m_pieces` and its tables stay as they were until the end, since
// every lookup on the way still refers to them.
void LargeText::rebuild_with(std::span<const LargeReplace> ascending_old)
{
    const std::size_t count = m_pieces.size();
    std::vector<LargePiece> pieces;
    pieces.reserve(count + 3 * ascending_old.size());
    // The unread rest of the old piece `p` starts at these offsets in it.
    std::size_t p = 0;
    std::uint64_t off_chars = 0;
    std::uint64_t off_bytes = 0;
    std::uint64_t off_feeds = 0;
    auto emit_rest_until = [&](std::uint64_t chars, std::uint64_t bytes, std::uint64_t feeds) {
        // Empty parts are skipped, so a change at a piece's start or end leaves no piece of length
        // zero.
        if (bytes > off_bytes) {
            LargePiece part = m_pieces[p];
            part.byte_offset += off_bytes;
            part.byte_length = bytes - off_bytes;
            part.chars = chars - off_chars;
            part.line_feeds = feeds - off_feeds;
            part.original_char_offset += off_chars;
            part.original_line_offset += off_feeds;
            pieces.push_back(part);
        }
    };
    auto next_piece = [&] {
        ++p;
        off_chars = off_bytes = off_feeds = 0;
    };
    // Moves the read position to an old char position, copying what lies before it when
    // `keep` is set.
    auto advance_to = [&](std::uint64_t at, bool keep) {
        while (p < count && m_cum_chars[p + 1] <= at) {
            if (keep) {
                const LargePiece& piece = m_pieces[p];
                emit_rest_until(piece.chars, piece.byte_length, piece.line_feeds);
            }
            next_piece();
        }
        if (p >= count || at <= m_cum_chars[p] + off_chars)
            return;
        const std::uint64_t c = at - m_cum_chars[p];
        auto [y, g] = piece_char_to_byte(p, c);
        if (keep)
            emit_rest_until(c, y, g);
        off_chars = c;
        off_bytes = y;
        off_feeds = g;
    };
    for (const LargeReplace& r : ascending_old) {
        advance_to(r.start.value(), true);
        if (!r.inserted.empty()) {
            const std::uint64_t q = append_edit(r.inserted);
            pieces.push_back(LargePiece{q, r.inserted.size(), utf8_count_chars(r.inserted),
                                        count_line_feeds(r.inserted), 0, 0, true});
        }
        advance_to(r.start.value() + r.removed.value(), false);
    }
    for (; p < count; next_piece()) {
        const LargePiece& piece = m_pieces[p];
        emit_rest_until(piece.chars, piece.byte_length, piece.line_feeds);
    }
    reset_pieces(std::move(pieces));
}

// Joins piece k - 1 and piece k at the level of chars. If the left one ends in the first bytes of
// a char and the bytes after it complete that char, they move into a piece of their own. Otherwise
// nothing changes. An index at either end of the list has no join.
void LargeText::heal_join(std::size_t k)
{
    if (k == 0 || k >= m_pieces.size())
        return;
    // Pieces of a valid original file hold whole chars: nothing before or after them can
    // become part of one. Edit pieces are only read when they touch.
    if (m_original->valid_utf8 && (!m_pieces[k - 1].in_edit_buffer || !m_pieces[k].in_edit_buffer))
        return;
    const LargePiece& left = m_pieces[k - 1];
    // A UTF-8 char has at most 4 bytes, so one that crosses the join has no more than 3 before it.
    std::string tail = piece_bytes(k - 1, floor_sub(left.byte_length, 3), left.byte_length);
    // Only the last lead byte before the join can start a char that reaches past it.
    std::size_t lead = tail.size();
    while (lead > 0 && utf8_is_continuation(static_cast<unsigned char>(tail[lead - 1])))
        --lead;
    if (lead == 0)
        return;
    --lead;
    std::size_t full = utf8_sequence_length(static_cast<unsigned char>(tail[lead]));
    std::size_t own = tail.size() - lead;
    // `own` counts the bytes from the lead to the join. If the lead asks for no more than these,
    // the char does not reach across.
    if (full <= own)
        return;
    std::string joined = tail.substr(lead);
    // The missing bytes may be spread over several very short pieces, so this goes on until the
    // char is full or another kind of byte comes.
    for (std::size_t p = k; p < m_pieces.size() && joined.size() < full; ++p) {
        std::string head = piece_bytes(p, 0, full - joined.size());
        std::size_t taken = 0;
        while (taken < head.size() && utf8_is_continuation(static_cast<unsigned char>(head[taken])))
            joined.push_back(head[taken++]);
        if (taken < head.size() || head.empty())
            break;
    }
    Utf8Step step = utf8_step(joined, 0);
    // The decoder has the last word: if it would not take any byte from behind the join, both
    // sides keep their own counts.
    if (step.length <= own)
        return;
    // The decoder reads the lead and the continuation bytes after the join as one char,
    // while each piece counted its own part of it as a char (a lone lead or continuation
    // byte is one each). Moving those bytes into an edit piece of their own keeps every
    // piece on whole chars, so the counts agree with the decoded text.
    std::uint64_t q = append_edit(std::string_view(joined).substr(0, step.length));
    LargePiece& shortened = m_pieces[k - 1];
    // Example: E4 B8 before the join and AD after it. The left piece loses 2 bytes and 1 char, the
    // right one 1 byte and 1 char, and the new piece has 3 bytes and 1 char. Two counted chars
    // have become one.
    shortened.byte_length -= own;
    shortened.chars -= 1;
    std::uint64_t moved = step.length - own;
    std::size_t p = k;
    while (moved > 0) {
        LargePiece& piece = m_pieces[p];
        std::uint64_t cut = std::min(moved, piece.byte_length);
        piece.byte_offset += cut;
        piece.byte_length -= cut;
        piece.chars -= cut;
        if (!piece.in_edit_buffer)
            piece.original_char_offset += cut;
        moved -= cut;
        ++p;
    }
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(k),
                    LargePiece{q, step.length, 1, 0, 0, 0, true});
    std::erase_if(m_pieces, [](const LargePiece& piece) { return piece.byte_length == 0; });
    // The left piece changed as well and may even be gone, so the tables are valid only up to
    // entry k - 1.
    rebuild_cumulative(k - 1);
}

// Makes sure a piece starts at this char and returns its index, or the number of pieces for the
// end of the text. A char that already starts a piece needs no cut, which also avoids empty
// pieces.
std::size_t LargeText::split_at(CharIndex at)
{
    if (at >= len_chars())
        return m_pieces.size();
    std::size_t i = last_at_or_below(m_cum_chars, at.value(), [](std::uint64_t v) { return v; });
    if (m_cum_chars[i] == at.value())
        return i;
    std::uint64_t c = at.value() - m_cum_chars[i];
    auto [y, g] = piece_char_to_byte(i, c);
    LargePiece left = m_pieces[i];
    LargePiece right = left;
    left.byte_length = y;
    left.chars = c;
    left.line_feeds = g;
    right.byte_offset += y;
    right.byte_length -= y;
    right.chars -= c;
    right.line_feeds -= g;
    right.original_char_offset += c;
    right.original_line_offset += g;
    m_pieces[i] = left;
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(i + 1), right);
    // The tables get the one new entry in place: {0, 10} split at 4 becomes {0, 4, 10}. The text
    // itself is the same, so the cached line may stay.
    m_cum_chars.insert(m_cum_chars.begin() + static_cast<std::ptrdiff_t>(i + 1),
                       m_cum_chars[i] + c);
    m_cum_lfs.insert(m_cum_lfs.begin() + static_cast<std::ptrdiff_t>(i + 1), m_cum_lfs[i] + g);
    return i + 1;
}

// Entry i of each table is the sum over the pieces before i, so there is one more entry than
// pieces: lengths 5 and 4 give {0, 5, 9}. Entries up to k are kept and the rest is summed again,
// so the pieces before k must not have changed since the last rebuild.
void LargeText::rebuild_cumulative(std::size_t k)
{
    {
        // Changes to the pieces' text pass through here, so this is where a stale cached line is
        // dropped. The lock is released again before the tables are summed.
        std::lock_guard lock(m_cache_lock);
        m_cache.reset();
    }
    QUORV_ASSERT(k <= m_pieces.size() && k < m_cum_chars.size(),
                 "the cumulative tables are rebuilt from an existing piece");
    m_cum_chars.resize(k + 1);
    m_cum_lfs.resize(k + 1);
    for (std::size_t i = k; i < m_pieces.size(); ++i) {
        m_cum_chars.push_back(m_cum_chars.back() + m_pieces[i].chars);
        m_cum_lfs.push_back(m_cum_lfs.back() + m_pieces[i].line_feeds);
    }
}

void LargeText::reset_pieces(std::vector<LargePiece> pieces)
{
    m_pieces = std::move(pieces);
    // The single zero is the entry that a rebuild from 0 needs to start from.
    m_cum_chars.assign(1, 0);
    m_cum_lfs.assign(1, 0);
    rebuild_cumulative(0);
}

// Swaps the file under the existing pieces. Their offsets and counts are not touched, so the new
// file must hold the same bytes at the offsets the pieces use. Only the cached line is dropped.
void LargeText::set_original(std::shared_ptr<const OriginalFile> original)
{
    QUORV_ASSERT(original != nullptr, "a large text has an original file");
    m_original = std::move(original);
    std::lock_guard lock(m_cache_lock);
    m_cache.reset();
}

TextLine large_line_text(const LargeText& text, LineIndex line)
{
    return text.line_text(line);
}

TextLine large_line_prefix(const LargeText& text, LineIndex line, std::uint64_t limit)
{
    return text.line_prefix(line, limit);
}

CharIndex large_line_len_chars(const LargeText& text, LineIndex line)
{
    return text.line_len_chars(line);
}

} // namespace quorv::core
