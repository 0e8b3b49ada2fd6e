#pragma once

#include "quorv-core/result.h"
#include "vorn-render/text/candidates.h"
#include "vorn-render/text/face.h"
#include "vorn-render/text/font_source.h"
#include "vorn-render/text/glyph_cache.h"
#include "vorn-render/text/line.h"
#include "vorn-render/text/raster.h"
#include "vorn-render/text/shaper.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct hb_buffer_t;
struct hb_shape_plan_t;

namespace vorn::render {

/// An additional font role of the configuration.
struct ExtraRoleSpec {
    std::vector<ConfiguredFont> fonts;
    std::uint16_t weight_given = 0;
    std::uint16_t weight = 400;
    std::uint8_t monospace = 0;
};

/// What the application's configuration says about fonts.
struct FontSystemConfig {
    std::vector<ConfiguredFont> ui_fonts;
    std::vector<ConfiguredFont> editor_fonts;
    std::vector<ExtraRoleSpec> extra_roles;
    std::optional<std::string> language_tag;
    std::uint16_t ui_weight = 400;
    std::uint16_t editor_weight = 400;
};

/// A CSS weight as a delta from 400, clamped to 100..900.
constexpr std::int16_t weight_delta(std::uint16_t weight)
{
    return static_cast<std::int16_t>(std::clamp<int>(weight, 100, 900) - 400);
}

struct PendingSlot {
    std::vector<FontSource> candidates;
    std::optional<std::string> family;
    std::optional<char32_t> required_char;
    std::int16_t weight_delta = 0;
};

/// A weight variant remembered by a slot: level, whether one was found, its slot.
struct SlotVariant {
    std::int8_t level = 0;
    std::uint8_t found = 0;
    std::uint8_t slot = 0;
};

struct LoadedSlot {
    LoadedFace face;
    std::vector<SlotVariant> variants;
    std::optional<FontSource> source;
    std::int16_t weight_delta = 0;
    bool italic = false;
};

struct FailedSlot {};

/// One entry of the slot table: pending until first used, then loaded or failed for good.
struct FontSlot {
    using Pending = PendingSlot;
    using Variant = SlotVariant;
    using Loaded = LoadedSlot;
    using Failed = FailedSlot;
    std::variant<Pending, Loaded, Failed> state;

    Loaded* find_loaded() { return std::get_if<Loaded>(&state); }
    const Loaded* find_loaded() const { return std::get_if<Loaded>(&state); }
};

/// A font role: its fallback chain and italic companion.
struct FontRole {
    std::vector<std::uint8_t> chain;
    std::uint8_t italic_state = 0;
    std::uint8_t italic_slot = 128;
    std::int16_t weight_delta = 0;
    std::uint8_t monospace = 0;
    std::uint8_t italic_tested = 0;
    std::uint8_t primary_slot = 0;
};

struct AsciiEntry {
    std::uint16_t found = 0;
    std::uint8_t slot = 0;
    std::uint16_t glyph = 0;
};
using AsciiTable = std::array<AsciiEntry, 128>;

struct WeightedAsciiEntry {
    std::uint16_t valid = 0;
    std::uint32_t result = 0;
};
using WeightedAsciiTable = std::array<WeightedAsciiEntry, 128>;

struct SystemFallback {
    FontSource source;
    std::int16_t weight_delta = 0;
    std::uint8_t slot = 0;
};

/// The face collection: slot table, roles with their chains, script fallbacks and the
/// font choice caches that belong to the collection.
struct FontCollection {
    std::vector<FontSlot> slots;
    struct IndexEntry {
        FontSource source;
        std::int16_t weight_delta = 0;
        std::uint8_t slot = 0;
    };
    std::vector<IndexEntry> slot_index;
    std::vector<FontRole> roles;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> italic_pairs;
    std::vector<AsciiTable> ascii_tables;
    std::vector<WeightedAsciiTable> weighted_ascii_tables;
    std::vector<ScriptFallback> script_fallbacks;
    std::vector<std::pair<std::int16_t, std::vector<std::uint8_t>>> script_chains;
    std::vector<SystemFallback> system_fallbacks;
    std::unordered_map<std::uint64_t, std::uint32_t> char_cache;
    std::unordered_map<std::uint64_t, std::uint32_t> weighted_char_cache;
    std::unordered_map<std::uint32_t, std::uint8_t> block_misses;
    std::size_t shared_script_index = 3;
    std::uint8_t emoji_slot = 0;
    bool script_chain_built = false;
};

/// The record of the line cache and word cache generations.
struct LineKey {
    std::uint32_t size_q = 0;
    std::uint8_t italic = 0;
    std::int8_t weight = 0;
    std::uint8_t family = 0;
    std::uint8_t family_number = 0;
    std::uint8_t direction = 0;
};

struct LineCache {
    using Variants = std::vector<std::pair<LineKey, LaidOutLineRef>>;
    std::unordered_map<std::string, Variants> current;
    std::unordered_map<std::string, Variants> previous;
    std::size_t insertions = 0;
};

struct WordEntry {
    std::uint64_t hash = 0;
    std::string word;
    ShapeKey key;
    ShapedTextRef shaped;
};

struct WordShapeCache {
    std::unordered_map<std::uint64_t, WordEntry> current;
    std::unordered_map<std::uint64_t, WordEntry> previous;
    std::size_t used_bytes = 0;
    std::size_t budget_bytes = 8388608;
    /// The tighter limit of the turnover between frames.
    std::size_t trim_bytes = 2097152;
};

struct EmojiCacheEntry {
    std::int16_t opsz = 0;
    EmojiShapeRef shape;
};

/// The single-entry line cache of measuring: the last text and its style, and its line.
struct MeasureLineCache {
    bool valid = false;
    std::string text;
    std::uint8_t italic = 0;
    std::int8_t weight = 0;
    std::uint8_t family = 0;
    std::uint8_t family_number = 0;
    std::uint32_t size_q = 0;
    LaidOutLineRef line;
};

/// The one record through which every text operation reaches fonts. It belongs to the thread
/// that paints (shared by reference on that thread only); its caches need no locks.
struct FontSystem {
    FontSystem();
    ~FontSystem();
    FontSystem(const FontSystem&) = delete;
    FontSystem& operator=(const FontSystem&) = delete;

    FontCollection collection;
    std::uint64_t instance = 0;
    std::uint8_t hinting_preference = 2;
    std::uint8_t antialias_preference = 255;
    std::uint8_t honour_gasp = 1;

    std::unordered_map<std::uint64_t, float> advance_cache;
    std::unordered_map<std::uint64_t, std::uint8_t> punct_class_cache;
    std::unordered_map<std::uint64_t, std::int16_t> opsz_cache;
    MeasureLineCache measure_line;
    std::unordered_map<ShapeKey, hb_shape_plan_t*, ShapeKeyHash> shape_plans;
    hb_buffer_t* shape_buffer = nullptr;
    std::unordered_map<std::string, EmojiCacheEntry> emoji_current;
    std::unordered_map<std::string, EmojiCacheEntry> emoji_previous;
    LineCache line_cache;
    WordShapeCache word_cache;
    MetricsCache metrics_cache;
    GlyphCache glyph_cache;
    RasterState raster;

    /// Empties every cache (after the collection was replaced).
    void clear_caches();
};

using FontSystemRef = std::shared_ptr<FontSystem>;

/// Builds the face collection: opens the UI and editor faces, registers every other
/// candidate as a pending slot, and builds the roles. Fails with "app-no-usable-font" when
/// neither the UI nor the editor candidates open.
quorv::Result<FontCollection> font_collection_build(const FontSystemConfig& config);
quorv::Result<FontSystemRef> font_system_new(const FontSystemConfig& config);
/// Rebuilds the collection in place; on failure everything stays as it was.
quorv::Result<void> font_system_rebuild(FontSystem& fonts, const FontSystemConfig& config);

std::optional<std::uint8_t> slot_for_source(FontCollection& collection, const FontSource& source,
                                            std::int16_t delta);
std::vector<std::uint8_t> script_chain_for_weight(FontCollection& collection, std::int16_t delta);

/// Opens a pending slot (asking fontconfig for its family first); no-op for other states.
void font_slot_resolve(std::vector<FontSlot>& slots, std::size_t n);
/// fontconfig's sorted fonts for a pattern, waited for at most 2 seconds.
std::vector<FontSource> family_lookup_with_timeout(const std::optional<std::string>& family);
/// How many family lookups gave up waiting since the process started.
std::size_t family_lookup_timeouts();

/// The role of a family kind and extra font number.
std::size_t role_for_kind(const FontSystem& fonts, std::uint8_t kind, std::uint8_t number);

/// A loaded slot, or null (also for numbers beyond the table).
const FontSlot::Loaded* find_loaded_slot(const FontSystem& fonts, std::size_t slot);

} // namespace vorn::render
