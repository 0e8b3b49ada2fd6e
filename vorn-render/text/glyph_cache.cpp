/*
 * Keeps rasterised glyph images in two generations and computes the pixel metrics of a role's
 * primary face. A glyph lookup searches `current`, then `old`; on a miss the caller rasterises and
 * inserts. Metrics come from the face's 'OS/2' and 'hhea' tables, or from glyph outlines where a
 * height is not given, and are remembered per kind, role number and size. Between frames the trim
 * function ages the glyph, word and line caches, all of which live in the FontSystem. Nothing here
 * takes a lock, so calls on one FontSystem must not overlap.
 */
#include "vorn-render/text/glyph_cache.h"

#include "quorv-core/assert.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"

#include <bit>
#include <hb.h>
#include <span>

namespace vorn::render {

bool operator==(const GlyphKey& a, const GlyphKey& b)
{
    if (a.size_q != b.size_q || a.glyph != b.glyph || a.render_mode != b.render_mode ||
        a.slot != b.slot || a.x_phase != b.x_phase || a.embolden_steps != b.embolden_steps ||
        a.synthetic_italic != b.synthetic_italic || a.dark_background != b.dark_background ||
        a.grid_fit != b.grid_fit || a.opsz != b.opsz)
        return false;
    // The modes already compared equal, so asking `a` alone settles it for both keys.
    return !a.uses_subpixel_order() || a.subpixel_order == b.subpixel_order;
}

std::size_t GlyphKeyHash::operator()(const GlyphKey& key) const
{
    // The fields fill separate bit ranges: size_q 64, glyph 3, slot 1 and mode 3 pack to
    // 0x4000030103.
    std::uint64_t packed = std::uint64_t(key.size_q) << 32 | std::uint64_t(key.glyph) << 16 |
                           std::uint64_t(key.slot) << 8 | key.render_mode;
    // `opsz` passes through uint16 because a negative value would otherwise sign-extend over the
    // order byte at bit 56. The order is hashed as 0 where equality ignores it, since equal keys
    // must hash alike.
    std::uint64_t flags =
        std::uint64_t(key.x_phase) | std::uint64_t(key.embolden_steps) << 8 |
        std::uint64_t(key.synthetic_italic) << 16 | std::uint64_t(key.dark_background) << 24 |
        std::uint64_t(key.grid_fit) << 32 | std::uint64_t(std::uint16_t(key.opsz)) << 40 |
        std::uint64_t(key.uses_subpixel_order() ? key.subpixel_order : 0) << 56;
    std::uint64_t h = packed * 0x9E3779B97F4A7C15ull;
    h ^= (flags + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2)) * 0xBF58476D1CE4E5B9ull;
    // Multiplication carries differences only upwards; this shift folds the high bits back into
    // the low ones.
    return std::size_t(h ^ (h >> 31));
}

GlyphImage glyph_image_empty()
{
    return GlyphImage{};
}

bool glyph_cache_age(GlyphCache& cache, std::uint64_t limit)
{
    // Exactly `limit` bytes still stay; one more retires the generation.
    if (cache.current_bytes <= limit)
        return false;
    cache.old = std::move(cache.current);
    // A moved-from map has no specified content, so it is reset before new inserts.
    cache.current = {};
    cache.current_bytes = 0;
    return true;
}

std::optional<GlyphImage> glyph_cache_find(GlyphCache& cache, const GlyphKey& key)
{
    ++cache.lookups;
    if (auto hit = cache.current.find(key); hit != cache.current.end()) {
        ++cache.hits;
        return hit->second;
    }
    auto old = cache.old.find(key);
    if (old == cache.old.end())
        return std::nullopt;
    GlyphImage image = std::move(old->second);
    // Erased before the kind test, so an empty image leaves `old` too and the next lookup misses
    // outright.
    cache.old.erase(old);
    // An empty image is cheap to make again and may have come from a face that failed then.
    if (image.kind == GlyphImageKind::Empty)
        return std::nullopt;
    ++cache.hits;
    // Promotion counts towards `current_bytes`, so lookups alone can bring the next ageing closer.
    cache.current_bytes += image.cost();
    cache.current.emplace(key, image);
    return image;
}

void glyph_cache_insert(GlyphCache& cache, const GlyphKey& key, const GlyphImage& image)
{
    ++cache.rasterized;
    cache.current_bytes += image.cost();
    cache.current.insert_or_assign(key, image);
}

namespace {

std::int32_t be16(std::span<const std::uint8_t> table, std::size_t offset)
{
    // The narrowing to 16 bits restores the sign: bytes FF 38 give -200, where be16u gives 65336.
    // Neither reader checks bounds; callers test the table size first.
    return std::int16_t(std::uint16_t(table[offset] << 8 | table[offset + 1]));
}

std::uint32_t be16u(std::span<const std::uint8_t> table, std::size_t offset)
{
    return std::uint32_t(table[offset] << 8 | table[offset + 1]);
}

struct VerticalPair {
    double ascent = 0;
    double descent = 0;
};

/// Ascender and descender in font units (descender negative below the baseline), by the
/// usual preference: typographic when the face asks for it, then 'hhea', then typographic,
/// then the Windows pair.
VerticalPair face_vertical_pair(const FaceHandle& face)
{
    constexpr std::uint32_t os2_tag = HB_TAG('O', 'S', '/', '2');
    constexpr std::uint32_t hhea_tag = HB_TAG('h', 'h', 'e', 'a');
    auto os2 = face.table(os2_tag);
    auto hhea = face.table(hhea_tag);
    // Each size is the end of the last field read, so a truncated table loses only the fields it
    // cuts off.
    bool has_typo = os2.size() >= 72;
    bool has_win = os2.size() >= 78;
    bool use_typo = os2.size() >= 64 && (be16u(os2, 62) & 0x80) != 0;
    VerticalPair typo, hh, win;
    if (has_typo)
        typo = {double(be16(os2, 68)), double(be16(os2, 70))};
    // The Windows descent is stored as a positive distance below the baseline; negating it matches
    // the other two pairs.
    if (has_win)
        win = {double(be16u(os2, 74)), -double(be16u(os2, 76))};
    if (hhea.size() >= 8)
        hh = {double(be16(hhea, 4)), double(be16(hhea, 6))};
    if (use_typo && has_typo)
        return typo;
    // A pair of zeros counts as not given and lets the next source answer.
    if (hhea.size() >= 8 && (hh.ascent != 0 || hh.descent != 0))
        return hh;
    if (has_typo && (typo.ascent != 0 || typo.descent != 0))
        return typo;
    if (has_win)
        return win;
    return {};
}

/// x-height or cap height: the OS/2 value when it is given, else the top of the character's
/// outline.
float font_metric_height(const FaceHandle& face, std::optional<std::int32_t> value, char32_t c,
                         double scale)
{
    // The value is a whole number, so this accepts 1 and above; zero and negative heights go to
    // the outline.
    if (value && double(*value) > 0x1p-150)
        return float(double(*value) * scale);
    hb_glyph_extents_t extents{};
    if (!hb_font_get_glyph_extents(face.hb_font(), face.glyph_for(c), &extents))
        return 0;
    return float(double(extents.y_bearing) / 64.0 * scale);
}

FontMetrics compute_metrics(const FaceHandle& face, float size)
{
    // Pixels per font unit: at 16 px and 2048 units per em an ascender of 1901 becomes 14.85 px.
    double scale = double(size) / double(face.units_per_em());
    VerticalPair pair = face_vertical_pair(face);
    FontMetrics metrics;
    metrics.ascent = float(pair.ascent * scale);
    metrics.descent = float(-pair.descent * scale);
    metrics.zero_advance = float(face.advance_units(face.glyph_for(U'0')) * scale);
    auto os2 = face.table(HB_TAG('O', 'S', '/', '2'));
    // Version 2 added both heights, and the last of them ends at byte 90.
    bool has_heights = os2.size() >= 90 && be16u(os2, 0) >= 2;
    std::optional<std::int32_t> x_height, cap_height;
    if (has_heights) {
        x_height = be16(os2, 86);
        cap_height = be16(os2, 88);
    }
    metrics.x_height = font_metric_height(face, x_height, U'x', scale);
    metrics.cap_height = font_metric_height(face, cap_height, U'H', scale);
    return metrics;
}

} // namespace

FontMetrics text_font_metrics(FontSystem& fonts, std::uint8_t kind, std::uint8_t number, float size)
{
    MetricsCache& cache = fonts.metrics_cache;
    QUORV_ASSERT(!cache.borrowed, "the metrics cache is not re-entered");
    // The number enters the key only for kind 3, so other kinds share one entry per size whatever
    // number is passed.
    std::uint64_t key = std::uint64_t(kind) << 40 | std::uint64_t(kind == 3 ? number : 0) << 32 |
                        std::bit_cast<std::uint32_t>(size);
    if (auto hit = cache.entries.find(key); hit != cache.entries.end())
        return hit->second;
    cache.borrowed = true;
    std::size_t role = role_for_kind(fonts, kind, number);
    std::size_t slot =
        role < fonts.collection.roles.size() ? fonts.collection.roles[role].primary_slot : 0;
    const FontSlot::Loaded* loaded = find_loaded_slot(fonts, slot);
    if (loaded == nullptr) {
        // `slot` is reset along with `loaded`, because the optical size below is looked up by slot
        // and must belong to the same face.
        slot = 0;
        loaded = find_loaded_slot(fonts, 0);
    }
    QUORV_ASSERT(loaded != nullptr, "the primary font is always loaded");
    std::int16_t coord = slot_opsz_coord(fonts, std::uint8_t(slot), size);
    FaceRef face = slot_face_at_opsz(loaded->face, coord);
    FontMetrics metrics = compute_metrics(*face, size);
    // Clearing just before the insert keeps the map at 64 entries or fewer.
    if (cache.entries.size() >= MetricsCache::capacity)
        cache.entries.clear();
    cache.entries.emplace(key, metrics);
    cache.borrowed = false;
    return metrics;
}

void font_system_trim_caches(FontSystem& fonts)
{
    glyph_cache_age(fonts.glyph_cache, fonts.glyph_cache.trim_limit);

    WordShapeCache& words = fonts.word_cache;
    if (words.used_bytes > words.trim_bytes) {
        words.previous = std::move(words.current);
        words.current = {};
        words.used_bytes = 0;
    }

    LineCache& lines = fonts.line_cache;
    // Counts insertions since the last turnover, not entries held.
    if (lines.insertions > 512) {
        std::swap(lines.current, lines.previous);
        // The emptied generation keeps its buckets for the next frame.
        lines.current.clear();
        lines.insertions = 0;
    }
}

} // namespace vorn::render
