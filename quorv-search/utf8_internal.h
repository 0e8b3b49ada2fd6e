#pragma once

#include "quorv-core/text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorv::search::detail {

/// ISO-8859-1 reading: every byte is the character of the same code.
inline std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        core::utf8_push(out, static_cast<unsigned char>(c));
    return out;
}

/// One byte per character of a valid UTF-8 text whose characters are all at most U+00FF.
inline std::string utf8_to_latin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size())
        out.push_back(static_cast<char>(core::utf8_next(text, at)));
    return out;
}

inline std::string_view as_chars(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace quorv::search::detail
