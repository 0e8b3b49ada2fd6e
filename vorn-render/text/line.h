#pragma once

#include "vorn-render/text/style_key.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vorn::render {

struct FontSystem;

/// Paragraph direction of a layout: left to right, right to left, or from the first strong
/// character.
enum class TextDirection : std::uint8_t {
    LeftToRight = 0,
    RightToLeft = 1,
    Auto = 2,
};

/// The text around a line (only punctuation font choice looks at it) and where the line's
/// text begins inside it.
struct TextContext {
    std::string_view text;
    std::size_t offset = 0;
};

struct LineGlyph {
    char32_t ch = 0;
    float x = 0;
    float y = 0;
    std::uint16_t glyph = 0;
    std::uint8_t slot = 0;
};

struct LineCluster {
    std::uint32_t text_start = 0;
    std::uint32_t text_end = 0;
    float x = 0;
    float width = 0;
    float glyph_x = 0;
    std::uint32_t first_glyph = 0;
    std::uint8_t rtl = 0;
};

/// The result of a punctuation font choice: found, glyph, slot and weight level.
struct PunctChoice {
    std::uint16_t found = 0;
    std::uint16_t glyph = 0;
    std::uint8_t slot = 0;
    std::uint8_t steps = 0;
    friend bool operator==(const PunctChoice&, const PunctChoice&) = default;
};

struct PunctCheckpoint {
    std::uint32_t offset = 0;
    PunctChoice choice;
};

/// The punctuation state after a cluster: the last full-width punctuation glyph, if pending.
struct TrailingPunct {
    std::uint32_t pending = 0;
    std::uint16_t glyph = 0;
    std::uint8_t slot = 0;
    float advance = 0;
};

/// One laid-out line: glyphs and clusters in visual order, shared and immutable.
struct LaidOutLine {
    std::vector<LineGlyph> glyphs;
    std::vector<LineCluster> clusters;
    std::vector<PunctCheckpoint> checkpoints;
    TrailingPunct trailing_punct;
    float width = 0;
    std::uint8_t direction = 0;
    bool full_context = false;
    bool has_rtl = false;
};
using LaidOutLineRef = std::shared_ptr<const LaidOutLine>;

/// Lays out one line of text in one style, through the line cache.
LaidOutLineRef layout_line(FontSystem& fonts, StyleKey style, std::string_view text,
                           const TextContext& context, TextDirection direction);

/// Lays out without the cache; `size` is already quantised to quarter pixels.
LaidOutLine layout_line_uncached(FontSystem& fonts, StyleKey style, std::string_view text,
                                 const TextContext& context, TextDirection direction);

} // namespace vorn::render
