#pragma once

#include <compare>
#include <cstddef>
#include <functional>

namespace quorv {

/// A count or position in one unit. Distinct units do not mix, so the compiler rejects adding
/// a byte offset to a character index. Arithmetic stays within a unit; `value()` leaves it.
template <typename Tag>
class Unit {
public:
    constexpr Unit() = default;
    constexpr explicit Unit(std::size_t value)
        : m_value(value)
    {
    }

    constexpr std::size_t value() const { return m_value; }

    constexpr Unit& operator+=(Unit other)
    {
        m_value += other.m_value;
        return *this;
    }
    constexpr Unit& operator-=(Unit other)
    {
        m_value -= other.m_value;
        return *this;
    }
    constexpr Unit& operator++()
    {
        ++m_value;
        return *this;
    }
    constexpr Unit& operator--()
    {
        --m_value;
        return *this;
    }
    constexpr Unit operator++(int)
    {
        Unit before = *this;
        ++m_value;
        return before;
    }
    constexpr Unit operator--(int)
    {
        Unit before = *this;
        --m_value;
        return before;
    }

    friend constexpr Unit operator+(Unit a, Unit b) { return Unit(a.m_value + b.m_value); }
    friend constexpr Unit operator-(Unit a, Unit b) { return Unit(a.m_value - b.m_value); }
    friend constexpr auto operator<=>(Unit, Unit) = default;
    friend constexpr bool operator==(Unit, Unit) = default;

private:
    std::size_t m_value = 0;
};

namespace detail {
struct CharIndexTag;
struct ByteOffsetTag;
struct Utf16OffsetTag;
struct DisplayColumnTag;
struct LineIndexTag;
} // namespace detail

/// Index of a Unicode scalar value (a "char") in a text; positions everywhere are these.
using CharIndex = Unit<detail::CharIndexTag>;
/// Offset in UTF-8 bytes.
using ByteOffset = Unit<detail::ByteOffsetTag>;
/// Offset in UTF-16 code units (language servers, some outside formats).
using Utf16Offset = Unit<detail::Utf16OffsetTag>;
/// Column on screen in cells: wide characters take two, tabs expand.
using DisplayColumn = Unit<detail::DisplayColumnTag>;
/// Zero-based line number.
using LineIndex = Unit<detail::LineIndexTag>;

} // namespace quorv

template <typename Tag>
struct std::hash<quorv::Unit<Tag>> {
    std::size_t operator()(quorv::Unit<Tag> unit) const noexcept
    {
        return std::hash<std::size_t>{}(unit.value());
    }
};
