#pragma once

#include <cstdint>

namespace quorv::syntax {

/// The one-byte kind of a highlighted range. The numbers are stored in cached tokens.
enum class TokenKind : std::uint8_t {
    Text = 0,
    Keyword = 1,
    Builtin = 2,
    Type = 3,
    String = 4,
    Escape = 5,
    Number = 6,
    Comment = 7,
    Function = 8,
    Decorator = 9,
    Property = 10,
    Variable = 11,
    Interpolation = 12,
    Tag = 13,
    Attribute = 14,
    Heading = 15,
    Emphasis = 16,
    Strong = 17,
    Link = 18,
    Inserted = 19,
    Deleted = 20,
    Warning = 21,
    Separator = 22,
    None = 255,
};

} // namespace quorv::syntax
