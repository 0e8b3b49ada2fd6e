/*
 * Turns UTF-8 text in one style into a positioned line of glyphs and clusters, and caches the
 * result. A line missing from both cache generations is built in stages: bidi level runs, then
 * emoji and text segments, then runs of one font and script, then shaping. Left-to-right or
 * automatic-direction ASCII skips the first two stages. The stages append to one shared
 * LineBuilder and must do so in visual order, because the pen and the pending punctuation carry
 * over from one append to the next. Shaped words have a cache of their own, holding results that
 * do not depend on the final pixel size.
 */
#include "vorn-render/text/line.h"

#include "quorv-core/assert.h"
#include "quorv-core/text/utf8.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/unicode.h"
#include "vorn-render/text/weight.h"

#include <algorithm>
#include <array>
#include <unicode/ubidi.h>

namespace vorn::render {

using quorv::core::utf8_decode;

namespace {

// State passed through the layout stages. Cluster and run offsets are bytes into `text`, while
// punctuation choices are made at `context.offset` plus that offset, inside the surrounding text.
struct LineBuilder {
    LaidOutLine line;
    // Pixel x where the next cluster starts; squeezing punctuation can move it back.
    float pen = 0;
    std::string_view text;
    TextContext context;
    float size = 0;
};

// A byte range of the builder's text that is shaped with one font slot and one script.
struct FontRun {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint32_t script = 0;
    std::uint8_t slot = 0;
    // Nonzero means the weight level already went into the choice of `slot` and `synthetic_steps`,
    // so shape_font_run uses both as they are. Zero leaves the weight to shape_font_run, which
    // then ignores `synthetic_steps`.
    std::uint8_t weight_chosen = 0;
    std::uint8_t synthetic_steps = 0;
};

// Decides which clusters get no emboldening advance. No-break spaces (0xA0, 0x202F) count as white
// space here, but the zero-width space 0x200B does not.
bool is_layout_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Such characters do not pin a run to a script: they join the script around them, and a run made
// up of them can still take on a real one.
bool is_common_or_inherited(std::uint32_t script)
{
    return script == make_tag("Zyyy") || script == make_tag("Zinh");
}

// Appends shaped clusters at the pen. `scale` turns shaped units into pixels, `extra` is the
// emboldening advance in pixels, and `base` shifts cluster offsets from the shaped piece to the
// whole text.
void line_append_shaped(FontSystem& fonts, LineBuilder& b, const ShapedText& shaped,
                        std::size_t base, std::uint8_t slot, bool rtl, float scale, float extra)
{
    float size = b.size;
    for (const ShapedCluster& cluster : shaped.clusters) {
        float p = b.pen;
        float x = p;
        float glyph_x = p;
        bool has_glyphs = cluster.glyph_end > cluster.glyph_start;
        // A reference into the line, so a mark that ends one word or font run can still squeeze
        // with the first mark of the next append.
        TrailingPunct& pending = b.line.trailing_punct;
        if (pending.pending != 0 && has_glyphs && !rtl &&
            is_squeeze_punctuation(cluster.first_char)) {
            float first_advance = shaped.glyphs[cluster.glyph_start].x_advance * scale + extra;
            // Both marks must be nearly full width. At size 16 the limit is 14.4 pixels, so a mark
            // 8 pixels wide is left alone.
            if (pending.advance >= 0.9f * size && first_advance >= 0.9f * size) {
                std::uint8_t k1 = punctuation_ink_class(fonts, pending.slot, pending.glyph, size);
                std::uint8_t k2 = punctuation_ink_class(
                    fonts, slot, shaped.glyphs[cluster.glyph_start].glyph, size);
                // A closing mark has its blank half on the right, so the previous cluster gives up
                // the space. At size 16 with the pen at 32, its width drops from 16 to 8 and the
                // new cluster starts at 24.
                if (k1 == 1 && k2 != 2 && !b.line.clusters.empty()) {
                    b.line.clusters.back().width -= 0.5f * size;
                    b.pen = p - 0.5f * size;
                    x = b.pen;
                    glyph_x = b.pen;
                } else if (k1 == 0 && k2 == 0) {
                    // Between two opening marks the blank is in the new mark's left half. The
                    // previous cluster keeps its width and `x` stays at 32, while the glyph is
                    // drawn from 24; a 16-pixel advance then ends at 40, giving this cluster a
                    // width of 8.
                    b.pen = p - 0.5f * size;
                    glyph_x = b.pen;
                }
            }
        }
        auto first_glyph = static_cast<std::uint32_t>(b.line.glyphs.size());
        float last_advance = 0;
        std::uint16_t last_glyph = 0;
        for (std::size_t g = cluster.glyph_start; g < cluster.glyph_end; ++g) {
            const ShapedGlyph& glyph = shaped.glyphs[g];
            // A joiner cluster can hold glyph 0 entries; skipping them avoids both a missing-glyph
            // box and its advance.
            if (glyph.glyph == 0 && cluster.has_joiner)
                continue;
            b.line.glyphs.push_back(LineGlyph{cluster.first_char, b.pen + glyph.x_offset * scale,
                                              glyph.y_offset * scale, glyph.glyph, slot});
            b.pen += glyph.x_advance * scale;
        }
        if (has_glyphs) {
            last_glyph = shaped.glyphs[cluster.glyph_end - 1].glyph;
            last_advance = shaped.glyphs[cluster.glyph_end - 1].x_advance * scale + extra;
        }
        // Whatever is not left-to-right squeeze punctuation with glyphs clears the pending mark,
        // so only directly adjacent marks squeeze.
        if (has_glyphs && !rtl && is_squeeze_punctuation(cluster.last_char))
            pending = TrailingPunct{1, last_glyph, slot, last_advance};
        else
            pending = TrailingPunct{};
        // Added once per cluster, not per glyph, so a base with its marks widens by a single step.
        if (!is_layout_white_space(cluster.first_char))
            b.pen += extra;
        b.line.clusters.push_back(LineCluster{static_cast<std::uint32_t>(base + cluster.text_start),
                                              static_cast<std::uint32_t>(base + cluster.text_end),
                                              x, b.pen - x, glyph_x, first_glyph,
                                              static_cast<std::uint8_t>(rtl ? 1 : 0)});
    }
}

// Folds the key fields and then the word's bytes into one value, by xor and multiply for each
// byte. Different words can still collide, so shape_word_cached compares the stored key and word
// before it trusts a hit.
std::uint64_t word_hash(const ShapeKey& key, std::string_view word)
{
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (i * 8)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    mix(key.slot);
    // The cast stops sign extension: a coordinate of -1 is mixed as 0xFFFF, not as eight 0xFF
    // bytes.
    mix(std::uint16_t(key.opsz));
    mix(key.script);
    mix(key.rtl);
    mix(key.ligatures);
    for (char ch : word) {
        h ^= static_cast<unsigned char>(ch);
        h *= 1099511628211ull;
    }
    return h;
}

// Returns the shaping of a word from a two-generation cache, shaping it on a miss. It is shaped
// with size 0 and stays in font units, so one entry serves every size that shares the same `opsz`;
// the caller scales it.
ShapedTextRef shape_word_cached(FontSystem& fonts, const LoadedFace& face, const ShapeKey& key,
                                std::string_view word)
{
    WordShapeCache& cache = fonts.word_cache;
    // Rotation drops the older generation at once and keeps the newer one as a fallback. The check
    // runs before the insertion, so the last entry added may overshoot the budget.
    if (cache.used_bytes > cache.budget_bytes) {
        cache.previous = std::move(cache.current);
        cache.current.clear();
        cache.used_bytes = 0;
    }
    std::uint64_t hash = word_hash(key, word);
    auto account = [&](const WordEntry& entry) {
        // Estimates memory from vector capacities, not sizes, since the capacity is what is
        // allocated. A 5-byte word with room for 5 clusters and 5 glyphs costs 5 + 200 + 80 + 96 =
        // 381.
        cache.used_bytes += entry.word.size() + 40 * entry.shaped->clusters.capacity() +
                            16 * entry.shaped->glyphs.capacity() + 96;
    };
    auto found = cache.current.find(hash);
    if (found == cache.current.end()) {
        if (auto old = cache.previous.find(hash); old != cache.previous.end()) {
            // A hit in the older generation moves to the current one and is charged again, so
            // words in use survive the next rotation. The entry must be moved out before the erase
            // destroys it.
            WordEntry entry = std::move(old->second);
            cache.previous.erase(old);
            account(entry);
            found = cache.current.emplace(hash, std::move(entry)).first;
        } else {
            WordEntry entry{hash, std::string(word), key,
                            std::make_shared<ShapedText>(shape_text(fonts, face, key, word, 0))};
            account(entry);
            found = cache.current.emplace(hash, std::move(entry)).first;
        }
    }
    const WordEntry& entry = found->second;
    if (entry.key == key && entry.word == word)
        return entry.shaped;
    // On a hash collision the entry already there stays, and this word is shaped afresh on each
    // call without being cached.
    return std::make_shared<ShapedText>(shape_text(fonts, face, key, word, 0));
}

// Settles the final slot and emboldening of one run, then shapes it either whole or piece by piece
// through the word cache, appending to the line.
void shape_font_run(FontSystem& fonts, std::uint32_t word, StyleKey style, const FontRun& run,
                    bool rtl, LineBuilder& b)
{
    std::int8_t level = std::int8_t(std::uint8_t(word >> 24));
    std::uint8_t slot = run.slot;
    std::uint8_t steps = 0;
    std::string_view text = b.text.substr(run.start, run.end - run.start);
    if (run.weight_chosen != 0) {
        steps = run.synthetic_steps;
    } else {
        // Emoji get level 0, so they are neither switched to another weight nor emboldened.
        std::int8_t g = run.slot == fonts.collection.emoji_slot ? 0 : level;
        if (g != 0) {
            auto [found, variant] = slot_weight_variant(fonts, run.slot, g);
            const auto* base = find_loaded_slot(fonts, run.slot);
            const auto* heavier = found ? find_loaded_slot(fonts, variant) : nullptr;
            // Fallback when no usable variant is found: embolden synthetically by the level.
            // Negative levels clamp to 0, since a lighter weight cannot be made this way.
            steps = static_cast<std::uint8_t>(std::max<int>(g, 0));
            if (base != nullptr && heavier != nullptr) {
                // The variant is taken only if it has a glyph for every character the base font
                // has; otherwise part of the run would lose its glyphs. Characters missing from
                // both fonts do not count against it.
                bool complete = true;
                std::size_t pos = 0;
                while (pos < text.size() && complete) {
                    char32_t c = utf8_decode(text, pos);
                    if (base->face.face->glyph_for(c) != 0 && heavier->face.face->glyph_for(c) == 0)
                        complete = false;
                }
                if (complete) {
                    slot = variant;
                    steps = 0;
                }
            }
        }
    }
    const auto* loaded = find_loaded_slot(fonts, slot);
    // An unloaded slot adds nothing, so the run's bytes get no cluster and no width.
    if (loaded == nullptr)
        return;
    std::int16_t opsz = slot_opsz_coord(fonts, slot, b.size);
    std::size_t role = role_for_kind(fonts, style_family_kind(style), style_family_number(style));
    bool simple_script = run.script == make_tag("Zinh") || run.script == make_tag("Grek") ||
                         run.script == make_tag("Cyrl") || run.script == make_tag("Latn") ||
                         run.script == make_tag("Zyyy");
    // Ligatures are turned off only for monospace roles in these simple scripts, where joining
    // letters would break the column grid. Other scripts keep them even in a monospace role.
    std::uint8_t ligatures = simple_script && fonts.collection.roles[role].monospace != 0 ? 0 : 1;
    ShapeKey key{slot, opsz, run.script, static_cast<std::uint8_t>(rtl ? 1 : 0), ligatures};
    // Each step widens a cluster by 1/72 of the size: 3 steps at size 24 add 1 pixel.
    float extra = float(steps) * 0.041666668f / 3.0f * b.size;

    bool word_path = true;
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    // Left-to-right ASCII in a simple script skips this scan. Otherwise a single character that
    // depends on its neighbours sends the whole run to run shaping, since cutting it into pieces
    // would lose the joining.
    if (rtl || script_needs_complex_shaping(run.script) || !ascii) {
        std::size_t pos = 0;
        while (pos < text.size() && word_path) {
            char32_t c = utf8_decode(text, pos);
            if (char_needs_run_shaping(c) || is_joining_mark(c))
                word_path = false;
        }
    }
    if (!word_path) {
        // Shaped at the real size, so the result is already in pixels and the scale is 1.
        ShapedText shaped = shape_text(fonts, loaded->face, key, text, b.size);
        line_append_shaped(fonts, b, shaped, run.start, slot, rtl, 1.0f, extra);
        return;
    }
    ShapeKey word_key = key;
    word_key.rtl = 0;
    // Converts font units to pixels: at size 16 with 1000 units per em the scale is 0.016, so an
    // advance of 500 becomes 8 pixels.
    float scale = b.size == 0 ? 1.0f : b.size / float(loaded->face.face->units_per_em());
    // These scripts are written without spaces between words, so whole stretches would seldom
    // repeat in the cache; single characters do.
    bool per_char = run.script == make_tag("Kana") || run.script == make_tag("Hira") ||
                    run.script == make_tag("Hani");
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        // Each space is a piece of its own: "a  b" becomes "a", " ", " ", "b". A word's cache
        // entry therefore does not depend on the spaces around it.
        if (text[pos] == ' ') {
            ++pos;
        } else if (per_char) {
            utf8_decode(text, pos);
        } else {
            while (pos < text.size() && text[pos] != ' ')
                ++pos;
        }
        std::string_view piece = text.substr(start, pos - start);
        // Longer pieces are shaped directly, so they do not fill the word cache.
        if (piece.size() <= 256) {
            ShapedTextRef shaped = shape_word_cached(fonts, loaded->face, word_key, piece);
            line_append_shaped(fonts, b, *shaped, run.start + start, slot, false, scale, extra);
        } else {
            ShapedText shaped = shape_text(fonts, loaded->face, word_key, piece, 0);
            line_append_shaped(fonts, b, shaped, run.start + start, slot, false, scale, extra);
        }
    }
}

// Splits a byte range into font runs. Each character extends the last run if it can stay there;
// otherwise a font is selected for it, and it merges if the result agrees with the last run or
// opens a new one. `word` packs kind, number, the italic bit and the signed weight level from the
// low byte up.
void itemize_font_runs(FontSystem& fonts, std::uint32_t word, StyleKey style, std::size_t start,
                       std::size_t end, bool rtl, LineBuilder& b)
{
    auto kind = std::uint8_t(word);
    auto number = std::uint8_t(word >> 8);
    bool italic = ((word >> 16) & 1) != 0;
    auto level = std::int8_t(std::uint8_t(word >> 24));
    std::size_t role = role_for_kind(fonts, kind, number);
    // Monospace roles skip the context-dependent punctuation choice, so their lines record no
    // checkpoints.
    bool punct_enabled = fonts.collection.roles[role].monospace == 0;
    bool pending_cjk = false;
    PunctRecord record{b.context.text, 0, 0, 0, 0};
    std::vector<FontRun> runs;
    std::size_t pos = start;
    while (pos < end) {
        std::size_t s = pos;
        char32_t c = utf8_decode(b.text, pos);
        std::size_t e = pos;
        bool ascii = c < 0x80;
        std::uint32_t script = script_tag(c);
        bool real_script = !is_common_or_inherited(script);
        bool ambiguous = punct_enabled && is_punctuation_candidate(c);
        bool joins = is_joining_mark(c);

        if (!runs.empty()) {
            FontRun& last = runs.back();
            const auto* last_loaded = find_loaded_slot(fonts, last.slot);
            // A strict character must go through font selection. Otherwise it may stay in the last
            // run's font simply because that font has a glyph for it.
            bool strict = real_script || ambiguous || pending_cjk || last.weight_chosen != 0 ||
                          last.slot == fonts.collection.emoji_slot || last_loaded == nullptr;
            if (strict) {
                // A joining mark stays with its base even if the font may lack it, since a cluster
                // split across two fonts could not be shaped together.
                if (joins) {
                    last.end = e;
                    continue;
                }
            } else {
                bool mapped = last_loaded->face.face->glyph_for(c) != 0;
                if (mapped || joins) {
                    // Set when a CJK-context character joins a run that has no real script yet. It
                    // makes the next character strict, so that character's font is selected
                    // instead of inherited.
                    pending_cjk = !ascii && mapped && is_common_or_inherited(last.script) &&
                                  is_cjk_context_char(c);
                    last.end = e;
                    continue;
                }
            }
        }

        std::uint8_t slot = 0;
        std::uint8_t weight_chosen = 0;
        std::uint8_t steps = 0;
        bool chosen = false;
        if (ambiguous) {
            auto choice = punctuation_font_choice(record, fonts, word, b.context.offset + s, c);
            PunctChoice checkpoint;
            if (choice) {
                checkpoint = PunctChoice{1, result_glyph(*choice), result_slot(*choice),
                                         result_steps(*choice)};
                slot = result_slot(*choice);
                steps = result_steps(*choice);
                weight_chosen = level != 0 ? 1 : 0;
                chosen = true;
            }
            // Recorded even when no choice was made, because a cached line is also invalid if
            // another context would now produce one.
            b.line.checkpoints.push_back(
                PunctCheckpoint{static_cast<std::uint32_t>(s), checkpoint});
        }
        if (!chosen && level != 0) {
            std::uint32_t r = glyph_font_for_char_weighted(fonts, kind, number, level, italic, c);
            slot = result_slot(r);
            steps = result_steps(r);
            weight_chosen = 1;
        } else if (!chosen) {
            slot = glyph_font_for_char(fonts, kind, number, italic, c).first;
        }

        if (!runs.empty()) {
            FontRun& last = runs.back();
            // Steps are compared only for runs whose weight is settled; for the others
            // shape_font_run works them out for the whole run.
            bool same_font = last.slot == slot && last.weight_chosen == weight_chosen &&
                             (weight_chosen == 0 || last.synthetic_steps == steps);
            if (same_font) {
                if (!real_script) {
                    if (!(ascii || pending_cjk || !is_common_or_inherited(last.script)))
                        pending_cjk = is_cjk_context_char(c);
                    last.end = e;
                    continue;
                }
                // A run without a real script takes on the first one it meets: "(" followed by "a"
                // in the same font becomes one Latn run. A Cyrillic letter after Latin text opens
                // a new run.
                if (last.script == script || is_common_or_inherited(last.script)) {
                    last.script = script;
                    pending_cjk = !ascii && is_cjk_context_char(c);
                    last.end = e;
                    continue;
                }
            }
        }
        runs.push_back(FontRun{s, e, script, slot, weight_chosen, steps});
        pending_cjk = !ascii && is_cjk_context_char(c);
    }
    // The pen moves left to right, so right-to-left runs are appended last one first. Characters
    // within a run stay in logical order for the shaper.
    if (rtl)
        std::reverse(runs.begin(), runs.end());
    for (const FontRun& run : runs)
        shape_font_run(fonts, word, style, run, rtl, b);
}

// Shortcut for text where each character resolves to the same slot: the whole text becomes one
// run. The first character that resolves elsewhere hands the full text to itemize_font_runs, which
// is possible because nothing has been appended yet.
void layout_ascii(FontSystem& fonts, StyleKey style, LineBuilder& b)
{
    std::string_view text = b.text;
    if (text.empty())
        return;
    std::uint32_t word = style_word(style);
    auto kind = style_family_kind(style);
    auto number = style_family_number(style);
    bool italic = style_italic(style);
    std::uint8_t first =
        glyph_font_for_char(fonts, kind, number, italic, static_cast<unsigned char>(text[0])).first;
    // Indexed by byte, so the text must be ASCII; layout_line_uncached checks that. Each distinct
    // character is looked up once, however long the text is.
    std::array<bool, 128> seen{};
    bool letters = false;
    for (char ch : text) {
        auto byte = static_cast<unsigned char>(ch);
        letters = letters || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        if (seen[byte])
            continue;
        seen[byte] = true;
        if (glyph_font_for_char(fonts, kind, number, italic, byte).first != first) {
            itemize_font_runs(fonts, word, style, 0, text.size(), false, b);
            return;
        }
    }
    // The weight is left unsettled, so shape_font_run picks a variant or emboldens. One letter
    // anywhere makes the run Latn: "a1" is Latn, "123" is Zyyy.
    FontRun run{0, text.size(), letters ? make_tag("Latn") : make_tag("Zyyy"), first, 0, 0};
    shape_font_run(fonts, word, style, run, false, b);
}

// Lays out one stretch of a single direction. Emoji sequences that shape as a unit become segments
// of their own; the text between them is joined into the longest possible segments and itemized.
void layout_level_run(FontSystem& fonts, StyleKey style, std::size_t start, std::size_t end,
                      bool rtl, LineBuilder& b)
{
    struct Segment {
        std::size_t start;
        std::size_t end;
        EmojiShapeRef emoji;
    };
    std::vector<Segment> segments;
    EmojiSegmenter walker(b.text.substr(start, end - start));
    while (auto item = walker.next()) {
        std::size_t s = start + item->start;
        std::size_t e = start + item->end;
        // A null shape is not an error: the sequence falls back to ordinary text and merges with
        // the text segment before it.
        EmojiShapeRef shape =
            item->sequence ? shape_emoji_cluster(fonts, b.text.substr(s, e - s), b.size) : nullptr;
        if (shape) {
            segments.push_back({s, e, shape});
        } else if (!segments.empty() && !segments.back().emoji) {
            segments.back().end = e;
        } else {
            segments.push_back({s, e, nullptr});
        }
    }
    if (rtl)
        std::reverse(segments.begin(), segments.end());
    std::uint32_t word = style_word(style);
    for (const Segment& segment : segments) {
        if (!segment.emoji) {
            itemize_font_runs(fonts, word, style, segment.start, segment.end, rtl, b);
            continue;
        }
        std::size_t pos = segment.start;
        char32_t first = utf8_decode(b.text, pos);
        auto first_glyph = static_cast<std::uint32_t>(b.line.glyphs.size());
        float p = b.pen;
        // Emoji shapes are relative to the em, so offsets and advances are multiplied by the size
        // alone.
        for (const ShapedGlyph& glyph : segment.emoji->glyphs) {
            b.line.glyphs.push_back(LineGlyph{first, p + glyph.x_offset * b.size,
                                              glyph.y_offset * b.size, glyph.glyph,
                                              segment.emoji->slot});
            p += glyph.x_advance * b.size;
        }
        float width = segment.emoji->extent() * b.size;
        // The whole sequence becomes one cluster, however many glyphs it has. Its width comes from
        // extent(), not from the advances summed in `p`.
        b.line.clusters.push_back(LineCluster{
            static_cast<std::uint32_t>(segment.start), static_cast<std::uint32_t>(segment.end),
            b.pen, width, b.pen, first_glyph, static_cast<std::uint8_t>(rtl ? 1 : 0)});
        b.pen += width;
        // An emoji separates punctuation, so a mark before it must not squeeze with one after it.
        b.line.trailing_punct.pending = 0;
    }
}

/// Runs the bidi algorithm per paragraph and lays out its level runs in visual order.
void layout_bidi(FontSystem& fonts, StyleKey style, TextDirection direction, LineBuilder& b)
{
    std::string_view text = b.text;
    std::u16string utf16;
    // Maps UTF-16 indices, which ICU reports, to byte offsets. Both halves of a surrogate pair map
    // to the character's start, and a final entry holds the text size so exclusive ends can be
    // looked up. "a", U+1F600, "b" gives 0, 1, 1, 5, 6.
    std::vector<std::size_t> byte_at;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = utf8_decode(text, pos);
        if (c >= 0x10000) {
            utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            byte_at.push_back(start);
            byte_at.push_back(start);
        } else {
            utf16.push_back(static_cast<char16_t>(c));
            byte_at.push_back(start);
        }
    }
    byte_at.push_back(text.size());
    UErrorCode error = U_ZERO_ERROR;
    UBiDi* para = ubidi_openSized(static_cast<int32_t>(utf16.size()), 0, &error);
    UBiDi* line = ubidi_open();
    // The default level lets the first strong character decide the direction, or left to right if
    // there is none.
    UBiDiLevel level = direction == TextDirection::LeftToRight   ? 0
                       : direction == TextDirection::RightToLeft ? 1
                                                                 : UBIDI_DEFAULT_LTR;
    // ICU keeps a pointer to the text instead of copying it, so `utf16` must stay alive and
    // unchanged until `para` is closed.
    ubidi_setPara(para, reinterpret_cast<const UChar*>(utf16.data()),
                  static_cast<int32_t>(utf16.size()), level, nullptr, &error);
    // ICU calls do nothing once the error code holds a failure, so this check also covers
    // ubidi_openSized. The fallback treats the text as one left-to-right run.
    if (U_FAILURE(error)) {
        ubidi_close(line);
        ubidi_close(para);
        layout_level_run(fonts, style, 0, text.size(), false, b);
        return;
    }
    int32_t paragraphs = ubidi_countParagraphs(para);
    for (int32_t i = 0; i < paragraphs; ++i) {
        int32_t p_start = 0;
        int32_t p_end = 0;
        UBiDiLevel p_level = 0;
        ubidi_getParagraphByIndex(para, i, &p_start, &p_end, &p_level, &error);
        // The first paragraph sets the direction of the whole line. Later paragraphs continue at
        // the same pen.
        if (i == 0)
            b.line.direction = p_level & 1;
        UErrorCode line_error = U_ZERO_ERROR;
        ubidi_setLine(para, p_start, p_end, line, &line_error);
        if (U_FAILURE(line_error))
            continue;
        int32_t runs = ubidi_countRuns(line, &line_error);
        for (int32_t r = 0; r < runs; ++r) {
            int32_t logical = 0;
            int32_t length = 0;
            UBiDiDirection run_direction = ubidi_getVisualRun(line, r, &logical, &length);
            // Visual runs are indexed relative to the line, so the paragraph start is added before
            // mapping back to bytes.
            std::size_t s = byte_at[std::size_t(p_start + logical)];
            std::size_t e = byte_at[std::size_t(p_start + logical + length)];
            layout_level_run(fonts, style, s, e, run_direction == UBIDI_RTL, b);
        }
    }
    // The line object refers to data held by `para`, so it is closed first.
    ubidi_close(line);
    ubidi_close(para);
}

// The family number takes part only for family 3; for other families two keys match even if their
// numbers differ.
bool key_matches(const LineKey& a, const LineKey& b)
{
    return a.family == b.family && a.weight == b.weight && a.italic == b.italic &&
           a.size_q == b.size_q && a.direction == b.direction &&
           (a.family != 3 || a.family_number == b.family_number);
}

// Finds a reusable line in one generation without changing the cache. The map is keyed by text
// alone, and each text holds a list of variants that differ in style, direction or punctuation
// choices.
LaidOutLineRef line_cache_lookup(FontSystem& fonts, int generation, const LineKey& key,
                                 StyleKey style, std::string_view text, const TextContext& context)
{
    auto& map = generation == 0 ? fonts.line_cache.current : fonts.line_cache.previous;
    if (map.empty())
        return nullptr;
    auto found = map.find(std::string(text));
    if (found == map.end())
        return nullptr;
    for (const auto& [variant_key, line] : found->second) {
        if (!key_matches(variant_key, key))
            continue;
        // Without checkpoints the surrounding text had no influence. If both the cached line and
        // this request cover their full context, the contexts are the same text.
        if (line->checkpoints.empty() || (text.size() == context.text.size() && line->full_context))
            return line;
        bool holds = true;
        // Repeats each recorded punctuation choice in the new context. The line is reused only if
        // font slot, glyph and steps all agree, or if there was no choice both then and now.
        for (const PunctCheckpoint& checkpoint : line->checkpoints) {
            PunctRecord record{context.text, 0, 0, 0, 0};
            std::size_t at = checkpoint.offset;
            char32_t c = utf8_decode(text, at);
            auto now = punctuation_font_choice(record, fonts, style_word(style),
                                               context.offset + checkpoint.offset, c);
            const PunctChoice& before = checkpoint.choice;
            if (now) {
                if (before.found == 0 || before.slot != result_slot(*now) ||
                    before.glyph != result_glyph(*now) || before.steps != result_steps(*now))
                    holds = false;
            } else if (before.found != 0) {
                holds = false;
            }
            if (!holds)
                break;
        }
        if (holds)
            return line;
    }
    return nullptr;
}

} // namespace

// Builds a line without consulting the line cache; shaped words are still cached. The context
// affects punctuation fonts only and adds no glyphs.
LaidOutLine layout_line_uncached(FontSystem& fonts, StyleKey style, std::string_view text,
                                 const TextContext& context, TextDirection direction)
{
    LineBuilder b;
    b.text = text;
    b.context = context;
    // Uses the same quarter-pixel size as the cache key, so requests that share a key get the same
    // geometry: 53 quarters is 13.25 pixels.
    b.size = static_cast<float>(size_quarter_pixels(style_size(style))) / 4.0f;
    // The limit of 0x7E sends the control character 0x7F through the bidi path.
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char ch) { return static_cast<unsigned char>(ch) <= 0x7E; });
    if (direction != TextDirection::RightToLeft && ascii) {
        b.line.direction = 0;
        layout_ascii(fonts, style, b);
    } else {
        // A starting value that layout_bidi replaces with the resolved direction; it remains for
        // empty text or when the bidi algorithm fails.
        b.line.direction = direction == TextDirection::RightToLeft ? 1 : 0;
        if (!text.empty())
            layout_bidi(fonts, style, direction, b);
    }
    LaidOutLine& line = b.line;
    // Finished lines may stay in the cache for long, so spare capacity is released.
    line.glyphs.shrink_to_fit();
    line.clusters.shrink_to_fit();
    line.checkpoints.shrink_to_fit();
    line.width = b.pen;
    line.full_context = context.text.size() == text.size();
    line.has_rtl = std::any_of(line.clusters.begin(), line.clusters.end(),
                               [](const LineCluster& cluster) { return cluster.rtl != 0; });
    return std::move(b.line);
}

// Cached entry point. It tries the current generation, then the previous one, then lays the line
// out, and stores the result in the current generation.
LaidOutLineRef layout_line(FontSystem& fonts, StyleKey style, std::string_view text,
                           const TextContext& context, TextDirection direction)
{
    LineKey key{size_quarter_pixels(style_size(style)),
                style_italic_byte(style),
                style_weight_level(style),
                style_family_kind(style),
                style_family_number(style),
                static_cast<std::uint8_t>(direction)};
    if (auto line = line_cache_lookup(fonts, 0, key, style, text, context))
        return line;
    LineCache& cache = fonts.line_cache;
    // Rotation comes before the second lookup, so `previous` is then the generation that just
    // missed, and a line held only by the dropped one is laid out again.
    if (cache.insertions >= 2048) {
        cache.previous = std::move(cache.current);
        cache.current.clear();
        cache.insertions = 0;
    }
    LaidOutLineRef line = line_cache_lookup(fonts, 1, key, style, text, context);
    if (!line)
        line = std::make_shared<LaidOutLine>(
            layout_line_uncached(fonts, style, text, context, direction));
    // Appends instead of replacing, since one key can have several lines with different
    // punctuation choices. Lines promoted from the previous generation are shared, not copied, and
    // count as insertions too.
    cache.current[std::string(text)].emplace_back(key, line);
    ++cache.insertions;
    return line;
}

} // namespace vorn::render
