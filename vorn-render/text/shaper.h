#pragma once

#include "vorn-render/text/style_key.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::render {

struct FontSystem;
struct TextContext;
struct LoadedFace;

/// One shaping request and the key of the plan cache.
struct ShapeKey {
    std::uint8_t slot = 0;
    std::int16_t opsz = 0;
    std::uint32_t script = 0;
    std::uint8_t rtl = 0;
    std::uint8_t ligatures = 1;
    friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& key) const
    {
        std::uint64_t h = key.slot;
        h = h * 1000003u ^ std::uint16_t(key.opsz);
        h = h * 1000003u ^ key.script;
        h = h * 1000003u ^ key.rtl;
        h = h * 1000003u ^ key.ligatures;
        return std::hash<std::uint64_t>()(h);
    }
};

struct ShapedGlyph {
    float x_offset = 0;
    float y_offset = 0;
    std::uint16_t glyph = 0;
    float x_advance = 0;
};

struct ShapedCluster {
    std::size_t glyph_start = 0;
    std::size_t glyph_end = 0;
    std::uint32_t text_start = 0;
    std::uint32_t text_end = 0;
    char32_t first_char = U' ';
    char32_t last_char = U' ';
    bool has_joiner = false;
};

/// Shaped glyphs and their clusters, in output (visual) order.
struct ShapedText {
    std::vector<ShapedCluster> clusters;
    std::vector<ShapedGlyph> glyphs;
};
using ShapedTextRef = std::shared_ptr<const ShapedText>;

/// An emoji sequence shaped in the colour emoji face, in em units.
struct EmojiShape {
    std::vector<ShapedGlyph> glyphs;
    std::uint8_t slot = 0;
    /// The rightmost extent, max(pen + x offset + x advance), at least 0, in em.
    float extent() const;
};
using EmojiShapeRef = std::shared_ptr<const EmojiShape>;

/// Shapes `text` in a loaded slot's face. With size 0 the geometry is in font units, else in
/// pixels for that size.
ShapedText shape_text(FontSystem& fonts, const LoadedFace& face, const ShapeKey& key,
                      std::string_view text, float size);

/// The emoji face's shape of an emoji sequence, cached; none when it is not an emoji there.
EmojiShapeRef shape_emoji_cluster(FontSystem& fonts, std::string_view text, float size);

/// The advance in pixels of one character cluster at `position` of the context.
float cluster_advance(FontSystem& fonts, StyleKey style, const TextContext& context,
                      std::size_t position, std::string_view cluster);

bool char_needs_run_shaping(char32_t c);
bool script_needs_complex_shaping(std::uint32_t script);
bool is_emoji_presentation_char(char32_t c);

} // namespace vorn::render
