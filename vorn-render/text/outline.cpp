/*
 * Finds a font face for a query (family name, file, bytes, fallback index or font source) and
 * returns glyph outlines and vertical metrics in fractions of an em. outline_face_resolve turns a
 * query into an index into the state's faces and remembers the answer, misses included.
 * glyph_outline_path then caches each outline under that index and the glyph id. All of this lives
 * in one OutlineFontState that callers pass in. A fallback index finds a face only after
 * outline_fallback_sources has filled the list, so that call comes first.
 */
#include "vorn-render/text/outline.h"

#include "vorn-render/text/candidates.h"
#include "vorn-render/text/family.h"
#include "vorn-render/text/font_data.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/raster_ft.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <hb.h>

namespace vorn::render {

quorv::Guarded<OutlineFontState>& outline_font_state()
{
    // Never destroyed: the preview may ask from a thread that runs late at exit.
    static auto* state = new quorv::Guarded<OutlineFontState>();
    return *state;
}

namespace {

std::string ascii_lower(std::string_view s)
{
    std::string out(s);
    // The cast matters for UTF-8 names: bytes from 0x80 up can be negative as char, and
    // std::tolower is undefined for such values.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Decides whether a remembered resolution answers a new query. Family names ignore ASCII case.
// Font bytes match by address and size, not by content, so two copies of one font count as
// different queries.
bool same_query(const OutlineQuery& a, const OutlineQuery& b)
{
    // Equal indexes guarantee that std::get on the second query finds the same alternative and
    // doesn't throw.
    if (a.what.index() != b.what.index())
        return false;
    return std::visit(
        [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b.what);
            if constexpr (std::is_same_v<T, OutlineQuery::Family>)
                return ascii_lower(x.name) == ascii_lower(y.name);
            else if constexpr (std::is_same_v<T, OutlineQuery::File>)
                return same_path(x.path, y.path);
            else if constexpr (std::is_same_v<T, OutlineQuery::Bytes>)
                return x.bytes.get() == y.bytes.get() &&
                       (x.bytes ? x.bytes->size() : 0) == (y.bytes ? y.bytes->size() : 0);
            else if constexpr (std::is_same_v<T, OutlineQuery::Fallback>)
                return x.index == y.index;
            else
                return font_source_equal(x, y);
        },
        a.what);
}

// Prefers a real italic to a slanted upright. When the source isn't italic, or its traits can't be
// read, the first companion that opens replaces the face; if none does, the upright face stays and
// is marked for slanting.
std::optional<OutlineFace> open_outline_face(const FontSource& source, std::int16_t increase,
                                             bool italic)
{
    auto face = open_face(source, increase);
    if (!face)
        return std::nullopt;
    bool slant = false;
    if (italic) {
        auto traits = font_source_traits(source);
        if (!traits || !traits->italic) {
            slant = true;
            for (const FontSource& companion : italic_companion_sources(source, *face->face)) {
                if (auto other = open_face(companion, increase)) {
                    face = std::move(other);
                    slant = false;
                    break;
                }
            }
        }
    }
    OutlineFace out;
    // Has to come before the move below, which empties the face that FreeType is opened from.
    out.ft = FtFace::open(face->face);
    if (!out.ft)
        return std::nullopt;
    out.face = std::move(*face);
    out.synthetic_slant = slant;
    return out;
}

std::optional<OutlineFace> resolve_query(OutlineFontState& state, const OutlineQuery& query,
                                         std::uint16_t weight, bool italic)
{
    // The weight is passed on as a difference from regular: 700 gives 300, and 300 gives -100.
    auto increase = std::int16_t(int(weight) - 400);
    if (const auto* family = std::get_if<OutlineQuery::Family>(&query.what)) {
        if (auto styled = family_resolve_styled(family->name, weight > 599, italic)) {
            auto& [source, traits] = *styled;
            // Here the difference is taken from the face actually found. A request for 700 adds
            // nothing to a real bold face but 300 to a regular one, and 600 on a bold face gives
            // -100.
            auto delta = std::int16_t(int(weight) - (traits.bold ? 700 : 400));
            auto face = open_face(source, delta);
            if (!face)
                return std::nullopt;
            OutlineFace out;
            out.ft = FtFace::open(face->face);
            if (!out.ft)
                return std::nullopt;
            out.face = std::move(*face);
            out.synthetic_slant = italic && !traits.italic;
            return out;
        }
        // Reached only when the family has no styled match. A styled match that fails to open ends
        // the query above.
        if (auto source = family_resolve(family->name))
            return open_outline_face(*source, increase, italic);
        return std::nullopt;
    }
    std::optional<FontSource> source;
    if (const auto* file = std::get_if<OutlineQuery::File>(&query.what)) {
        std::error_code error;
        // The error_code overload reports a bad path as false instead of throwing, so it becomes
        // an ordinary miss.
        if (std::filesystem::is_regular_file(file->path, error))
            source = FontSource{file->path, std::nullopt, std::nullopt};
    } else if (const auto* bytes = std::get_if<OutlineQuery::Bytes>(&query.what)) {
        if (bytes->bytes)
            source = FontSource{memory_font_register(bytes->bytes), std::nullopt, std::nullopt};
    } else if (const auto* fallback = std::get_if<OutlineQuery::Fallback>(&query.what)) {
        // Before the list is built, or past its end, the index finds nothing, and the caller
        // remembers that miss.
        if (state.fallback_sources && fallback->index < state.fallback_sources->size())
            source = (*state.fallback_sources)[fallback->index];
    } else {
        source = std::get<FontSource>(query.what);
    }
    if (!source)
        return std::nullopt;
    return open_outline_face(*source, increase, italic);
}

} // namespace

std::pair<bool, std::size_t> outline_face_resolve(OutlineFontState& state,
                                                  const OutlineQuery& query,
                                                  const OutlineRequest& request)
{
    std::uint8_t italic = request.italic ? 1 : 0;
    for (const OutlineResolution& r : state.resolutions) {
        if (r.weight == request.weight && r.italic == italic && same_query(r.query, query))
            return {r.found, r.face};
    }
    // Everything is dropped together, because resolutions and outline keys both refer to faces by
    // index; keeping either would tie old entries to new faces. A face number is therefore good
    // only until the next resolve.
    if (state.resolutions.size() >= OutlineFontState::resolution_limit) {
        state.resolutions.clear();
        state.faces.clear();
        state.outlines.clear();
        state.outline_bytes = 0;
    }
    // family_bytes plays no part in matching a remembered answer, so these fonts are registered
    // only when a query is actually resolved.
    for (const auto& bytes : request.family_bytes) {
        if (bytes)
            memory_font_register(bytes);
    }
    OutlineResolution resolution{query, request.weight, italic, false, 0};
    if (auto face = resolve_query(state, query, request.weight, request.italic)) {
        resolution.found = true;
        resolution.face = state.faces.size();
        state.faces.push_back(std::move(*face));
    }
    // Stored even when nothing was found, so that a failed lookup isn't repeated for the same
    // query, weight and slant.
    state.resolutions.push_back(resolution);
    return {resolution.found, resolution.face};
}

std::optional<OutlineEntry> glyph_outline_path(OutlineFontState& state,
                                               const OutlineRequest& request,
                                               const OutlineQuery& query)
{
    auto [found, number] = outline_face_resolve(state, query, request);
    if (!found)
        return std::nullopt;
    OutlineFace& face = state.faces[number];
    std::uint16_t glyph = glyph_id_for_char(*face.face.face, request.character);
    // Glyph 0 is the font's missing-glyph box, so the character counts as absent and the caller
    // can try another font.
    if (glyph == 0)
        return std::nullopt;
    // Glyph ids fit in 16 bits, so the face number goes above them: face 2 with glyph 36 gives
    // 131108.
    std::uint64_t key = std::uint64_t(number) << 16 | glyph;
    if (auto hit = state.outlines.find(key); hit != state.outlines.end())
        return hit->second;
    double upem = face.face.face->units_per_em();
    // Slanting shifts a point right by a quarter of its height. At 2048 units per em, the point
    // (100, 1024) becomes x = 356 / 2048, about 0.174, and y = -0.5, since font coordinates grow
    // upwards and the result grows downwards. The advance stays unslanted.
    double k = face.synthetic_slant ? 0.25 : 0.0;
    OutlineEntry entry;
    entry.advance = float(face.face.face->advance_units(glyph) / upem);
    GlyphPath path;
    if (ft_unscaled_outline(face.ft->get(), glyph, path)) {
        auto elements = std::make_shared<std::vector<OutlineElement>>();
        std::size_t p = 0;
        for (std::uint8_t verb : path.verbs) {
            OutlineElement e;
            // The verb is cast directly, so the path verbs and OutlineElement::Kind must keep the
            // same numbering.
            e.kind = OutlineElement::Kind(verb);
            float* targets[3][2] = {{&e.x1, &e.y1}, {&e.x2, &e.y2}, {&e.x3, &e.y3}};
            std::size_t n = path_verb_points(verb);
            // Points are a flat list of x and y values that p walks through across all verbs. The
            // second condition stops at the end of a list that is too short.
            for (std::size_t i = 0; i < n && p + 1 < path.points.size(); ++i, p += 2) {
                double x = path.points[p];
                double y = path.points[p + 1];
                *targets[i][0] = float((x + k * y) / upem);
                *targets[i][1] = float(-y / upem);
            }
            elements->push_back(e);
        }
        entry.count = elements->size();
        entry.elements = std::move(elements);
    }
    std::uint64_t cost = 28 * entry.count + 24;
    // Only the outlines are dropped here; the faces stay, so the key just computed remains valid.
    // The new entry is stored even if it exceeds the limit alone.
    if (state.outline_bytes + cost > OutlineFontState::outline_limit) {
        state.outlines.clear();
        state.outline_bytes = 0;
    }
    state.outline_bytes += cost;
    state.outlines.insert_or_assign(key, entry);
    return entry;
}

std::optional<OutlineMetrics> outline_face_metrics(OutlineFontState& state,
                                                   const OutlineRequest& request,
                                                   const OutlineQuery& query)
{
    auto [found, number] = outline_face_resolve(state, query, request);
    if (!found)
        return std::nullopt;
    const FaceHandle& face = *state.faces[number].face.face;
    double upem = face.units_per_em();
    // The face's vertical pair by the same preference as the font metrics.
    auto os2 = face.table(HB_TAG('O', 'S', '/', '2'));
    auto hhea = face.table(HB_TAG('h', 'h', 'e', 'a'));
    auto i16 = [](std::span<const std::uint8_t> t, std::size_t at) {
        // Font tables are big-endian. The bytes FF 38 form 0xFF38, which the signed cast turns
        // into -200. Neither reader checks bounds, so the table size has to be tested first.
        return double(std::int16_t(std::uint16_t(t[at] << 8 | t[at + 1])));
    };
    auto u16 = [](std::span<const std::uint8_t> t, std::size_t at) {
        return double(std::uint16_t(t[at] << 8 | t[at + 1]));
    };
    double ascender = 0, descender = 0;
    // The size checks cover the last field read: 72 bytes reach the typographic descender at 70,
    // 78 the Windows descent at 76, and 88 the x-height at 86. Bit 7 of the selection flags at 62
    // asks for the typographic pair.
    bool typo = os2.size() >= 72;
    bool use_typo = typo && (std::uint32_t(u16(os2, 62)) & 0x80) != 0;
    if (use_typo) {
        ascender = i16(os2, 68), descender = i16(os2, 70);
    } else if (hhea.size() >= 8 && (i16(hhea, 4) != 0 || i16(hhea, 6) != 0)) {
        ascender = i16(hhea, 4), descender = i16(hhea, 6);
    } else if (typo && (i16(os2, 68) != 0 || i16(os2, 70) != 0)) {
        ascender = i16(os2, 68), descender = i16(os2, 70);
    } else if (os2.size() >= 78) {
        // The Windows descent is stored as a positive distance below the baseline, so it is
        // negated to match the other two pairs.
        ascender = u16(os2, 74), descender = -u16(os2, 76);
    }
    OutlineMetrics metrics;
    metrics.ascent = float(ascender / upem);
    metrics.descent = float(-descender / upem);
    // The x-height field exists from version 2 of the OS/2 table. Without a positive value, half
    // an em is used.
    double x_height = os2.size() >= 88 && u16(os2, 0) >= 2 ? i16(os2, 86) : 0;
    metrics.x_height = x_height > 0 ? float(x_height / upem) : 0.5f;
    return metrics;
}

// Built once and then kept, even when outline_face_resolve clears its caches, so an index into the
// list keeps its meaning for Fallback queries.
const std::vector<FontSource>& outline_fallback_sources(OutlineFontState& state)
{
    if (state.fallback_sources)
        return *state.fallback_sources;
    FontCandidates candidates = font_candidates_unix({}, {}, std::nullopt);
    std::vector<FontSource> out;
    // Drops duplicates and keeps the first position, so a source that is both an interface font
    // and a script fallback stays at its earlier place.
    auto add = [&](const FontSource& source) {
        for (const FontSource& have : out) {
            if (font_source_equal(have, source))
                return;
        }
        out.push_back(source);
    };
    for (const FontSource& s : candidates.ui_primary)
        add(s);
    for (const FontSource& s : candidates.ui_remainder)
        add(s);
    for (const ScriptFallback& script : candidates.script_fallbacks) {
        // For each script, fonts found by pattern go before the listed candidates.
        for (const FontSource& s : family_lookup_with_timeout(script.pattern))
            add(s);
        for (const FontSource& s : script.candidates)
            add(s);
    }
    state.fallback_sources = std::move(out);
    return *state.fallback_sources;
}

} // namespace vorn::render
