#include "quorv-core/text/grapheme_props.h"

#include <algorithm>

namespace quorv::core::detail {

std::uint16_t unicode_props_lookup(char32_t c)
{
    if (c >= 0x110000)
        return 1u << 5;
    const std::uint32_t* begin = unicode_run_starts;
    const std::uint32_t* end = unicode_run_starts + unicode_run_count;
    // The first run starts at 0, so the run holding c is the one before the first larger start.
    const std::uint32_t* it = std::upper_bound(begin, end, static_cast<std::uint32_t>(c));
    return unicode_run_props[(it - begin) - 1];
}

} // namespace quorv::core::detail
