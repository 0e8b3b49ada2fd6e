#pragma once

#include "quorv-core/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quorv::backend {

/// What went wrong in a file or connection operation, independent of the platform's codes.
enum class IoErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    HostUnreachable,
    NetworkUnreachable,
    ConnectionAborted,
    NotConnected,
    AddrInUse,
    AddrNotAvailable,
    NetworkDown,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    ReadOnlyFilesystem,
    FilesystemLoop,
    StaleNetworkFileHandle,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    StorageFull,
    NotSeekable,
    QuotaExceeded,
    FileTooLarge,
    ResourceBusy,
    ExecutableFileBusy,
    Deadlock,
    CrossesDevices,
    TooManyLinks,
    InvalidFilename,
    ArgumentListTooLong,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    InProgress,
    TooManyOpenFiles,
    InputOutput,
    Other,
};

/// A short English description of a kind ("not found"), used when an error has no text.
std::string_view io_error_kind_description(IoErrorKind kind);

/// The kind of a C library `errno` value; unknown values give `Other`.
IoErrorKind io_error_kind_from_errno(int error);

/// An I/O failure: its kind and an optional text (the system's description, the host's message
/// or one of the decoders' fixed texts).
class IoError {
public:
    explicit IoError(IoErrorKind kind, std::string text = {})
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    /// The error of a failed C library call, with the system's description as its text.
    static IoError from_errno(int error);

    IoErrorKind kind() const { return m_kind; }
    /// The error's own text; empty for errors that carry none.
    const std::string& text() const { return m_text; }
    /// The text, or the kind's description when there is no text.
    std::string describe() const;

    /// The failure shown to users: "common-io-error" with the description as `detail`,
    /// marked with the kind so that callers can read it back.
    Failure to_failure() const;
    /// Lets a function returning `Result` return an I/O error as it is.
    operator Failure() const { return to_failure(); }
    /// The I/O error a failure stands for: the kind it carries (`Other` when it has none) and
    /// its description.
    static IoError from_failure(const Failure& failure);

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    IoErrorKind m_kind;
    std::string m_text;
};

/// True when the error means that the file is absent (not found, or a path component that is
/// not a directory); callers treat such a failed lookup as a missing file.
bool io_error_is_missing(const IoError& error);
bool io_error_is_missing(const Failure& failure);

/// The I/O kind a failure carries; `Other` for a failure without one.
IoErrorKind io_error_kind(const Failure& failure);

/// The result of a backend operation: its failure carries an `IoErrorKind`.
template <typename T>
using IoResult = Result<T>;

} // namespace quorv::backend
