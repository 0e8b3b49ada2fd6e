#pragma once

#include "quorv-core/text/utf8.h"

#include <string>
#include <string_view>

// Conversions for tests that check a text against a plain model of its code points.
namespace quorv::testing {

/// The code points of valid UTF-8 text.
inline std::u32string code_points_of(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();)
        out.push_back(core::utf8_next(text, i));
    return out;
}

/// The UTF-8 text of code points.
inline std::string utf8_of(std::u32string_view chars)
{
    std::string out;
    for (char32_t c : chars)
        core::utf8_push(out, c);
    return out;
}

} // namespace quorv::testing
