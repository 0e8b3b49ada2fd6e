#pragma once

#include "quorv-backend/fs/reader.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-backend/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorv::backend {

/// Which existing targets a save refuses to replace.
enum class ExistingTarget : std::uint8_t {
    /// A file without write bits fails with `ReadOnly`; one whose identity a rename would
    /// change (several hard links, another owner) fails with `IdentityChange` unless it may be
    /// written in place.
    Checked,
    /// Any file is replaced, its mode and (where we may) its owner kept: for files that only
    /// this program writes, such as its settings and state.
    Replaced,
};

/// How a save treats its target.
struct SaveOptions {
    /// Writes the UTF-8 byte-order mark EF BB BF before the content.
    bool bom = false;
    /// When replacing the file would change its identity, or no temporary file may be created
    /// beside it, writes into the existing file (keeping its old content until the new one is
    /// on disk, to put it back when the write fails).
    bool in_place_fallback = false;
    /// Local saves only: the remote save request carries the two flags above, and the host
    /// always checks.
    ExistingTarget existing = ExistingTarget::Checked;
};

/// Why a save refused to write, beyond the I/O errors it may meet. A save's failure carries
/// one of these kinds, or else the `IoErrorKind` of the I/O error that ended it.
enum class SaveFailureKind : std::uint8_t {
    /// The existing target has no write bit.
    ReadOnly,
    /// More than one hard link or another owner, and no in-place fallback allowed.
    IdentityChange,
    /// Every attempted temporary name existed.
    TempFileFailed,
    /// A symbolic link on the way lies in a folder other users can write to, and another user
    /// owns it or it leads nowhere: it may have been placed to redirect the save. The link
    /// that was not followed is the failure's `path`.
    UnsafeLink,
};

/// The failure of a save refused for `kind`: "common-io-error" with the refusal's text as
/// `detail`, and for an unsafe link the link as `path`.
Failure save_refusal(SaveFailureKind kind, const std::filesystem::path& link = {});

/// The `errno` value of a save failure that came straight from a system call, else 0.
int save_failure_os_code(const Failure& failure);

/// The form a copy or the remote host reports a save failure in: read-only becomes permission
/// denied without a text, an unsafe link permission denied with its text, the next two kind
/// other with their text; I/O errors stay as they are.
IoError save_failure_io_error(const Failure& failure);

/// Writes the new content, in order, into the sink; a failure (kind interrupted to stop) ends
/// the save with that error.
using ContentProducer = std::function<IoResult<void>(ByteSink&)>;

/// A temporary file just created beside its target.
struct TempFile {
    std::filesystem::path path;
    UniqueFd file;
};

/// What a file made beside a save's target holds; it decides the end of the file's name.
enum class BesideFile : std::uint8_t {
    /// The new content, renamed over the target (or removed) when the save ends: ".tmp".
    NewContent,
    /// The old content of a file written in place, kept until the new content is on disk:
    /// ".old". Stale temporary files are removed by later saves, these never are: after a
    /// crash in the middle of an in-place write such a file is the only whole old content.
    OldContent,
};

/// The temporary name of `name`: "." + name cut to 227 bytes at a character boundary +
/// ".quorv-" + 16 hexadecimal digits of `random` + ".tmp" (".old" for old content).
std::string temp_file_name(std::string_view name, std::uint64_t random,
                           BesideFile role = BesideFile::NewContent);

/// Creates a new temporary file for `name` in `directory` (mode 0600 when `restricted`, else
/// 0666 before the umask). Each of the eight attempts takes a fresh random value from the
/// kernel; when every name existed the error has kind already exists.
IoResult<TempFile> create_temp_file_beside(const std::filesystem::path& directory,
                                           std::string_view name, bool restricted,
                                           BesideFile role = BesideFile::NewContent);

/// The file at the end of the chain of symbolic links starting at `path`; none when `path` is
/// no link, a link cannot be read, or the chain needs 40 reads or more.
std::optional<std::filesystem::path> resolve_symlink_target(const std::filesystem::path& path);

/// Saves `path` (a local path) through a temporary file beside it and one rename, or in place
/// when the options allow and need it. Links are followed to the file they lead to, except
/// links others could have placed in folders anyone may write (`UnsafeLink`). Before writing,
/// temporary files of the same name that killed saves left beside the target are removed when
/// they are ours and untouched for a few minutes. A path holding a NUL byte fails with kind
/// invalid input. Blocks for the writes and two disk flushes: never call it on the event-loop
/// thread.
Result<BackendMetadata> local_save_atomic(const std::filesystem::path& path,
                                          const SaveOptions& options,
                                          const ContentProducer& producer);

/// Called with each chunk's byte count; false stops the copy.
using CopyProgress = std::function<bool(std::uint64_t)>;

/// Copies the reader into the sink through a 1 MiB buffer, counting bytes and reporting
/// progress; an interrupted read is retried. A stop request sets `stop` and fails with kind
/// interrupted.
IoResult<void> copy_reader_to_sink(ByteReader& reader, ByteSink& sink, std::uint64_t& counter,
                                   const CopyProgress& progress, bool& stop);

/// `copy_reader_to_sink` into the descriptor, buffered; then fsyncs.
IoResult<void> write_reader_to_file(ByteReader& reader, int fd, std::uint64_t& counter,
                                    const CopyProgress& progress, bool& stop);

} // namespace quorv::backend
