#pragma once

#include "quorv-core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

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

namespace detail {
[[noreturn]] void backend_result_misused(const char* what);
} // namespace detail

/// A value or an error value of type `E`. It offers `ok()`, `value()` and `failure()` like
/// `quorv::Result`, so `QUORV_TRY` and `QUORV_TRY_VOID` work with it inside functions that
/// return a `BasicResult` with the same error type.
template <typename T, typename E>
class [[nodiscard]] BasicResult {
public:
    template <typename U = T>
    requires std::constructible_from<T, U&&> &&(!std::same_as<std::remove_cvref_t<U>, E>)&&(
        !std::same_as<std::remove_cvref_t<U>, BasicResult>)BasicResult(U&& value)
        : m_state(std::in_place_index<0>, std::forward<U>(value))
    {
    }
    BasicResult(E error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return *std::get_if<0>(&checked()); }
    const T& value() const& { return *std::get_if<0>(&checked()); }
    T&& value() && { return std::move(*std::get_if<0>(&checked())); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& failure() const& { return *std::get_if<1>(&checked_error()); }
    E&& failure() && { return std::move(*std::get_if<1>(&checked_error())); }
    const E& error() const& { return failure(); }

private:
    std::variant<T, E>& checked()
    {
        if (!ok())
            result_value_of_error();
        return m_state;
    }
    const std::variant<T, E>& checked() const
    {
        if (!ok())
            result_value_of_error();
        return m_state;
    }
    std::variant<T, E>& checked_error()
    {
        if (ok())
            result_error_of_value();
        return m_state;
    }
    const std::variant<T, E>& checked_error() const
    {
        if (ok())
            result_error_of_value();
        return m_state;
    }

    [[noreturn]] static void result_value_of_error();
    [[noreturn]] static void result_error_of_value();

    std::variant<T, E> m_state;
};

/// Success without a value, or an error value of type `E`.
template <typename E>
class [[nodiscard]] BasicResult<void, E> {
public:
    BasicResult() = default;
    BasicResult(E error)
        : m_error(std::move(error))
    {
    }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    void value() const
    {
        if (m_error)
            detail::backend_result_misused("value of a failed result");
    }
    const E& failure() const&
    {
        if (!m_error)
            detail::backend_result_misused("error of a successful result");
        return *m_error;
    }
    E&& failure() &&
    {
        if (!m_error)
            detail::backend_result_misused("error of a successful result");
        return std::move(*m_error);
    }
    const E& error() const& { return failure(); }

private:
    std::optional<E> m_error;
};

template <typename T, typename E>
void BasicResult<T, E>::result_value_of_error()
{
    detail::backend_result_misused("value of a failed result");
}
template <typename T, typename E>
void BasicResult<T, E>::result_error_of_value()
{
    detail::backend_result_misused("error of a successful result");
}

/// The result of a backend operation: its failure carries an `IoErrorKind`.
template <typename T>
using IoResult = Result<T>;

} // namespace quorv::backend
