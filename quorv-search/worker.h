#pragma once

#include "quorv-core/cancel_token.h"
#include "quorv-search/lines.h"
#include "quorv-search/matcher.h"
#include "quorv-search/scan.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// Searching one file of a search run: open it, decide from its size and first bytes how to
// read it, and return its matches.
namespace quorv::search {

/// Larger files are skipped.
inline constexpr std::uint64_t search_largest_file = 4294967296ULL;
/// The first read of a file.
inline constexpr std::size_t search_probe_size = 262144;
/// A NUL byte among this many first bytes marks a binary file.
inline constexpr std::size_t search_binary_window = 8192;
/// Files up to this size may be read and decoded whole.
inline constexpr std::uint64_t search_whole_read_size = 16777216;
/// A read buffer that grew beyond this is given back after the file.
inline constexpr std::size_t search_buffer_keep_size = 1048576;

/// What the threads of one search run share.
struct SearchRunState {
    std::uint64_t match_limit = 20000;
    /// Matches handed out so far (counted by the delivery).
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<bool> truncated{false};
    /// Stops the run: files not begun are skipped, the file being scanned stops.
    CancelToken stop;
};

/// One searching thread's state; the matcher's compiled parts are shared with the other
/// threads' copies.
struct SearchContext {
    SearchMatcher matcher;
    ReadBuffer buffer;
    std::shared_ptr<SearchRunState> run;
};

/// The matches of one file (never empty), and whether its text was decoded with
/// replacement chars.
struct FileMatches {
    std::vector<SearchMatch> matches;
    bool lossy = false;
};

/// Searches one file, local or on a host (a remote-form path). None when there is nothing to
/// report: no match, a binary,
/// too large or unreadable file, anything that is not a regular file (a FIFO never blocks
/// the call), a failure while reading or decoding, or the run's budget already spent.
std::optional<FileMatches> search_worker(SearchContext& context, const std::filesystem::path& path);

} // namespace quorv::search
