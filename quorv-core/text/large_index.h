#pragma once

#include "quorv-core/cancel_token.h"
#include "quorv-core/result.h"
#include "quorv-core/text/byte_source.h"
#include "quorv-core/text/large_text.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorv {
class JobExecutor;
} // namespace quorv

namespace quorv::core {

/// Progress of an index shared with whoever shows it or may cancel it.
struct IndexProgress {
    /// Grows by the bytes indexed; optional.
    std::atomic<std::uint64_t>* bytes_done = nullptr;
    /// Looked at between blocks; once cancelled the index ends with "editor-read-cancelled".
    CancelToken cancel;
};

struct IndexOptions {
    std::uint64_t line_byte_cap = large_line_byte_cap;
    /// Runs shares besides the calling thread; none indexes on the calling thread alone.
    JobExecutor* executor = nullptr;
    /// Most shares, in place of the executor's parallelism when set (never more than 8).
    unsigned max_workers = 0;
    /// A file gets one share per this many bytes (within the limits above).
    std::uint64_t share_min_bytes = 32 * 1024 * 1024;
    IndexProgress progress;
};

/// What indexing one share of the file found. Lines and chars of the checkpoints count from
/// the share's start; byte offsets are absolute (from the base offset).
struct ShareIndex {
    std::vector<LineCheckpoint> line_checkpoints;
    std::vector<LineCheckpoint> mid_line_checkpoints;
    std::uint64_t line_feeds = 0;
    std::uint64_t chars = 0;
    std::uint64_t end = 0;
    std::uint64_t longest_line = 0;
    bool valid_utf8 = true;
    /// Of the share's first line feed: 0 LF, 1 CRLF, 2 none.
    std::uint8_t line_ending = 2;
};

/// Reads the whole source once, in parallel shares that start at line starts, and builds a
/// large text whose only piece is the whole file. Runs on a background thread; the calling
/// thread works on a share too and waits for the executor's jobs. Fails on any read error
/// (other than an interrupted read) or when cancelled.
Result<LargeText> large_index_file(std::shared_ptr<const ByteSource> source,
                                   const IndexOptions& options = {});

/// Indexes [start, end) of the text (offsets from `base`); `start` is 0 or a line start.
Result<ShareIndex> large_index_share(const ByteSource& source, std::uint64_t base,
                                     std::uint64_t start, std::uint64_t end,
                                     const IndexProgress& progress = {});

} // namespace quorv::core
