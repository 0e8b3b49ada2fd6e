#pragma once

#include "quorv-backend/fs/reader.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-backend/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorv::backend {

struct SaveOptions {
    /// Writes the UTF-8 byte-order mark EF BB BF before the content.
    bool bom = false;
    /// When replacing the file would change its identity, writes into the existing file.
    bool in_place_fallback = false;
};

/// Why a save failed.
class SaveError {
public:
    enum class Kind : std::uint8_t {
        /// The existing target has no write bit.
        ReadOnly,
        /// More than one hard link or another owner, and no in-place fallback allowed.
        IdentityChange,
        /// Every attempted temporary name existed.
        TempFileFailed,
        /// Any other I/O error, in `io_error()`.
        Io,
    };

    static SaveError read_only() { return SaveError(Kind::ReadOnly, IoError(IoErrorKind::Other)); }
    static SaveError identity_change()
    {
        return SaveError(Kind::IdentityChange, IoError(IoErrorKind::Other));
    }
    static SaveError temp_file_failed()
    {
        return SaveError(Kind::TempFileFailed, IoError(IoErrorKind::Other));
    }
    SaveError(IoError error)
        : m_kind(Kind::Io)
        , m_error(std::move(error))
    {
    }

    Kind kind() const { return m_kind; }
    /// The I/O error of a `Kind::Io` failure.
    const IoError& io_error() const { return m_error; }
    /// The text of the variant ("the file is read-only", ...) or the I/O error's own text.
    std::string text() const;
    /// The form a copy reports: read-only becomes permission denied without a text, the next
    /// two kind other with their text, I/O errors stay as they are.
    IoError to_io_error() const;

    friend bool operator==(const SaveError&, const SaveError&) = default;

private:
    SaveError(Kind kind, IoError error)
        : m_kind(kind)
        , m_error(std::move(error))
    {
    }

    Kind m_kind;
    IoError m_error;
};

using SaveResult = BasicResult<BackendMetadata, SaveError>;

/// Writes the new content, in order, into the sink; a failure (kind interrupted to stop) ends
/// the save with that error.
using ContentProducer = std::function<IoResult<void>(ByteSink&)>;

/// A temporary file just created beside its target.
struct TempFile {
    std::filesystem::path path;
    UniqueFd file;
};

/// The temporary name of `name`: "." + name cut to 227 bytes at a character boundary +
/// ".quorv-" + 16 hexadecimal digits of `random` + ".tmp".
std::string temp_file_name(std::string_view name, std::uint64_t random);

/// Creates a new temporary file for `name` in `directory` (mode 0600 when `restricted`, else
/// 0666 before the umask). Each of the eight attempts takes a fresh random value from the
/// kernel; when every name existed the error has kind already exists.
IoResult<TempFile> create_temp_file_beside(const std::filesystem::path& directory,
                                           std::string_view name, bool restricted);

/// The file at the end of the chain of symbolic links starting at `path`; none when `path` is
/// no link, a link cannot be read, or the chain needs 40 reads or more.
std::optional<std::filesystem::path> resolve_symlink_target(const std::filesystem::path& path);

/// Saves `path` (a local path) through a temporary file beside it and one rename.
SaveResult local_save_atomic(const std::filesystem::path& path, const SaveOptions& options,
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
