/*
 * Paints one frame of the editor's text: it finds the visible rows, reads their lines, lays each
 * line out as chars, columns and colour spans, and paints the layers from back to front.
 * `paint_editor_text_area` drives this and passes the frame's facts to the painters in one
 * context, which also carries a pointer to the output they add to. Lines are cut to a byte cap and
 * a char limit, and long lines can be laid out as a window around the visible columns. While a
 * fold slides, the document's own fold layout is swapped out until the frame ends.
 */
#include "quorv-editor/view/text_area.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/saturating_cast.h"
#include "quorv-core/text/line_splitter.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/change_record.h"
#include "quorv-editor/document/highlight_progress.h"
#include "quorv-editor/document/rope_line_reader.h"
#include "quorv-editor/layout/view_geometry.h"
#include "quorv-editor/view/bracket_guides.h"
#include "quorv-editor/view/line_painter.h"
#include "quorv-editor/view/scroll.h"
#include "vorn-render/draw/shadow.h"
#include "vorn-render/region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quorv::editor {

namespace {

// The number of long-line windows kept; past it the least recently used one goes.
constexpr std::size_t k_window_cache_entries = 128;
// Multiplied by the tab width (at least 2) and the char width, this gives the sideways scroll past
// which lines are read with the small cap below.
constexpr std::uint64_t k_far_scroll_columns = 10'000;
constexpr std::uint64_t k_far_scroll_cap = 64;

// Colours lines from the document's highlight cache. It holds references, so the document and its
// progress must outlive it.
class HighlightCacheColours final : public LineColourSource {
public:
    explicit HighlightCacheColours(Document& doc, HighlightProgress& progress)
        : m_doc(doc)
        , m_progress(progress)
    {
    }
    // False makes the painter ask for another frame, so colours that are not ready yet can appear
    // later.
    bool advance_to_line(std::uint64_t line) override
    {
        return highlight_advance_to_line(&m_progress, m_doc.text, LineIndex(line));
    }
    // Adds to `out` without clearing it. The cache is looked up on each call, and without one the
    // line simply gets no spans.
    void line_spans(std::uint64_t line, std::vector<StyleSpan>& out) override
    {
        const HighlightCacheAccess* cache = m_progress.find_cache();
        if (cache == nullptr)
            return;
        m_tokens.clear();
        (void)cache->line_tokens(LineIndex(line), m_tokens, TokenMode::Paint);
        for (const HighlightToken& token : m_tokens)
            out.push_back({token.start, token.end, token.kind});
    }

private:
    Document& m_doc;
    HighlightProgress& m_progress;
    // Kept between calls so that its storage is reused; the content belongs to one call.
    std::vector<HighlightToken> m_tokens;
};

// Reads lines [first, end) of a rope, each cut to the cap.
void read_rope_lines(const core::Rope& rope, std::uint64_t first, std::uint64_t end,
                     std::uint64_t cap, std::vector<FrameLine>& out)
{
    // An `end` past the text is allowed, which lets callers ask for a margin or a whole screen.
    end = std::min<std::uint64_t>(end, rope.len_lines());
    if (first >= end)
        return;
    // One walk over the chunks from the first line: asking the rope for every line by index
    // searches the tree and counts through a chunk each time, twice per line.
    RopeLineReader reader(rope, LineIndex(first));
    // The reader counts chars from the first line it reads, so this offset is added to get places
    // in the document.
    const std::uint64_t base = rope.line_to_char(LineIndex(first)).value();
    // One byte more than the cap tells a cut line from one that fits.
    const std::size_t keep = static_cast<std::size_t>(
        std::min<std::uint64_t>(cap, std::numeric_limits<std::size_t>::max() - 1));
    // `keep` stays one below the largest size, so that `keep + 1` cannot wrap to 0.
    for (std::uint64_t line = first; line < end; ++line) {
        FrameLine frame;
        frame.line = line;
        bool longer = false;
        if (!reader.next_capped(frame.text, keep + 1, longer))
            break;
        frame.char_offset = base + reader.line_start_char();
        // With a cap of 64 the reader may return 65 bytes, which proves the line is longer. The
        // text is then cut back to a char boundary, so a cut line can hold a little less than the
        // cap.
        if (frame.text.size() > cap) {
            frame.text.resize(core::utf8_prefix_within(frame.text, cap));
            frame.cut = true;
        }
        out.push_back(std::move(frame));
    }
}

// Reads lines [first, end) of a large text through the line walk: chunks from the file, lines
// cut to the cap, invalid bytes decoded as U+FFFD.
void read_large_lines(const core::LargeText& large, std::uint64_t first, std::uint64_t end,
                      std::uint64_t cap, std::vector<FrameLine>& out)
{
    if (first >= end)
        return;
    // Starts at the line's number and char offset, so the pieces arrive with places counted from
    // the start of the document.
    core::LineSplitter splitter(
        first, large.line_to_char(LineIndex(first)).chr, cap, [&](const core::SplitLine& split) {
            if (split.line >= end)
                return core::WalkStep::Stop;
            FrameLine frame;
            frame.line = split.line;
            // The splitter counts the chars as it goes: asking the text for every line's start
            // scans the file from a checkpoint each time.
            frame.char_offset = split.start_char;
            // The decoded text may live in this buffer, which ends with the call, so the frame
            // takes a copy.
            std::string scratch;
            frame.text =
                std::string(core::line_bytes_to_string(split.bytes, split.line_feed, cap, scratch));
            // A piece that fills the cap without reaching a line feed counts as cut.
            frame.cut = !split.line_feed && split.bytes.size() >= cap;
            out.push_back(std::move(frame));
            // Stopping on the last wanted line, not on the one after it, saves reading another
            // line from the file.
            return split.line + 1 >= end ? core::WalkStep::Stop : core::WalkStep::Continue;
        });
    (void)core::large_walk_lines(large, LineIndex(first), splitter);
}

// Decodes the chars of one window of a long line, or takes them from a cache. The document's
// version is part of the key, so an edit makes older entries miss without clearing them. The tab
// width is part of it too, because it decides which chars a column range covers.
std::shared_ptr<const std::vector<char32_t>>
long_line_window_chars(EditorViewCache& cache, const Document& doc, std::uint64_t line,
                       std::uint64_t tab, std::uint64_t line_start, const LongLineSpan& span)
{
    std::vector<LongLineWindow>& windows = cache.windows;
    const auto it = std::find_if(windows.begin(), windows.end(), [&](const LongLineWindow& w) {
        return w.doc_id == doc.id && w.version == doc.version && w.line == line &&
               w.tab_width == tab && w.first_char == span.first_char && w.end_char == span.end_char;
    });
    if (it != windows.end()) {
        // A hit moves to the back, which keeps the vector in order of last use with the oldest
        // entry in front.
        LongLineWindow hit = std::move(*it);
        windows.erase(it);
        windows.push_back(std::move(hit));
        return windows.back().chars;
    }
    // The span counts chars from the line's start, while the text is sliced by places in the
    // document.
    std::string bytes = core::text_slice_to_string(
        doc.text, CharIndex(line_start + span.first_char), CharIndex(line_start + span.end_char));
    // Invalid bytes are replaced first, so the decoder below gets valid UTF-8.
    if (!core::utf8_is_valid(bytes)) {
        std::string valid;
        core::utf8_decode_lossy(bytes, valid);
        bytes = std::move(valid);
    }
    auto chars = std::make_shared<const std::vector<char32_t>>(core::utf8_decode_all(bytes));
    // Making room before the push keeps the cache within its limit. The chars are shared, so a
    // layout being built from an evicted entry is not affected.
    if (windows.size() >= k_window_cache_entries)
        windows.erase(windows.begin());
    windows.push_back({doc.id, doc.version, line, tab, span.first_char, span.end_char, chars});
    return chars;
}

// Spans of the line moved to the laid-out chars [first, first + count); none past the limit.
void rebase_spans(const std::vector<StyleSpan>& spans, std::uint64_t first, std::uint64_t count,
                  std::uint64_t limit, std::vector<StyleSpan>& out)
{
    out.clear();
    if (first >= limit)
        return;
    // The limit counts from the line's start, not from the window's, so a window that crosses it
    // is coloured up to there.
    const std::uint64_t end = std::min(first + count, limit);
    for (const StyleSpan& span : spans) {
        // Spans are half-open: one that ends at `first` or starts at `end` has no char in the
        // window.
        if (span.end <= first || span.start >= end)
            continue;
        // With `first` 10 and `count` 20, a span [5, 12) becomes [0, 2).
        out.push_back(
            {static_cast<std::uint32_t>(std::max<std::uint64_t>(span.start, first) - first),
             static_cast<std::uint32_t>(std::min<std::uint64_t>(span.end, end) - first),
             span.style});
    }
}

// What the lines of a frame share while they are laid out. `soft_wrapped` keeps long lines out of
// the window layout, which has no rows to break into.
struct LayoutInputs {
    const EditorPaintContext& context;
    EditorViewCache& cache;
    bool soft_wrapped = false;
};

// Lays out the part of a long line that crosses the text area. When no span is found the layout's
// kind stays as it was, and `build_layout` takes that as the sign to fall back to the cut line.
void build_window_layout(const LayoutInputs& in, const FrameLine& frame, LineLayout& layout)
{
    const EditorPaintContext& context = in.context;
    const float cw = context.metrics->char_width;
    const LogicalRect& area = context.rects.text;
    // Rounding down here and up below includes columns that show in part. With the text origin at
    // -800, the area from 0 to 400 and 8 px chars, the columns are 100 to 150. The clamp covers
    // the padding left of column 0.
    const double first_col = std::max(0.0, std::floor((area.x - context.text_origin_x) / cw));
    const double last_col =
        std::max(0.0, std::ceil((area.x + area.w - context.text_origin_x) / cw));
    const std::optional<LongLineSpan> span = long_line_span(
        *context.doc, frame.line, context.tab_width, saturating_cast<std::uint64_t>(first_col),
        saturating_cast<std::uint64_t>(last_col));
    if (!span)
        return;
    // The span could not be settled in this frame, so what is known is drawn and another frame is
    // asked for.
    if (!span->complete)
        context.out->needs_repaint = true;
    layout.kind = LineLayoutKind::Window;
    layout.first_char = span->first_char;
    layout.line_length = span->line_length;
    layout.reaches_end = span->end_char >= span->line_length;
    layout.chars = *long_line_window_chars(in.cache, *context.doc, frame.line, context.tab_width,
                                           frame.char_offset, *span);
    // Tab stops stay where the whole line has them: the window starts at the tab stop before
    // its first column.
    const std::uint64_t offset = span->first_column % context.tab_width;
    // With first column 1002 and tabs of 4 the offset is 2: the origin lies at column 1000 and the
    // columns below count from 2. The sum is made in double, as both terms can be large before
    // they nearly cancel.
    layout.origin_x = static_cast<float>(context.text_origin_x +
                                         static_cast<double>(span->first_column - offset) * cw);
    layout_fill_columns(layout, offset, offset, context.tab_width);
    rebase_spans(frame.spans, span->first_char, layout.chars.size(), k_line_char_limit,
                 layout.spans);
}

// Picks the layout by the order of its tests: several rows give a wrapped layout, a known long
// line outside wrap and column mode gives a window, and the rest is laid out from the text that
// was read, whole or truncated.
void build_layout(const LayoutInputs& in, const FrameLine& frame, LineLayout& layout)
{
    const EditorPaintContext& context = in.context;
    const Document& doc = *context.doc;
    // The layouts are reused from frame to frame, and the branches below set different fields, so
    // old values must go first.
    layout = LineLayout{};
    layout.line = frame.line;
    layout.line_char_offset = frame.char_offset;
    layout.top = editor_line_top_y(context, frame.line);
    layout.origin_x = static_cast<float>(context.text_origin_x);
    layout.row_count = core::line_row_count_with_virtuals(doc.fold_layout, frame.line);
    const bool is_long = frame_line_is_long(frame, context.line_byte_cap);
    if (layout.row_count > 1) {
        const float h = context.metrics->line_height;
        // The line's first row inside the text area: a line that starts 100 px above it with 20 px
        // rows is laid out from row 5. A line that starts lower gives 0.
        const double row =
            std::max(0.0, std::floor(static_cast<double>(context.rects.text.y - layout.top) / h));
        const std::shared_ptr<const core::LineRowLayout> rows =
            core::wrap_line_layout(doc, frame.line, saturating_cast<std::uint64_t>(row));
        layout.kind = LineLayoutKind::Wrapped;
        layout.chars = rows->chars;
        // The wrapped layout can begin in the middle of the line; its spans are rebased to this
        // offset below.
        layout.first_char = rows->char_offset;
        layout.first_row = rows->first_row;
        layout.row_starts = rows->row_starts;
        layout.reaches_end = rows->reaches_line_end;
        // The laid-out chars may be just a part of the line, so its full length comes from the
        // text.
        layout.line_length = core::text_line_len_chars(doc.text, LineIndex(frame.line)).value();
        layout.continuation_column = rows->continuation_indent;
        layout_fill_columns(layout, rows->first_row_column, rows->continuation_indent,
                            context.tab_width);
        layout.bidi = bidi_cells(layout.chars, layout.columns, layout.row_starts);
        rebase_spans(frame.spans, layout.first_char, layout.chars.size(), k_line_char_limit,
                     layout.spans);
        return;
    }
    const bool column_mode = context.csv != nullptr;
    // Both must agree: the text read for this frame counts as long, and the document has the line
    // among its long ones.
    if (is_long && !in.soft_wrapped && !column_mode && doc.long_lines.is_long(frame.line)) {
        build_window_layout(in, frame, layout);
        if (layout.kind == LineLayoutKind::Window)
            return;
    }
    std::vector<char32_t> chars;
    chars.reserve(std::min<std::size_t>(frame.text.size(), k_line_char_limit + 1));
    // Goes on to one char past the limit, so that a line of exactly `k_line_char_limit` chars can
    // be told from a longer one.
    for (std::size_t pos = 0; pos < frame.text.size() && chars.size() <= k_line_char_limit;)
        chars.push_back(core::utf8_next(frame.text, pos));
    const bool over = chars.size() > k_line_char_limit;
    if (over)
        chars.resize(k_line_char_limit);
    layout.chars = std::move(chars);
    layout.kind = is_long ? LineLayoutKind::Truncated : LineLayoutKind::Whole;
    layout.reaches_end = !is_long;
    // A long line reports the length of the whole line, though `chars` holds less of it.
    layout.line_length = is_long
                             ? core::text_line_len_chars(doc.text, LineIndex(frame.line)).value()
                             : layout.chars.size();
    // Aligned columns come from the CSV layout and colours from the fields, so hints, tab stops,
    // bidi order and highlighter spans are passed over.
    if (column_mode) {
        layout.columns.clear();
        core::csv_line_char_columns(*context.csv, layout.chars, context.tab_width,
                                    layout.chars.size(), layout.columns, nullptr);
        layout.column_mode = true;
        layout.spans = csv_field_spans(layout.chars, context.csv->delimiter);
        return;
    }
    // Set before the columns are filled from this layout. A long line takes no hints.
    if (!is_long)
        layout.extras = core::doc_line_hints(doc, frame.line);
    layout_fill_columns(layout, 0, 0, context.tab_width);
    // A cut line keeps logical order, as pointing at it does.
    if (!is_long)
        layout.bidi = bidi_cells(layout.chars, layout.columns, layout.row_starts);
    rebase_spans(frame.spans, 0, layout.chars.size(), k_line_char_limit, layout.spans);
}

// Pinned scope headers over the top of the text: the outermost at the top, each pushed up as
// its scope's last line scrolls into the header area; innermost ones are kept when more enclose
// the top line than fit.
void paint_sticky_headers(const EditorPaintContext& context, EditorViewCache& cache, Document& doc,
                          std::span<const FrameLine> lines, LineColourSource* line_colours)
{
    const EditorMetrics& m = *context.metrics;
    const float h = m.line_height;
    const TextAreaRects& rects = context.rects;
    const auto rows =
        std::max<std::uint64_t>(1, saturating_cast<std::uint64_t>(std::floor(rects.text.h / h)));
    // At most two fifths of the visible rows, and never more than five: 10 rows allow 4 headers,
    // 13 or more allow 5, and 2 allow none.
    const std::uint64_t most = std::min<std::uint64_t>(2 * rows / 5, 5);
    // Headers are lines above the top one: none while the first line is on top.
    if (most == 0 || lines.empty() || lines.front().line == 0)
        return;
    // The cached state is checked by version alone, and versions of two documents can be equal, so
    // another document starts afresh.
    if (cache.sticky_doc != doc.id) {
        cache.sticky = {};
        cache.sticky_doc = doc.id;
    }
    HighlightProgress* progress = find_highlight_progress(doc);
    const LineFlag flag = [&](LineIndex line) {
        return highlight_line_flag(progress, doc.text, line);
    };
    // Finds the lines whose scopes hold line `top`. With an unchanged version no line counts as
    // changed; otherwise the lookup learns the first line changed since the cached version.
    const auto headers_of = [&](std::uint64_t top) {
        const std::uint64_t first_changed =
            cache.sticky.version == doc.version
                ? ~0ULL
                : doc_first_change_since(doc.change_ring, cache.sticky.version, doc.version).first;
        std::vector<std::uint64_t> found =
            doc_sticky_headers(cache.sticky, doc.text, doc.version, first_changed, doc.language,
                               top, context.tab_width, flag);
        // A header at or below `top` is on screen in its own place and needs no pinned copy.
        std::erase_if(found, [&](std::uint64_t line) { return line >= top; });
        return found;
    };
    std::vector<std::uint64_t> headers = headers_of(lines.front().line);
    if (headers.size() > most)
        headers.erase(headers.begin(), headers.end() - static_cast<std::ptrdiff_t>(most));
    if (headers.empty())
        return;
    // Header k stays above the last line of its scope: the line before the first one in the
    // header area whose own headers no longer hold it.
    std::vector<float> tops(headers.size());
    // Slots from the top down, one row each, before any header is pushed up.
    for (std::size_t k = 0; k < headers.size(); ++k)
        tops[k] = static_cast<float>(k) * h;
    for (std::size_t r = 1; r < lines.size() && r <= headers.size(); ++r) {
        const std::vector<std::uint64_t> below = headers_of(lines[r].line);
        const float end_bottom = editor_line_top_y(context, lines[r].line) - rects.text.y;
        for (std::size_t k = 0; k < headers.size(); ++k) {
            // The header's lower edge follows the top of the line where its scope no longer holds.
            // With 20 px rows, if that line is 15 px below the text's top, the second header moves
            // from 20 to -5.
            if (std::find(below.begin(), below.end(), headers[k]) == below.end())
                tops[k] = std::min(tops[k], end_bottom - h);
        }
    }
    vorn::render::Canvas& canvas = *context.canvas;
    const vorn::render::FontSpec number_font = editor_font(m, false);
    // A soft shadow under the lowest header, drawn first so that the headers cover its top.
    const float bottom = rects.text.y + tops.back() + h;
    vorn::render::canvas_draw_rounded_shadow(
        canvas, {rects.editor_area.x, rects.text.y, rects.editor_area.w, bottom - rects.text.y},
        {0, 0, 0, 0.35F}, std::nullopt, 0, 6, 0);
    // Innermost first, so that an outer header covers an inner one pushed up beneath it.
    for (std::size_t k = headers.size(); k-- > 0;) {
        const float top = rects.text.y + tops[k];
        // Pushed out of the area entirely: nothing to draw, and no place for the pointer to hit.
        if (top + h <= rects.text.y)
            continue;
        const std::uint64_t line = headers[k];
        const LogicalRect row{rects.editor_area.x, top, rects.editor_area.w, h};
        vorn::render::canvas_fill_rounded_rect(canvas, row, {0, 0, 0, 0}, context.colours->card,
                                               rects.editor_area, vorn::render::OverWall::No);
        context.out->sticky_headers.push_back({row, line});
        const float baseline = row_baseline(top, h, m.ascent, m.descent);
        if (context.options->line_numbers != LineNumberMode::Off) {
            const std::string number = std::to_string(line + 1);
            // Measured so that the number can be right-aligned, ending 18 px before the gutter's
            // right edge.
            const float width =
                vorn::render::text_measure_width(*canvas.font_system, number_font, number);
            vorn::render::canvas_draw_text_range(canvas, number_font, number, 0, number.size(),
                                                 rects.gutter.x + rects.gutter.w - 18 - width,
                                                 baseline, context.colours->gutter_number,
                                                 rects.gutter);
        }
        cache.sticky_lines.clear();
        editor_read_lines(doc, line, line + 1, context.line_byte_cap, cache.sticky_lines);
        if (cache.sticky_lines.empty())
            continue;
        const FrameLine& frame = cache.sticky_lines.front();
        // One layout serves each header in turn. The vectors that decide its columns are emptied,
        // because the fill below works from what the layout holds.
        LineLayout& layout = cache.sticky_layout;
        layout.chars.clear();
        for (std::size_t pos = 0;
             pos < frame.text.size() && layout.chars.size() < k_line_char_limit;)
            layout.chars.push_back(core::utf8_next(frame.text, pos));
        layout.row_starts.clear();
        layout.extras.clear();
        layout_fill_columns(layout, 0, 0, context.tab_width);
        // Without a colour source this stays empty. The header is laid out from char 0, so its
        // spans need no rebasing.
        std::vector<StyleSpan> spans;
        if (line_colours != nullptr)
            line_colours->line_spans(line, spans);
        const LineGlyphInput input{layout.chars, spans, {}};
        const ColumnExtras extras{context.tab_width, layout.extras};
        // Drawn from the text's origin, so a header scrolls sideways with the text and is clipped
        // to the text area.
        paint_line_glyphs(context.glyphs, input, extras, {0, 0}, layout.chars.size(), rects.text,
                          static_cast<float>(context.text_origin_x), baseline,
                          LigatureUse::WhenEnabled);
    }
}

LineColumn line_column_of(const core::DocText& text, CharIndex at)
{
    const core::LineCol lc = core::text_char_to_line_col(text, at);
    return {lc.line.value(), lc.column.value()};
}

// The bracket index brought up to the frame's lines (with a margin below them) and the pairs
// around the carets on them; none when guides are off or the text is large.
std::optional<BracketGuideFrame> frame_bracket_guides(Document& doc,
                                                      const EditorPaintContext& context,
                                                      std::span<const FrameLine> lines,
                                                      std::span<const core::SelRange> extra,
                                                      bool& needs_repaint)
{
    constexpr std::uint64_t k_margin_lines = 192;
    const EditorViewOptions& options = *context.options;
    // Dropping the index here means it is not kept while guides are off.
    if (options.bracket_guides == BracketGuideMode::Off || lines.empty()) {
        bracket_index_drop(doc);
        return std::nullopt;
    }
    bool more = false;
    const BracketIndex* index =
        bracket_index_refresh(doc, context.tab_width, lines.back().line + 1 + k_margin_lines, more);
    // Joined with the earlier value, so a repaint asked for by the colours is not lost.
    needs_repaint = needs_repaint || more;
    if (index == nullptr)
        return std::nullopt;
    // The primary caret counts even when it is off screen, so a pair around it can still have its
    // guide in view. Other carets count when their line lies in the frame.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> at{
        {context.caret.line, context.caret.column}};
    for (const core::SelRange& range : extra) {
        const LineColumn head = line_column_of(doc.text, range.head);
        if (head.line >= lines.front().line && head.line <= lines.back().line)
            at.emplace_back(head.line, head.column);
    }
    return bracket_guide_frame(*index, at, options.bracket_guides, options.horizontal_guides,
                               options.bracket_guide_emphasis);
}

} // namespace

// Gives null when the document has no highlight cache; the painter then draws without colours. The
// result refers to the document and must not outlive it.
std::unique_ptr<LineColourSource> highlight_cache_colours(Document& doc)
{
    HighlightProgress* progress = find_highlight_progress(doc);
    if (progress == nullptr || progress->find_cache() == nullptr)
        return nullptr;
    return std::make_unique<HighlightCacheColours>(doc, *progress);
}

// Never 0, because the layout code takes columns modulo this width.
std::uint64_t editor_view_tab_width(const Document& doc, const EditorViewOptions& options)
{
    return std::clamp<std::uint64_t>(doc_tab_width(doc, options.default_tab_width), 1, 16);
}

// Tab indentation uses the tab width as its unit; a unit in spaces is at least 1, so it can serve
// as a step.
std::uint64_t editor_view_indent_unit(const Document& doc, std::uint64_t tab_width)
{
    const core::IndentUnit unit = core::doc_indent_unit(doc);
    return unit.spaces ? std::max<std::uint64_t>(unit.width, 1) : tab_width;
}

// Adds to `out` without clearing it, which lets the painter gather several visible runs in one
// vector. A text of neither kind adds nothing.
void editor_read_lines(const Document& doc, std::uint64_t first, std::uint64_t end,
                       std::uint64_t byte_cap, std::vector<FrameLine>& out)
{
    if (const core::Rope* rope = doc.text.find_rope())
        read_rope_lines(*rope, first, end, byte_cap, out);
    else if (const core::LargeText* large = doc.text.find_large())
        read_large_lines(*large, first, end, byte_cap, out);
}

std::uint64_t editor_line_byte_cap(const Document& doc, bool column_mode, float text_origin_x,
                                   float text_left, float text_right, float char_width,
                                   std::uint64_t tab_width)
{
    // Wrapped rows and aligned columns do not follow from the sideways scroll, so they keep the
    // full cap. A char width of 0 would break the division below.
    if (column_mode || doc.fold_layout.wrap || char_width <= 0)
        return k_line_byte_cap;
    // With tabs of 4 and 8 px chars this is 320000 px.
    const double far = static_cast<double>(std::max<std::uint64_t>(tab_width, 2)) *
                       static_cast<double>(k_far_scroll_columns) * char_width;
    if (static_cast<double>(text_left) - text_origin_x > far)
        return k_far_scroll_cap;
    // From here on the cap follows the view's width, for large texts alone.
    if (!doc.text.is_large())
        return k_line_byte_cap;
    const double columns = std::floor((text_right - text_origin_x) / char_width);
    // A UTF-8 char takes at most 4 bytes. With 100 columns from the line's start to the right edge
    // the cap is 408 bytes; columns scrolled off at the left are counted too.
    return std::min<std::uint64_t>(4 * saturating_cast<std::uint64_t>(std::max(columns, 0.0)) + 8,
                                   k_line_byte_cap);
}

std::shared_ptr<const core::CsvColumnLayout> editor_csv_layout(Document& doc,
                                                               std::uint64_t tab_width)
{
    const bool delimited = doc.language.id == "csv" || doc.language.id == "tsv";
    // The layout stays valid for one version and one tab width; a change of either builds it
    // again.
    if (delimited && doc.column_layout_cache && doc.column_layout_cache->version == doc.version &&
        doc.column_layout_cache->tab_width == tab_width)
        return doc.column_layout_cache->layout;
    // A char is at least a byte: a text of more chars than the limit has more bytes too.
    if (!delimited || !doc.text.is_rope() ||
        core::text_len_chars(doc.text).value() > core::k_csv_max_bytes) {
        // Reached, for instance, when the document's language changes: the results of the old one
        // are dropped with their helper data.
        doc.column_layout_cache.reset();
        doc.column_cache_extra.reset();
        return nullptr;
    }
    // Copies the whole text, which is why the result is cached and the size is limited above.
    const std::string whole =
        core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
    std::shared_ptr<const core::CsvColumnLayout> layout = core::csv_column_layout(
        doc.language.id, whole, true, doc.align_columns, tab_width, doc.column_cache_extra);
    doc.column_layout_cache = ColumnLayoutCache{doc.version, tab_width, layout};
    return layout;
}

// Colours one line's fields in turn and dims the delimiters. The line a,"b,c" gives a span for
// `a`, a dim one for the first comma and one for the quoted field, whose inner comma does not
// split it.
std::vector<StyleSpan> csv_field_spans(std::span<const char32_t> chars, char32_t delimiter)
{
    // The seventh field starts again with the first style.
    static constexpr std::array<std::uint8_t, 6> field_styles{0, 1, 4, 8, 6, 2};
    std::vector<StyleSpan> spans;
    std::uint32_t field = 0;
    std::uint32_t start = 0;
    bool in_quotes = false;
    const auto count = static_cast<std::uint32_t>(chars.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (chars[i] == '"') {
            // A doubled quote inside a quoted field flips this twice, so the field goes on.
            in_quotes = !in_quotes;
        } else if (chars[i] == delimiter && !in_quotes) {
            // An empty field gets no span but still uses up a style, so a column keeps its colour
            // from line to line.
            if (start < i)
                spans.push_back({start, i, field_styles[field % field_styles.size()]});
            spans.push_back({i, i + 1, style_dim});
            ++field;
            start = i + 1;
        }
    }
    // The last field has no delimiter after it to close its span.
    if (start < count)
        spans.push_back({start, count, field_styles[field % field_styles.size()]});
    return spans;
}

// The window x of column 0, negative once the text is scrolled far. With the text area at 50, line
// numbers on and a scroll of 300 it is -242. Double keeps whole pixels exact in very long lines.
double editor_text_origin(const Document& doc, const EditorPaneView& pane,
                          const TextAreaRects& rects, const EditorViewOptions& options)
{
    const double pad = options.line_numbers == LineNumberMode::Off ? 2 : 8;
    const float scroll_x = pane.saved_view ? pane.saved_view->scroll_x : doc.scroll_x;
    return static_cast<double>(rects.text.x) + pad - static_cast<double>(scroll_x);
}

// Paints a frame in steps that build on each other: context, fold slide, visible rows, lines,
// layouts, then the layers. The order of the layer calls is the order on screen, with later ones
// on top. The lines and layouts stay in the cache and are reused by the next frame. `line_colours`
// may be null.
EditorPaintOutput paint_editor_text_area(vorn::render::Canvas& canvas, const TextAreaRects& rects,
                                         Document& doc, const EditorPaneView& pane,
                                         const EditorViewOptions& options,
                                         const EditorColours& colours, const EditorMetrics& metrics,
                                         EditorViewCache& cache, LineColourSource* line_colours)
{
    EditorPaintOutput out;
    const float h = metrics.line_height;
    if (h <= 0 || rects.text.h <= 0)
        return out;
    EditorPaintContext context;
    context.canvas = &canvas;
    context.doc = &doc;
    context.pane = &pane;
    context.options = &options;
    context.colours = &colours;
    context.metrics = &metrics;
    context.rects = rects;
    context.out = &out;
    context.tab_width = editor_view_tab_width(doc, options);
    context.glyphs = GlyphPainter{
        &canvas, &colours, &metrics, options.ligatures, options.italic_comments, &cache.ligatures};
    context.text_origin_x = editor_text_origin(doc, pane, rects, options);
    // Worked out before the byte cap, which depends on whether columns are aligned.
    context.csv = editor_csv_layout(doc, context.tab_width);
    context.line_byte_cap = editor_line_byte_cap(
        doc, context.csv != nullptr, static_cast<float>(context.text_origin_x), rects.text.x,
        rects.text.x + rects.text.w, metrics.char_width, context.tab_width);

    // A sliding fold lays the frame out with its range open for this frame only.
    std::optional<core::FoldLayout> own_layout;
    std::uint64_t slide_rows = 0;
    if (pane.fold_slide && pane.fold_slide->open_layout != nullptr &&
        pane.fold_slide->first_line < pane.fold_slide->end_line) {
        const FoldSlide& slide = *pane.fold_slide;
        // From here to the end of the function the document holds the open layout, and row lookups
        // below rely on it. There must be no return in between, or the document would keep it.
        own_layout = std::exchange(doc.fold_layout, *slide.open_layout);
        const std::uint64_t first_row =
            core::layout_rows_before_line(doc.fold_layout, slide.first_line);
        context.slide_end_row = core::layout_rows_before_line(doc.fold_layout, slide.end_line);
        // The inner minimum keeps the unsigned difference from wrapping.
        slide_rows = context.slide_end_row - std::min(first_row, context.slide_end_row);
        // The open share of the range: progress 0.25 means a quarter open while unfolding and
        // three quarters while folding.
        const float open =
            std::clamp(slide.unfolding ? slide.progress : 1 - slide.progress, 0.0F, 1.0F);
        // How far the lines below are still above their open place: 4 rows of 20 px, a quarter
        // open, give 60 px.
        context.slide_offset = h * (1 - open) * static_cast<float>(slide_rows);
    }

    // The scroll position snapped to whole pixels.
    const double scroll_top = pane_scroll_top(pane, doc);
    const double snapped = std::round(scroll_top * h) / h;
    context.first_row = saturating_cast<std::uint64_t>(std::max(std::floor(snapped), 0.0));
    context.scroll_fraction =
        static_cast<float>((snapped - static_cast<double>(context.first_row)) * h);
    // One row more than fits, since the first may be partly hidden. The sliding rows are added
    // because lines below them are drawn higher than their rows say.
    const std::uint64_t visible_rows =
        saturating_cast<std::uint64_t>(std::ceil(rects.text.h / h)) + 1 + slide_rows;
    const std::uint64_t line_count = core::text_len_lines(doc.text);
    const std::vector<core::LineRun> runs =
        core::layout_visible_runs(doc.fold_layout, context.first_row, visible_rows, line_count);

    // Carets and selections of the view.
    const core::SelRange& primary = pane_primary_selection(pane, doc);
    context.caret = line_column_of(doc.text, primary.head);
    context.primary_is_caret = primary.is_caret();
    // A saved view keeps one selection of its own, so the document's other carets are left out.
    const std::span<const core::SelRange> extra =
        pane.saved_view ? std::span<const core::SelRange>() : core::cursors_extra(doc);
    for (const core::SelRange& range : extra) {
        // Ranges with selected text are left out here; they reach the painters with the
        // selections.
        if (range.is_caret())
            context.other_carets.push_back(line_column_of(doc.text, range.head));
    }
    if (pane.drag_caret)
        context.drag_caret = line_column_of(doc.text, *pane.drag_caret);

    // Lines of the visible runs, with their colours.
    if (line_colours != nullptr && !runs.empty() &&
        !line_colours->advance_to_line(runs.back().end - 1))
        out.needs_repaint = true;
    // Kept in the cache so that the vector's storage is reused.
    std::vector<FrameLine>& lines = cache.lines;
    lines.clear();
    for (const core::LineRun& run : runs)
        editor_read_lines(doc, run.first, run.end, context.line_byte_cap, lines);
    if (line_colours != nullptr) {
        for (FrameLine& line : lines)
            line_colours->line_spans(line.line, line.spans);
    }
    std::vector<LineLayout>& layouts = cache.layouts;
    // `layouts[k]` belongs to `lines[k]`, a pairing the loop below relies on.
    layouts.resize(lines.size());
    const LayoutInputs inputs{context, cache, doc.fold_layout.wrap.has_value()};
    std::uint64_t indent = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        build_layout(inputs, lines[k], layouts[k]);
        // A line without an indent of its own, such as a blank one, takes that of the line above,
        // so indent guides run on through gaps. Before the first indented line it is 0.
        indent = text_indent_column(lines[k].text, context.tab_width).value_or(indent);
        layouts[k].indent_column = indent;
    }
    context.indent_unit = editor_view_indent_unit(doc, context.tab_width);
    context.indent_block =
        active_indent_block(lines, context.caret.line, context.tab_width, context.indent_unit);
    if (options.match_brackets && primary.is_caret())
        context.matched_brackets =
            caret_bracket_match_cached(cache.bracket_match, doc, primary.head);
    // Must live until the painting is done, as the context points into it.
    std::optional<BracketGuideFrame> bracket_guides =
        frame_bracket_guides(doc, context, lines, extra, out.needs_repaint);
    if (bracket_guides) {
        context.bracket_guides = &*bracket_guides;
        // Inside a pair that spans lines, its guide shows the block instead.
        if (bracket_guides->first_pair && !bracket_guides->first_pair->same_line)
            context.indent_block.reset();
    }

    // Other occurrences of the word at the caret are boxed only when two of them show.
    if (!pane.drag_caret && !pane.saved_view) {
        if (std::optional<OccurrenceQuery> query = occurrence_query_at_caret(doc)) {
            std::size_t found = 0;
            for (const LineLayout& layout : layouts) {
                // The search stops at two hits in total: after one hit in an earlier line, the
                // next line is asked for one more.
                found += find_occurrences(layout.chars, *query, 2 - found).size();
                if (found >= 2)
                    break;
            }
            if (found >= 2) {
                context.occurrences = std::move(query);
                out.occurrences_shown = true;
            }
        }
    }
    // Large texts get no focus block, as finding it reads the lines around the caret.
    if (pane.focused && pane.focus_mode != FocusMode::None && !doc.text.is_large())
        out.focus_block = focus_block(doc.text, context.caret.line, pane.focus_mode);
    // The gliding caret is a plain bar, so other shapes, selections, boxed occurrences and text
    // being composed keep the ordinary caret.
    context.smooth_caret = options.smooth_caret && options.animations && pane.focused &&
                           primary.is_caret() && !context.occurrences && pane.preedit.empty() &&
                           options.cell_shape == CaretShape::Bar &&
                           options.caret_style == CaretShape::Bar;
    // Filled through the context while the lines are painted and read after them, so the gliding
    // caret is drawn over the text.
    std::optional<LogicalRect> glide_target;
    context.glide_target = &glide_target;

    // Layers behind the text, then the lines (dimmed outside the focus block).
    paint_current_line_bands(context, layouts);
    // Held for the whole frame, so the backgrounds and the later markers use the same regions.
    const std::shared_ptr<const std::vector<ConflictRegion>> conflicts =
        doc_conflict_regions(cache.conflicts, doc);
    paint_conflict_backgrounds(context, layouts, *conflicts);
    // The primary selection comes first, followed by those of the other carets.
    std::vector<core::SelRange> ranges{primary};
    ranges.insert(ranges.end(), extra.begin(), extra.end());
    context.selections = ranges;
    paint_selections(context, layouts, ranges);
    paint_rulers(context);
    // Taken before the loop, since each painted line may change both and must hand them back.
    const float opacity = canvas.opacity;
    const vorn::render::DeviceRect clip = canvas.clip;
    for (const LineLayout& layout : layouts) {
        // A pass clipped to a few rows (the caret's line after a key) paints only the lines
        // near it; half a row of slack keeps what a neighbour draws past its band (underlines,
        // tall glyphs) in the picture. Lines whose painting records places for the pointer or
        // the caret are painted anyway: the pane keeps the last pass's records.
        const float slack = h * 0.5F;
        // Starts at the first row laid out, which for a long wrapped line can be far below the
        // line's top.
        const LogicalRect reach{
            rects.editor_area.x, layout.top + static_cast<float>(layout.first_row) * h - slack,
            rects.editor_area.w, static_cast<float>(layout.row_count) * h + 2 * slack};
        if (!vorn::render::rect_overlaps(clip,
                                         vorn::render::canvas_to_device_rect(canvas, reach)) &&
            !editor_line_records_output(context, layout))
            continue;
        // The factor applies to the canvas's own opacity, so a pane that is fading stays in step.
        if (out.focus_block &&
            (layout.line < out.focus_block->first || layout.line > out.focus_block->second))
            canvas.opacity = opacity * 0.35F;
        // The lines that fold away show only in the band the lines below have not covered.
        if (context.slide_offset > 0 && layout.line >= pane.fold_slide->first_line &&
            layout.line < pane.fold_slide->end_line) {
            // The lower edge of the band is the current top of the first line after the fold,
            // which moves as the slide goes on.
            const float band_bottom = editor_line_top_y(context, pane.fold_slide->end_line);
            const LogicalRect band{rects.editor_area.x, rects.editor_area.y, rects.editor_area.w,
                                   std::max(0.0F, band_bottom - rects.editor_area.y)};
            // Intersected with the pass's clip, not put in its place, so a partial pass still
            // paints within its own rows.
            canvas.clip = vorn::render::rect_intersect(
                clip, vorn::render::canvas_to_device_rect(canvas, band));
        }
        paint_editor_line(context, layout);
        canvas.opacity = opacity;
        canvas.clip = clip;
    }

    paint_conflict_markers(context, layouts, *conflicts);
    // Painted after the lines, because the headers must cover the text beneath them.
    if (options.sticky_scroll)
        paint_sticky_headers(context, cache, doc, lines, line_colours);

    if (rects.minimap.w > 0 && rects.minimap.h > 0) {
        MinimapInput minimap;
        minimap.rect = rects.minimap;
        minimap.pane = pane.pane_id;
        // The same snapped position as the text, so both show the same place.
        minimap.scroll.scroll_rows = snapped;
        minimap.scroll.total_rows = core::doc_layout_row_count(doc);
        minimap.scroll.max_scroll_rows =
            editor_max_scroll(minimap.scroll.total_rows, rects.text.h, h);
        minimap.scroll.text_height = rects.text.h;
        minimap.scroll.line_height = h;
        minimap.caret_line = context.caret.line;
        minimap.tab_width = context.tab_width;
        minimap.hovered = pane.minimap_hovered;
        out.minimap = paint_minimap(canvas, cache.minimap, doc, minimap, colours, line_colours,
                                    out.needs_repaint);
    }

    // The gliding caret, drawn where its animation has it now.
    if (glide_target) {
        // Set while the glide has not arrived, which then asks for the next frame.
        bool moving = false;
        const LogicalRect shown =
            caret_glide(cache.caret_glide, doc.id, *glide_target, pane.now, moving);
        // The glide is advanced above even when the caret is in the hidden part of its blink, so
        // it reappears in the right place.
        if (pane.caret_visible)
            vorn::render::canvas_fill_rounded_rect(
                canvas, {std::round(shown.x), shown.y + 1, 2, shown.h - 2}, {1, 1, 1, 1},
                colours.caret, rects.text, vorn::render::OverWall::No);
        out.needs_repaint = out.needs_repaint || moving;
    } else if (context.smooth_caret) {
        // The caret is off screen: it comes back without gliding from a stale place.
        cache.caret_glide.reset();
    }
    // Put back after the last reader of rows, the minimap, so the slide leaves no trace in the
    // document.
    if (own_layout)
        doc.fold_layout = std::move(*own_layout);
    return out;
}

// A line shown by a scroll animation comes first, then the saved view's position, then the
// document's own.
double pane_scroll_top(const EditorPaneView& pane, const Document& doc)
{
    return pane.shown_line   ? *pane.shown_line
           : pane.saved_view ? pane.saved_view->scroll_top
                             : doc.scroll_top;
}

// The reference points into the pane's saved view or the document, so it is valid as long as that
// one is.
const core::SelRange& pane_primary_selection(const EditorPaneView& pane, const Document& doc)
{
    return pane.saved_view ? pane.saved_view->selection : doc.selection;
}

} // namespace quorv::editor
