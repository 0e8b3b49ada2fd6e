#pragma once

#include <cstddef>
#include <cstdint>

// Generated width data (see tools/gen_width_tables.py); read through char_width.h.
namespace quorv::pty::detail {

extern const std::uint8_t width_stage1[];
extern const std::uint8_t width_stage2[];
extern const char32_t emoji_vs16_bases[];
extern const std::size_t emoji_vs16_base_count;

} // namespace quorv::pty::detail
