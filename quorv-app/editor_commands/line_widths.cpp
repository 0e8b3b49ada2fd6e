/*
 * Works out how far the editor can scroll sideways, from the widest line in view. A request meets
 * two caches held in the window state: one keeps the last extent with the inputs it came from, the
 * other keeps a width per line number. When the inputs match, the stored extent goes back at once.
 * Otherwise stale line widths are dropped first, then the visible lines are looked up or measured,
 * and the widest one is turned into pixels. Widths are counted in cells until that last step.
 */
#include "quorv-app/editor_commands/line_widths.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-core/editing/long_lines.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"
#include "quorv-editor/document/change_record.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/view/scroll.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorv::app {

namespace {

/// A line is never read beyond this many chars for measuring.
constexpr std::uint64_t k_line_read_chars = 40'008;

/// Cells of the notice painted after a line cut at the layout limit in the UI font.
std::uint64_t notice_cells(float char_width, float ui_font_size)
{
    const std::string texts =
        i18n::format_localized_message_current(
            "editor-line-truncated", {{"count", static_cast<std::int64_t>(k_line_layout_chars)}}) +
        i18n::format_localized_message_current("editor-line-show-whole");
    // Without the font system's measure, each char is taken as wide as the UI font is high.
    const float width = static_cast<float>(core::utf8_char_count(texts)) * ui_font_size;
    // The 24 pixels are added before the division, and rounding up counts a partly covered cell as
    // a whole one. With 50 chars, a font size of 12 and columns of 10 pixels, (600 + 24) / 10 =
    // 62.4 gives 63 cells.
    return static_cast<std::uint64_t>(std::ceil((width + 24) / std::max(char_width, 1.0F)));
}

std::uint64_t measure_line(const core::DocText& text, std::uint64_t line, std::uint64_t tab,
                           float char_width, float ui_font_size)
{
    const CharIndex start = core::text_line_to_char(text, LineIndex(line));
    const CharIndex length = core::text_line_len_chars(text, LineIndex(line));
    const std::string content = core::text_slice_to_string(
        text, start, start + std::min(length, CharIndex(k_line_read_chars)));
    const std::uint64_t columns = line_display_columns(content, k_line_layout_chars, tab);
    // The full length decides, not that of the slice. A line of exactly 10,000 chars gets no
    // notice; one of 10,001 does.
    if (length.value() <= k_line_layout_chars)
        return columns;
    return columns + notice_cells(char_width, ui_font_size);
}

/// Drops what the cache no longer knows: the lines from the first changed one for a newer
/// version of the same document, everything for another document, tab width or font (a cut
/// line's notice takes its cells at the column width).
void invalidate(LineWidthCache& cache, const editor::Document& doc, std::uint64_t tab,
                float char_width, float ui_font_size)
{
    if (cache.document_id == doc.id && cache.tab_width == tab && cache.char_width == char_width &&
        cache.ui_font_size == ui_font_size) {
        if (cache.version != doc.version) {
            const std::uint64_t first =
                editor::doc_first_change_since(doc.change_ring, cache.version, doc.version).first;
            std::erase_if(cache.widths,
                          [first](const auto& entry) { return entry.first >= first; });
        }
    } else {
        cache.widths.clear();
    }
    // Checked before the visible lines are measured, so the widths added for the current view
    // survive this call.
    if (cache.widths.size() > k_line_width_cache_limit)
        cache.widths.clear();
    cache.document_id = doc.id;
    cache.version = doc.version;
    cache.tab_width = tab;
    cache.char_width = char_width;
    cache.ui_font_size = ui_font_size;
}

// Leaves out the extent, which is the result, and the valid flag, which the caller tests itself.
bool same_inputs(const ExtentCache& a, const ExtentCache& b)
{
    return a.document_id == b.document_id && a.version == b.version && a.tab_width == b.tab_width &&
           a.char_width == b.char_width && a.view_width == b.view_width &&
           a.gutter_margin == b.gutter_margin && a.wrap == b.wrap && a.columns == b.columns &&
           a.first_line == b.first_line && a.end_line == b.end_line;
}

} // namespace

std::uint64_t line_display_columns(std::string_view text, std::uint64_t count,
                                   std::uint64_t tab_width)
{
    // A tab width of 0 would divide by zero in the modulo below.
    const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
    std::uint64_t columns = 0;
    core::OptChar before_previous;
    core::OptChar previous;
    std::size_t pos = 0;
    for (std::uint64_t n = 0; n < count && pos < text.size(); ++n) {
        const char32_t c = core::utf8_decode(text, pos);
        // From column 5 with tab width 4 a tab adds 3 and lands on 8; from column 8 it adds the
        // full 4.
        if (c == '\t')
            columns += tab - columns % tab;
        else if (c >= 0x20 && c < 0x7f)
            ++columns;
        else
            columns += core::char_width_in_sequence(before_previous, previous, c);
        // Updated after tabs and ASCII too, so that the next other char is measured against its
        // real neighbours.
        before_previous = previous;
        previous = c;
    }
    return columns;
}

float editor_horizontal_extent(WindowState& window)
{
    const editor::DocumentSet& docs = window.docs;
    if (!docs.active || *docs.active >= docs.docs.size())
        return 0;
    const editor::Document& doc = docs.docs[*docs.active];
    if (doc.diff_view || doc.fold_layout.wrap)
        return 0;
    const std::uint64_t tab = std::max<std::uint64_t>(editor::doc_tab_width(doc, 4), 1);
    const float char_width = std::max(window.gutter.char_width, 1.0F);
    const float gutter_margin = window.gutter.line_numbers ? 8.0F : 2.0F;
    const auto [first, end] = editor::tab_visible_line_span(doc, editor_view_rows(window) + 1);
    // Painting asks for the extent every frame; it changes only with one of these.
    ExtentCache& last = window.editing.extent;
    const ExtentCache inputs{doc.id,
                             doc.version,
                             tab,
                             char_width,
                             window.layout.text.width,
                             gutter_margin,
                             false,
                             doc.align_columns,
                             first,
                             end,
                             0,
                             true};
    if (last.valid && same_inputs(last, inputs))
        return last.extent;
    LineWidthCache& cache = window.editing.widths;
    const float ui_font_size = window.frame.ui_font_size;
    // Has to precede the lookups below, which take any width they find as current.
    invalidate(cache, doc, tab, char_width, ui_font_size);
    const std::uint64_t lines = core::text_len_lines(doc.text);
    std::uint64_t widest = 0;
    for (std::uint64_t line = first; line < std::min(end, lines); ++line) {
        // A line shown whole is as wide as its column index tells, without reading it all.
        if (doc.long_lines.is_long(line)) {
            widest = std::max(widest, core::long_line_width_estimate(doc, line, tab).width);
            continue;
        }
        auto found = cache.widths.find(line);
        if (found == cache.widths.end()) {
            found = cache.widths
                        .emplace(line, measure_line(doc.text, line, tab, char_width, ui_font_size))
                        .first;
            ++cache.measured;
        }
        widest = std::max(widest, found->second);
    }
    // Brings valid = true along with the inputs; the extent of 0 in them is replaced next.
    last = inputs;
    // With columns of 10 pixels, a margin of 8, a widest line of 100 cells and a view of 800
    // pixels, 80 + 8 + 1000 - 800 = 288. A line that fits gives a negative difference, held at 0.
    last.extent =
        std::max(0.0F, 8 * char_width + gutter_margin + static_cast<float>(widest) * char_width -
                           window.layout.text.width);
    return last.extent;
}

} // namespace quorv::app
