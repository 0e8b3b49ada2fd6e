#pragma once

#include "quorv-core/text/byte_source.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/units.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::core {

class TextLine;

/// The longest line prefix a large text reads by default (16 MiB).
inline constexpr std::uint64_t large_line_byte_cap = 16 * 1024 * 1024;

/// A position in the original file: line feeds before it, byte offset from the base offset,
/// and chars before it.
struct LineCheckpoint {
    std::uint64_t line = 0;
    std::uint64_t byte = 0;
    std::uint64_t chr = 0;

    friend bool operator==(const LineCheckpoint&, const LineCheckpoint&) = default;
};

/// A span of the original file or of the edit buffer.
struct LargePiece {
    /// Start in the edit buffer, or in the original file counted from the base offset.
    std::uint64_t byte_offset = 0;
    std::uint64_t byte_length = 0;
    std::uint64_t chars = 0;
    std::uint64_t line_feeds = 0;
    /// Original pieces: chars and line feeds of the original file before the first byte.
    std::uint64_t original_char_offset = 0;
    std::uint64_t original_line_offset = 0;
    bool in_edit_buffer = false;

    friend bool operator==(const LargePiece&, const LargePiece&) = default;
};

/// Positions of the original file that look-ups resolved, so that the next look-up near one of
/// them reads a few bytes instead of the stretch from the nearest checkpoint (many cursors each
/// read around their own place several times per edit). The file never changes, so what was
/// found once stays true for every snapshot. One slot per checkpoint, keyed by the checkpoint's
/// index; files with more checkpoints than `max_slots` share slots. A copy starts empty.
class OriginalPositionCache {
public:
    static constexpr std::size_t max_slots = 128 * 1024;

    OriginalPositionCache() = default;
    OriginalPositionCache(const OriginalPositionCache&) {}
    OriginalPositionCache& operator=(const OriginalPositionCache&) { return *this; }

    /// Where a look-up starts walking: the checkpoint before the target (its index, position
    /// and the char where the next checkpoint begins) and the cached position nearest at or
    /// before the target (the checkpoint itself when none is).
    struct Start {
        std::size_t key = 0;
        LineCheckpoint from;
        std::uint64_t limit = 0;
        LineCheckpoint at;
    };
    /// The start for a target between the checkpoint of the last look-up and the next one, so
    /// that look-ups in a row around one place skip the search of the checkpoint tables.
    std::optional<Start> recent(std::uint64_t target) const;
    /// The start for a target after the checkpoint `found` (whose `at` is ignored); it becomes
    /// the checkpoint of the last look-up.
    Start nearest(Start found, std::uint64_t target) const;
    /// Remembers two positions found walking forward from checkpoint `key` (of `keys`): one a
    /// little before the target (for look-ups just before it) and the target itself.
    void remember(std::size_t key, std::size_t keys, const LineCheckpoint& before,
                  const LineCheckpoint& at) const;

private:
    struct Slot {
        /// All ones when empty.
        std::size_t key = ~std::size_t{0};
        LineCheckpoint before;
        LineCheckpoint at;
    };

    mutable std::mutex m_mutex;
    mutable std::vector<Slot> m_slots;
    mutable std::optional<Start> m_last;
};

/// The file on disk behind a large text and what indexing learned about it. Immutable once
/// built (but for the cache of resolved positions, which has its own lock); large texts and
/// their snapshots share it.
struct OriginalFile {
    std::shared_ptr<const ByteSource> reader;
    /// File offset of the first byte of text (3 after a UTF-8 byte order mark).
    std::uint64_t base_offset = 0;
    /// Bytes of text after the base offset; no read goes past them.
    std::uint64_t byte_length = 0;
    std::uint64_t char_count = 0;
    std::uint64_t line_feed_count = 0;
    /// Bytes of the longest line, its line feed excluded.
    std::uint64_t longest_line = 0;
    bool starts_with_bom = false;
    bool valid_utf8 = true;
    /// Ending of the first line feed: 0 LF, 1 CRLF (0 when there is none).
    std::uint8_t first_line_ending = 0;
    /// Sorted by line, byte and char alike; the first is (0, 0, 0).
    std::vector<LineCheckpoint> line_checkpoints{LineCheckpoint{}};
    /// Positions inside lines too long to have a line checkpoint near every char.
    std::vector<LineCheckpoint> mid_line_checkpoints;
    /// The last bytes of the text (up to 4 KiB), to recognise later that the file only grew.
    std::string tail_sample;
    OriginalPositionCache positions;
};

/// Where a line starts: the piece, the byte offset in it, and the char index.
struct LargeLineStart {
    std::size_t piece = 0;
    std::uint64_t byte = 0;
    CharIndex chr;
};

/// A piece and a byte offset in it.
struct LargePiecePos {
    std::size_t piece = 0;
    std::uint64_t byte = 0;
};

/// The bytes of one line without its ending (the line feed and a CR right before it), up to
/// a cap, and whether they reach the line feed (false when the cap cut them or the text ended).
struct LargeLineBytes {
    std::string bytes;
    bool line_feed = false;
};

/// One replacement of a batch: `removed` chars at `start` become `inserted` (UTF-8).
struct LargeReplace {
    CharIndex start;
    CharIndex removed;
    std::string_view inserted;
};

/// The replacements of a batch that keep to one direction (see `LargeText::apply_batch`), as
/// positions of the text before any of them, ascending; none for a batch in no one direction.
std::optional<std::vector<LargeReplace>> large_replaces_in_old_text(
    std::span<const LargeReplace> replaces);

/// The text of a document too large for a rope: a piece table over the file on disk and an
/// append-only edit buffer. Only line feeds break lines; a CR before an LF is dropped when a
/// line's text is produced. Bytes that are not UTF-8 count one char per invalid sequence.
///
/// Nothing proportional to the file is held in memory. A copy is a snapshot: it copies the
/// piece tables and shares the original file and the edit buffer's chunks, which are only
/// ever appended to past what any snapshot can see, so a snapshot can be read on another
/// thread while the original keeps being edited. Reading is safe from several threads at
/// once (the one-line cache has its own lock); edits need the only reference.
///
/// Reads of the original file never fail towards the caller: a failed or short read yields
/// fewer bytes.
class LargeText {
public:
    /// One original piece over the whole file (none when it is empty).
    LargeText(std::shared_ptr<const OriginalFile> original, std::uint64_t line_byte_cap);
    LargeText(const LargeText& other);
    LargeText& operator=(const LargeText& other);
    LargeText(LargeText&&) noexcept;
    LargeText& operator=(LargeText&&) noexcept;
    ~LargeText();

    const OriginalFile& original() const { return *m_original; }
    const std::shared_ptr<const OriginalFile>& shared_original() const { return m_original; }
    std::uint64_t line_byte_cap() const { return m_line_byte_cap; }
    /// True when a line of the original file is longer than the line byte cap.
    bool has_capped_lines() const { return m_original->longest_line > m_line_byte_cap; }
    const std::vector<LargePiece>& pieces() const { return m_pieces; }
    const std::vector<std::uint64_t>& cumulative_chars() const { return m_cum_chars; }
    const std::vector<std::uint64_t>& cumulative_line_feeds() const { return m_cum_lfs; }
    /// No edits: one original piece over the whole original file (or none when it is empty).
    bool is_unedited() const;

    CharIndex len_chars() const { return CharIndex(m_cum_chars.back()); }
    std::uint64_t line_feeds() const { return m_cum_lfs.back(); }
    std::size_t len_lines() const { return m_cum_lfs.back() + 1; }
    /// Bytes of the whole text.
    std::uint64_t len_bytes() const;

    LargeLineStart line_to_char(LineIndex line) const;
    LineIndex char_to_line(CharIndex at) const;
    LargePiecePos char_to_piece(CharIndex at) const;
    /// Byte offset of the char offset inside the piece, and the line feeds before it.
    std::pair<std::uint64_t, std::uint64_t> piece_char_to_byte(std::size_t piece,
                                                               std::uint64_t chars) const;
    /// (byte offset, char offset) of the start of a line of the original file.
    std::pair<std::uint64_t, std::uint64_t> original_line_start(std::uint64_t line) const;
    /// Reads into `buffer` at an offset of the original text; returns the bytes read, trimmed
    /// to whole chars when the buffer was filled (never to nothing).
    std::span<char> read_original(std::uint64_t offset, std::span<char> buffer) const;
    LargeLineBytes line_bytes(LineIndex line, std::uint64_t cap) const;
    TextLine line_text(LineIndex line) const;
    CharIndex line_len_chars(LineIndex line) const;
    TextLine line_prefix(LineIndex line, std::uint64_t limit) const;
    std::string slice_to_string(CharIndex start, CharIndex end) const;
    /// UTF-8 bytes of [start, end) without reading them.
    std::uint64_t slice_len_bytes(CharIndex start, CharIndex end) const;
    /// Edit buffer bytes of a piece range; the range lies inside one piece.
    std::string_view edit_bytes(std::uint64_t offset, std::uint64_t length) const;
    /// The bytes of a piece from `from` to `to` (offsets in the piece), read or copied.
    std::string piece_bytes(std::size_t piece, std::uint64_t from, std::uint64_t to) const;

    /// Replaces `removed` chars at `start` by `inserted` (UTF-8). start + removed must not
    /// pass the char count. Invalid bytes that a removal brings together into one sequence
    /// become one char, so the count can drop by more than `removed`.
    void apply_change(CharIndex start, CharIndex removed, std::string_view inserted);
    /// Applies replacements as `apply_change` would one after the other, in the given order,
    /// each at positions of the text the ones before it left. Replacements that keep to one
    /// direction (each starting at or after the end of the previous one's inserted text, or
    /// each ending at or before the previous one's start) rebuild the piece list and its
    /// cumulative tables once; other lists, and texts where a join could merge invalid bytes
    /// into one char, are applied one by one.
    void apply_batch(std::span<const LargeReplace> replaces);
    /// Makes a piece start at the char and returns its index (the piece count at the end).
    std::size_t split_at(CharIndex at);
    /// Recomputes the cumulative tables from piece `k` on; empties the line cache.
    void rebuild_cumulative(std::size_t k);
    /// Replaces the piece list wholesale and recomputes the tables.
    void reset_pieces(std::vector<LargePiece> pieces);
    /// Installs a new original file (a re-index, or a file that only grew); the pieces that
    /// refer to the original keep their offsets.
    void set_original(std::shared_ptr<const OriginalFile> original);

private:
    struct EditChunk;
    struct EditChunkRef {
        std::shared_ptr<EditChunk> chunk;
        std::uint64_t base = 0;
        std::uint64_t used = 0;
    };
    struct CachedLine {
        std::string text;
        std::uint64_t line = 0;
        std::uint64_t chars = 0;
    };

    std::uint64_t append_edit(std::string_view bytes);
    bool joins_may_merge(std::span<const LargeReplace> replaces) const;
    void rebuild_with(std::span<const LargeReplace> ascending_old);
    void heal_join(std::size_t piece);
    const CachedLine& cached_line(LineIndex line) const;
    std::uint64_t effective_cap() const;

    std::shared_ptr<const OriginalFile> m_original;
    std::uint64_t m_line_byte_cap = large_line_byte_cap;
    std::vector<EditChunkRef> m_edits;
    /// True when the last edit chunk may be written by this text (not shared with a copy).
    bool m_tail_writable = false;
    /// Some edit piece may hold bytes that are not UTF-8 (so joins may merge them).
    bool m_invalid_edits = false;
    std::vector<LargePiece> m_pieces;
    std::vector<std::uint64_t> m_cum_chars{0};
    std::vector<std::uint64_t> m_cum_lfs{0};
    mutable std::mutex m_cache_lock;
    mutable std::optional<CachedLine> m_cache;
};

inline LargeLineStart large_line_to_char(const LargeText& text, LineIndex line)
{
    return text.line_to_char(line);
}
inline LineIndex large_char_to_line(const LargeText& text, CharIndex at)
{
    return text.char_to_line(at);
}
inline std::string large_slice_to_string(const LargeText& text, CharIndex start, CharIndex end)
{
    return text.slice_to_string(start, end);
}
inline void large_apply_change(LargeText& text, CharIndex start, CharIndex removed,
                               std::string_view inserted)
{
    text.apply_change(start, removed, inserted);
}
TextLine large_line_text(const LargeText& text, LineIndex line);
TextLine large_line_prefix(const LargeText& text, LineIndex line, std::uint64_t limit);
CharIndex large_line_len_chars(const LargeText& text, LineIndex line);

} // namespace quorv::core
