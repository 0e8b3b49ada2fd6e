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
struct FontCollection;
struct PunctRecord;

/// The per-glyph record of measuring and drawing.
struct GlyphInfo {
    float advance = 0;
    float raw_advance = 0;
    std::uint16_t glyph = 0;
    std::uint8_t slot = 0;
    std::uint8_t embolden_steps = 0;
};

/// The slot and glyph for a character in a role; glyph 0 (in the role's primary slot) when no
/// font has it.
std::pair<std::uint8_t, std::uint16_t> glyph_font_for_char(FontSystem& fonts, std::uint8_t kind,
                                                           std::uint8_t number, bool italic,
                                                           char32_t c);
GlyphInfo glyph_char_info(FontSystem& fonts, StyleKey style, PunctRecord& record,
                          std::size_t position, char32_t c);
GlyphInfo glyph_advance_info(FontSystem& fonts, char32_t c, std::uint8_t steps, std::uint8_t slot,
                             std::uint16_t glyph, float size);
void role_ascii_table_fill(FontCollection& collection, std::size_t role, int variant);
std::uint16_t glyph_id_for_char(const FaceHandle& face, char32_t c);

/// One item of the emoji segmentation: a single character or an emoji sequence.
struct EmojiSegment {
    std::size_t start = 0;
    std::size_t end = 0;
    char32_t first = 0;
    bool sequence = false;
};

/// Walks a text by characters, keeping emoji sequences (ZWJ sequences, flags, keycaps,
/// modifiers, presentation selectors, tags) together.
class EmojiSegmenter {
public:
    explicit EmojiSegmenter(std::string_view text)
        : m_text(text)
    {
    }
    std::optional<EmojiSegment> next();

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool is_squeeze_punctuation(char32_t c);

/// How `text_line_cache_get` answers: the whole line (its positions serve any range), a line
/// of exactly the range, or no line (walk the characters).
struct LineCacheAnswer {
    enum class Form : std::uint8_t {
        WholeLine = 0,
        RangeLine = 1,
        PerCharacter = 2,
    };
    Form form = Form::PerCharacter;
    LaidOutLineRef line;
};
LineCacheAnswer text_line_cache_get(FontSystem& fonts, StyleKey style, std::string_view text,
                                    std::size_t start, std::size_t end);

/// Width in pixels of text[0..end]; `end` is on a character boundary.
float text_measure_range(FontSystem& fonts, StyleKey style, std::string_view text, std::size_t end);

/// 0 ink on the right (opening marks), 1 ink on the left (closing marks), 2 other.
std::uint8_t punctuation_ink_class(FontSystem& fonts, std::uint8_t slot, std::uint16_t glyph,
                                   float size);
/// Half the size when the character after `end` would squeeze with the last punctuation.
float trailing_punctuation_squeeze(FontSystem& fonts, StyleKey style, std::string_view text,
                                   std::size_t end, const TrailingPunct& last);

std::int16_t slot_opsz_coord(FontSystem& fonts, std::uint8_t slot, float size);

} // namespace vorn::render
