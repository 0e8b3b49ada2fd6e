#pragma once

#include "vorn-render/text/face.h"
#include "vorn-render/text/line.h"
#include "vorn-render/text/style_key.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vorn::render {

struct FontSystem;

/// Packs (synthetic steps, slot, glyph) into the 32-bit result of a weighted choice.
constexpr std::uint32_t weighted_result(std::uint8_t steps, std::uint8_t slot, std::uint16_t glyph)
{
    return (std::uint32_t(steps) << 24) | (std::uint32_t(slot) << 16) | glyph;
}
constexpr std::uint8_t result_steps(std::uint32_t r)
{
    return std::uint8_t(r >> 24);
}
constexpr std::uint8_t result_slot(std::uint32_t r)
{
    return std::uint8_t(r >> 16);
}
constexpr std::uint16_t result_glyph(std::uint32_t r)
{
    return std::uint16_t(r);
}

std::uint32_t glyph_font_for_char_weighted(FontSystem& fonts, std::uint8_t kind,
                                           std::uint8_t number, std::int8_t level, bool italic,
                                           char32_t c);
/// A face of the slot's font at a weight level (found, slot); tried once per slot and level.
std::pair<bool, std::uint8_t> slot_weight_variant(FontSystem& fonts, std::uint8_t slot,
                                                  std::int8_t level);
bool role_italic_usable(FontSystem& fonts, std::size_t role);
double face_zero_advance_em(const FaceHandle& face);

/// The punctuation choice record of one text: the text and the last decided run of repeated
/// punctuation.
struct PunctRecord {
    std::string_view text;
    std::size_t range_start = 0;
    std::size_t range_end = 0;
    std::uint16_t found = 0;
    std::uint32_t result = 0;
};

bool is_punctuation_candidate(char32_t c);
bool is_cjk_context_char(char32_t c);

/// The font of the surrounding CJK text for shared punctuation, when it has the glyph.
std::optional<std::uint32_t> punctuation_font_choice(PunctRecord& record, FontSystem& fonts,
                                                     std::uint32_t style_word, std::size_t position,
                                                     char32_t c);

} // namespace vorn::render
