/*
 * Shapes text with HarfBuzz into positioned glyphs and clusters, and decides which characters need
 * such shaping or count as emoji. Plain text and emoji both end in shape_with_factor, which takes
 * its plan from plan_for; emoji clusters first pass through a two-generation cache. Measuring a
 * cluster tries the emoji path and falls back to single characters. The plans, the emoji caches
 * and one reused buffer live in the FontSystem and change without a lock here, so calls on one
 * FontSystem must not overlap.
 */
#include "vorn-render/text/shaper.h"

#include "quorv-core/text/utf8.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/unicode.h"
#include "vorn-render/text/weight.h"

#include <algorithm>
#include <hb.h>

namespace vorn::render {

using quorv::core::utf8_decode;

namespace {

bool is_joiner(char32_t c)
{
    return c == 0x200D || c == 0xFE0E || c == 0xFE0F || is_tag_char(c);
}

// Finds or builds the plan for a key. The lookup ignores `features`, so they must follow from the
// key, as they do in shape_with_factor. The map owns the plan: the caller must not destroy it, and
// a later miss may.
hb_shape_plan_t* plan_for(FontSystem& fonts, const LoadedFace& face, const ShapeKey& key,
                          const hb_feature_t* features, unsigned feature_count)
{
    auto found = fonts.shape_plans.find(key);
    if (found != fonts.shape_plans.end())
        return found->second;
    if (fonts.shape_plans.size() >= 256) {
        // The map holds raw pointers, so each plan has to be released before the entries go.
        for (auto& [k, plan] : fonts.shape_plans)
            hb_shape_plan_destroy(plan);
        fonts.shape_plans.clear();
    }
    FaceRef instance = slot_face_at_opsz(face, key.opsz);
    hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
    props.direction = key.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
    props.script = hb_script_from_iso15924_tag(key.script);
    props.language = HB_LANGUAGE_INVALID;
    // In a variable font the coordinates can select different substitution lookups, so the plan
    // depends on them.
    const auto& coords = instance->coords();
    hb_shape_plan_t* plan =
        hb_shape_plan_create_cached2(instance->hb_face(), &props, features, feature_count,
                                     coords.data(), static_cast<unsigned>(coords.size()), nullptr);
    fonts.shape_plans.emplace(key, plan);
    return plan;
}

// Shapes the whole text and scales the result by `factor_per_upem`, the output length of one font
// unit. Cluster text ranges are byte offsets into `text`.
ShapedText shape_with_factor(FontSystem& fonts, const LoadedFace& face, const ShapeKey& key,
                             std::string_view text, double factor_per_upem)
{
    hb_feature_t features[2] = {
        {HB_TAG('l', 'i', 'g', 'a'), key.ligatures, 0, 4294967295u},
        {HB_TAG('c', 'a', 'l', 't'), key.ligatures, 0, 4294967295u},
    };
    hb_shape_plan_t* plan = plan_for(fonts, face, key, features, 2);
    FaceRef instance = slot_face_at_opsz(face, key.opsz);
    hb_buffer_t* buffer = fonts.shape_buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    // Direction, script and face must agree with those the plan was built for; HarfBuzz requires
    // this when it executes a plan.
    hb_buffer_set_direction(buffer, key.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_iso15924_tag(key.script));
    hb_shape_plan_execute(plan, instance->hb_font(), buffer, features, 2);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    // Positions are taken as 1/64 font units. At size 16 with 1000 units per em the factor is
    // 0.016, so an advance of 32000 (500 units) becomes 8.
    double f = factor_per_upem / 64.0;
    ShapedText out;
    out.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        out.glyphs.push_back(ShapedGlyph{static_cast<float>(positions[i].x_offset * f),
                                         static_cast<float>(positions[i].y_offset * f),
                                         static_cast<std::uint16_t>(infos[i].codepoint),
                                         static_cast<float>(positions[i].x_advance * f)});
    }
    // Neighbouring glyphs with the same cluster value form one cluster, with glyph_end one past
    // its last glyph.
    for (unsigned i = 0; i < count;) {
        unsigned j = i;
        while (j < count && infos[j].cluster == infos[i].cluster)
            ++j;
        ShapedCluster cluster;
        cluster.glyph_start = i;
        cluster.glyph_end = j;
        cluster.text_start = infos[i].cluster;
        out.clusters.push_back(cluster);
        i = j;
    }
    auto length = static_cast<std::uint32_t>(text.size());
    for (std::size_t k = 0; k < out.clusters.size(); ++k) {
        ShapedCluster& cluster = out.clusters[k];
        // Right-to-left output comes in visual order, so text offsets fall and a cluster ends
        // where the one before it starts. Three two-byte letters give starts 4, 2, 0 and ends 6,
        // 4, 2.
        if (!key.rtl)
            cluster.text_end =
                k + 1 < out.clusters.size() ? out.clusters[k + 1].text_start : length;
        else
            cluster.text_end = k > 0 ? out.clusters[k - 1].text_start : length;
        // Keeps the range from running backwards; an empty range skips the decoding below.
        if (cluster.text_end < cluster.text_start)
            cluster.text_end = cluster.text_start;
        std::size_t pos = cluster.text_start;
        bool first = true;
        while (pos < cluster.text_end) {
            char32_t c = utf8_decode(text, pos);
            if (first)
                cluster.first_char = c;
            first = false;
            cluster.last_char = c;
            cluster.has_joiner = cluster.has_joiner || is_joiner(c);
        }
    }
    return out;
}

EmojiShapeRef emoji_shape_text(FontSystem& fonts, const LoadedFace& face, const ShapeKey& key,
                               std::string_view text)
{
    // Scaling by one em makes the shape independent of the text size; cluster_advance multiplies
    // by the size later.
    ShapedText shaped = shape_with_factor(fonts, face, key, text, 1.0 / face.face->units_per_em());
    auto shape = std::make_shared<EmojiShape>();
    for (const ShapedGlyph& glyph : shaped.glyphs) {
        // Drops glyph 0 when it takes no room. With a positive advance it stays, so a missing
        // glyph still counts in the glyph comparison for keycaps.
        if (glyph.glyph == 0 && !(glyph.x_advance > 0))
            continue;
        shape->glyphs.push_back(glyph);
    }
    if (shape->glyphs.empty())
        return nullptr;
    shape->slot = key.slot;
    return shape;
}

// Returns null when the text should not be drawn from the emoji font. U+FE0E anywhere asks for
// text style, and an ASCII start is accepted only with the keycap mark U+20E3, so a plain digit is
// refused.
EmojiShapeRef compute_emoji_shape(FontSystem& fonts, std::string_view text, std::int16_t opsz)
{
    if (text.empty() || text.find("\xEF\xB8\x8E") != std::string_view::npos)
        return nullptr;
    bool keycap = text.find("\xE2\x83\xA3") != std::string_view::npos;
    if (static_cast<unsigned char>(text[0]) < 0x80 && !keycap)
        return nullptr;
    std::uint8_t slot = fonts.collection.emoji_slot;
    const auto* loaded = find_loaded_slot(fonts, slot);
    if (loaded == nullptr)
        return nullptr;
    std::size_t pos = 0;
    char32_t first = utf8_decode(text, pos);
    // Only the first character is checked against the font; shaping deals with the rest.
    if (glyph_id_for_char(*loaded->face.face, first) == 0)
        return nullptr;
    ShapeKey key{slot, opsz, make_tag("Zyyy"), 0, 1};
    // Tries the keycap without U+FE0F first and takes it if it fuses into one glyph. Otherwise the
    // full text wins only with strictly fewer glyphs: 2 stripped against 1 full picks full, 2
    // against 2 picks stripped.
    if (keycap && text.find("\xEF\xB8\x8F") != std::string_view::npos) {
        std::string without;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t start = at;
            char32_t c = utf8_decode(text, at);
            if (c != 0xFE0F)
                without.append(text.substr(start, at - start));
        }
        EmojiShapeRef stripped = emoji_shape_text(fonts, loaded->face, key, without);
        if (stripped && stripped->glyphs.size() < 2)
            return stripped;
        EmojiShapeRef full = emoji_shape_text(fonts, loaded->face, key, text);
        if (full && (!stripped || full->glyphs.size() < stripped->glyphs.size()))
            return full;
        return stripped;
    }
    return emoji_shape_text(fonts, loaded->face, key, text);
}

} // namespace

// The farthest right edge in ems, not the sum of advances. Advances 1.2 and 0 with a second offset
// of -1.2 give edges 1.2 and 0, so the extent is 1.2.
float EmojiShape::extent() const
{
    float pen = 0;
    float extent = 0;
    for (const ShapedGlyph& glyph : glyphs) {
        extent = std::max(extent, pen + glyph.x_offset + glyph.x_advance);
        pen += glyph.x_advance;
    }
    return std::max(0.0f, extent);
}

ShapedText shape_text(FontSystem& fonts, const LoadedFace& face, const ShapeKey& key,
                      std::string_view text, float size)
{
    // Size 0 asks for results in font units.
    double factor = size == 0 ? 1.0 : static_cast<double>(size) / face.face->units_per_em();
    return shape_with_factor(fonts, face, key, text, factor);
}

// Caches one entry per text, holding the opsz it was shaped at; another opsz replaces it. Null
// results are cached too, so text refused as emoji is not examined again on a hit.
EmojiShapeRef shape_emoji_cluster(FontSystem& fonts, std::string_view text, float size)
{
    std::uint8_t slot = fonts.collection.emoji_slot;
    font_slot_resolve(fonts.collection.slots, slot);
    std::int16_t opsz = find_loaded_slot(fonts, slot) ? slot_opsz_coord(fonts, slot, size) : 0;
    std::string key(text);
    if (auto hit = fonts.emoji_current.find(key); hit != fonts.emoji_current.end()) {
        if (hit->second.opsz == opsz)
            return hit->second.shape;
    } else {
        // A full current generation becomes the previous one, discarding the older entries. Doing
        // this before the insertion keeps the current map within 1024 entries, and the clear is
        // needed because a moved-from map has unspecified contents.
        if (fonts.emoji_current.size() >= 1024) {
            fonts.emoji_previous = std::move(fonts.emoji_current);
            fonts.emoji_current.clear();
        }
        // An entry still in use moves back to the current generation and so survives the next
        // rotation. One with another opsz is dropped and shaped afresh.
        if (auto old = fonts.emoji_previous.find(key); old != fonts.emoji_previous.end()) {
            EmojiCacheEntry entry = std::move(old->second);
            fonts.emoji_previous.erase(old);
            if (entry.opsz == opsz) {
                EmojiShapeRef shape = entry.shape;
                fonts.emoji_current.emplace(std::move(key), std::move(entry));
                return shape;
            }
        }
    }
    EmojiShapeRef shape = compute_emoji_shape(fonts, text, opsz);
    fonts.emoji_current[std::move(key)] = EmojiCacheEntry{opsz, shape};
    return shape;
}

// `position` is the offset of the cluster's first byte in the context text, so each character is
// looked up at `position + at`. An empty cluster measures 0.
float cluster_advance(FontSystem& fonts, StyleKey style, const TextContext& context,
                      std::size_t position, std::string_view cluster)
{
    float size = style_size(style);
    if (EmojiShapeRef shape = shape_emoji_cluster(fonts, cluster, size))
        return shape->extent() * size;
    PunctRecord record{context.text, 0, 0, 0, 0};
    float total = 0;
    std::size_t pos = 0;
    while (pos < cluster.size()) {
        std::size_t at = pos;
        char32_t c = utf8_decode(cluster, pos);
        // Variation selectors, joiners and tag characters add no width of their own.
        if (c == 0xFE0E || c == 0xFE0F || c == 0x200D || is_tag_char(c))
            continue;
        total += glyph_char_info(fonts, style, record, position + at, c).advance;
    }
    return total;
}

bool script_needs_complex_shaping(std::uint32_t script)
{
    static constexpr const char tags[][5] = {
        "Arab", "Beng", "Deva", "Gujr", "Guru", "Hang", "Hebr", "Knda", "Laoo", "Mlym", "Orya",
        "Taml", "Telu", "Thai", "Tibt", "Khmr", "Mong", "Mymr", "Sinh", "Syrc", "Buhd", "Hano",
        "Tglg", "Tagb", "Limb", "Tale", "Bugi", "Khar", "Sylo", "Tfng", "Bali", "Nkoo", "Phag",
        "Cham", "Kali", "Lepc", "Rjng", "Saur", "Sund", "Egyp", "Java", "Kthi", "Mtei", "Lana",
        "Tavt", "Batk", "Brah", "Mand", "Cakm", "Plrd", "Shrd", "Takr", "Dupl", "Gran", "Khoj",
        "Sind", "Mahj", "Mani", "Modi", "Hmng", "Phlp", "Sidd", "Tirh", "Ahom", "Mult", "Adlm",
        "Bhks", "Marc", "Newa", "Gonm", "Soyo", "Zanb", "Dogr", "Gong", "Rohg", "Maka", "Medf",
        "Sogo", "Sogd", "Elym", "Nand", "Hmnp", "Wcho", "Chrs", "Diak", "Kits", "Yezi", "Cpmn",
        "Ougr", "Tnsa", "Toto", "Vith", "Kawi", "Nagm", "Gara", "Gukh", "Krai", "Onao", "Sunu",
        "Todr", "Tutg", "Berf", "Sidt", "Tayo", "Tols", "Jurc", "Pcun", "Seal"};
    for (const auto& tag : tags) {
        if (make_tag(tag) == script)
            return true;
    }
    return false;
}

// The tests run from cheap ranges to table lookups, and their order matters: an early range
// overrides the script test.
bool char_needs_run_shaping(char32_t c)
{
    if (c <= 0xA9)
        return false;
    if (c <= 0x058F)
        return is_alphabetic(c);
    auto in = [c](char32_t lo, char32_t hi) {
        return c >= lo && c <= hi;
    };
    // Hangul syllables leave here although "Hang" is in the script table, so that entry matters
    // for conjoining jamo such as U+1100.
    if (in(0xFF00, 0xFFEF) || in(0xFE30, 0xFE4F) || in(0xF900, 0xFAFF) || in(0xAC00, 0xD7AF) ||
        in(0x2E80, 0x9FFF) || in(0x1F000, 0x1FAFF) || in(0x20000, 0x3FFFF))
        return false;
    // Covers the Thai and Lao blocks whole, including U+0E3F, whose script is Common and would
    // miss the table.
    if (in(0x0E00, 0x0EFF))
        return true;
    // In general punctuation only the directional marks, embeddings, overrides and isolates count;
    // the joiner U+200D does not.
    if (in(0x2000, 0x206F))
        return c == 0x200E || c == 0x200F || in(0x202A, 0x202E) || in(0x2066, 0x2069);
    if (is_rtl_bidi_class(c))
        return true;
    return script_needs_complex_shaping(script_tag(c));
}

bool is_emoji_presentation_char(char32_t c)
{
    if (c == 0xFE0F || c == 0xE007F || is_skin_tone(c))
        return true;
    // U+231A is the lowest character with default emoji presentation, so lower ones skip the
    // lookup.
    return c >= 0x231A && has_emoji_presentation(c);
}

} // namespace vorn::render
