#pragma once

#include "quorv-core/result.h"

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Earlier versions of saved local files, kept as snapshot files in one flat folder beside the
// hot-exit backups: "<key>-<stamp>-<digest>.txt", where key is the SHA-256 of the file's
// canonical path, stamp the save moment in nanoseconds since 1970 (20 digits at least) and
// digest the SHA-256 of the content. The folder is private (0700) and snapshots are 0600:
// saved files may hold secrets.

namespace quorv::editor {

/// The largest text kept as a version, in bytes.
inline constexpr std::uint64_t history_text_max = 2 * 1024 * 1024;
inline constexpr std::size_t history_versions_per_file = 30;
inline constexpr std::size_t history_versions_max = 4096;
inline constexpr std::uint64_t history_bytes_max = 128ULL * 1024 * 1024;
inline constexpr std::uint64_t history_age_max_nanos = 30ULL * 24 * 3600 * 1000000000ULL;

/// Where the versions of one file live.
struct HistoryLocation {
    std::filesystem::path folder;
    /// 64 lower-case hexadecimal digits.
    std::string key;
};

/// A snapshot's stamp as written in its name: decimal digits without leading zeros ("0" for
/// zero), so names from other writers with larger stamps still order correctly. Holds at most
/// 128 bits.
struct HistoryStamp {
    std::string digits;

    static HistoryStamp from_nanos(std::uint64_t nanos);
    /// None for text that is not an optional "+" and decimal digits fitting 128 bits.
    static std::optional<HistoryStamp> parse(std::string_view text);
    /// The value when it fits 64 bits.
    std::optional<std::uint64_t> nanos() const;

    friend std::strong_ordering operator<=>(const HistoryStamp& a, const HistoryStamp& b);
    friend bool operator==(const HistoryStamp&, const HistoryStamp&) = default;
};

/// One stored version of a file, as listed.
struct HistoryVersion {
    HistoryStamp stamp;
    std::filesystem::path path;
    std::uint64_t size = 0;
};

/// The location of `file`'s versions: "history" beside the backup folder. None for a remote
/// path, without a backup folder (or one without a parent), for files inside the history
/// folder itself, and whenever QUORV_DISABLE_LOCAL_HISTORY is set (to any value). Resolves
/// links, so it touches the file system.
std::optional<HistoryLocation>
history_location(const std::optional<std::filesystem::path>& backup_folder,
                 const std::filesystem::path& file);

/// Nanoseconds since 1970-01-01 UTC by the wall clock; 0 before then.
std::uint64_t unix_time_nanos();

/// Stores `text` as a new version. A text over `history_text_max` is skipped without a failure.
/// Stamps issued by one process strictly increase, also when the clock goes back.
Result<void> history_write_snapshot(const HistoryLocation& location, std::string_view text);

/// The file name a snapshot of `text` gets at `stamp`.
std::string history_snapshot_name(std::string_view key, const HistoryStamp& stamp,
                                  std::string_view text);

/// Prunes the whole folder (per file: 30 versions, none older than 30 days, none over 2 MiB, no
/// repeat of the next newer version; in all: 4,096 versions, 128 MiB) and lists the versions of
/// `location`, newest first. A missing folder lists as empty. Runs pruning passes of the
/// process one at a time. `now_nanos` is the clock the age limit is measured against.
Result<std::vector<HistoryVersion>> history_prune_and_list(const HistoryLocation& location,
                                                           std::uint64_t now_nanos);
Result<std::vector<HistoryVersion>> history_prune_and_list(const HistoryLocation& location);

/// Reads one snapshot and checks it against the digest in its name (an invalid-data failure
/// when it does not match or is too large).
Result<std::string> history_read_snapshot(const std::filesystem::path& path);

} // namespace quorv::editor
