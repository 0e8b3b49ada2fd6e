#pragma once

#include "quorv-core/cancel_token.h"
#include "quorv-core/result.h"
#include "quorv-search/decoding_stream.h"
#include "quorv-search/lines.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Scanning a file without holding it whole: chunks are read, complete lines cut out of them
// and searched, and line numbers kept across chunks.
namespace quorv::search {

/// What one read adds to a buffer at most.
inline constexpr std::size_t scan_chunk_size = 262144;
/// In large-file mode a line is searched over at most this many bytes.
inline constexpr std::size_t scan_line_cap = 16777216;

/// A byte buffer whose new room is not zero-filled before a read overwrites it.
class ReadBuffer {
public:
    std::string_view view() const { return {m_data.get(), m_size}; }
    char* data() { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    void clear() { m_size = 0; }
    /// Grows or shrinks the filled part; new bytes are unset. Throws when memory runs out.
    void resize(std::size_t size);
    /// Makes room for `capacity` bytes in all.
    void reserve(std::size_t capacity);
    void erase_front(std::size_t count);
    /// Gives the memory back.
    void release();

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

/// One read into `buffer`, retrying reads a signal interrupted; 0 at the end.
using ChunkReader = std::function<Result<std::size_t>(std::span<char> buffer)>;

/// What one scanned file has found so far.
struct ScanState {
    explicit ScanState(const SearchMatcher& m, std::uint64_t b)
        : matcher(&m)
        , budget(b)
    {
    }
    std::vector<SearchMatch> results;
    const SearchMatcher* matcher;
    /// Matches this file may still add.
    std::uint64_t budget = 0;
    /// The next line's index.
    std::uint64_t line = 0;
    /// A line was decoded with replacement chars.
    bool lossy = false;
    /// A byte of 0x80 or above was seen (large-file mode only).
    bool non_ascii = false;
};

/// Appends up to min(remaining, `scan_chunk_size`) bytes; `remaining` drops by the count read
/// and becomes 0 at the end of the file.
Result<void> scan_read_chunk(const ChunkReader& reader, ReadBuffer& buffer,
                             std::uint64_t& remaining);

/// Scans the rest of a file whose first bytes `buffer` already holds. True ("finished") at
/// the end of the file, when the budget is used up or when `cancel` stopped it; false when a
/// file not in large-file mode turns out not to be UTF-8. Read errors are returned.
Result<bool> scan_stream_utf8(ScanState& state, ReadBuffer& buffer, const ChunkReader& reader,
                              std::uint64_t remaining, bool large_file, const CancelToken& cancel);

/// The matches of one file and whether its text had to be decoded with replacements.
struct ScanAnswer {
    std::vector<SearchMatch> matches;
    bool lossy = false;
};

/// Scans a file through a decoding stream (encoding detected over the whole file). None on
/// any failure or a cancel; `earlier` is the answer of a UTF-8 scan of the same file, kept
/// when the file turns out to be UTF-8 after all.
std::optional<ScanAnswer> scan_stream_decoded(const SearchMatcher& matcher, ReadBuffer& buffer,
                                              const ReadAt& read_at, std::uint64_t size,
                                              std::uint64_t budget, const CancelToken& cancel,
                                              std::optional<ScanAnswer> earlier);

/// Fails with "search cancelled" once the token is cancelled.
Result<void> scan_cancel_check(const CancelToken& cancel);

} // namespace quorv::search
