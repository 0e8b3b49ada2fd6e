#pragma once

#include "quorv-backend/fs/open.h"
#include "quorv-core/text/byte_source.h"
#include "quorv-editor/load/load.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quorv::editor {

/// What the window offers a reload job. With `current_rope` the rope fields apply; with
/// `current_large` the large text (moved into the job) does.
struct AppendReloadRequest {
    /// False asks for a full load at once.
    bool offer_current = true;
    std::optional<core::Rope> current_rope;
    /// Rope: the file size when the text was read.
    std::uint64_t previous_size = 0;
    /// Rope: bytes before the text in the file (a byte-order mark).
    std::uint64_t prefix_length = 0;
    std::unique_ptr<core::LargeText> current_large;
    std::filesystem::path path;
    /// The document's encoding: the append path runs only for UTF-8 and UTF-8 with a mark.
    search::TextEncoding encoding;
    /// An encoding the user chose, for the full load.
    std::optional<search::TextEncoding> forced_encoding;
    AllowBinary allow_binary = AllowBinary::No;
    LoadEnvironment environment;
    /// Passed through to the result for the window.
    std::uint64_t document_id = 0;
    std::uint64_t version = 0;
};

/// The text extended by what was appended to its file.
struct AppendedText {
    bool large = false;
    std::uint64_t new_size = 0;
    /// The file's modification time when it was read again (none when unknown).
    std::optional<backend::FileTime> modified;
    core::DocText text;
};

struct AppendReloadResult {
    /// The appended text, or what the full load returned.
    std::variant<AppendedText, LoadResult> outcome;
    std::uint64_t document_id = 0;
    std::uint64_t version = 0;
};

/// Reloads a file that changed on disk, reading only the new bytes when the file merely grew
/// and the text already held is unchanged; otherwise loads it in full. Runs on a background
/// thread; every failure of the append path falls back to the full load silently.
AppendReloadResult doc_reload_appended(AppendReloadRequest request);

/// Whether the last bytes of the original text (at most 4 KiB) are still those recorded when
/// it was indexed. Interrupted reads are retried; any other read error answers false.
bool original_tail_unchanged(const core::OriginalFile& original);

/// Drops every checkpoint at or beyond the byte offset, keeping the order.
void checkpoints_truncate_from(std::vector<core::LineCheckpoint>& checkpoints, std::uint64_t byte);
/// Appends checkpoints counted from a share's start, moved by a line and a char base.
void checkpoints_append_shifted(std::vector<core::LineCheckpoint>& checkpoints,
                                const std::vector<core::LineCheckpoint>& added,
                                std::uint64_t line_base, std::uint64_t char_base);

/// The state of the file behind a reader, from the open reader (a local descriptor's status or
/// a metadata request to the host); none when it cannot be read. `remote` tells a host file.
struct SourceDiskState {
    DiskState state;
    bool remote = false;
    /// False when the reader knows its size only (the time is then unknown).
    bool has_time = true;
};
std::optional<SourceDiskState> byte_source_disk_state(const core::ByteSource& source);

} // namespace quorv::editor
