// Line comment
/* Block comment
   over two lines */
#include <vector>
#include "local.h"
#define SQUARE(x) ((x) * (x))
#pragma once

namespace demo {

template <typename T>
concept Number = std::is_arithmetic_v<T>;

class Widget final : public Base {
public:
    explicit Widget(int id) noexcept : m_id(id) {}
    [[nodiscard]] constexpr auto id() const -> int { return m_id; }
    virtual ~Widget() override = default;

private:
    int m_id = 0;
    static inline std::uint64_t s_count{1'000'000};
};

auto numbers()
{
    // Separators do not change a value: 65535 + 165 + 511 + 42 gives 66253, the leading 0 of 0777
    // making it octal.
    auto a = 0xFF'FFu + 0b1010'0101 + 0777 + 42ull;
    auto b = 1.5e-3 + .25f + 3.0L + 0x1.8p3 + 6.02e+23;
    auto c = 10ms + 5s;
    return a not_eq b and c;
}

const char* strings()
{
    const char* s = "escape \t \x41 \u00e9 \"quoted\"";
    const wchar_t* w = L"wide";
    auto u8 = u8"utf-8", u16 = u"utf-16", u32 = U"utf-32";
    // In a raw string the backslash and the n stay two characters.
    auto raw = R"(raw \n no escape)";
    // Only the closing parenthesis followed by sql and a quote ends this literal, so the inner
    // parenthesis and quote and the line break belong to it.
    auto delimited = R"sql(SELECT ")" FROM t;
)sql";
    auto wraw = LR"(wide raw)";
    char ch = 'x', nl = '\n', quote = '\'';
    co_return nullptr == this ? true : false;
}

} // namespace demo
