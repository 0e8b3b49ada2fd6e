/*
 * Finds a font slot and glyph for each character, works out its advance, and adds advances up to
 * the width of a text prefix. Lookup goes from the ASCII tables through the character cache and
 * the role's font chain to a system font. Measuring either reads a laid-out line or walks emoji
 * segments one by one, taking off half an em where full-width punctuation meets. Results are
 * cached in the shared FontSystem under keys built from slot numbers, so a slot must keep its
 * number while those entries live.
 */
#include "vorn-render/text/glyphs.h"

#include "quorv-core/text/utf8.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/fontconfig.h"
#include "vorn-render/text/unicode.h"
#include "vorn-render/text/weight.h"

#include <algorithm>

namespace vorn::render {

using quorv::core::utf8_decode;

namespace {

// Entry limit for the character, advance and ink class caches. A full cache is emptied whole just
// before the next insert.
constexpr std::size_t big_cache = 65536;

// Slot 2 with glyph 5 packs to 0x20005. glyph_font_for_char undoes this with a shift and a
// truncation when it hits the cache.
std::uint32_t pack_slot_glyph(std::uint8_t slot, std::uint16_t glyph)
{
    return (std::uint32_t(slot) << 16) | glyph;
}

/// System fallback for a character no chain slot has (step 6 of the lookup).
std::optional<std::pair<std::uint8_t, std::uint16_t>>
system_fallback(FontCollection& c, const FontRole& role, char32_t c32)
{
    if (is_control(c32))
        return std::nullopt;
    // Misses are counted per block of 256 code points, so U+4E2D counts under 0x4E. After four
    // misses the whole block is refused without asking fontconfig again.
    std::uint32_t block = c32 >> 8;
    auto misses = c.block_misses.find(block);
    if (misses != c.block_misses.end() && misses->second > 3)
        return std::nullopt;
    auto miss = [&] {
        std::uint8_t& count = c.block_misses[block];
        // Stops at 255 so the byte cannot wrap to 0 and reopen the block.
        if (count < 255)
            ++count;
        return std::nullopt;
    };
    auto source = fc_font_for_char(c32);
    if (!source)
        return miss();
    // A system font already opened with the same weight delta is used again instead of taking
    // another slot.
    for (const SystemFallback& entry : c.system_fallbacks) {
        if (entry.weight_delta != role.weight_delta || !font_source_equal(entry.source, *source))
            continue;
        if (const auto* loaded = c.slots[entry.slot].find_loaded()) {
            if (std::uint16_t glyph = loaded->face.face->glyph_for(c32))
                return std::pair{entry.slot, glyph};
        }
        // The same font is already in a slot and gave no glyph, so opening it again would not
        // help.
        return miss();
    }
    // Slot numbers are bytes, so the list must stay short enough for the new index to fit; at most
    // 32 slots go to system fonts.
    if (c.system_fallbacks.size() >= 32 || c.slots.size() >= 255)
        return miss();
    auto face = open_face(*source, role.weight_delta);
    if (!face)
        return miss();
    // Glyph 0 means the font lacks the character. Checking before the slot is added keeps a
    // useless face from using up a number.
    std::uint16_t glyph = face->face->glyph_for(c32);
    if (glyph == 0)
        return miss();
    FontSlot slot;
    slot.state = FontSlot::Loaded{std::move(*face), {}, *source, role.weight_delta, false};
    // Appending leaves the numbers of existing slots, and so the cached answers, valid.
    c.slots.push_back(std::move(slot));
    auto number = static_cast<std::uint8_t>(c.slots.size() - 1);
    c.system_fallbacks.push_back({*source, role.weight_delta, number});
    return std::pair{number, glyph};
}

// ASCII is settled by the first two tests; the Unicode table is asked only above 0x7F.
bool is_white_space_char(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c > 0x7F && is_white_space(c));
}

} // namespace

std::uint16_t glyph_id_for_char(const FaceHandle& face, char32_t c)
{
    return face.glyph_for(c);
}

// Fills one of two tables per role, upright and italic. The italic variant falls back to the
// primary slot unless the italic state is 1. A slot that is out of range or not loaded leaves the
// table as it was.
void role_ascii_table_fill(FontCollection& c, std::size_t role_index, int variant)
{
    const FontRole& role = c.roles[role_index];
    std::uint8_t slot =
        (variant == 1 && role.italic_state == 1) ? role.italic_slot : role.primary_slot;
    if (slot >= c.slots.size())
        return;
    const auto* loaded = c.slots[slot].find_loaded();
    if (loaded == nullptr)
        return;
    // Role 3 with variant 1 uses table 7; glyph_font_for_char computes the same index.
    AsciiTable& table = c.ascii_tables[role_index * 2 + std::size_t(variant)];
    for (char32_t ch = 0; ch < 128; ++ch) {
        std::uint16_t glyph = loaded->face.face->glyph_for(ch);
        // A missing glyph is stored with found 0, which sends the lookup on to the cache and the
        // chain.
        table[ch] = AsciiEntry{static_cast<std::uint16_t>(glyph != 0 ? 1 : 0), slot, glyph};
    }
}

// Returns the slot and glyph for a character without weight steps. A character that no font has
// gets the primary slot with glyph 0, and that answer is cached too, so the search is not repeated
// until the cache is emptied.
std::pair<std::uint8_t, std::uint16_t> glyph_font_for_char(FontSystem& fonts, std::uint8_t kind,
                                                           std::uint8_t number, bool italic,
                                                           char32_t ch)
{
    FontCollection& c = fonts.collection;
    std::size_t r = role_for_kind(fonts, kind, number);
    int v = (italic && role_italic_usable(fonts, r)) ? 1 : 0;
    std::size_t t = r * 2 + std::size_t(v);
    if (ch < 128) {
        const AsciiEntry& entry = c.ascii_tables[t][ch];
        if (entry.found == 1)
            return {entry.slot, entry.glyph};
    }
    // The table index sits above the 32 bits of the character, so roles and their italic variants
    // never share an entry.
    std::uint64_t key = (std::uint64_t(t) << 32) | ch;
    if (auto hit = c.char_cache.find(key); hit != c.char_cache.end())
        return {std::uint8_t(hit->second >> 16), std::uint16_t(hit->second)};

    std::vector<std::uint8_t> candidates;
    // Characters shown as emoji by default try the emoji font before the text fonts. The
    // comparison spares lower characters the property lookup.
    if (ch >= 0x231A && has_emoji_presentation(ch))
        candidates.push_back(c.emoji_slot);
    const FontRole& role = c.roles[r];
    // The italic face goes ahead of the chain, so upright fonts serve only what it lacks.
    if (v == 1)
        candidates.push_back(role.italic_slot);
    candidates.insert(candidates.end(), role.chain.begin(), role.chain.end());
    if (c.char_cache.size() >= big_cache)
        c.char_cache.clear();

    std::pair<std::uint8_t, std::uint16_t> answer{role.primary_slot, 0};
    bool found = false;
    for (std::uint8_t slot : candidates) {
        // Slots are resolved one at a time, and the loop ends at the first glyph, so later
        // candidates are left unresolved.
        font_slot_resolve(c.slots, slot);
        if (const auto* loaded = c.slots[slot].find_loaded()) {
            if (std::uint16_t glyph = loaded->face.face->glyph_for(ch)) {
                answer = {slot, glyph};
                found = true;
                break;
            }
        }
    }
    if (!found) {
        if (auto fallback = system_fallback(c, c.roles[r], ch))
            answer = *fallback;
    }
    c.char_cache[key] = pack_slot_glyph(answer.first, answer.second);
    return answer;
}

// Sizes are rounded to quarter pixels first, so q = 50 measures at 12.5. The cache holds the
// advance without steps, which lets all step values share one entry.
GlyphInfo glyph_advance_info(FontSystem& fonts, char32_t ch, std::uint8_t steps, std::uint8_t slot,
                             std::uint16_t glyph, float size)
{
    std::uint32_t q = size_quarter_pixels(size);
    float s = static_cast<float>(q) / 4.0f;
    std::uint64_t key = (std::uint64_t(slot) << 48) | (std::uint64_t(glyph) << 32) | q;
    float raw = 0;
    if (auto hit = fonts.advance_cache.find(key); hit != fonts.advance_cache.end()) {
        raw = hit->second;
    } else {
        if (fonts.advance_cache.size() >= big_cache)
            fonts.advance_cache.clear();
        // A slot that is not loaded gives an advance of 0, and that is cached as well.
        if (const auto* loaded = find_loaded_slot(fonts, slot)) {
            FaceRef face = slot_face_at_opsz(loaded->face, slot_opsz_coord(fonts, slot, s));
            // Font units scale by size over units per em: 1024 units of 2048 at size 16 give 8
            // pixels.
            raw = static_cast<float>(face->advance_units(glyph) * s / face->units_per_em());
        }
        fonts.advance_cache.emplace(key, raw);
    }
    // Each step widens the advance by 1/72 of the size, so 3 steps at size 12 add 0.5. White space
    // keeps its raw width.
    float advance = is_white_space_char(ch) ? raw : raw + s * float(steps) / 72.0f;
    return GlyphInfo{advance, raw, glyph, slot, steps};
}

GlyphInfo glyph_char_info(FontSystem& fonts, StyleKey style, PunctRecord& record,
                          std::size_t position, char32_t ch)
{
    std::uint8_t kind = style_family_kind(style);
    std::uint8_t number = style_family_number(style);
    std::int8_t level = style_weight_level(style);
    float size = style_size(style);
    std::size_t role = role_for_kind(fonts, kind, number);
    // Punctuation in a proportional role may get its own font choice. Without one, it goes through
    // the ordinary lookup below.
    if (is_punctuation_candidate(ch) && fonts.collection.roles[role].monospace == 0) {
        if (auto choice = punctuation_font_choice(record, fonts, style_word(style), position, ch))
            return glyph_advance_info(fonts, ch, result_steps(*choice), result_slot(*choice),
                                      result_glyph(*choice), size);
    }
    // Level 0 needs no steps; the other levels get slot, glyph and steps packed in one result.
    if (level == 0) {
        auto [slot, glyph] = glyph_font_for_char(fonts, kind, number, style_italic(style), ch);
        return glyph_advance_info(fonts, ch, 0, slot, glyph, size);
    }
    std::uint32_t r =
        glyph_font_for_char_weighted(fonts, kind, number, level, style_italic(style), ch);
    return glyph_advance_info(fonts, ch, result_steps(r), result_slot(r), result_glyph(r), size);
}

// Returns either a single code point or a whole emoji sequence and moves m_pos to its end.
// Characters read ahead but not taken are read again by the next call.
std::optional<EmojiSegment> EmojiSegmenter::next()
{
    if (m_pos >= m_text.size())
        return std::nullopt;
    std::size_t start = m_pos;
    std::size_t pos = m_pos;
    char32_t b = utf8_decode(m_text, pos);
    if (pos >= m_text.size()) {
        m_pos = pos;
        return EmojiSegment{start, pos, b, false};
    }
    std::size_t after_b = pos;
    char32_t d = utf8_decode(m_text, pos);
    bool extends = d == 0x200D || d == 0x20E3 || d == 0xFE0E || d == 0xFE0F || is_skin_tone(d) ||
                   is_tag_char(d) || (is_regional_indicator(b) && is_regional_indicator(d));
    // Quick way out for plain text: the next character cannot extend this one, so no scan is
    // needed.
    if (d <= 0x200C || (b != 0x200D && !extends)) {
        m_pos = after_b;
        return EmojiSegment{start, after_b, b, false};
    }
    std::size_t count = 1;
    std::size_t end = after_b;
    // Regional indicators are taken in pairs, so four in a row give two flags.
    if (is_regional_indicator(b)) {
        if (is_regional_indicator(d)) {
            count = 2;
            end = pos;
        }
    } else {
        // p is the last character taken and q the one before it. Some marks need both: in '1'
        // U+FE0F U+20E3 the keycap is admitted because p is the selector and q the digit.
        char32_t p = b;
        std::optional<char32_t> q;
        std::size_t scan = after_b;
        while (scan < m_text.size()) {
            std::size_t next = scan;
            char32_t m = utf8_decode(m_text, next);
            if (m < 0x0800 || m <= 0x200C)
                break;
            bool admitted = false;
            if (m == 0xFE0E || m == 0xFE0F)
                admitted = !(is_white_space(p) || is_control(p) || p == 0x200D);
            else if (m == 0x200D)
                admitted = (p >= 0x231A && has_emoji_presentation(p)) || p == 0xFE0F ||
                           is_skin_tone(p) || p == 0xE007F;
            else if (m == 0x20E3)
                admitted =
                    p == '#' || p == '*' || (p >= '0' && p <= '9') ||
                    (p == 0xFE0F && q && (*q == '#' || *q == '*' || (*q >= '0' && *q <= '9')));
            else if (is_skin_tone(m))
                admitted = p == 0xFE0F || is_emoji_modifier_base(p);
            else if (is_tag_char(m))
                admitted = is_tag_char(p) || p == 0x1F3F4;
            else
                admitted = p == 0x200D && q && is_emoji_any(m) &&
                           (has_emoji_presentation(*q) || *q == 0xFE0F || *q == 0xE007F ||
                            is_skin_tone(*q));
            if (!admitted)
                break;
            ++count;
            q = p;
            p = m;
            // Moves only past admitted characters, so a refused one starts the next segment.
            scan = next;
        }
        end = scan;
    }
    // Nothing was joined, so the first character goes out alone.
    if (count == 1) {
        m_pos = after_b;
        return EmojiSegment{start, after_b, b, false};
    }
    m_pos = end;
    return EmojiSegment{start, end, b, true};
}

// The ranges leave out the ideographic space U+3000 and the full-width digits and letters.
bool is_squeeze_punctuation(char32_t c)
{
    return (c >= 0x2018 && c <= 0x201F) || (c >= 0x3001 && c <= 0x303F) ||
           (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF1F) ||
           (c >= 0xFF3B && c <= 0xFF3D) || (c >= 0xFF5B && c <= 0xFF65);
}

// Optical size coordinate for a slot, cached per slot and quarter-pixel size. It is 0 when the
// slot is not loaded or has no such axis.
std::int16_t slot_opsz_coord(FontSystem& fonts, std::uint8_t slot, float size)
{
    const auto* loaded = find_loaded_slot(fonts, slot);
    if (loaded == nullptr || !loaded->face.has_opsz)
        return 0;
    std::uint32_t q = size_quarter_pixels(size);
    std::uint64_t key = (std::uint64_t(slot) << 32) | q;
    if (auto hit = fonts.opsz_cache.find(key); hit != fonts.opsz_cache.end())
        return hit->second;
    if (fonts.opsz_cache.size() >= 256)
        fonts.opsz_cache.clear();
    auto coord = static_cast<std::int16_t>(face_opsz_coord(loaded->face, size));
    fonts.opsz_cache.emplace(key, coord);
    return coord;
}

std::uint8_t punctuation_ink_class(FontSystem& fonts, std::uint8_t slot, std::uint16_t glyph,
                                   float size)
{
    std::int16_t opsz = slot_opsz_coord(fonts, slot, size);
    // The cast to 16 bits keeps a negative coordinate from spreading its sign over the glyph and
    // slot bits.
    std::uint64_t key =
        (std::uint64_t(slot) << 32) | (std::uint64_t(glyph) << 16) | std::uint16_t(opsz);
    if (auto hit = fonts.punct_class_cache.find(key); hit != fonts.punct_class_cache.end())
        return hit->second;
    if (fonts.punct_class_cache.size() >= big_cache)
        fonts.punct_class_cache.clear();
    // Stays 2 when the slot is not loaded or the glyph has no ink bounds, and class 2 is never
    // squeezed.
    std::uint8_t result = 2;
    if (const auto* loaded = find_loaded_slot(fonts, slot)) {
        FaceRef face = slot_face_at_opsz(loaded->face, opsz);
        double upem = face->units_per_em();
        double advance = face->advance_units(glyph) / upem;
        if (auto ink = face->ink_x_bounds(glyph)) {
            double x_min = ink->first / upem;
            double x_max = ink->second / upem;
            if (x_max <= 0.56 * advance)
                result = 1;
            else if (x_min >= 0.44 * advance)
                result = 0;
        }
    }
    fonts.punct_class_cache.emplace(key, result);
    return result;
}

namespace {

// True where blank space lies between the two inks. Class 1 is blank on its right, so it squeezes
// before 0 or 1; class 0 is blank on its left, so it squeezes after 0 or 1. A 0 followed by a 1
// has its inks close together already.
bool squeezes(std::uint8_t first, std::uint8_t second)
{
    return (first == 0 && second == 0) || (first == 1 && second != 2);
}

// ASCII letters and characters that need run shaping call for a laid-out line. Digits, spaces and
// ASCII punctuation alone do not.
bool needs_line(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = utf8_decode(text, pos);
        if (c < 0x80) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                return true;
        } else if (char_needs_run_shaping(c)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Width to take off a prefix because the character just after it squeezes against its last
// punctuation mark. It is 0 when no mark is pending or the text ends there.
float trailing_punctuation_squeeze(FontSystem& fonts, StyleKey style, std::string_view text,
                                   std::size_t end, const TrailingPunct& last)
{
    if (last.pending == 0 || end >= text.size())
        return 0;
    float size = style_size(style);
    std::size_t pos = end;
    char32_t next = utf8_decode(text, pos);
    if (!is_squeeze_punctuation(next))
        return 0;
    EmojiSegmenter segments(text.substr(end));
    auto segment = segments.next();
    // A mark that starts a longer sequence is drawn as one cluster and does not squeeze.
    if (!segment || segment->sequence)
        return 0;
    PunctRecord record{text, 0, 0, 0, 0};
    GlyphInfo info = glyph_char_info(fonts, style, record, end, next);
    // Both glyphs must be close to a full em wide, at least 18 pixels at size 20. Narrow forms
    // have no half em to give.
    if (last.advance < 0.9f * size || info.advance < 0.9f * size)
        return 0;
    std::uint8_t k1 = punctuation_ink_class(fonts, last.slot, last.glyph, size);
    std::uint8_t k2 = punctuation_ink_class(fonts, info.slot, info.glyph, size);
    return squeezes(k1, k2) ? 0.5f * size : 0.0f;
}

// Keeps one entry, for the last text and style, so measuring many prefixes of the same text lays
// it out once. start must not be greater than end, because the range length is an unsigned
// difference.
LineCacheAnswer text_line_cache_get(FontSystem& fonts, StyleKey style, std::string_view text,
                                    std::size_t start, std::size_t end)
{
    MeasureLineCache& cache = fonts.measure_line;
    std::uint8_t kind = style_family_kind(style);
    std::uint32_t q = size_quarter_pixels(style_size(style));
    // The family number takes part in the match only for kind 3.
    bool same = cache.valid && cache.text == text && cache.italic == style_italic_byte(style) &&
                cache.weight == style_weight_level(style) && cache.family == kind &&
                (kind != 3 || cache.family_number == style_family_number(style)) &&
                cache.size_q == q;
    if (!same) {
        cache.valid = true;
        cache.text.assign(text);
        cache.italic = style_italic_byte(style);
        cache.weight = style_weight_level(style);
        cache.family = kind;
        cache.family_number = style_family_number(style);
        cache.size_q = q;
        // A null line records that the text needs no layout, so later calls go straight to the
        // per-character form.
        cache.line = needs_line(text) ? layout_line(fonts, style, text, TextContext{text, 0},
                                                    TextDirection::Auto)
                                      : nullptr;
    }
    if (!cache.line)
        return {LineCacheAnswer::Form::PerCharacter, nullptr};
    // Without right-to-left runs, positions grow with the text and one line serves every prefix.
    if (!cache.line->has_rtl)
        return {LineCacheAnswer::Form::WholeLine, cache.line};
    if (start == 0 && end == text.size())
        return {LineCacheAnswer::Form::RangeLine, cache.line};
    std::string_view range = text.substr(start, end - start);
    if (!needs_line(range))
        return {LineCacheAnswer::Form::PerCharacter, nullptr};
    // A part of a line with right-to-left text can be ordered differently from the whole, so it is
    // laid out by itself, with the full text as context. This line is not cached.
    LaidOutLineRef line =
        layout_line(fonts, style, range, TextContext{text, start}, TextDirection::Auto);
    return {LineCacheAnswer::Form::RangeLine, line};
}

float text_measure_range(FontSystem& fonts, StyleKey style, std::string_view text, std::size_t end)
{
    LineCacheAnswer answer = text_line_cache_get(fonts, style, text, 0, end);
    float size = style_size(style);
    if (answer.form == LineCacheAnswer::Form::WholeLine) {
        const auto& clusters = answer.line->clusters;
        if (clusters.empty())
            return 0;
        // Relies on clusters being sorted by text_start. With clusters at 0, 1 and 4 and end = 2,
        // it finds the one at 4, so a cluster cut by end counts in full.
        auto it = std::lower_bound(clusters.begin(), clusters.end(), end,
                                   [](const LineCluster& cluster, std::size_t offset) {
                                       return cluster.text_start < offset;
                                   });
        float until = it == clusters.end() ? answer.line->width : it->glyph_x;
        return until - clusters.front().glyph_x;
    }
    TrailingPunct last;
    float width = 0;
    if (answer.form == LineCacheAnswer::Form::RangeLine) {
        width = answer.line->width;
        last = answer.line->trailing_punct;
    } else {
        PunctRecord record{text, 0, 0, 0, 0};
        // The cut starts at 0, so segment offsets are also valid in the full text, which is what
        // the lookups receive.
        EmojiSegmenter segments(text.substr(0, end));
        while (auto segment = segments.next()) {
            std::string_view piece = text.substr(segment->start, segment->end - segment->start);
            if (segment->sequence) {
                width += cluster_advance(fonts, style, TextContext{text, 0}, segment->start, piece);
                // A sequence breaks the run of punctuation, so nothing squeezes across it.
                last = {};
                continue;
            }
            GlyphInfo info = glyph_char_info(fonts, style, record, segment->start, segment->first);
            width += info.advance;
            if (is_squeeze_punctuation(segment->first)) {
                // Two squeezing marks of 20 pixels at size 20 measure 30 together. Each further
                // mark is compared with the one just before it.
                if (last.pending == 1 && last.advance >= 0.9f * size &&
                    info.advance >= 0.9f * size &&
                    squeezes(punctuation_ink_class(fonts, last.slot, last.glyph, size),
                             punctuation_ink_class(fonts, info.slot, info.glyph, size)))
                    width -= 0.5f * size;
                last = TrailingPunct{1, info.glyph, info.slot, info.advance};
            } else {
                last = {};
            }
        }
    }
    // Takes off the squeeze with the character after end as well, so the prefix ends where that
    // character will start.
    return width - trailing_punctuation_squeeze(fonts, style, text, end, last);
}

} // namespace vorn::render
