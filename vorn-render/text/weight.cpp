/*
 * Picks the font slot and glyph for a character at a given weight, and decides when punctuation
 * should take the font of a CJK neighbour. The weighted lookup starts from the unweighted choice,
 * swaps in a heavier or lighter variant of that slot where one can be opened, and caches the
 * packed result. The punctuation code scans the text around a mark, then sends the neighbour it
 * finds through the same lookup. Both work on the shared font collection, whose slot table can
 * grow during a call, so pointers into it must not be kept across these calls.
 */
#include "vorn-render/text/weight.h"

#include "quorv-core/text/utf8.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/unicode.h"

#include <cmath>
#include <limits>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace vorn::render {

using quorv::core::utf8_decode;

// Tries a real weight variant of the chosen slot first. If there is none, or it lacks the
// character, the original slot and glyph stay and the level is passed on as steps: level 3 gives 3
// steps, level -2 gives 0.
std::uint32_t glyph_font_for_char_weighted(FontSystem& fonts, std::uint8_t kind,
                                           std::uint8_t number, std::int8_t level, bool italic,
                                           char32_t c)
{
    FontCollection& col = fonts.collection;
    std::size_t r = role_for_kind(fonts, kind, number);
    // An italic request on a role whose italic face is unusable shares the upright cache entries.
    // The first such call for a role may run the width test in role_italic_usable.
    int v = (italic && role_italic_usable(fonts, r)) ? 1 : 0;
    // Two indexes per role, upright then italic: role 2 in italic gives 5.
    std::size_t t = r * 2 + std::size_t(v);
    // Level 3 is weight 700. ASCII at that level has a directly indexed table; other combinations
    // go through the hash map.
    if (level == 3 && c < 128 && col.weighted_ascii_tables[t][c].valid == 1)
        return col.weighted_ascii_tables[t][c].result;
    // Character in bits 0-31, level in 32-39, role and italic from 40 up. The cast to an unsigned
    // byte turns level -1 into 0xFF; a sign-extended value would overwrite the role bits.
    std::uint64_t key = (std::uint64_t(t) << 40) | (std::uint64_t(std::uint8_t(level)) << 32) | c;
    if (auto hit = col.weighted_char_cache.find(key); hit != col.weighted_char_cache.end())
        return hit->second;

    auto [slot, glyph] = glyph_font_for_char(fonts, kind, number, italic, c);
    std::uint32_t result = 0;
    bool done = false;
    // A missing glyph and the emoji face have no use for a weight variant, so both drop to the
    // fallback below.
    if (glyph != 0 && slot != col.emoji_slot) {
        auto [found, variant] = slot_weight_variant(fonts, slot, level);
        if (found) {
            if (const auto* loaded = find_loaded_slot(fonts, variant)) {
                // The glyph is looked up again in the variant's own face. Steps are 0 here because
                // the variant already carries the weight.
                if (std::uint16_t g = loaded->face.face->glyph_for(c)) {
                    result = weighted_result(0, variant, g);
                    done = true;
                }
            }
        }
    }
    if (!done) {
        // Negative levels clamp to 0, since steps can only add weight.
        std::uint8_t steps = (glyph == 0 || slot == col.emoji_slot)
                                 ? 0
                                 : static_cast<std::uint8_t>(std::max<int>(level, 0));
        result = weighted_result(steps, slot, glyph);
    }
    if (level == 3 && c < 128) {
        col.weighted_ascii_tables[t][c] = WeightedAsciiEntry{1, result};
    } else {
        // The map is emptied as a whole at 65536 entries. This costs only repeated lookups, as
        // results can be worked out again.
        if (col.weighted_char_cache.size() >= 65536)
            col.weighted_char_cache.clear();
        col.weighted_char_cache.emplace(key, result);
    }
    return result;
}

// Finds or opens the slot holding this slot's face at another weight level. The answer is stored
// on the base slot, failures included, so open_face runs at most once per level for a base. An
// out-of-range or unloaded slot returns false without being recorded, so a later call can still
// succeed.
std::pair<bool, std::uint8_t> slot_weight_variant(FontSystem& fonts, std::uint8_t slot,
                                                  std::int8_t level)
{
    FontCollection& col = fonts.collection;
    if (slot >= col.slots.size())
        return {false, 0};
    auto* base = col.slots[slot].find_loaded();
    if (base == nullptr)
        return {false, 0};
    for (const auto& variant : base->variants) {
        if (variant.level == level)
            return {variant.found != 0, variant.slot};
    }
    std::pair<bool, std::uint8_t> answer{false, 0};
    // Slot numbers are one byte, so the table stops at 256 entries and the last variant can get
    // number 255.
    if (base->source && col.slots.size() < 256 && slot != col.emoji_slot) {
        // Added up as int because the sum can leave the 16-bit range. Level 3 on a base with delta
        // 0 asks for 300; level -3 with delta 50 asks for -250.
        int wide = int(level) * 100 + int(base->weight_delta);
        auto increase = static_cast<std::int16_t>(
            std::clamp<int>(wide, std::numeric_limits<std::int16_t>::min(),
                            std::numeric_limits<std::int16_t>::max()));
        auto face = open_face(*base->source, increase);
        float sign = level > 0 ? 1.0f : level < 0 ? -1.0f : 0.0f;
        // Keeps the new face only if its weight really moved in the requested direction. With a
        // base gain of 0, level 3 accepts a gain of 300 but rejects 0, which is what a face that
        // cannot vary would report. Level 0 has sign 0 and is never accepted.
        if (face && (face->weight_gained - base->face.weight_gained) * sign > 0) {
            bool italic = base->italic;
            // A slot listed as the companion in an italic pair counts as italic even if its own
            // flag is unset, and the variant inherits that.
            for (const auto& [companion, pair_base] : col.italic_pairs)
                italic = italic || companion == slot;
            std::int16_t delta = base->weight_delta;
            FontSlot added;
            added.state = FontSlot::Loaded{std::move(*face), {}, std::nullopt, delta, italic};
            col.slots.push_back(std::move(added));
            answer = {true, static_cast<std::uint8_t>(col.slots.size() - 1)};
        }
    }
    // The push above may have moved the slot table: look the base up again.
    col.slots[slot].find_loaded()->variants.push_back(
        FontSlot::Variant{level, static_cast<std::uint8_t>(answer.first ? 1 : 0), answer.second});
    return answer;
}

// Width of '0' as a fraction of the em, so faces with different units compare directly: 600 of
// 1000 and 1229 of 2048 both give about 0.6.
double face_zero_advance_em(const FaceHandle& face)
{
    std::uint16_t glyph = face.glyph_for('0');
    if (face.coords().empty())
        return face.advance_units(glyph) / double(face.units_per_em());
    // All-zero coordinates select the default instance, so the current weight setting cannot
    // change the measured width.
    std::vector<int> zeros(face.coords().size(), 0);
    FaceRef plain = face.with_coords(zeros);
    return plain->advance_units(glyph) / double(plain->units_per_em());
}

// Runs the width test once per role and remembers the outcome in two fields: tested with state
// still 1 means passed, while a failure resets the state to 0 and later calls stop at the first
// check.
bool role_italic_usable(FontSystem& fonts, std::size_t r)
{
    FontCollection& col = fonts.collection;
    FontRole& role = col.roles[r];
    if (role.italic_state != 1)
        return false;
    if (role.italic_tested != 0)
        return true;
    role.italic_tested = 1;
    // The italic slot is resolved before the lookups below. If either face is not loaded, the role
    // fails just as it does on a width mismatch.
    font_slot_resolve(col.slots, role.italic_slot);
    const auto* italic = find_loaded_slot(fonts, role.italic_slot);
    const auto* primary = find_loaded_slot(fonts, role.primary_slot);
    if (italic != nullptr && primary != nullptr) {
        // Read from the default instance: the zero's width decides whether the italic face
        // keeps columns aligned.
        double a = face_zero_advance_em(*primary->face.face);
        double b = face_zero_advance_em(*italic->face.face);
        // The tolerance is in em: widths 0.600 and 0.604 pass, 0.600 and 0.610 do not. At 16
        // pixels it amounts to 0.08 pixel per column.
        if (std::abs(a - b) <= 0.005) {
            role_ascii_table_fill(col, r, 1);
            return true;
        }
    }
    col.roles[r].italic_state = 0;
    return false;
}

// The context scans look straight through these characters. For a U+2014 that follows U+201D and a
// Han character, the quote is skipped and the Han character becomes the context.
bool is_punctuation_candidate(char32_t c)
{
    switch (c) {
    case 0x00A1:
    case 0x00A7:
    case 0x00B6:
    case 0x00B7:
    case 0x00BF:
    case 0x2010:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2016:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2020:
    case 0x2021:
    case 0x2022:
    case 0x2024:
    case 0x2025:
    case 0x2026:
    case 0x2027:
    case 0x2030:
    case 0x2032:
    case 0x2033:
    case 0x2035:
    case 0x203B:
    case 0x203E:
        return true;
    default:
        return false;
    }
}

bool is_cjk_context_char(char32_t c)
{
    UErrorCode error = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &error);
    if (U_SUCCESS(error) &&
        (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
         script == USCRIPT_HANGUL || script == USCRIPT_BOPOMOFO))
        return true;
    // The ranges catch characters whose script is shared rather than CJK, such as the ideographic
    // comma U+3001, and also serve when the script lookup fails.
    auto in = [c](char32_t lo, char32_t hi) {
        return c >= lo && c <= hi;
    };
    return in(0x2E80, 0x2EFF) || in(0x2F00, 0x2FDF) || in(0x2FF0, 0x2FFF) || in(0x3000, 0x30FF) ||
           in(0x3190, 0x319F) || in(0x31C0, 0x31EF) || in(0x3200, 0x33FF) || in(0xFE10, 0xFE1F) ||
           in(0xFE30, 0xFE6F) || in(0xFF01, 0xFF9F) || in(0xFFE0, 0xFFE6) || in(0x1F200, 0x1F2FF);
}

namespace {

// Ends the context and quote searches, so a mark never takes its font from another line.
bool is_line_break(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

/// Steps back one character from `pos` (which must be above 0).
std::size_t previous_start(std::string_view text, std::size_t pos)
{
    // Moves at least one byte, then over continuation bytes to the lead byte. Malformed text that
    // begins with a continuation byte still stops at 0.
    do {
        --pos;
    } while (pos > 0 && quorv::core::utf8_is_continuation(static_cast<unsigned char>(text[pos])));
    return pos;
}

// Result of looking for the nearest meaningful character beside a mark. `ch` stays empty when the
// scan ends at a line break, at the edge of the text or at the limit.
struct ContextScan {
    std::optional<char32_t> ch;
    std::size_t repeats = 0;
    // Characters read, including the line break or context character that ended the scan.
    std::size_t scanned = 0;
    bool hit_limit = false;
    /// Forward scans: the end of the last directly following copy of the mark.
    std::size_t run_end = 0;
};

// Counts the copies of `d` that follow directly, then skips white space and punctuation candidates
// up to the first other character. For two U+2026, two spaces and a Han character it reports 2
// repeats, 5 scanned and the Han character.
ContextScan next_context_char(std::string_view text, std::size_t from, char32_t d)
{
    ContextScan scan;
    scan.run_end = from;
    bool adjacent = true;
    std::size_t pos = from;
    while (pos < text.size()) {
        // Reached only with text left to read, so a text that ends after exactly 256 characters
        // does not set the flag.
        if (scan.scanned >= 256) {
            scan.hit_limit = true;
            break;
        }
        std::size_t at = pos;
        char32_t c = utf8_decode(text, pos);
        ++scan.scanned;
        if (is_line_break(c))
            break;
        if (adjacent && c == d) {
            ++scan.repeats;
            scan.run_end = pos;
            continue;
        }
        // From here on, a further copy of the mark is no longer part of the run.
        adjacent = false;
        if (is_white_space(c) || is_punctuation_candidate(c))
            continue;
        (void)at;
        scan.ch = c;
        break;
    }
    return scan;
}

ContextScan prev_context_char(std::string_view text, std::size_t before, char32_t d)
{
    ContextScan scan;
    bool adjacent = true;
    std::size_t pos = before;
    while (pos > 0) {
        if (scan.scanned >= 256) {
            scan.hit_limit = true;
            break;
        }
        pos = previous_start(text, pos);
        // Decoding advances its index, so it gets a copy; `pos` must stay on the character's start
        // for the next step back.
        std::size_t at = pos;
        char32_t c = utf8_decode(text, at);
        ++scan.scanned;
        if (is_line_break(c))
            break;
        if (adjacent && c == d) {
            ++scan.repeats;
            continue;
        }
        adjacent = false;
        if (is_white_space(c) || is_punctuation_candidate(c))
            continue;
        scan.ch = c;
        break;
    }
    return scan;
}

/// The font chosen for a context character in the style, as a weighted result.
std::uint32_t context_font(FontSystem& fonts, std::uint32_t word, char32_t c)
{
    // Unpacks the layout built by style_word: 0x03010001 is the editor family, number 0, italic,
    // level 3.
    auto kind = std::uint8_t(word);
    auto number = std::uint8_t(word >> 8);
    bool italic = ((word >> 16) & 1) != 0;
    auto level = std::int8_t(std::uint8_t(word >> 24));
    if (level != 0)
        return glyph_font_for_char_weighted(fonts, kind, number, level, italic, c);
    auto [slot, glyph] = glyph_font_for_char(fonts, kind, number, italic, c);
    return weighted_result(0, slot, glyph);
}

/// The context character's font when it is CJK and its font maps every one of `marks`.
std::optional<std::uint32_t> cjk_font_mapping(FontSystem& fonts, std::uint32_t word,
                                              std::optional<char32_t> context,
                                              std::initializer_list<char32_t> marks, char32_t d)
{
    if (!context || !is_cjk_context_char(*context))
        return std::nullopt;
    std::uint32_t chosen = context_font(fonts, word, *context);
    if (result_glyph(chosen) == 0)
        return std::nullopt;
    const auto* loaded = find_loaded_slot(fonts, result_slot(chosen));
    if (loaded == nullptr)
        return std::nullopt;
    // Asking for both quotes of a pair here keeps the opening and closing mark from ending up in
    // different fonts.
    for (char32_t mark : marks) {
        if (loaded->face.face->glyph_for(mark) == 0)
            return std::nullopt;
    }
    // The neighbour's steps carry over, so the mark gets the same added weight as the text beside
    // it.
    return weighted_result(result_steps(chosen), result_slot(chosen),
                           loaded->face.face->glyph_for(d));
}

// True for a mark with a letter or digit on both sides, as in "don’t". At the very start or end of
// the text it is false, which also keeps the decoding in bounds.
bool quote_is_apostrophe(std::string_view text, std::size_t position, std::size_t after)
{
    if (position == 0 || after >= text.size())
        return false;
    std::size_t before = previous_start(text, position);
    char32_t left = utf8_decode(text, before);
    std::size_t pos = after;
    char32_t right = utf8_decode(text, pos);
    return is_letter_or_digit(left) && is_letter_or_digit(right);
}

// Finds the other half of the pair, then judges both marks from the same surroundings so that they
// agree: the character before the opening quote, then the one after the closing quote, and the
// quoted text only if neither exists.
std::optional<std::uint32_t> quotation_choice(FontSystem& fonts, std::uint32_t word,
                                              std::string_view text, std::size_t position,
                                              std::size_t after, char32_t d)
{
    bool opening = d == 0x2018 || d == 0x201C;
    char32_t partner = d == 0x2018 ? 0x2019 : d == 0x2019 ? 0x2018 : d == 0x201C ? 0x201D : 0x201C;
    bool single = d == 0x2018 || d == 0x2019;
    // Find the partner, counting nested copies of the mark itself.
    std::optional<std::pair<std::size_t, std::size_t>> partner_at;
    // For “a “b” c” searched from the first mark, the inner opening quote raises the depth to 1
    // and its closing quote brings it back to 0, so the last mark is the partner.
    int depth = 0;
    std::size_t count = 0;
    if (opening) {
        std::size_t pos = after;
        while (pos < text.size() && count < 256) {
            std::size_t at = pos;
            char32_t c = utf8_decode(text, pos);
            ++count;
            if (is_line_break(c))
                break;
            // An apostrophe must not close a single quote: ‘don’t’ pairs with its final mark.
            if (single && c == 0x2019 && quote_is_apostrophe(text, at, pos))
                continue;
            if (c == d) {
                ++depth;
            } else if (c == partner) {
                if (depth == 0) {
                    partner_at = std::pair{at, pos};
                    break;
                }
                --depth;
            }
        }
    } else {
        std::size_t pos = position;
        while (pos > 0 && count < 256) {
            pos = previous_start(text, pos);
            std::size_t end = pos;
            char32_t c = utf8_decode(text, end);
            ++count;
            if (is_line_break(c))
                break;
            // Searching backwards, an apostrophe is the same character as `d` and would otherwise
            // be counted as a nested closing quote.
            if (single && c == 0x2019 && quote_is_apostrophe(text, pos, end))
                continue;
            if (c == d) {
                ++depth;
            } else if (c == partner) {
                if (depth == 0) {
                    partner_at = std::pair{pos, end};
                    break;
                }
                --depth;
            }
        }
    }
    if (partner_at) {
        // Puts the pair in text order whichever half was asked about, so both halves scan from the
        // same two outer edges.
        std::size_t open_start = opening ? position : partner_at->first;
        std::size_t open_end = opening ? after : partner_at->second;
        std::size_t close_start = opening ? partner_at->first : position;
        std::size_t close_end = opening ? partner_at->second : after;
        char32_t open_mark = opening ? d : partner;
        char32_t close_mark = opening ? partner : d;
        auto before = prev_context_char(text, open_start, open_mark).ch;
        auto behind = next_context_char(text, close_end, close_mark).ch;
        if (auto font = cjk_font_mapping(fonts, word, before, {d, partner}, d))
            return font;
        if (auto font = cjk_font_mapping(fonts, word, behind, {d, partner}, d))
            return font;
        // An outer neighbour whose font did not qualify settles the matter. In `a “漢”` the letter
        // before the quote rules out the Han character inside.
        if (before || behind)
            return std::nullopt;
        std::size_t pos = open_end;
        while (pos < close_start) {
            char32_t c = utf8_decode(text, pos);
            if (!is_cjk_context_char(c))
                continue;
            if (auto font = cjk_font_mapping(fonts, word, c, {d, partner}, d))
                return font;
        }
        return std::nullopt;
    }
    auto before = prev_context_char(text, position, d).ch;
    auto behind = next_context_char(text, after, d).ch;
    // Without a partner, an opening quote prefers the character before it and a closing quote the
    // one after it. The other side is used only when the preferred one has no character, not when
    // its font fails to map the mark.
    std::optional<char32_t> context =
        opening ? (before ? before : behind) : (behind ? behind : before);
    return cjk_font_mapping(fonts, word, context, {d}, d);
}

} // namespace

// Returns the CJK neighbour's font for the mark, or nothing when no such font applies. The record
// answers by position alone, so its stored range is valid for one text and one style word.
std::optional<std::uint32_t> punctuation_font_choice(PunctRecord& record, FontSystem& fonts,
                                                     std::uint32_t word, std::size_t position,
                                                     char32_t d)
{
    if (position >= record.range_start && position < record.range_end)
        return record.found != 0 ? std::optional<std::uint32_t>(record.result) : std::nullopt;
    std::string_view text = record.text;
    std::size_t after = position;
    if (after < text.size())
        utf8_decode(text, after);
    bool is_quote = d == 0x2018 || d == 0x2019 || d == 0x201C || d == 0x201D;
    // An apostrophe has no partner to search for, so it is judged by its neighbours like the other
    // marks.
    if (is_quote && !(d == 0x2019 && quote_is_apostrophe(text, position, after)))
        return quotation_choice(fonts, word, text, position, after, d);

    ContextScan prev = prev_context_char(text, position, d);
    ContextScan next = next_context_char(text, after, d);
    bool repeated = prev.repeats > 0 || next.repeats > 0;
    // Strong marks are not blocked by a neighbour outside CJK. One U+2014 between a Han character
    // and 'a' is blocked by the 'a'; two in a row are strong and take the Han character's font.
    bool strong =
        d == 0x00B7 || d == 0x2027 ||
        (repeated && (d == 0x2013 || d == 0x2014 || d == 0x2015 || d == 0x2025 || d == 0x2026));
    std::optional<std::uint32_t> choice;
    bool blocked = !strong && ((prev.ch && !is_cjk_context_char(*prev.ch)) ||
                               (next.ch && !is_cjk_context_char(*next.ch)));
    if (!blocked) {
        choice = cjk_font_mapping(fonts, word, prev.ch, {d}, d);
        if (!choice)
            choice = cjk_font_mapping(fonts, word, next.ch, {d}, d);
    }
    // A run of copies shares one answer, so it is stored for the copies that follow. A forward
    // scan cut off by the limit is not stored, because later copies could see further.
    if (!next.hit_limit && next.repeats > 0) {
        record.range_start = position;
        // Each later copy needs one more step back to reach the same context. With 10 characters
        // scanned before the first mark, the 246th following copy still gets there within 256, and
        // the range stops after it.
        std::size_t limit = 256 > prev.scanned ? 256 - prev.scanned : 0;
        std::size_t end = after;
        std::size_t pos = after;
        for (std::size_t i = 0; i < next.repeats && i < limit && pos < text.size(); ++i) {
            utf8_decode(text, pos);
            end = pos;
        }
        record.range_end = end;
        // A negative answer is stored too, so the rest of the run skips the scans.
        record.found = choice ? 1 : 0;
        record.result = choice.value_or(0);
    }
    return choice;
}

} // namespace vorn::render
