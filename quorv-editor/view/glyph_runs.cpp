/*
 * Paints the characters of a line onto a grid of fixed-width cells, taking positions from columns
 * and not from font advances. The left-to-right walk keeps the current column and hands each
 * stretch to a ligature run, an emoji sequence, a complex-script run or a single glyph. A painter
 * may take several chars at once; the walk then skips painting them but still counts their
 * columns. Right-to-left stretches are shaped whole and fitted into a width the caller gives.
 * Ligature results are cached by face slot, size and text.
 */
#include "quorv-editor/view/glyph_runs.h"

#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"
#include "vorn-render/draw/cell_text.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/line.h"
#include "vorn-render/text/shaper.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorv::editor {

namespace {

// Also the size of the glyph table in ligature_run, so the walk must not pass it a longer run.
constexpr std::size_t k_ligature_max_chars = 32;
// Sizes the byte table in paint_complex_run at four UTF-8 bytes per char plus one end entry; the
// run loop stops at this count to stay inside it.
constexpr std::size_t k_complex_max_chars = 64;
// Entries the newer generation takes before it becomes the older one, so the cache holds at most
// 2048 results.
constexpr std::size_t k_ligature_generation = 1024;
constexpr char32_t k_zwj = 0x200D;
constexpr char32_t k_zwnj = 0x200C;

bool is_printable_ascii(char32_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

bool is_regional_indicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

bool is_skin_tone(char32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

bool is_tag_char(char32_t c)
{
    return c >= 0xE0020 && c <= 0xE007F;
}

// The width of a char inside a cluster: 1 for tabs and printable ASCII, else its own.
std::uint64_t plain_cells(std::optional<char32_t> pp, std::optional<char32_t> p, char32_t c)
{
    if (c == '\t' || is_printable_ascii(c))
        return 1;
    return core::char_width_in_sequence(pp, p, c);
}

// Gives none when the line has too few chars before the index: index 1 with back 2 has no answer.
std::optional<char32_t> char_before(std::span<const char32_t> chars, std::size_t index,
                                    std::size_t back)
{
    if (index < back)
        return std::nullopt;
    return chars[index - back];
}

// Whether the chars from `index` start an emoji sequence that must be drawn as one.
bool starts_emoji_sequence(std::span<const char32_t> chars, std::size_t index)
{
    if (index + 1 >= chars.size())
        return false;
    const char32_t c0 = chars[index];
    const char32_t c1 = chars[index + 1];
    // A quick way out for ordinary text: the values tested for c1 below are all U+200D or higher.
    if (c1 < k_zwj)
        return false;
    // A digit followed by U+FE0F counts as a start, as does a pair of regional indicators. A lone
    // emoji does not, and goes down the single-glyph path.
    return c0 == k_zwj || c1 == k_zwj || c1 == 0x20E3 || c1 == 0xFE0E || c1 == 0xFE0F ||
           is_skin_tone(c1) || is_tag_char(c1) ||
           (is_regional_indicator(c0) && is_regional_indicator(c1));
}

std::string utf8_of(std::span<const char32_t> chars)
{
    std::string out;
    out.reserve(chars.size() * 4);
    for (const char32_t c : chars)
        core::utf8_push(out, c);
    return out;
}

// Finds how many chars the sequence spans, draws them as one picture and returns that count, which
// is at least 1.
std::size_t paint_emoji_sequence(vorn::render::Canvas& canvas, const vorn::render::FontSpec& spec,
                                 float cell_width, std::span<const char32_t> chars,
                                 std::size_t index, const Colour& colour, float x, float baseline,
                                 const LogicalRect& clip)
{
    const char32_t c0 = chars[index];
    std::size_t n = 1;
    if (is_regional_indicator(c0)) {
        // Flags take exactly two indicators, so four in a row come out as two flags over two
        // calls.
        n = index + 1 < chars.size() && is_regional_indicator(chars[index + 1]) ? 2 : 1;
    } else {
        while (index + n < chars.size() &&
               core::emoji_continues_sequence(n >= 2 ? std::optional(chars[index + n - 2])
                                                     : std::nullopt,
                                              chars[index + n - 1], chars[index + n]))
            ++n;
    }
    const std::span<const char32_t> cluster = chars.subspan(index, n);
    // At least one cell, so that a cluster of zero-width chars still has room to be drawn in.
    const std::uint64_t cells = std::max<std::uint64_t>(cluster_cell_width(cluster), 1);
    if (n == 1) {
        vorn::render::canvas_draw_char(canvas, spec, cells, c0, colour, clip, x, baseline,
                                       cell_width);
        return 1;
    }
    // When the picture cannot be drawn, the first char stands in for the sequence. The full count
    // is still returned, so the remaining chars are not painted one by one after it.
    if (!vorn::render::canvas_draw_emoji_in_cells(canvas, cells, utf8_of(cluster), colour, clip,
                                                  spec.size, x, baseline, cell_width))
        vorn::render::canvas_draw_char(canvas, spec, cells, c0, colour, clip, x, baseline,
                                       cell_width);
    return n;
}

// A run of complex-script chars shaped together; each cluster is fitted into its cells.
// Returns the chars painted (0 when nothing could be shaped).
std::size_t paint_complex_run(vorn::render::Canvas& canvas, const vorn::render::FontSpec& spec,
                              float cell_width, std::span<const char32_t> chars, std::size_t index,
                              const Colour& colour, float x, float baseline,
                              const LogicalRect& clip)
{
    // The first char joins the run unchecked, because the caller also comes here for a plain
    // letter whose next char is a combining mark.
    std::size_t end = index + 1;
    while (end < chars.size() && end - index < k_complex_max_chars &&
           (needs_complex_shaping(chars[end]) || chars[end] == k_zwj || chars[end] == k_zwnj))
        ++end;
    // The run's text and, per byte, the char it belongs to.
    std::string text;
    std::array<std::uint32_t, k_complex_max_chars * 4 + 1> char_of_byte{};
    for (std::size_t k = index; k < end; ++k) {
        const std::size_t before = text.size();
        core::utf8_push(text, chars[k]);
        for (std::size_t b = before; b < text.size(); ++b)
            char_of_byte[b] = static_cast<std::uint32_t>(k - index);
    }
    // Lets a cluster's end byte be looked up too. Two chars of three bytes each give 0 0 0 1 1 1
    // and then 2 at index 6.
    char_of_byte[text.size()] = static_cast<std::uint32_t>(end - index);
    vorn::render::FontSystem& fonts = *canvas.font_system;
    vorn::render::FontSpec shaped_spec = spec;
    // Rounds to the nearest hundred within 100 to 900: 449 becomes 400 and 450 becomes 500. The
    // glyphs are drawn at this same weight, so they match the shaping.
    shaped_spec.weight =
        static_cast<std::uint16_t>(std::clamp<int>((spec.weight + 50) / 100 * 100, 100, 900));
    const vorn::render::LaidOutLineRef laid = vorn::render::layout_line(
        fonts, vorn::render::font_spec_style_key(shaped_spec), text,
        vorn::render::TextContext{text, 0}, vorn::render::TextDirection::LeftToRight);
    // Zero tells paint_char_run_at to fall back to drawing the char by itself.
    if (!laid || laid->clusters.empty())
        return 0;
    // Clusters in logical order, with the range of glyphs each owns in the visual arrays.
    struct Cluster {
        std::uint32_t first_char = 0;
        std::uint32_t end_char = 0;
        std::size_t glyph_begin = 0;
        std::size_t glyph_end = 0;
        float x = 0;
        float width = 0;
    };
    std::vector<Cluster> clusters;
    clusters.reserve(laid->clusters.size());
    for (std::size_t k = 0; k < laid->clusters.size(); ++k) {
        const vorn::render::LineCluster& c = laid->clusters[k];
        // A cluster's glyphs end where the next one in visual order begins. This has to be worked
        // out before the sort below, which breaks up that neighbourhood.
        const std::size_t glyph_end =
            k + 1 < laid->clusters.size() ? laid->clusters[k + 1].first_glyph : laid->glyphs.size();
        clusters.push_back({char_of_byte[std::min<std::size_t>(c.text_start, text.size())],
                            char_of_byte[std::min<std::size_t>(c.text_end, text.size())],
                            c.first_glyph, std::max<std::size_t>(glyph_end, c.first_glyph), c.x,
                            c.width});
    }
    // Cells are handed out in the order of the text, so the clusters have to be in that order too.
    std::sort(clusters.begin(), clusters.end(),
              [](const Cluster& a, const Cluster& b) { return a.first_char < b.first_char; });
    // A char after the run that would continue it leaves the last cluster for the next run.
    std::size_t usable = clusters.size();
    // A single cluster is never held back, since painting nothing would send the caller to its
    // fallback.
    if (end < chars.size() && usable > 1 &&
        (needs_complex_shaping(chars[end]) || chars[end] == k_zwj || chars[end] == k_zwnj))
        --usable;
    std::uint64_t cells_before = 0;
    std::size_t painted = 0;
    std::vector<vorn::render::LineGlyph> glyphs;
    for (std::size_t k = 0; k < usable; ++k) {
        const Cluster& cluster = clusters[k];
        if (cluster.end_char <= cluster.first_char)
            continue;
        std::uint64_t cells = 0;
        // Widths are looked up with the chars that really precede in the line, even those before
        // this run, so the sum follows the same rule as the column count of the walk.
        for (std::uint32_t j = cluster.first_char; j < cluster.end_char; ++j)
            cells += plain_cells(char_before(chars, index + j, 2), char_before(chars, index + j, 1),
                                 chars[index + j]);
        cells = std::max<std::uint64_t>(cells, 1);
        const float span = static_cast<float>(cells) * cell_width;
        // Marks stacked on a letter take no cells of their own; a font that still gives them an
        // advance must not shrink the letter to fit both, so the letter's own advance is fitted.
        float fitted = cluster.width;
        // True when the chars after the first added no cells, as with a letter of one cell
        // carrying a mark.
        if (cluster.end_char - cluster.first_char > 1 &&
            cells == plain_cells(char_before(chars, index + cluster.first_char, 2),
                                 char_before(chars, index + cluster.first_char, 1),
                                 chars[index + cluster.first_char])) {
            std::string base;
            core::utf8_push(base, chars[index + cluster.first_char]);
            const std::vector<float> advance =
                vorn::render::text_char_advances(fonts, shaped_spec, base, 0, base.size());
            if (!advance.empty() && advance.front() > 0)
                fitted = std::min(fitted, advance.front());
        }
        // Only ever shrinks: an advance of 12.5 in a span of 10 gives 0.8, while a narrower
        // cluster keeps its size and starts at the left of its cells.
        const float scale = fitted > span && fitted > 0 ? span / fitted : 1;
        glyphs.clear();
        for (std::size_t g = cluster.glyph_begin; g < cluster.glyph_end && g < laid->glyphs.size();
             ++g) {
            vorn::render::LineGlyph glyph = laid->glyphs[g];
            // Taking off the cluster's own origin drops the shaper's pen position, so the cluster
            // starts exactly at its column.
            glyph.x = (glyph.x - cluster.x) * scale;
            glyph.y *= scale;
            glyphs.push_back(glyph);
        }
        vorn::render::canvas_draw_glyph_run(
            canvas, spec.italic != 0, vorn::render::weight_level(shaped_spec.weight), glyphs,
            colour, spec.size * scale, x + static_cast<float>(cells_before) * cell_width, baseline,
            clip);
        cells_before += cells;
        // Counted from the run's start, so the caller can add it to its index directly.
        painted = cluster.end_char;
    }
    return painted;
}

// Shapes a punctuation run with the editor face's ligature features; null when shaping changes
// nothing or the chars are not all in one face.
std::optional<std::pair<std::uint8_t, LigatureRun>>
ligature_run(const GlyphPainter& painter, std::span<const char32_t> run, bool italic)
{
    vorn::render::FontSystem& fonts = *painter.canvas->font_system;
    // The glyph each char gets without shaping, kept to tell whether shaping changed anything.
    std::array<std::uint16_t, k_ligature_max_chars> plain{};
    std::optional<std::uint8_t> slot;
    for (std::size_t k = 0; k < run.size(); ++k) {
        const auto [s, glyph] = vorn::render::glyph_font_for_char(
            fonts, static_cast<std::uint8_t>(vorn::render::FamilyKind::Editor), 0, italic, run[k]);
        // Glyph 0 means the face lacks the char. A change of slot means fallback fonts are mixed
        // in, and shaping works on one face.
        if (glyph == 0 || (slot && *slot != s))
            return std::nullopt;
        slot = s;
        plain[k] = glyph;
    }
    if (!slot)
        return std::nullopt;
    std::string text;
    // The narrowing loses nothing, because the walk passes only ASCII punctuation. One byte per
    // char also makes the shaper's byte offsets equal to char indexes.
    for (const char32_t c : run)
        text.push_back(static_cast<char>(c));
    const float size = painter.metrics->font_size;
    // Sizes are keyed in quarter steps, so 13.0 and 13.1 both give 52 and share an entry.
    const auto size_q = static_cast<std::uint32_t>(std::max(std::round(size * 4), 0.0F));
    if (painter.ligature_cache != nullptr) {
        // A hit may hold a null run, which means the text is known to have no ligature; an empty
        // optional means it has not been looked up yet.
        if (std::optional<LigatureRun> hit = painter.ligature_cache->find(*slot, size_q, text))
            return std::pair(*slot, *hit);
    }
    LigatureRun result;
    if (const vorn::render::FontSlot::Loaded* loaded =
            vorn::render::find_loaded_slot(fonts, *slot)) {
        vorn::render::ShapeKey key;
        key.slot = *slot;
        key.opsz = static_cast<std::int16_t>(vorn::render::face_opsz_coord(loaded->face, size));
        key.script = 0x5A797979; // Zyyy: Common
        key.ligatures = 1;
        const vorn::render::ShapedText shaped =
            vorn::render::shape_text(fonts, loaded->face, key, text, 0);
        const double upem = loaded->face.face->units_per_em();
        // Equal count and equal glyphs mean shaping had no effect. The result then stays null and
        // the caller paints the chars singly.
        bool same = shaped.glyphs.size() == run.size();
        for (std::size_t k = 0; same && k < run.size(); ++k)
            same = shaped.glyphs[k].glyph == plain[k];
        if (!same && !shaped.glyphs.empty()) {
            auto glyphs = std::make_shared<std::vector<LigatureGlyph>>();
            // Positions relative to each glyph's cluster start, from the pen walk.
            double pen = 0;
            for (const vorn::render::ShapedCluster& cluster : shaped.clusters) {
                // Starts again for each cluster, because the painter adds the cluster's column
                // itself.
                double cluster_pen = 0;
                for (std::size_t g = cluster.glyph_start; g < cluster.glyph_end; ++g) {
                    const vorn::render::ShapedGlyph& sg = shaped.glyphs[g];
                    // Dividing by the units per em makes offsets independent of size: 500 of 1000
                    // units is stored as 0.5 and multiplied by the font size when drawn.
                    glyphs->push_back({cluster.text_start,
                                       static_cast<float>((cluster_pen + sg.x_offset) / upem),
                                       static_cast<float>(sg.y_offset / upem), sg.glyph});
                    cluster_pen += sg.x_advance;
                }
                pen += cluster_pen;
            }
            result = std::move(glyphs);
        }
    }
    // Null results are stored as well, so that text without ligatures is not shaped again on each
    // paint.
    if (painter.ligature_cache != nullptr)
        painter.ligature_cache->insert(*slot, size_q, text, result);
    return std::pair(*slot, result);
}

// Answers style lookups in one forward pass. Spans must be in order, and the index must not go
// back between calls unless next is reset to 0.
struct SpanCursor {
    std::span<const StyleSpan> spans;
    std::size_t next = 0;

    // The style at char i and the end of the stretch it holds for.
    std::pair<std::uint8_t, std::size_t> at(std::size_t i, std::size_t line_end)
    {
        while (next < spans.size() && spans[next].end <= i)
            ++next;
        if (next < spans.size() && spans[next].start <= i)
            return {spans[next].style, std::min<std::size_t>(spans[next].end, line_end)};
        const std::size_t until =
            next < spans.size() ? std::min<std::size_t>(spans[next].start, line_end) : line_end;
        // Chars between spans have style 0 up to the next span. With one span from 2 to 5, asking
        // at 0 gives style 0 until 2, and asking at 2 gives the span's style until 5.
        return {0, until};
    }
};

// Walks the dimmed ranges under the same conditions as SpanCursor: ordered ranges, and an index
// that does not go back.
struct DimCursor {
    std::span<const CharRange> ranges;
    std::size_t next = 0;

    // Whether char i is dimmed and the next range boundary after it.
    std::pair<bool, std::size_t> at(std::size_t i, std::size_t line_end)
    {
        while (next < ranges.size() && ranges[next].end <= i)
            ++next;
        if (next < ranges.size() && ranges[next].start <= i)
            return {true, std::min<std::size_t>(ranges[next].end, line_end)};
        const std::size_t until =
            next < ranges.size() ? std::min<std::size_t>(ranges[next].start, line_end) : line_end;
        return {false, until};
    }
};

} // namespace

// Packs the slot and the four size bytes, lowest first, ahead of the text. The prefix is always
// five bytes long, so two different combinations cannot produce the same key.
std::string LigatureCache::key_of(std::uint8_t slot, std::uint32_t size_q, std::string_view text)
{
    std::string key;
    key.reserve(text.size() + 5);
    key.push_back(static_cast<char>(slot));
    for (int shift = 0; shift < 32; shift += 8)
        key.push_back(static_cast<char>((size_q >> shift) & 0xFF));
    key.append(text);
    return key;
}

std::optional<LigatureRun> LigatureCache::find(std::uint8_t slot, std::uint32_t size_q,
                                               std::string_view text)
{
    const std::string key = key_of(slot, size_q, text);
    if (auto it = m_newer.find(key); it != m_newer.end())
        return it->second;
    auto it = m_older.find(key);
    if (it == m_older.end())
        return std::nullopt;
    // Copied before the erase invalidates the entry. The erase in turn comes before the insert,
    // which may replace m_older as a whole. A hit in the older generation thus moves to the newer
    // one and outlives the next turnover.
    LigatureRun run = it->second;
    m_older.erase(it);
    insert(slot, size_q, text, run);
    return run;
}

void LigatureCache::insert(std::uint8_t slot, std::uint32_t size_q, std::string_view text,
                           LigatureRun run)
{
    // A full newer generation replaces the older one, which drops the results not asked for since
    // the last turnover. No use times need tracking for this.
    if (m_newer.size() >= k_ligature_generation) {
        m_older = std::move(m_newer);
        // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
        m_newer.clear();
    }
    m_newer[key_of(slot, size_q, text)] = std::move(run);
}

// Tests whole Unicode ranges, so some scripts that could do without shaping, such as Georgian, are
// included. The zero-width joiners are not, which is why the run loop checks for them separately.
bool needs_complex_shaping(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0590 && c <= 0x1CFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xA800 && c <= 0xABFF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x11FFF);
}

// ASCII punctuation only. Letters, digits and spaces end a ligature candidate; ligature_run relies
// on this when it narrows chars to bytes.
bool is_ligature_char(char32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Adds up the first char and those that continue it, and stops at the first that does not. A span
// that runs on past the cluster therefore still measures just the cluster.
std::uint64_t cluster_cell_width(std::span<const char32_t> chars)
{
    if (chars.empty())
        return 0;
    std::uint64_t width = plain_cells(std::nullopt, std::nullopt, chars[0]);
    for (std::size_t k = 1; k < chars.size(); ++k) {
        const char32_t c = chars[k];
        const std::optional<char32_t> pp = k >= 2 ? std::optional(chars[k - 2]) : std::nullopt;
        // Pairs two regional indicators. Once the total has moved past 1, a further indicator no
        // longer joins through this branch.
        if (is_regional_indicator(chars[k - 1]) && is_regional_indicator(c) && width == 1) {
            width += core::char_width_in_sequence(pp, chars[k - 1], c);
        } else if (core::emoji_continues_sequence(pp, chars[k - 1], c)) {
            width += plain_cells(pp, chars[k - 1], c);
        } else {
            break;
        }
    }
    return width;
}

std::uint64_t char_cells(std::optional<char32_t> before_previous, std::optional<char32_t> previous,
                         char32_t c, std::uint64_t column, std::uint64_t tab_width)
{
    if (c == '\t') {
        const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
        // Reaches to the next tab stop: at column 5 with width 4 the tab takes 3 cells, and at
        // column 8 it takes 4. A width of 0 is raised to 1 above so the remainder is defined.
        return tab - column % tab;
    }
    if (is_printable_ascii(c))
        return 1;
    return core::char_width_in_sequence(before_previous, previous, c);
}

// Tries an emoji sequence first, then a shaped run, then a single glyph. The result is at least 1,
// so a caller that advances by it always moves on.
std::size_t paint_char_run_at(vorn::render::Canvas& canvas, const vorn::render::FontSpec& spec,
                              float cell_width, std::span<const char32_t> chars, std::size_t index,
                              const Colour& colour, float x, float baseline,
                              const LogicalRect& clip)
{
    if (starts_emoji_sequence(chars, index))
        return paint_emoji_sequence(canvas, spec, cell_width, chars, index, colour, x, baseline,
                                    clip);
    const char32_t c0 = chars[index];
    const bool complex_here = needs_complex_shaping(c0);
    // Looks one char ahead so that a plain letter is shaped together with the mark that follows
    // it.
    const bool complex_next = index + 1 < chars.size() && needs_complex_shaping(chars[index + 1]);
    if (complex_here || complex_next) {
        const std::size_t n =
            paint_complex_run(canvas, spec, cell_width, chars, index, colour, x, baseline, clip);
        if (n > 0)
            return n;
    }
    // The char is drawn alone, so its width is taken without neighbours. A minimum of one cell
    // keeps a lone combining mark from getting no room.
    const std::uint64_t cells =
        c0 == '\t' || is_printable_ascii(c0)
            ? 1
            : std::max<std::uint64_t>(core::char_width_in_sequence(std::nullopt, std::nullopt, c0),
                                      1);
    vorn::render::canvas_draw_char(canvas, spec, cells, c0, colour, clip, x, baseline, cell_width);
    return 1;
}

// Shapes the whole stretch as one line and fits it into the given width. Glyphs keep their places
// relative to each other, unlike in paint_complex_run, where each cluster is moved to its own
// cells.
void paint_rtl_run(const GlyphPainter& painter, const LineGlyphInput& line, std::size_t first,
                   std::size_t end, float x, float width, float baseline, const LogicalRect& clip)
{
    end = std::min(end, line.chars.size());
    // Leaves early for an empty range, no width, or a stretch wholly to one side of the clip.
    if (first >= end || width <= 0 || x > clip.x + clip.w || x + width < clip.x)
        return;
    std::string text;
    std::vector<std::uint32_t> char_of_byte;
    for (std::size_t k = first; k < end; ++k) {
        const std::size_t before = text.size();
        core::utf8_push(text, line.chars[k]);
        // Holds indexes into the whole line, not into the stretch, because style spans and dimmed
        // ranges are looked up by line position.
        char_of_byte.insert(char_of_byte.end(), text.size() - before,
                            static_cast<std::uint32_t>(k));
    }
    vorn::render::Canvas& canvas = *painter.canvas;
    vorn::render::FontSpec spec = editor_font(*painter.metrics, false);
    spec.weight =
        static_cast<std::uint16_t>(std::clamp<int>((spec.weight + 50) / 100 * 100, 100, 900));
    const vorn::render::LaidOutLineRef laid = vorn::render::layout_line(
        *canvas.font_system, vorn::render::font_spec_style_key(spec), text,
        vorn::render::TextContext{text, 0}, vorn::render::TextDirection::RightToLeft);
    if (!laid || laid->glyphs.empty() || laid->width <= 0)
        return;
    // Shrinks text that is too wide and centres text that is too narrow. In a width of 100, a line
    // of 120 is scaled by 5/6, and one of 80 keeps its size and starts 10 further right.
    const float scale = laid->width > width ? width / laid->width : 1.0F;
    const float left = x + (width - laid->width * scale) / 2;
    SpanCursor spans{line.spans};
    DimCursor dims{line.dimmed};
    // Clusters come in visual order; styles are looked up by char, so the cursors cannot walk
    // forward only: each cluster starts them again.
    const auto colour_of = [&](std::size_t index) {
        spans.next = 0;
        dims.next = 0;
        const auto [style, span_end] = spans.at(index, line.chars.size());
        const auto [dimmed, dim_end] = dims.at(index, line.chars.size());
        return dimmed ? painter.colours->text_dim : style_colour(*painter.colours, style);
    };
    std::vector<vorn::render::LineGlyph> glyphs;
    std::optional<Colour> run_colour;
    const auto flush = [&] {
        if (!glyphs.empty() && run_colour)
            vorn::render::canvas_draw_glyph_run(
                canvas, false, vorn::render::weight_level(spec.weight), glyphs, *run_colour,
                spec.size * scale, left, baseline, clip);
        glyphs.clear();
    };
    for (std::size_t c = 0; c < laid->clusters.size(); ++c) {
        const vorn::render::LineCluster& cluster = laid->clusters[c];
        const std::size_t glyph_end =
            c + 1 < laid->clusters.size() ? laid->clusters[c + 1].first_glyph : laid->glyphs.size();
        // A cluster takes the colour of its first char, even if a style changes inside it. The min
        // keeps a cluster that starts at the end of the text within the table.
        const Colour colour =
            colour_of(char_of_byte[std::min<std::size_t>(cluster.text_start, text.size() - 1)]);
        // Neighbouring clusters of one colour are drawn together. The flush must come before the
        // new colour is stored, because it draws with the stored one.
        if (!run_colour || run_colour->r != colour.r || run_colour->g != colour.g ||
            run_colour->b != colour.b || run_colour->a != colour.a) {
            flush();
            run_colour = colour;
        }
        for (std::size_t g = cluster.first_glyph; g < glyph_end && g < laid->glyphs.size(); ++g) {
            vorn::render::LineGlyph glyph = laid->glyphs[g];
            glyph.x *= scale;
            glyph.y *= scale;
            glyphs.push_back(glyph);
        }
    }
    // The last batch has no colour change after it to trigger its drawing.
    flush();
}

// Walks from the start position, whose column must belong to its char, and returns the column
// reached. Chars past the right edge of the clip stop the walk early, so the result is the line's
// full width only if the walk got to the end.
std::uint64_t paint_line_glyphs(const GlyphPainter& painter, const LineGlyphInput& line,
                                const ColumnExtras& extras, GlyphWalkStart start, std::size_t end,
                                const LogicalRect& clip, float origin_x, float baseline,
                                LigatureUse ligatures)
{
    const std::span<const char32_t> chars = line.chars;
    end = std::min(end, chars.size());
    const float cell = painter.metrics->char_width;
    const float clip_left = clip.x;
    const float clip_right = clip.x + clip.w;
    std::uint64_t column = start.column;
    // Chars before this index are already drawn by a run that began earlier; the walk only counts
    // their columns.
    std::size_t painted_end = start.first;
    std::size_t next_extra = 0;
    // Extras ahead of the start are not added, so the starting column has to include them. The
    // list must be sorted by index, as the walk only moves forward.
    while (next_extra < extras.extras.size() && extras.extras[next_extra].first < start.first)
        ++next_extra;
    SpanCursor spans{line.spans};
    DimCursor dims{line.dimmed};
    const bool use_ligatures = ligatures == LigatureUse::WhenEnabled && painter.ligatures;
    for (std::size_t i = start.first; i < end; ++i) {
        // Extra columns at an index come before its char, and several at one index add up. They
        // shift tab stops too, since the tab width below depends on the column.
        while (next_extra < extras.extras.size() && extras.extras[next_extra].first == i)
            column += extras.extras[next_extra++].second;
        const char32_t c = chars[i];
        const std::uint64_t w = char_cells(char_before(chars, i, 2), char_before(chars, i, 1), c,
                                           column, extras.tab_width);
        // Computed from the column each time, so rounding does not build up along a long line.
        const float x = origin_x + static_cast<float>(column) * cell;
        if (x > clip_right)
            return column + w;
        // Advanced before the skips below, so blanks, clipped chars and chars covered by a run
        // still take their cells.
        column += w;
        if (c == '\t' || c == ' ' || i < painted_end)
            continue;
        if (x + static_cast<float>(w) * cell < clip_left) {
            // A char left of the clip is still painted when the next one may join it, because the
            // sequence has to be drawn from its first char.
            const bool joins_next =
                i + 1 < end && (chars[i + 1] >= k_zwj || needs_complex_shaping(chars[i + 1]));
            if (!joins_next)
                continue;
        }
        const auto [style, span_end] = spans.at(i, end);
        const auto [dimmed, dim_end] = dims.at(i, end);
        const Colour colour =
            dimmed ? painter.colours->text_dim : style_colour(*painter.colours, style);
        const bool italic = style == style_comment && painter.italic_comments;
        const vorn::render::FontSpec spec = editor_font(*painter.metrics, italic);
        // A ligature must not cross a change of style or dimming, as it is drawn in one colour. It
        // also stops before the next extra, whose columns would otherwise fall inside it.
        std::size_t run_end = std::min(span_end, dim_end);
        if (next_extra < extras.extras.size())
            run_end = std::min<std::size_t>(run_end, extras.extras[next_extra].first);
        if (use_ligatures) {
            std::size_t candidate = i;
            while (candidate < run_end && candidate - i < k_ligature_max_chars &&
                   is_ligature_char(chars[candidate]))
                ++candidate;
            // In "a != b" the candidate at the exclamation mark is the two chars up to the space.
            // If shaping changes nothing, only this char is painted below and the next one tries
            // again with the rest of the run.
            if (candidate - i >= 2) {
                const std::span<const char32_t> run = chars.subspan(i, candidate - i);
                if (auto shaped = ligature_run(painter, run, italic); shaped && shaped->second) {
                    // The column has already moved past this char, so its width is taken off to
                    // get back to the run's start.
                    const std::uint64_t run_column = column - w;
                    vorn::render::FontSystem& fonts = *painter.canvas->font_system;
                    const std::uint8_t slant =
                        italic && vorn::render::slot_needs_synthetic_italic(fonts, shaped->first)
                            ? 1
                            : 0;
                    for (const LigatureGlyph& g : *shaped->second) {
                        // Run chars take one cell each, so the cluster index is also a column
                        // offset. With cells 8 wide, a run at column 4 and cluster 1, the glyph
                        // starts 40 from the origin plus its own offset.
                        const float gx = origin_x +
                                         static_cast<float>(run_column + g.cluster) * cell +
                                         g.x_offset * spec.size;
                        vorn::render::canvas_draw_glyph(
                            *painter.canvas, slant, 0,
                            run[std::min<std::size_t>(g.cluster, run.size() - 1)], shaped->first,
                            g.glyph, spec.size, spec.size, gx, baseline - g.y_offset * spec.size,
                            colour, clip);
                    }
                    // The loop goes on through the rest of the run, adding its columns without
                    // painting.
                    painted_end = candidate;
                    continue;
                }
            }
        }
        // The span is cut at the end of the walk so that no run reaches beyond it. It still begins
        // at the line's first char, which keeps the preceding chars available for width lookups.
        painted_end = i + paint_char_run_at(*painter.canvas, spec, cell, chars.first(end), i,
                                            colour, x, baseline, clip);
    }
    // Extras placed right at the end have no char to precede, so the loop above did not add them.
    while (next_extra < extras.extras.size() && extras.extras[next_extra].first == end)
        column += extras.extras[next_extra++].second;
    return column;
}

} // namespace quorv::editor
