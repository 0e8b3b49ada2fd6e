#pragma once

#include "quorv-backend/fs/reader.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/result.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/loaded_text.h"
#include "quorv-editor/load/load_progress.h"
#include "quorv-search/text_encoding.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

namespace quorv::editor {

/// The bytes read before any decision; also the window of the binary test.
inline constexpr std::size_t load_head_size = 8192;
/// A file of at most this size becomes a rope, a larger one a large text.
inline constexpr std::uint64_t rope_size_limit = 16 * 1024 * 1024;
/// A larger file is never opened as text; a file of exactly this size is.
inline constexpr std::uint64_t text_size_limit = 4ULL * 1024 * 1024 * 1024;

/// What kept a file from becoming a text document besides an I/O error: the kind a load's
/// failure carries. A failure with none of these kinds is the I/O error that ended the load;
/// its `backend::IoErrorKind` tells a missing file from a forbidden one.
enum class OpenFailureKind : std::uint8_t {
    /// The file looks binary.
    Binary,
    /// The file is larger than a text may be.
    TooLarge,
    /// A message of the loader's own, shown as it is instead of an I/O error's text.
    LoaderMessage,
};

/// The failure of a file that looks binary: "editor-open-binary", with its size in bytes as
/// `bytes`.
Failure open_failure_binary(std::uint64_t size);
/// The failure of a file above the text limit: "editor-open-too-large" with `size` in MiB and
/// `limit` 4, and its size in bytes as `bytes`.
Failure open_failure_too_large(std::uint64_t size);
/// Marks a failure as the loader's own message, never read as an I/O error.
Failure open_failure_message(Failure failure);
/// The file size in bytes that a binary or too-large failure carries; 0 for other failures.
std::uint64_t open_failure_size(const Failure& failure);

/// A file's state as last seen: its modification time and its size in bytes (a byte-order
/// mark included).
struct DiskState {
    std::optional<backend::FileTime> modified;
    std::uint64_t size = 0;

    friend bool operator==(const DiskState&, const DiskState&) = default;
};

/// A load's result; its failure says why the file cannot become a text document
/// (`OpenFailureKind`, or an I/O error). A full (non-append) reload installs a `LoadedText` by
/// replacing the document's text as a whole, which starts a new history and clamps selections.
using LoadResult = Result<LoadedText>;

enum class AllowBinary : bool {
    No = false,
    Yes = true,
};

/// Where the loader may put files of its own, and who helps it index.
struct LoadEnvironment {
    /// The cache directory; decoded copies of large files go to its folder "decoded", or to
    /// the system's temporary directory when there is none. Large remote files are copied to
    /// its folder "remote" and cannot open without it.
    std::optional<std::filesystem::path> cache_dir;
    /// Runs shares of a large file's index besides the loading thread; none indexes on the
    /// loading thread alone.
    JobExecutor* executor = nullptr;
};

/// Loads a file as text: refuses files above 4 GiB and binary files (unless allowed), makes a
/// rope up to 16 MiB and a large text above, and detects the encoding and the line ending.
/// `hint` is the encoding the caller believes the file has (`Utf8` on a first open). Runs on a
/// background thread.
LoadResult doc_load_text(const std::filesystem::path& path, AllowBinary allow_binary,
                         const search::TextEncoding& hint,
                         const std::shared_ptr<LoadProgress>& progress,
                         const LoadEnvironment& environment = {});

/// Reads a file again with the encoding the user picked; no binary test.
LoadResult doc_reload_with_encoding(const std::filesystem::path& path,
                                    const search::TextEncoding& chosen,
                                    const std::shared_ptr<LoadProgress>& progress,
                                    const LoadEnvironment& environment = {});

/// The line ending most of the first 1,000 lines use: 0 LF, 1 CRLF, 2 CR. LF wins ties.
core::LineEnding rope_detect_line_ending(const core::Rope& rope);

/// Decodes a UTF-8 stream into a rope while it is read. Bytes that are not UTF-8 fail with
/// kind invalid data; a cancelled load fails the next read with "read cancelled".
/// `skip_bom` drops a leading EF BB BF.
backend::IoResult<core::Rope> stream_read_utf8_rope(backend::ByteReader& reader,
                                                    LoadProgress* progress, bool skip_bom);

} // namespace quorv::editor
