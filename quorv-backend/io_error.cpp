/*
 * Carries I/O errors between three forms: a C library errno, an IoError with kind and text, and
 * the Failure that results hold. An errno becomes a kind plus the system's text; turning that into
 * a Failure stores the description as an argument and attaches the kind, and the way back reads
 * both again. Decisions rest on the kind while the text is for display, so the predicates at the
 * end look at the kind alone.
 */
#include "quorv-backend/io_error.h"

#include <cerrno>
#include <cstring>

namespace quorv::backend {

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a new kind left without a text. The texts also act as a marker: from_failure compares
// against them to recognise an error that had no text of its own.
std::string_view io_error_kind_description(IoErrorKind kind)
{
    switch (kind) {
    case IoErrorKind::NotFound:
        return "not found";
    case IoErrorKind::PermissionDenied:
        return "permission denied";
    case IoErrorKind::ConnectionRefused:
        return "connection refused";
    case IoErrorKind::ConnectionReset:
        return "connection reset";
    case IoErrorKind::HostUnreachable:
        return "host unreachable";
    case IoErrorKind::NetworkUnreachable:
        return "network unreachable";
    case IoErrorKind::ConnectionAborted:
        return "connection aborted";
    case IoErrorKind::NotConnected:
        return "not connected";
    case IoErrorKind::AddrInUse:
        return "address in use";
    case IoErrorKind::AddrNotAvailable:
        return "address not available";
    case IoErrorKind::NetworkDown:
        return "network down";
    case IoErrorKind::BrokenPipe:
        return "broken pipe";
    case IoErrorKind::AlreadyExists:
        return "entity already exists";
    case IoErrorKind::WouldBlock:
        return "operation would block";
    case IoErrorKind::NotADirectory:
        return "not a directory";
    case IoErrorKind::IsADirectory:
        return "is a directory";
    case IoErrorKind::DirectoryNotEmpty:
        return "directory not empty";
    case IoErrorKind::ReadOnlyFilesystem:
        return "read-only filesystem or storage medium";
    case IoErrorKind::FilesystemLoop:
        return "filesystem loop or indirection limit";
    case IoErrorKind::StaleNetworkFileHandle:
        return "stale network file handle";
    case IoErrorKind::InvalidInput:
        return "invalid input parameter";
    case IoErrorKind::InvalidData:
        return "invalid data";
    case IoErrorKind::TimedOut:
        return "timed out";
    case IoErrorKind::WriteZero:
        return "write zero";
    case IoErrorKind::StorageFull:
        return "no storage space";
    case IoErrorKind::NotSeekable:
        return "seek on unseekable file";
    case IoErrorKind::QuotaExceeded:
        return "filesystem quota exceeded";
    case IoErrorKind::FileTooLarge:
        return "file too large";
    case IoErrorKind::ResourceBusy:
        return "resource busy";
    case IoErrorKind::ExecutableFileBusy:
        return "executable file busy";
    case IoErrorKind::Deadlock:
        return "deadlock";
    case IoErrorKind::CrossesDevices:
        return "cross-device link or rename";
    case IoErrorKind::TooManyLinks:
        return "too many links";
    case IoErrorKind::InvalidFilename:
        return "invalid filename";
    case IoErrorKind::ArgumentListTooLong:
        return "argument list too long";
    case IoErrorKind::Interrupted:
        return "operation interrupted";
    case IoErrorKind::Unsupported:
        return "unsupported";
    case IoErrorKind::UnexpectedEof:
        return "unexpected end of file";
    case IoErrorKind::OutOfMemory:
        return "out of memory";
    case IoErrorKind::InProgress:
        return "in progress";
    case IoErrorKind::TooManyOpenFiles:
        return "too many open files";
    case IoErrorKind::InputOutput:
        return "input/output error";
    case IoErrorKind::Other:
        break;
    }
    return "other error";
}

// Several codes may fold into one kind, so a kind cannot be turned back into its errno. No code
// leads to InvalidData, WriteZero or UnexpectedEof.
IoErrorKind io_error_kind_from_errno(int error)
{
    switch (error) {
    case ENOENT:
        return IoErrorKind::NotFound;
    case EACCES:
    case EPERM:
        return IoErrorKind::PermissionDenied;
    case ECONNREFUSED:
        return IoErrorKind::ConnectionRefused;
    case ECONNRESET:
        return IoErrorKind::ConnectionReset;
    case EHOSTUNREACH:
        return IoErrorKind::HostUnreachable;
    case ENETUNREACH:
        return IoErrorKind::NetworkUnreachable;
    case ECONNABORTED:
        return IoErrorKind::ConnectionAborted;
    case ENOTCONN:
        return IoErrorKind::NotConnected;
    case EADDRINUSE:
        return IoErrorKind::AddrInUse;
    case EADDRNOTAVAIL:
        return IoErrorKind::AddrNotAvailable;
    case ENETDOWN:
        return IoErrorKind::NetworkDown;
    case EPIPE:
        return IoErrorKind::BrokenPipe;
    case EEXIST:
        return IoErrorKind::AlreadyExists;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so a separate label for it would be a
    // duplicate case.
    case EAGAIN:
        return IoErrorKind::WouldBlock;
    case ENOTDIR:
        return IoErrorKind::NotADirectory;
    case EISDIR:
        return IoErrorKind::IsADirectory;
    case ENOTEMPTY:
        return IoErrorKind::DirectoryNotEmpty;
    case EROFS:
        return IoErrorKind::ReadOnlyFilesystem;
    case ELOOP:
        return IoErrorKind::FilesystemLoop;
    case ESTALE:
        return IoErrorKind::StaleNetworkFileHandle;
    case EINVAL:
        return IoErrorKind::InvalidInput;
    case ETIMEDOUT:
        return IoErrorKind::TimedOut;
    case ENOSPC:
        return IoErrorKind::StorageFull;
    case ESPIPE:
        return IoErrorKind::NotSeekable;
    case EDQUOT:
        return IoErrorKind::QuotaExceeded;
    case EFBIG:
        return IoErrorKind::FileTooLarge;
    case EBUSY:
        return IoErrorKind::ResourceBusy;
    case ETXTBSY:
        return IoErrorKind::ExecutableFileBusy;
    case EDEADLK:
        return IoErrorKind::Deadlock;
    case EXDEV:
        return IoErrorKind::CrossesDevices;
    case EMLINK:
        return IoErrorKind::TooManyLinks;
    case ENAMETOOLONG:
        return IoErrorKind::InvalidFilename;
    case E2BIG:
        return IoErrorKind::ArgumentListTooLong;
    case EINTR:
        return IoErrorKind::Interrupted;
    case ENOSYS:
    // ENOTSUP equals EOPNOTSUPP on Linux and so lands here as well.
    case EOPNOTSUPP:
        return IoErrorKind::Unsupported;
    case ENOMEM:
        return IoErrorKind::OutOfMemory;
    case EINPROGRESS:
        return IoErrorKind::InProgress;
    case EMFILE:
    case ENFILE:
        return IoErrorKind::TooManyOpenFiles;
    case EIO:
        return IoErrorKind::InputOutput;
    default:
        return IoErrorKind::Other;
    }
}

IoError IoError::from_errno(int error)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    // The text is copied into a std::string here, which matters because `text` may point into the
    // local buffer.
    return IoError(io_error_kind_from_errno(error), text);
}

std::string IoError::describe() const
{
    if (!m_text.empty())
        return m_text;
    return std::string(io_error_kind_description(m_kind));
}

Failure IoError::to_failure() const
{
    // The kind travels beside the message because the detail is free text: from "No such file or
    // directory" alone, from_failure could not recover NotFound.
    return Failure::message("common-io-error", {{"detail", describe()}}).with_kind(m_kind);
}

// Undoes to_failure where it can and otherwise still yields a described error. For a NotFound
// without text the detail is "not found", which equals the kind's description, so the result again
// has an empty text and compares equal to the original.
IoError IoError::from_failure(const Failure& failure)
{
    IoErrorKind kind = failure.kind<IoErrorKind>().value_or(IoErrorKind::Other);
    if (!failure.is_message())
        return IoError(kind, failure.text());
    const FailureValue* detail = failure.find_arg("detail");
    // A different id, an absent detail or one that is not a string means the message lacks the
    // shape to_failure builds, so its debug text stands in. The order of the tests keeps a null
    // `detail` from being dereferenced.
    if (failure.id() != "common-io-error" || detail == nullptr || detail->find_string() == nullptr)
        return IoError(kind, failure.debug_string());
    // An error without a text of its own was described by its kind; keep it without one.
    const std::string& text = *detail->find_string();
    return IoError(kind, text == io_error_kind_description(kind) ? std::string() : text);
}

bool io_error_is_missing(const IoError& error)
{
    // Looking up "a/b" gives ENOENT when the entry is absent but ENOTDIR when "a" is a regular
    // file; either way nothing exists at that path.
    return error.kind() == IoErrorKind::NotFound || error.kind() == IoErrorKind::NotADirectory;
}

IoErrorKind io_error_kind(const Failure& failure)
{
    // An unmarked failure and one marked Other give the same answer here; only the failure's own
    // kind() tells them apart.
    return failure.kind<IoErrorKind>().value_or(IoErrorKind::Other);
}

bool io_error_is_missing(const Failure& failure)
{
    std::optional<IoErrorKind> kind = failure.kind<IoErrorKind>();
    // An empty optional equals neither value, so a failure without a kind is not taken for a
    // missing file.
    return kind == IoErrorKind::NotFound || kind == IoErrorKind::NotADirectory;
}

} // namespace quorv::backend
