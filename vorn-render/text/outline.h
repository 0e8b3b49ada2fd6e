#pragma once

#include "quorv-core/guarded.h"
#include "vorn-render/text/face.h"
#include "vorn-render/text/font_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vorn::render {

class FtFace;

/// One element of a glyph outline in em units, x to the right and y downwards, from the glyph
/// origin on the baseline. Move-to and line-to use the first point, quadratic-to two (control,
/// end), cubic-to three (two controls, end), close none.
struct OutlineElement {
    enum class Kind : std::uint32_t {
        Move = 0,
        Line = 1,
        Cubic = 2,
        Quad = 3,
        Close = 4,
    };
    Kind kind = Kind::Move;
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    float x3 = 0;
    float y3 = 0;
};

using OutlineElements = std::shared_ptr<const std::vector<OutlineElement>>;

/// A family name (0), a font file (1), font bytes (2, compared by buffer), an index into the
/// fallback sources (3), or an explicit source (4).
struct OutlineQuery {
    struct Family {
        std::string name;
    };
    struct File {
        std::string path;
    };
    struct Bytes {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    };
    struct Fallback {
        std::size_t index = 0;
    };
    std::variant<Family, File, Bytes, Fallback, FontSource> what;
};

/// What the SVG preview asks for one character: the fonts of its family list that carry
/// bytes (registered on every miss), italic, weight (a multiple of 100) and the character.
struct OutlineRequest {
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> family_bytes;
    bool italic = false;
    std::uint16_t weight = 400;
    char32_t character = 0;
};

struct OutlineResolution {
    OutlineQuery query;
    std::uint16_t weight = 400;
    std::uint8_t italic = 0;
    bool found = false;
    std::size_t face = 0;
};

struct OutlineFace {
    LoadedFace face;
    std::shared_ptr<FtFace> ft;
    bool synthetic_slant = false;
};

struct OutlineEntry {
    OutlineElements elements;
    std::size_t count = 0;
    float advance = 0;
};

/// The glyph outline state of the SVG preview: resolutions (at most 256), opened faces and
/// outlines (at most 8 MiB). One per process, behind its lock (`outline_font_state`).
struct OutlineFontState {
    static constexpr std::size_t resolution_limit = 256;
    static constexpr std::uint64_t outline_limit = 8388608;

    std::vector<OutlineResolution> resolutions;
    std::vector<OutlineFace> faces;
    std::unordered_map<std::uint64_t, OutlineEntry> outlines;
    std::uint64_t outline_bytes = 0;
    std::optional<std::vector<FontSource>> fallback_sources;
    /// fontconfig's font per character, asked once (kept beside the state, same lock).
    std::unordered_map<char32_t, std::optional<FontSource>> char_fonts;
};

/// The process-wide state (never destroyed).
quorv::Guarded<OutlineFontState>& outline_font_state();

/// The face for a query at a weight and italic flag (found, face number); cached, found or not.
std::pair<bool, std::size_t> outline_face_resolve(OutlineFontState& state,
                                                  const OutlineQuery& query,
                                                  const OutlineRequest& request);

/// The character's outline in em with its advance, through the state's cache; none when the
/// face is not found or does not map the character. A glyph without contours gives an empty
/// list.
std::optional<OutlineEntry> glyph_outline_path(OutlineFontState& state,
                                               const OutlineRequest& request,
                                               const OutlineQuery& query);

struct OutlineMetrics {
    float ascent = 0.8f;
    float descent = 0.2f;
    float x_height = 0.5f;
};

/// Ascent, descent (positive) and x-height of the query's face in em.
std::optional<OutlineMetrics> outline_face_metrics(OutlineFontState& state,
                                                   const OutlineRequest& request,
                                                   const OutlineQuery& query);

/// The fallback sources (sans-serif, then the script fallbacks), built on first use.
const std::vector<FontSource>& outline_fallback_sources(OutlineFontState& state);

} // namespace vorn::render
