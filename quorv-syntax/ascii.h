#pragma once

#include <string_view>

namespace quorv::syntax {

/// Language ids, extensions, keywords of case-blind languages and pattern syntax compare and
/// fold ASCII letters only.
constexpr char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_ascii_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace quorv::syntax
