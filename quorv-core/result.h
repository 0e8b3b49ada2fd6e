#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorv {

class Failure;

namespace detail {
/// Holds a nested failure by value: copies copy it, comparisons compare it. A box keeps the
/// argument type small, since a failure holds arguments that may hold failures.
class FailureBox {
public:
    explicit FailureBox(Failure failure);
    FailureBox(const FailureBox& other);
    FailureBox(FailureBox&&) noexcept = default;
    FailureBox& operator=(const FailureBox& other);
    FailureBox& operator=(FailureBox&&) noexcept = default;
    ~FailureBox();

    /// The failure; none only in a moved-from box.
    const Failure* find() const { return m_failure.get(); }

    friend bool operator==(const FailureBox& a, const FailureBox& b);

private:
    std::unique_ptr<Failure> m_failure;
};
} // namespace detail

/// One named argument of a failure message: a string, a whole number, a real number, or a
/// nested message that the UI formats first and passes on as text under the argument's name.
class FailureValue {
public:
    FailureValue(std::string value)
        : m_value(std::move(value))
    {
    }
    FailureValue(std::string_view value)
        : m_value(std::string(value))
    {
    }
    FailureValue(const char* value)
        : m_value(std::string(value))
    {
    }
    template <std::integral I>
    FailureValue(I value)
        : m_value(static_cast<std::int64_t>(value))
    {
    }
    template <std::floating_point F>
    FailureValue(F value)
        : m_value(static_cast<double>(value))
    {
    }
    FailureValue(Failure nested);

    const std::string* find_string() const { return std::get_if<std::string>(&m_value); }
    const std::int64_t* find_int() const { return std::get_if<std::int64_t>(&m_value); }
    const double* find_double() const { return std::get_if<double>(&m_value); }
    /// The nested message, for an argument that is one.
    const Failure* find_message() const;
    const std::variant<std::string, std::int64_t, double, detail::FailureBox>& value() const
    {
        return m_value;
    }

    friend bool operator==(const FailureValue&, const FailureValue&) = default;

private:
    std::variant<std::string, std::int64_t, double, detail::FailureBox> m_value;
};

namespace detail {
/// One object per kind enum; its address tells the kind enums apart without run-time type
/// information.
template <typename E>
inline constexpr char failure_kind_tag = 0;
} // namespace detail

/// An enum type that names kinds of failure of one domain (I/O, saving, opening).
template <typename E>
concept FailureKindEnum = std::is_enum_v<E>;

struct FailureArg {
    std::string name;
    FailureValue value;

    friend bool operator==(const FailureArg&, const FailureArg&) = default;
};

/// Why an operation failed: a localisation message id with named arguments, or a literal
/// text (only for the output of outside programs and for protocol errors). Libraries build
/// failures; only the UI layer turns them into shown text.
class Failure {
public:
    static Failure message(std::string id, std::vector<FailureArg> args = {})
    {
        return Failure(std::move(id), std::move(args), std::string());
    }
    static Failure text(std::string text) { return Failure(std::string(), {}, std::move(text)); }

    bool is_message() const { return !m_id.empty(); }
    /// The message id; empty for a literal-text failure.
    const std::string& id() const { return m_id; }
    /// The literal text; empty for a message failure.
    const std::string& text() const { return m_text; }
    const std::vector<FailureArg>& args() const { return m_args; }
    const FailureValue* find_arg(std::string_view name) const
    {
        for (const FailureArg& arg : m_args) {
            if (arg.name == name)
                return &arg.value;
        }
        return nullptr;
    }

    /// Marks the failure with a domain kind that callers acting on the cause can read back
    /// with `kind<E>()`. A failure carries at most one kind; a later mark replaces it.
    template <FailureKindEnum E>
    Failure with_kind(E kind) &&
    {
        m_kind_tag = &detail::failure_kind_tag<E>;
        m_kind_code = static_cast<std::int64_t>(kind);
        return std::move(*this);
    }
    template <FailureKindEnum E>
    Failure with_kind(E kind) const&
    {
        return Failure(*this).with_kind(kind);
    }
    /// The kind of domain `E` the failure was marked with, or nothing when it carries no kind
    /// or one of another domain.
    template <FailureKindEnum E>
    std::optional<E> kind() const
    {
        if (m_kind_tag != &detail::failure_kind_tag<E>)
            return std::nullopt;
        return static_cast<E>(m_kind_code);
    }
    bool has_kind() const { return m_kind_tag != nullptr; }

    /// A one-line form for logs and test output; never shown to users.
    std::string debug_string() const;

    friend bool operator==(const Failure&, const Failure&) = default;

private:
    Failure(std::string id, std::vector<FailureArg> args, std::string text)
        : m_id(std::move(id))
        , m_args(std::move(args))
        , m_text(std::move(text))
    {
    }

    std::string m_id;
    std::vector<FailureArg> m_args;
    std::string m_text;
    const char* m_kind_tag = nullptr;
    std::int64_t m_kind_code = 0;
};

namespace detail {
inline FailureBox::FailureBox(Failure failure)
    : m_failure(std::make_unique<Failure>(std::move(failure)))
{
}
// A moved-from box holds nothing; copying and comparing it stay defined.
inline FailureBox::FailureBox(const FailureBox& other)
    : m_failure(other.m_failure ? std::make_unique<Failure>(*other.m_failure) : nullptr)
{
}
inline FailureBox& FailureBox::operator=(const FailureBox& other)
{
    if (this != &other)
        m_failure = other.m_failure ? std::make_unique<Failure>(*other.m_failure) : nullptr;
    return *this;
}
inline FailureBox::~FailureBox() = default;
inline bool operator==(const FailureBox& a, const FailureBox& b)
{
    if (!a.m_failure || !b.m_failure)
        return a.m_failure == b.m_failure;
    return *a.m_failure == *b.m_failure;
}
} // namespace detail

inline FailureValue::FailureValue(Failure nested)
    : m_value(std::in_place_type<detail::FailureBox>, std::move(nested))
{
}

inline const Failure* FailureValue::find_message() const
{
    const auto* box = std::get_if<detail::FailureBox>(&m_value);
    return box != nullptr ? box->find() : nullptr;
}

/// A domain error value that turns into a `Failure` (for example an I/O error), so that
/// functions returning `Result` can return it directly.
template <typename E>
concept FailureSource =
    !std::same_as<std::remove_cvref_t<E>, Failure> && std::convertible_to<E, Failure>;

namespace detail {
[[noreturn]] void result_access_failed(const Failure& failure);
[[noreturn]] void result_failure_of_success();
} // namespace detail

/// A value or the failure that prevented it.
template <typename T>
class [[nodiscard]] Result {
public:
    using ValueType = T;

    template <typename U = T>
    requires std::constructible_from<T, U&&> &&(!std::same_as<std::remove_cvref_t<U>, Failure>)&&(
        !std::same_as<std::remove_cvref_t<U>, Result>)Result(U&& value)
        : m_state(std::in_place_index<0>, std::forward<U>(value))
    {
    }
    Result(Failure failure)
        : m_state(std::in_place_index<1>, std::move(failure))
    {
    }
    template <FailureSource E>
    requires(!std::constructible_from<T, E&&>) Result(E&& error)
        : m_state(std::in_place_index<1>, Failure(std::forward<E>(error)))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        check();
        return std::get<0>(m_state);
    }
    const T& value() const&
    {
        check();
        return std::get<0>(m_state);
    }
    T&& value() &&
    {
        check();
        return std::get<0>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <typename U>
    T value_or(U&& fallback) const&
    {
        return ok() ? std::get<0>(m_state) : T(std::forward<U>(fallback));
    }

    const Failure& failure() const&
    {
        if (ok())
            detail::result_failure_of_success();
        return std::get<1>(m_state);
    }
    Failure&& failure() &&
    {
        if (ok())
            detail::result_failure_of_success();
        return std::get<1>(std::move(m_state));
    }

private:
    void check() const
    {
        if (!ok())
            detail::result_access_failed(std::get<1>(m_state));
    }

    std::variant<T, Failure> m_state;
};

/// Success without a value, or a failure.
template <>
class [[nodiscard]] Result<void> {
public:
    using ValueType = void;

    Result() = default;
    Result(Failure failure)
        : m_failure(std::move(failure))
    {
    }
    template <FailureSource E>
    Result(E&& error)
        : m_failure(Failure(std::forward<E>(error)))
    {
    }

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }
    void value() const
    {
        if (m_failure)
            detail::result_access_failed(*m_failure);
    }

    const Failure& failure() const&
    {
        if (!m_failure)
            detail::result_failure_of_success();
        return *m_failure;
    }
    Failure&& failure() &&
    {
        if (!m_failure)
            detail::result_failure_of_success();
        return std::move(*m_failure);
    }

private:
    std::optional<Failure> m_failure;
};

} // namespace quorv

#define QUORV_DETAIL_CONCAT_INNER(a, b) a##b
#define QUORV_DETAIL_CONCAT(a, b) QUORV_DETAIL_CONCAT_INNER(a, b)

/// `QUORV_TRY(auto text, read_text(path));` declares `text` from a successful result or
/// returns the failure from the enclosing function.
#define QUORV_TRY(declaration, expr)                                                               \
    auto QUORV_DETAIL_CONCAT(quorv_try_, __LINE__) = (expr);                                       \
    if (!QUORV_DETAIL_CONCAT(quorv_try_, __LINE__).ok())                                           \
        return std::move(QUORV_DETAIL_CONCAT(quorv_try_, __LINE__)).failure();                     \
    declaration = std::move(QUORV_DETAIL_CONCAT(quorv_try_, __LINE__)).value()

/// `QUORV_TRY_VOID(save(path));` returns the failure of a `Result<void>` from the enclosing
/// function.
#define QUORV_TRY_VOID(expr)                                                                       \
    do {                                                                                           \
        auto quorv_try_void_result = (expr);                                                       \
        if (!quorv_try_void_result.ok())                                                           \
            return std::move(quorv_try_void_result).failure();                                     \
    } while (false)
