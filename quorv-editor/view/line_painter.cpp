/*
 * Paints one laid-out line of a text area, from its gutter to its carets, together with the layers
 * that span several lines: rulers, caret-line bands and selections. paint_editor_line runs the
 * per-line stages in a fixed order, and since each one draws over those before it, that order
 * decides what covers what. The stages share the paint context and the LineLayout: x comes from
 * display columns times the cell width, y from the layout's top plus rows times the line height.
 * Besides drawing, some stages write links, hint and diagnostic regions and the caret rectangle to
 * context.out.
 */
#include "quorv-editor/view/line_painter.h"

#include "quorv-core/editing/rows.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/lsp/inlay_hints.h"
#include "quorv-editor/view/bracket_guides.h"
#include "quorv-editor/view/range_marks.h"
#include "vorn-render/draw/cell_text.h"
#include "vorn-render/draw/stroke.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace quorv::editor {

namespace {

using vorn::render::OverWall;

// One radius serves all four corners. The clip is handed on as given: the line stages bound their
// fills to the gutter or the text area, while the current-line band passes none.
void fill(const EditorPaintContext& context, const LogicalRect& rect, const Colour& colour,
          float radius, const std::optional<LogicalRect>& clip)
{
    vorn::render::canvas_fill_rounded_rect(*context.canvas, rect, {radius, radius, radius, radius},
                                           colour, clip, OverWall::No);
}

float line_height(const EditorPaintContext& context)
{
    return context.metrics->line_height;
}

// `row` counts from the row of chars[0], so first_row is added to get the row within the whole
// line. A chunk with first_row 40 in a line whose top is at -700, with rows of 20, has its row 2
// at -700 + 42 * 20 = 140.
float row_top(const EditorPaintContext& context, const LineLayout& layout, std::uint64_t row)
{
    return layout.top + static_cast<float>(layout.first_row + row) * line_height(context);
}

// Takes the top of a row, which for a wrapped line is not the top of the line. The truncation
// notice and the inline hints use other font sizes but take their baseline from here too, so they
// stand level with the code beside them.
float baseline_of(const EditorPaintContext& context, float top)
{
    const EditorMetrics& m = *context.metrics;
    return row_baseline(top, m.line_height, m.ascent, m.descent);
}

// The rows of the layout that intersect the text area: [first, last).
std::pair<std::uint64_t, std::uint64_t> visible_rows(const EditorPaintContext& context,
                                                     const LineLayout& layout)
{
    const float h = line_height(context);
    const float top0 = row_top(context, layout, 0);
    const LogicalRect& area = context.rects.text;
    const std::uint64_t rows = layout.row_starts.size() + 1;
    // With the area from 100 to 160, rows of 20 and top0 at 50, this gives floor(2.5) = 2 and
    // ceil(5.5) = 6: a row cut by either edge still counts as visible.
    const double first = std::floor((area.y - top0) / h);
    const double last = std::ceil((area.y + area.h - top0) / h);
    // The clamp happens while the value is still a double. A layout that starts below the area's
    // top gives a negative row, and converting that to an unsigned type would be undefined. A
    // layout wholly outside the area ends up with first equal to last, so loops over it do
    // nothing.
    const auto clamp_row = [&](double v) {
        return static_cast<std::uint64_t>(std::clamp(v, 0.0, static_cast<double>(rows)));
    };
    return {clamp_row(first), clamp_row(last)};
}

// ---- gutter

void paint_deletion_marker(const EditorPaintContext& context, float x, float y, bool emphasised)
{
    // The marker is a wedge built of 1-wide columns whose heights shrink by 2: 10, 8, 6, 4, 2 for
    // the plain one, starting from 12 when emphasised. It points right and is centred on y, so its
    // upper half reaches into the line above.
    const int n = emphasised ? 6 : 5;
    for (int i = 0; i < n; ++i) {
        const auto reach = static_cast<float>(n - i);
        fill(context, {x + static_cast<float>(i), y - reach, 1, 2 * reach},
             context.colours->change_deleted, 0, context.rects.gutter);
    }
}

// Marks the diff hunks that touch the line: a bar for added or modified lines, a wedge for deleted
// ones. The hunks must be in line order, because the first one is found by binary search and the
// walk stops at the first that starts below the line.
void paint_change_bars(const EditorPaintContext& context, const LineLayout& layout, float bar_x)
{
    const std::vector<core::DiffHunk>& hunks = context.pane->hunks;
    if (hunks.empty())
        return;
    const std::uint64_t line = layout.line;
    const float h = line_height(context);
    LogicalRect clip = context.rects.gutter;
    if (context.options->line_numbers == LineNumberMode::Off)
        clip.w += 2;
    const auto reaches = [&](const core::DiffHunk& hunk) {
        return hunk.new_end > line || (hunk.new_start == hunk.new_end && hunk.new_start >= line);
    };
    auto it = std::partition_point(hunks.begin(), hunks.end(),
                                   [&](const core::DiffHunk& hunk) { return !reaches(hunk); });
    for (; it != hunks.end() && it->new_start <= line; ++it) {
        const auto index = static_cast<std::size_t>(it - hunks.begin());
        const bool emphasised =
            context.pane->hovered_hunk == index || context.pane->selected_hunk == index;
        const float width = emphasised ? 4 : 3;
        if (it->new_start < it->new_end) {
            // An empty old range means that no earlier lines were replaced, so the lines count as
            // added rather than modified.
            const Colour colour = it->old_start == it->old_end ? context.colours->change_added
                                                               : context.colours->change_modified;
            const bool first = line == it->new_start;
            const bool last = line + 1 == it->new_end;
            // One unit is left out above the hunk's first line and below its last, which keeps the
            // bars of touching hunks apart. A one-line hunk on a line wrapped to 3 rows of 20 gets
            // a bar 60 - 1 - 1 = 58 high.
            const float top = layout.top + (first ? 1.0F : 0.0F);
            const float height = static_cast<float>(layout.row_count) * h - (first ? 1.0F : 0.0F) -
                                 (last ? 1.0F : 0.0F);
            fill(context, {bar_x, top, width, height}, colour, 0, clip);
        } else if (it->new_start == line) {
            paint_deletion_marker(context, bar_x, layout.top, emphasised);
        }
    }
    const std::uint64_t lines = core::text_len_lines(context.doc->text);
    const core::DiffHunk& final_hunk = hunks.back();
    if (line + 1 == lines && final_hunk.new_start == final_hunk.new_end &&
        final_hunk.new_start > line) {
        const bool emphasised = context.pane->hovered_hunk == hunks.size() - 1 ||
                                context.pane->selected_hunk == hunks.size() - 1;
        paint_deletion_marker(context, bar_x, layout.top + static_cast<float>(layout.row_count) * h,
                              emphasised);
    }
}

// A ribbon standing for a bookmark, centred at (x, y).
void paint_bookmark(const EditorPaintContext& context, float x, float y)
{
    // The ribbon is 7 wide and 11 high. The middle point of its lower edge lies 3 above the two
    // lower corners, which cuts the notch.
    const std::array<std::array<float, 2>, 5> points{{{x - 3.5F, y - 5.5F},
                                                      {x + 3.5F, y - 5.5F},
                                                      {x + 3.5F, y + 5.5F},
                                                      {x, y + 2.5F},
                                                      {x - 3.5F, y + 5.5F}}};
    vorn::render::canvas_fill_polygon(*context.canvas, points, context.colours->accent,
                                      context.rects.gutter);
}

// A chevron of half-height `r` centred at (x, y), pointing right or down.
void stroke_chevron(const EditorPaintContext& context, float x, float y, float r, bool right,
                    const Colour& colour, const LogicalRect& clip)
{
    using Segment = vorn::render::PathSegment;
    // The chevron reaches r to either side of its axis but only r / 2 along it. The fold chevron
    // with r = 4.5 is therefore 9 high and 4.5 wide when it points right, and the other way round
    // when it points down.
    const float s = r / 2;
    const std::array<Segment, 2> to_right{{{Segment::Kind::Line, x - s, y - r, x + s, y, 0},
                                           {Segment::Kind::Line, x + s, y, x - s, y + r, 0}}};
    const std::array<Segment, 2> down{{{Segment::Kind::Line, x - r, y - s, x, y + s, 0},
                                       {Segment::Kind::Line, x, y + s, x + r, y - s, 0}}};
    vorn::render::canvas_stroke_path(*context.canvas, right ? to_right : down, colour, clip, 1.2F);
}

// Pointing right for a folded line, down for an open one.
void paint_fold_chevron(const EditorPaintContext& context, float x, float y, bool folded)
{
    stroke_chevron(context, x, y, 4.5F, folded, context.colours->text_dim, context.rects.gutter);
}

// Looks only at the folds of the document's fold layout, not at the lines that could be folded.
// paint_gutter turns the chevron by it, and the line-ending marker is left out on such a line.
bool line_starts_fold(const Document& doc, std::uint64_t line)
{
    const std::vector<core::FoldEntry>& folds = doc.fold_layout.entries;
    return std::any_of(folds.begin(), folds.end(),
                       [&](const core::FoldEntry& fold) { return fold.header_line == line; });
}

// With line numbers off the gutter holds nothing but the change bars, moved close to its right
// edge. Otherwise number, bar, bookmark and chevron each have a fixed offset from one of the
// gutter's edges, and those offsets have to be changed together.
void paint_gutter(const EditorPaintContext& context, const LineLayout& layout)
{
    const LogicalRect& gutter = context.rects.gutter;
    if (gutter.w <= 0)
        return;
    const float h = line_height(context);
    const bool numbers = context.options->line_numbers != LineNumberMode::Off;
    if (!numbers) {
        paint_change_bars(context, layout, gutter.x + gutter.w - 4);
        return;
    }
    // A wrapped line scrolled partly above the area shows its number on its first visible row.
    const float shift = std::clamp(context.rects.text.y - layout.top, 0.0F,
                                   static_cast<float>(layout.row_count - 1) * h);
    // With the area at 100, the line's top at 50 and 5 rows of 20, the shift is 50 and the number
    // sits at the area's upper edge. The upper bound, 80 here, holds the number on the last row
    // while the line scrolls out. A line of one row is never shifted.
    const float top = layout.top + shift;
    const std::uint64_t line = layout.line;
    const std::uint64_t caret_line = context.caret.line;
    const bool relative = context.options->line_numbers == LineNumberMode::Relative;
    const std::uint64_t number = relative && line != caret_line
                                     ? (line > caret_line ? line - caret_line : caret_line - line)
                                     : line + 1;
    const bool current = line == caret_line ||
                         std::any_of(context.other_carets.begin(), context.other_carets.end(),
                                     [&](const LineColumn& caret) { return caret.line == line; });
    const std::string text = std::to_string(number);
    // Right-aligns the number: its digits are ASCII, so the byte count is the cell count. It ends
    // 18 before the gutter's right edge, which leaves room for the change bar at 16 and the
    // chevron centred at 8.
    const float x =
        gutter.x + gutter.w - 18 - static_cast<float>(text.size()) * context.metrics->char_width;
    vorn::render::canvas_draw_text_range(
        *context.canvas, editor_font(*context.metrics, false), text, 0, text.size(), x,
        baseline_of(context, top),
        current ? context.colours->gutter_current : context.colours->gutter_number, gutter);
    paint_change_bars(context, layout, gutter.x + gutter.w - 16);
    const float middle = top + h / 2;
    // The bookmark list and the foldable lines below are binary searched, so both must be kept in
    // ascending order.
    const std::vector<std::uint64_t>& bookmarks = context.doc->bookmarks;
    if (std::binary_search(bookmarks.begin(), bookmarks.end(), line))
        paint_bookmark(context, gutter.x + 6, middle);
    const bool folded = line_starts_fold(*context.doc, line);
    const std::vector<std::uint64_t>& foldable = context.pane->foldable_lines;
    // A folded line gets its chevron even when the pane's foldable lines do not list it, so a fold
    // stays recognisable in the gutter.
    if (folded || std::binary_search(foldable.begin(), foldable.end(), line))
        paint_fold_chevron(context, gutter.x + gutter.w - 8, middle, folded);
}

// ---- indent guides

void paint_indent_guides(const EditorPaintContext& context, const LineLayout& layout,
                         std::span<const BracketGuide> bracket_guides)
{
    const std::uint64_t unit = context.indent_unit;
    // A unit of 0 would divide by zero below. Aligned columns take no indent guides, and neither
    // does a line whose text starts at column 0.
    if (unit == 0 || layout.column_mode || layout.indent_column == 0)
        return;
    const float cw = context.metrics->char_width;
    const float h = line_height(context);
    // Rounds up, so a guide stands at each multiple of the unit left of the text. With a unit of
    // 4, an indent of 6 gives (6 + 3) / 4 = 2 guides, at columns 0 and 4; an indent of 8 gives the
    // same two and none at 8, where the text begins.
    const std::uint64_t levels = (layout.indent_column + unit - 1) / unit;
    const std::uint64_t rows = layout.row_starts.size() + 1;
    // False for a chunk of a wrapped line that begins further down, and for a window that begins
    // inside the line.
    const bool starts_line = layout.first_row == 0 && layout.first_char == 0;
    const std::optional<IndentBlock>& block = context.indent_block;
    const bool in_block = block && layout.line >= block->first && layout.line <= block->last;
    const Colour normal = context.colours->dark ? Colour{1, 1, 1, 0.07F} : Colour{0, 0, 0, 0.08F};
    const Colour active = active_guide_colour(*context.colours);
    const float top = row_top(context, layout, 0);
    for (std::uint64_t k = 0; k < levels; ++k) {
        const std::uint64_t column = k * unit;
        // Continuation rows start at the wrap indent: a guide at or right of it only marks the
        // line's first row.
        std::uint64_t guide_rows = rows;
        if (rows > 1 && column >= layout.continuation_column)
            guide_rows = starts_line ? 1 : 0;
        // This is the case of a chunk that lacks the line's first row: a guide at or right of the
        // wrap indent has no row left to mark.
        if (guide_rows == 0)
            continue;
        // A bracket pair's guide at the same column takes its place.
        if (std::any_of(bracket_guides.begin(), bracket_guides.end(),
                        [&](const BracketGuide& g) { return g.vertical && g.column == column; }))
            continue;
        // The position is worked out in double and rounded, so the thin line falls on a whole
        // coordinate. paint_rulers rounds the same way, and a ruler and a guide for the same
        // column meet exactly.
        const double x = std::round(static_cast<double>(column) * cw + context.text_origin_x);
        fill(context, {static_cast<float>(x), top, 1, h * static_cast<float>(guide_rows)},
             in_block && column == block->column ? active : normal, 0, context.rects.text);
    }
}

// ---- occurrences

void paint_occurrence_boxes(const EditorPaintContext& context, const LineLayout& layout)
{
    if (!context.occurrences)
        return;
    const OccurrenceQuery& query = *context.occurrences;
    const float cw = context.metrics->char_width;
    const float h = line_height(context);
    std::vector<SelectionRowSpan> rows;
    for (const std::uint64_t start : find_occurrences(layout.chars, query, layout.chars.size())) {
        // The search runs over the laid-out chars, so its results count from chars[0]. Adding
        // first_char turns them into positions in the line, which selection_rows_of_line expects;
        // adding line_char_offset as well gives the document offset that the query's own start is
        // compared with.
        const std::uint64_t in_line = layout.first_char + start;
        // The word (or selection) the query came from is not boxed.
        if (layout.line_char_offset + in_line == query.start)
            continue;
        rows.clear();
        selection_rows_of_line(layout, in_line, in_line + query.chars.size(), cw, h, rows);
        // The call returns one span for each row of the layout, including rows the match does not
        // touch, so only those flagged as selected get a box.
        for (const SelectionRowSpan& row : rows) {
            if (row.selected)
                fill(context, {row.from, row.top + 1, row.to - row.from, h - 2},
                     context.colours->occurrence, 3, context.rects.text);
        }
    }
}

// ---- text

// The style of char `index` among sorted spans (0 outside every span).
std::uint8_t span_style_at(std::span<const StyleSpan> spans, std::uint64_t index)
{
    // Finds the first span that ends past the index, then checks that it has begun. With spans [2,
    // 5) and [8, 9), index 5 finds the second, whose start 8 is greater, so the result is 0. The
    // spans must be sorted and must not overlap.
    const auto it = std::upper_bound(spans.begin(), spans.end(), index,
                                     [](std::uint64_t i, const StyleSpan& s) { return i < s.end; });
    return it != spans.end() && it->start <= index ? it->style : 0;
}

// Aligned columns: every char at its own column in its field's colour, blanks skipped.
std::uint64_t paint_column_mode_text(const EditorPaintContext& context, const LineLayout& layout)
{
    const float cw = context.metrics->char_width;
    const LogicalRect& clip = context.rects.text;
    const float baseline = baseline_of(context, layout.top);
    const std::vector<char32_t>& chars = layout.chars;
    std::size_t i = 0;
    while (i < chars.size()) {
        const char32_t c = chars[i];
        const float x = layout.origin_x + static_cast<float>(layout.columns[i]) * cw;
        // Columns only grow along this row, so nothing after this char can be visible. The column
        // returned here, like the one at the end, is where the truncation notice is placed.
        if (x > clip.x + clip.w)
            return layout.columns[i];
        // `columns` holds one entry more than `chars`, the position after the last char, so i + 1
        // is valid for the last char as well.
        const float right = layout.origin_x + static_cast<float>(layout.columns[i + 1]) * cw;
        if (c == '\t' || c == ' ' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
            core::unicode_is_white_space(c) || right < clip.x) {
            ++i;
            continue;
        }
        const Colour colour = style_colour(*context.colours, span_style_at(layout.spans, i));
        // The result is added to i, so chars drawn together as one unit are passed in one step.
        // The loop depends on it being at least 1.
        i += paint_char_run_at(*context.canvas, editor_font(*context.metrics, false), cw, chars, i,
                               colour, x, baseline, clip);
    }
    return layout.columns.empty() ? 0 : layout.columns.back();
}

// Paints chars [a, b) of one row: the stretches read left to right through the grid walk,
// each right-to-left run shaped whole over the cells its chars take. Returns the column reached.
std::uint64_t paint_row_text(const EditorPaintContext& context, const LineLayout& layout,
                             const LineGlyphInput& input, const ColumnExtras& extras, std::size_t a,
                             std::size_t b, float baseline, LigatureUse ligatures)
{
    const LogicalRect& clip = context.rects.text;
    const float cw = context.metrics->char_width;
    // `reached` starts as the row's own first column, so `columns` must hold an entry for `a` even
    // when the row is empty.
    std::uint64_t reached = layout.columns[a];
    std::size_t k = a;
    for (const auto& [first, end] : layout.bidi.blocks) {
        // Blocks are in logical order and each lies within one row, so those of the other rows are
        // simply passed over.
        if (end <= a || first >= b)
            continue;
        const std::size_t s = std::max<std::size_t>(first, a);
        const std::size_t e = std::min<std::size_t>(end, b);
        // The chars between the previous run, or the row's start, and this run read left to right.
        // They go through the grid walk with their logical column as the starting point.
        if (k < s)
            reached = paint_line_glyphs(context.glyphs, input, extras, {k, layout.columns[k]}, s,
                                        clip, layout.origin_x, baseline, ligatures);
        // A run that ends a wrapped row ends where the next row starts over: its cells are
        // counted from its chars.
        std::uint64_t cells = 0;
        // Take two rows of two right-to-left letters each: columns[s] is 0 and columns[e], the
        // first char of the next row, is 0 again. The difference would give no cells at all, while
        // the widths add up to 2.
        for (std::size_t j = s; j < e; ++j)
            cells += layout.bidi.width[j];
        // A run takes the same cells in visual as in logical order, so the column of its logically
        // first char is also its left edge, although that char is itself drawn at the right end.
        const float x = layout.origin_x + static_cast<float>(layout.columns[s]) * cw;
        paint_rtl_run(context.glyphs, input, s, e, x, static_cast<float>(cells) * cw, baseline,
                      clip);
        reached = layout.columns[s] + cells;
        k = e;
    }
    // Paints what follows the last right-to-left run. The second test matters for an empty row,
    // where a equals b: it still goes through the grid walk and takes its column from there.
    if (k < b || k == a)
        reached = paint_line_glyphs(context.glyphs, input, extras, {k, layout.columns[k]}, b, clip,
                                    layout.origin_x, baseline, ligatures);
    return reached;
}

// Chooses between three ways of painting: aligned columns char by char, wrapped lines row by row,
// other lines in one go. `columns_painted` receives the column reached, which
// paint_truncation_notice builds on. On a wrapped line it is that of the last visible row, and it
// keeps the caller's value when no row is visible.
void paint_line_text(const EditorPaintContext& context, const LineLayout& layout,
                     std::uint64_t& columns_painted)
{
    if (layout.column_mode) {
        columns_painted = paint_column_mode_text(context, layout);
        return;
    }
    const LineGlyphInput input{layout.chars, layout.spans, {}};
    const ColumnExtras extras{context.tab_width, layout.extras};
    const LogicalRect& clip = context.rects.text;
    if (layout.kind == LineLayoutKind::Wrapped) {
        // A wrapped line can have far more rows than fit the area, so only the rows that intersect
        // it are painted.
        const auto [first, last] = visible_rows(context, layout);
        for (std::uint64_t row = first; row < last; ++row) {
            const auto [a, b] = layout_row_range(layout, row);
            const float top = row_top(context, layout, row);
            columns_painted = paint_row_text(context, layout, input, extras, a, b,
                                             baseline_of(context, top), LigatureUse::Never);
        }
        return;
    }
    const std::uint64_t start_column = layout.columns.empty() ? 0 : layout.columns[0];
    // A window that begins right of column 0 is painted without ligatures; only a layout starting
    // at column 0 leaves them to the setting.
    const LigatureUse ligatures = start_column == 0 ? LigatureUse::WhenEnabled : LigatureUse::Never;
    // paint_row_text treats the whole line as a single row here. Lines without right-to-left runs
    // skip it and go straight to the grid walk.
    if (!layout.bidi.empty()) {
        columns_painted = paint_row_text(context, layout, input, extras, 0, layout.chars.size(),
                                         baseline_of(context, layout.top), ligatures);
        return;
    }
    columns_painted =
        paint_line_glyphs(context.glyphs, input, extras, {0, start_column}, layout.chars.size(),
                          clip, layout.origin_x, baseline_of(context, layout.top), ligatures);
}

// Writes the notice behind the painted text and, where the line may be shown whole, a link after
// it. It has to run after paint_line_text, which supplies the column it starts from.
void paint_truncation_notice(const EditorPaintContext& context, const LineLayout& layout,
                             std::uint64_t columns_painted)
{
    const EditorViewTexts& texts = context.options->texts;
    const EditorMetrics& m = *context.metrics;
    vorn::render::FontSystem& fonts = *context.canvas->font_system;
    const vorn::render::FontSpec spec = ui_font(m.ui_font_size);
    // Row starts list only the rows after the first, so their count is the index of the last row.
    const float top = row_top(context, layout, layout.row_starts.size());
    const float baseline = baseline_of(context, top);
    const float x = layout.origin_x + static_cast<float>(columns_painted) * m.char_width + 4;
    const LogicalRect& clip = context.rects.text;
    const float after = vorn::render::canvas_draw_text_range(
        *context.canvas, spec, texts.line_truncated, 0, texts.line_truncated.size(), x, baseline,
        context.colours->text_dim, clip);
    // Aligned columns need the line cut: it is never shown whole there.
    if (texts.show_whole.empty() || layout.column_mode)
        return;
    const float link_x = after + 8;
    const bool hovered = context.pane->hovered_show_whole == layout.line;
    vorn::render::canvas_draw_text_range(
        *context.canvas, spec, texts.show_whole, 0, texts.show_whole.size(), link_x, baseline,
        hovered ? context.colours->text : context.colours->accent, clip);
    const float width = vorn::render::text_measure_width(fonts, spec, texts.show_whole);
    // The recorded region is as high as the row, not just as the words. It carries the line
    // number, the same value that hovered_show_whole is compared with when choosing the link's
    // colour.
    context.out->show_whole_links.push_back({{link_x, top, width, m.line_height}, layout.line});
}

// ---- whitespace and line endings

bool is_space_or_tab(char32_t c)
{
    return c == ' ' || c == '\t';
}

// Whether every char of the line before `end` is a space or a tab, read in pieces.
bool line_blank_before(const Document& doc, std::uint64_t line_start, std::uint64_t end)
{
    // Reading in pieces means that a long line is given up at the first piece holding anything
    // else, without copying all of it. An `end` of 25,000 is read as 0 to 10,000, then to 20,000,
    // then to 25,000; an `end` of 0 reads nothing and counts as blank.
    constexpr std::uint64_t piece = 10'000;
    for (std::uint64_t at = 0; at < end; at += piece) {
        const std::string text =
            core::text_slice_to_string(doc.text, CharIndex(line_start + at),
                                       CharIndex(line_start + std::min(end, at + piece)));
        // Testing single bytes is enough: in UTF-8 no byte of a multi-byte char equals a space or
        // a tab.
        if (!std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }))
            return false;
    }
    return true;
}

// The chars [first, end) of the layout whose blanks the mode marks, all of them when
// `in_selection` (each blank is then tested against the selections).
struct MarkedChars {
    // Both bounds are indexes into layout.chars, not positions in the line, and `end` is
    // exclusive.
    std::size_t first = 0;
    std::size_t end = 0;
    bool in_selection = false;
};

// Narrows the line to the stretch whose blanks the chosen mode marks. No value means nothing to
// mark; an empty range has the same effect, as the painting loop then makes no turn.
std::optional<MarkedChars> marked_chars(const EditorPaintContext& context, const LineLayout& layout)
{
    const std::vector<char32_t>& chars = layout.chars;
    const std::size_t n = chars.size();
    switch (context.options->whitespace_markers) {
    case WhitespaceMarkers::None:
        return std::nullopt;
    case WhitespaceMarkers::InSelection: {
        const std::uint64_t first = layout.line_char_offset + layout.first_char;
        const bool any = std::any_of(
            context.selections.begin(), context.selections.end(), [&](const core::SelRange& r) {
                // Both ranges are half-open, so a selection that ends exactly where the layout
                // begins, or begins where it ends, does not count as overlapping.
                return !r.is_caret() && r.lower().value() < first + n && r.upper().value() > first;
            });
        return any ? std::optional(MarkedChars{0, n, true}) : std::nullopt;
    }
    case WhitespaceMarkers::Leading: {
        // A window can begin in the middle of a line. Its first blanks are leading ones only if
        // all the chars before it are blank too, and those are not in the layout, so they are read
        // from the document.
        if (layout.first_char > 0 &&
            !line_blank_before(*context.doc, layout.line_char_offset, layout.first_char))
            return std::nullopt;
        std::size_t end = 0;
        while (end < n && is_space_or_tab(chars[end]))
            ++end;
        return MarkedChars{0, end, false};
    }
    case WhitespaceMarkers::Trailing: {
        // Without the end of the line in the layout, blanks at its right edge may be followed by
        // more text, so they cannot be called trailing.
        if (!layout.reaches_end)
            return std::nullopt;
        // Walks back from the end: "a b" followed by two spaces has n = 5 and stops at 3, giving
        // [3, 5). On a line of blanks alone it runs down to 0 and the whole line is marked.
        std::size_t first = n;
        while (first > 0 && is_space_or_tab(chars[first - 1]))
            --first;
        return MarkedChars{first, n, false};
    }
    case WhitespaceMarkers::All:
        return MarkedChars{0, n, false};
    }
    return std::nullopt;
}

// The non-empty selections overlapping [first, end) as sorted offset ranges.
std::vector<std::pair<std::uint64_t, std::uint64_t>>
selected_ranges(std::span<const core::SelRange> selections, std::uint64_t first, std::uint64_t end)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const core::SelRange& r : selections) {
        if (!r.is_caret() && r.lower().value() < end && r.upper().value() > first)
            out.emplace_back(r.lower().value(), r.upper().value());
    }
    // The caller moves through these ranges in step with the chars and never goes back, which
    // works only with ascending starts.
    std::sort(out.begin(), out.end());
    return out;
}

// Marks each chosen blank with a dot for a space or an arrow for a tab. It runs before the text is
// painted, so glyphs lie over the marks.
void paint_whitespace_markers(const EditorPaintContext& context, const LineLayout& layout)
{
    if (layout.column_mode)
        return;
    const std::optional<MarkedChars> marked = marked_chars(context, layout);
    if (!marked)
        return;
    const float cw = context.metrics->char_width;
    const float h = line_height(context);
    const LogicalRect& clip = context.rects.text;
    const Colour colour = marker_colour(*context.colours);
    // On a wrapped line x starts over with each row. Passing the area's right edge may therefore
    // end the walk only when there is a single row.
    const bool wrapped = !layout.row_starts.empty();
    const std::uint64_t first_offset = layout.line_char_offset + layout.first_char;
    // Selections are walked along with the chars, so many carets cost one pass.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> selected;
    if (marked->in_selection)
        selected =
            selected_ranges(context.selections, first_offset, first_offset + layout.chars.size());
    std::size_t next_range = 0;
    for (std::size_t i = marked->first; i < marked->end; ++i) {
        const char32_t c = layout.chars[i];
        if (!is_space_or_tab(c))
            continue;
        if (marked->in_selection) {
            const std::uint64_t offset = first_offset + i;
            // Drops the ranges that end at or before this char. With ranges [2, 4) and [7, 9) and
            // offset 4, the first is dropped, and the second starts at 7, past the char, so the
            // blank stays unmarked.
            while (next_range < selected.size() && selected[next_range].second <= offset)
                ++next_range;
            if (next_range == selected.size() || selected[next_range].first > offset)
                continue;
        }
        const CharPlace place = layout_char_place(layout, i, cw);
        if (!wrapped && place.x > clip.x + clip.w)
            break;
        const CharPlace next = layout_char_place(layout, i + 1, cw);
        // The width is the distance to the next char. When that one begins another row the
        // distance means nothing, so a blank at a row's end counts as one cell.
        const float width = next.row == place.row ? next.x - place.x : cw;
        const float middle = row_top(context, layout, place.row) + h * 0.5F;
        if (c == ' ') {
            // Centres a dot of 2 by 2 in the cell: one at x 40 that is 8 wide gets its dot from 43
            // to 45.
            fill(context, {place.x + width / 2 - 1, middle - 1, 2, 2}, colour, 1, clip);
            continue;
        }
        // The arrow keeps 2 free on both sides of the tab but is never shorter than 1. With cells
        // of 8, a tab of 32 starting at 0 has its shaft from 2 to 30; the chevron is centred at 28
        // and its tip lands at 29.5, just inside the shaft's end.
        const float length = std::max(width - 4, 1.0F);
        fill(context, {place.x + 2, middle - 0.5F, length, 1}, colour, 0, clip);
        stroke_chevron(context, place.x + 2 + length - 0.25F * cw, middle, 0.375F * cw, true,
                       colour, clip);
    }
}

// The mark of the line's ending: line feed, carriage return, or both; none for the last line.
std::string_view line_ending_mark(const Document& doc, const LineLayout& layout)
{
    const std::uint64_t next_line = layout.line + 1;
    if (next_line >= core::text_len_lines(doc.text))
        return {};
    const std::uint64_t end = layout.line_char_offset + layout.line_length;
    const std::uint64_t next = core::text_line_to_char(doc.text, LineIndex(next_line)).value();
    // The gap between the end of the content and the next line's start is the ending itself, one
    // or two chars. A larger gap means that line_length counts only the part of a cut line that
    // was read. The first test keeps the unsigned subtraction from wrapping.
    if (next <= end || next - end > 2)
        return {};
    const std::string ending =
        core::text_slice_to_string(doc.text, CharIndex(end), CharIndex(next));
    if (ending == "\n")
        return "\u2193";
    if (ending == "\r")
        return "\u2190";
    if (ending == "\r\n")
        return "\u21B5";
    // Any other ending that splits lines gets no mark.
    return {};
}

// Draws the mark only where the end of the line is really on screen as such: not for a window that
// stops earlier, a truncated line, aligned columns or the header of a fold.
void paint_line_ending_marker(const EditorPaintContext& context, const LineLayout& layout)
{
    if (!context.options->line_ending_markers || !layout.reaches_end || layout.column_mode ||
        layout.kind == LineLayoutKind::Truncated || line_starts_fold(*context.doc, layout.line))
        return;
    const std::string_view mark = line_ending_mark(*context.doc, layout);
    if (mark.empty())
        return;
    // The index equal to the char count is the end position, so the mark stands where a caret at
    // the line's end would.
    const CharPlace end =
        layout_char_place(layout, layout.chars.size(), context.metrics->char_width);
    vorn::render::canvas_draw_text_range(*context.canvas, editor_font(*context.metrics, false),
                                         mark, 0, mark.size(), end.x,
                                         baseline_of(context, row_top(context, layout, end.row)),
                                         marker_colour(*context.colours), context.rects.text);
}

// ---- inline hints

void paint_inline_hints(const EditorPaintContext& context, const LineLayout& layout)
{
    // Hints sit in columns that the layout set aside for them as extras. Windows and truncated
    // lines are left out here, and without extras there would be no room to draw in.
    if (layout.kind != LineLayoutKind::Whole && layout.kind != LineLayoutKind::Wrapped)
        return;
    const DocLspState* state = find_lsp_state(*context.doc);
    if (state == nullptr || state->hints.stale || layout.extras.empty())
        return;
    const HintStore& store = state->hints;
    const auto [first_hint, end_hint] = hints_on_lines(store, layout.line, layout.line + 1);
    const EditorMetrics& m = *context.metrics;
    const float cw = m.char_width;
    const float h = line_height(context);
    const LogicalRect& area = context.rects.text;
    vorn::render::FontSpec spec = editor_font(m, false);
    spec.size *= 0.86F;
    std::optional<std::uint64_t> group_anchor;
    float start = 0;
    for (std::size_t i = first_hint; i < end_hint; ++i) {
        const StoredHint& hint = store.hints[i];
        const std::uint64_t column = store.positions[i].second;
        // The comparison lets a hint through whose anchor is the end position, one past the last
        // laid-out char.
        if (column < layout.first_char || column - layout.first_char > layout.chars.size())
            continue;
        const std::uint64_t k = column - layout.first_char;
        // Hints sharing an anchor sit side by side, in the columns the layout left before it.
        if (group_anchor != k) {
            // The group changes whenever the anchor does, so hints with a common anchor must
            // follow one another in the store.
            group_anchor = k;
            std::uint64_t group_columns = 0;
            for (const auto& [at, columns] : layout.extras) {
                if (at == k)
                    group_columns += columns;
            }
            // The anchor char already stands behind the columns kept free for its hints, so
            // stepping back over all of them gives the start of the gap. For a char at column 20
            // with hints 3 and 5 wide, the group starts at 12: the first hint takes 12 to 15, the
            // second 15 to 20.
            start = layout_char_place(layout, k, cw).x - static_cast<float>(group_columns) * cw;
        }
        const float top = row_top(context, layout, layout_row_of(layout, k));
        // hint.width counts its padding cells. The space is reserved with them, while the box
        // below is drawn without them.
        const float width = static_cast<float>(hint.width) * cw;
        const float left_pad = hint.padding_left ? cw : 0;
        const float right_pad = hint.padding_right ? cw : 0;
        const LogicalRect box{start + left_pad, top + 3, width - left_pad - right_pad, h - 6};
        // Moves on before the visibility test, so the next hint of the group is placed correctly
        // even when this one is skipped.
        start += width;
        if (box.w <= 0 || box.x + box.w < area.x || box.x > area.x + area.w)
            continue;
        fill(context, box, context.colours->card_raised, 4, area);
        const bool hovered = context.pane->hovered_hint == std::pair(layout.line, i);
        if (hovered)
            fill(context, box, context.colours->hover_overlay, 4, area);
        const auto label_columns = static_cast<float>(hint.width - (hint.padding_left ? 1 : 0) -
                                                      (hint.padding_right ? 1 : 0));
        // Centres the label, whose font is 0.86 of the editor's, in a box measured in full cells.
        // Ten columns of 8 make a box of 80 and a label of about 68.8, so the text starts 5.6 in.
        // Moving x here also sets where the first part begins.
        float x = box.x + std::max(0.0F, (box.w - label_columns * cw * 0.86F) / 2);
        const float baseline = baseline_of(context, top);
        // Draws one part at x, records its region and moves x to its end, so parts must be drawn
        // in order. The region carries the hint's index in the store and the part's index.
        const auto draw_part = [&](std::string_view text, std::size_t part, bool whole_box) {
            const float after =
                vorn::render::canvas_draw_text_range(*context.canvas, spec, text, 0, text.size(), x,
                                                     baseline, context.colours->text_muted, area);
            const LogicalRect rect = whole_box ? box : LogicalRect{x, box.y, after - x, box.h};
            context.out->hint_regions.push_back({rect, context.doc->id, layout.line, i, part});
            x = after;
        };
        // A hint with at most one part is drawn from its label, and the whole box becomes its
        // region; with several parts each has a region as wide as its own text.
        if (hint.parts.size() <= 1) {
            draw_part(hint.label, 0, true);
            continue;
        }
        for (std::size_t part = 0; part < hint.parts.size(); ++part)
            draw_part(hint.parts[part].text, part, false);
    }
}

// ---- diagnostics

Colour severity_colour(const EditorColours& colours, std::uint8_t severity)
{
    // Severity 1 and values outside 2 to 4 take the error colour.
    switch (severity) {
    case 2:
        return colours.warning;
    case 3:
        return colours.accent;
    case 4:
        return colours.text_muted;
    default:
        return colours.error;
    }
}

// A wavy line along [from, to) at y: a zigzag of 4-px period and 1-px amplitude.
void paint_wavy_line(const EditorPaintContext& context, float from, float to, float y,
                     const Colour& colour)
{
    using Segment = vorn::render::PathSegment;
    // Each segment crosses from one side of y to the other within 2 units, so a full wave takes 4.
    // From 0 to 5 there are two whole segments, y + 1 to y - 1 and back, and a last one of half
    // length that stops at y, because `rise` is 0.5 there.
    constexpr float half_period = 2;
    constexpr std::size_t batch = 64;
    std::array<Segment, batch> segments{};
    std::size_t count = 0;
    float x = from;
    float up = 1;
    while (x < to) {
        const float next = std::min(x + half_period, to);
        const float rise = (next - x) / half_period;
        segments[count++] = {Segment::Kind::Line, x, y + up, next, y + up - 2 * up * rise, 0};
        x = next;
        up = -up;
        // A full batch or the end of the line sends the segments off. x and `up` carry over, so
        // the wave continues unbroken into the next batch, and the fixed array serves for a line
        // of any length.
        if (count == batch || x >= to) {
            vorn::render::canvas_stroke_path(*context.canvas, std::span(segments.data(), count),
                                             colour, context.rects.text, 1);
            count = 0;
        }
    }
}

// Underlines the diagnostics that touch the laid-out chars and records a region for each visible
// piece.
void paint_diagnostics(const EditorPaintContext& context, const LineLayout& layout)
{
    const DocLspState* state = find_lsp_state(*context.doc);
    if (state == nullptr || state->diagnostics.size() == 0)
        return;
    const DiagnosticStore& store = state->diagnostics;
    const std::uint64_t first = layout.line_char_offset + layout.first_char;
    const std::uint64_t end = first + layout.chars.size();
    const float cw = context.metrics->char_width;
    const float h = line_height(context);
    const LogicalRect& area = context.rects.text;
    std::vector<SelectionRowSpan> rows;
    DiagnosticQuery query = store.query(first, end, true);
    while (const std::optional<DiagnosticHit> hit = query.next()) {
        // Cuts the hit down to the laid-out chars. Using `from` as the lower bound of the second
        // clamp keeps the range from turning around.
        const std::uint64_t from = std::clamp(hit->start, first, end);
        const std::uint64_t to = std::clamp(hit->end, from, end);
        const StoredDiagnostic& diagnostic = *hit->diagnostic;
        const std::uint8_t severity = diagnostic.effective_severity();
        // Errors and warnings are always underlined. Weaker diagnostics flagged as unnecessary or
        // deprecated get no wave, yet their region is still recorded below.
        const bool drawn = severity <= 2 || (!diagnostic.unnecessary && !diagnostic.deprecated);
        // The index is the distance from the store's first item. This holds only while the store
        // keeps its items in one contiguous block and the hit points into it rather than to a
        // copy.
        const auto index = static_cast<std::size_t>(hit->diagnostic - &store.item(0));
        rows.clear();
        selection_rows_of_line(layout, from - layout.line_char_offset, to - layout.line_char_offset,
                               cw, h, rows);
        for (const SelectionRowSpan& row : rows) {
            if (!row.selected)
                continue;
            const float left = std::max(row.from, area.x);
            const float right = std::min(row.to, area.x + area.w);
            const float top = std::max(row.top, area.y);
            const float bottom = std::min(row.top + h, area.y + area.h);
            // Drops pieces that lie outside the text area, and those whose clipped width has
            // shrunk to nothing at one of its edges.
            if (right < left || bottom <= top || (right == left && row.to > row.from))
                continue;
            const LogicalRect piece{left, top, right - left, bottom - top};
            // The wave starts from the unclipped row and is cut by the stroke's clip. Starting at
            // the clipped edge would make its pattern shift against the text during horizontal
            // scrolling. The recorded region uses the clipped piece instead.
            if (drawn)
                paint_wavy_line(context, row.from, row.to, row.top + h - 2,
                                severity_colour(*context.colours, severity));
            context.out->diagnostic_regions.push_back(
                {piece, context.doc->id, layout.line, index, 0});
        }
    }
}

// ---- carets

bool is_blank_char(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || core::unicode_is_white_space(c);
}

// The cell of char `index` of the layout: x, row top and width.
LogicalRect caret_cell(const EditorPaintContext& context, const LineLayout& layout,
                       std::uint64_t index)
{
    const float cw = context.metrics->char_width;
    const CharPlace place = layout_char_place(layout, index, cw);
    // One cell is the width at the end position, where there is no char to measure.
    float width = cw;
    if (index < layout.chars.size()) {
        const char32_t c = layout.chars[index];
        if (c == '\t') {
            width = static_cast<float>(layout.columns[index + 1] - layout.columns[index]) * cw;
        } else {
            const std::span<const char32_t> rest = std::span(layout.chars).subspan(index);
            // A wide cluster gives two cells; the minimum of 1 keeps the caret visible on a char
            // that takes no cell of its own.
            width = static_cast<float>(std::max<std::uint64_t>(cluster_cell_width(rest), 1)) * cw;
        }
    }
    // A right-to-left char's caret stands at its right edge; its cell starts at its left one.
    const float x = index < layout.chars.size() && !layout.bidi.empty() && layout.bidi.rtl[index]
                        ? layout.origin_x + static_cast<float>(layout.bidi.visual[index]) * cw
                        : place.x;
    return {x, row_top(context, layout, place.row), std::max(width, 1.0F), line_height(context)};
}

// Draws one caret over the cell of the char at `index`. The hollow shape is drawn whatever
// caret_visible says; the other three appear only while it is set.
void paint_caret_shape(const EditorPaintContext& context, const LineLayout& layout,
                       std::uint64_t index, CaretShape shape)
{
    const LogicalRect cell = caret_cell(context, layout, index);
    const Colour& colour = context.colours->caret;
    const LogicalRect& clip = context.rects.text;
    const float x = std::round(cell.x);
    const float w = std::max(std::round(cell.w), 1.0F);
    const bool visible = context.pane->caret_visible;
    switch (shape) {
    case CaretShape::Hollow:
        fill(context, {x, cell.y, w, 1}, colour, 0, clip);
        fill(context, {x, cell.y + cell.h - 1, w, 1}, colour, 0, clip);
        fill(context, {x, cell.y, 1, cell.h}, colour, 0, clip);
        fill(context, {x + w - 1, cell.y, 1, cell.h}, colour, 0, clip);
        return;
    case CaretShape::Underline:
        if (visible)
            fill(context, {x, cell.y + cell.h - 2, w, 2}, colour, 0, clip);
        return;
    case CaretShape::Block:
        if (!visible)
            return;
        fill(context, {x, cell.y, w, cell.h}, colour, 1, clip);
        // The block has just covered the glyph, so the char is painted again on top in the card
        // colour. Blanks have nothing to show, and at the end position there is no char.
        if (index < layout.chars.size() && !is_blank_char(layout.chars[index]))
            paint_char_run_at(*context.canvas, editor_font(*context.metrics, false),
                              context.metrics->char_width, layout.chars, index,
                              context.colours->card, x, baseline_of(context, cell.y), clip);
        return;
    case CaretShape::Bar:
        if (visible)
            fill(context, {x, cell.y + 1, 2, cell.h - 2}, colour, 1, clip);
        return;
    }
}

// The bar caret, after the pending composition text when there is one; returns its rectangle.
LogicalRect paint_bar_with_preedit(const EditorPaintContext& context, float x, float top)
{
    const float h = line_height(context);
    const std::string& preedit = context.pane->preedit;
    const LogicalRect& clip = context.rects.text;
    float bar_x = x;
    if (context.pane->focused && !preedit.empty()) {
        const std::vector<char32_t> chars = core::utf8_decode_all(preedit);
        std::uint64_t cells = 0;
        // Each composed char counts as one or two cells, so even one without a width of its own
        // widens the background behind the composition.
        for (const char32_t c : chars)
            cells +=
                std::clamp<std::uint64_t>(char_cells(std::nullopt, std::nullopt, c, 0, 1), 1, 2);
        const float w = static_cast<float>(cells) * context.metrics->char_width;
        const float baseline = baseline_of(context, top);
        // The line's own text is not moved aside for the composition, so this fill hides what lies
        // beneath before the pending text is drawn over it.
        fill(context, {x, top, w, h}, context.colours->card, 0, clip);
        vorn::render::canvas_draw_text_range(*context.canvas, editor_font(*context.metrics, false),
                                             preedit, 0, preedit.size(), x, baseline,
                                             context.colours->text, clip);
        fill(context, {x, baseline + 3, w, 1}, context.colours->accent, 0, clip);
        bar_x = x + w;
    }
    if (context.pane->caret_visible)
        fill(context, {std::round(bar_x), top + 1, 2, h - 2}, context.colours->caret, 1, clip);
    // The rectangle is returned even while the bar itself is not drawn, so caret_rect does not
    // depend on caret_visible.
    return {std::round(bar_x), top, 2, h};
}

// The layout index of a char of the line, when the laid-out chars hold it.
std::optional<std::uint64_t> laid_out_index(const LineLayout& layout, std::uint64_t column)
{
    if (column < layout.first_char)
        return std::nullopt;
    std::uint64_t index = column - layout.first_char;
    // When the layout holds the line's end, a column past it falls back to the end position.
    if (layout.reaches_end)
        index = std::min<std::uint64_t>(index, layout.chars.size());
    // Otherwise the position after the last laid-out char belongs to the following part of the
    // line. A window of chars 2048 to 3071 has none for column 3072, while a layout that reaches
    // the end returns its char count for it.
    if (index > layout.chars.size() || (index == layout.chars.size() && !layout.reaches_end))
        return std::nullopt;
    return index;
}

// Draws the primary caret, then the drag caret, then the others. Only the primary one sets
// caret_rect, on whichever of its paths is taken.
void paint_carets(const EditorPaintContext& context, const LineLayout& layout)
{
    const EditorViewOptions& options = *context.options;
    const bool focused = context.pane->focused;
    if (context.caret.line == layout.line) {
        if (const std::optional<std::uint64_t> index =
                laid_out_index(layout, context.caret.column)) {
            const CaretShape cell_shape = options.cell_shape;
            // The cell shape, unless it is Bar, takes precedence over the caret style. In a pane
            // without focus only the hollow shape is drawn, which leaves the caret's place
            // recognisable.
            if (cell_shape != CaretShape::Bar && (focused || cell_shape == CaretShape::Hollow)) {
                paint_caret_shape(context, layout, *index, cell_shape);
                context.out->caret_rect = caret_cell(context, layout, *index);
            } else if (focused) {
                // Pending composition text forces the bar, the one shape that is drawn together
                // with that text.
                const CaretShape shape =
                    context.pane->preedit.empty() ? options.caret_style : CaretShape::Bar;
                const LogicalRect cell = caret_cell(context, layout, *index);
                if (shape == CaretShape::Bar && context.smooth_caret &&
                    context.glide_target != nullptr) {
                    // The text area draws the caret on its way to this place.
                    const LogicalRect target{std::round(cell.x), cell.y, 2, cell.h};
                    *context.glide_target = target;
                    context.out->caret_rect = target;
                } else if (shape == CaretShape::Bar) {
                    context.out->caret_rect = paint_bar_with_preedit(context, cell.x, cell.y);
                } else {
                    paint_caret_shape(context, layout, *index, shape);
                    context.out->caret_rect = LogicalRect{cell.x, cell.y, 2, cell.h};
                }
            }
        }
    }
    // The drag caret is drawn before the focus test below, so it also shows in a pane that does
    // not have the focus.
    if (context.drag_caret && context.drag_caret->line == layout.line) {
        if (const std::optional<std::uint64_t> index =
                laid_out_index(layout, context.drag_caret->column)) {
            const LogicalRect cell = caret_cell(context, layout, *index);
            fill(context, {std::round(cell.x), cell.y, 2, cell.h}, context.colours->caret, 1,
                 context.rects.text);
        }
    }
    if (!focused)
        return;
    for (const LineColumn& caret : context.other_carets) {
        if (caret.line != layout.line)
            continue;
        if (const std::optional<std::uint64_t> index = laid_out_index(layout, caret.column))
            paint_caret_shape(context, layout, *index, options.caret_style);
    }
}

} // namespace

// Folded lines take no rows, so the position follows from the rows before the line, not from its
// number. With row 12, first_row 10, rows of 20, the area at 100 and a scroll fraction of 5, the
// top is 40 + 100 - 5 = 135.
float editor_line_top_y(const EditorPaintContext& context, std::uint64_t line)
{
    const std::uint64_t row = core::layout_rows_before_line(context.doc->fold_layout, line);
    // Subtracted as doubles, because a line above the first visible row gives a negative distance,
    // which unsigned values would turn into a huge one.
    const double rows_down = static_cast<double>(row) - static_cast<double>(context.first_row);
    // During a slide, rows from slide_end_row on are moved up by the offset while the rows above
    // stay put.
    const float slide =
        context.slide_offset > 0 && row >= context.slide_end_row ? context.slide_offset : 0.0F;
    return static_cast<float>(rows_down * context.metrics->line_height + context.rects.text.y -
                              context.scroll_fraction) -
           slide;
}

// True for lines whose painting can write to context.out: the caret's line, a truncated line with
// its link, and lines with hints or diagnostics. A new stage that records something there needs a
// matching test here.
bool editor_line_records_output(const EditorPaintContext& context, const LineLayout& layout)
{
    if (layout.line == context.caret.line || layout.kind == LineLayoutKind::Truncated ||
        !layout.extras.empty())
        return true;
    // Asks whether the document has any diagnostics at all, not whether this line has. The answer
    // may be true for a line without one, but no query per line is needed.
    const DocLspState* state = find_lsp_state(*context.doc);
    return state != nullptr && state->diagnostics.size() != 0;
}

// Boxes, guides and whitespace marks come before the text so that glyphs stay readable on top of
// them. Waves and carets follow the text, and the block caret relies on that, since it covers the
// glyph and repaints it.
void paint_editor_line(const EditorPaintContext& context, const LineLayout& layout)
{
    paint_gutter(context, layout);
    std::vector<BracketGuide> bracket_guides;
    const GuideGrid grid{context.text_origin_x, row_top(context, layout, 0), line_height(context),
                         context.metrics->char_width};
    // The bracket guides are worked out before the indent guides are painted, because an indent
    // guide gives way to a vertical bracket guide in the same column.
    if (context.bracket_guides != nullptr)
        bracket_line_guides(*context.bracket_guides, *context.colours, layout, grid,
                            bracket_guides);
    paint_indent_guides(context, layout, bracket_guides);
    paint_bracket_guides(*context.canvas, context.rects.text, bracket_guides, grid,
                         layout.row_starts.size() + 1);
    paint_find_match_boxes(context, layout);
    paint_occurrence_boxes(context, layout);
    paint_word_and_rename_marks(context, layout);
    if (context.matched_brackets)
        paint_matched_brackets(
            *context.canvas, context.rects.text, layout, grid, *context.matched_brackets,
            context.colours->dark ? Colour{1, 1, 1, 0.12F} : Colour{0, 0, 0, 0.10F});
    paint_whitespace_markers(context, layout);
    std::uint64_t columns_painted = 0;
    paint_line_text(context, layout, columns_painted);
    if (layout.kind == LineLayoutKind::Truncated)
        paint_truncation_notice(context, layout, columns_painted);
    paint_inline_hints(context, layout);
    paint_line_ending_marker(context, layout);
    paint_diagnostics(context, layout);
    paint_carets(context, layout);
    // Once a line has supplied the rectangle, the lines painted after it leave it alone.
    if (context.pane->hint_anchor && !context.out->hint_anchor_rect)
        context.out->hint_anchor_rect =
            layout_char_box(context, layout, *context.pane->hint_anchor);
}

namespace {

/// `active_indent_block` over `count` lines in view order, read through `text_of(k)` and
/// `line_of(k)`.
template <typename TextOf, typename LineOf>
std::optional<IndentBlock> indent_block_of(std::size_t count, const TextOf& text_of,
                                           const LineOf& line_of, std::uint64_t caret_line,
                                           std::uint64_t tab_width, std::uint64_t indent_unit)
{
    // Gives no value for a blank line, which is how the steps below tell blank lines from lines
    // with an indent of 0.
    const auto indent_of = [&](std::size_t k) {
        return text_indent_column(text_of(k), tab_width);
    };
    std::size_t c = 0;
    while (c < count && line_of(c) != caret_line)
        ++c;
    // The caret's line must be among the lines passed in; when it is scrolled out of them there is
    // no active block.
    if (c == count || indent_unit == 0)
        return std::nullopt;
    // From a blank caret line the search goes down to the next line with text, and that line's
    // indent decides.
    std::size_t f = c;
    while (f < count && !indent_of(f))
        ++f;
    if (f == count)
        return std::nullopt;
    const std::uint64_t d = *indent_of(f);
    std::size_t g = f + 1;
    while (g < count && !indent_of(g))
        ++g;
    std::size_t start = c;
    std::uint64_t column = 0;
    // A deeper line next opens a body; it starts after the non-blank line found (the caret
    // line itself unless the caret sits on a blank line).
    if (g<count&& * indent_of(g)> d) {
        start = f + 1;
        column = d;
    } else if (d == 0) {
        // A line at column 0 that opens no deeper body has no guide to its left.
        return std::nullopt;
    } else {
        column = d - 1;
    }
    // Rounds down to a multiple of the unit, since guides stand only there; paint_indent_guides
    // compares the column for equality.
    column -= column % indent_unit;
    // Blank lines qualify, so an empty line inside a body does not split the block. Lines with
    // text must start right of the guide's column.
    const auto qualifies = [&](std::size_t k) {
        const std::optional<std::uint64_t> indent = indent_of(k);
        return !indent || *indent > column;
    };
    if (start >= count || !qualifies(start))
        return std::nullopt;
    std::size_t first = start;
    while (first > 0 && qualifies(first - 1))
        --first;
    std::size_t last = start;
    while (last + 1 < count && qualifies(last + 1))
        ++last;
    // Blank lines at the bottom are taken off again, so the highlighted guide ends with the last
    // line that has text.
    while (last > first && !indent_of(last))
        --last;
    if (!indent_of(last))
        return std::nullopt;
    return IndentBlock{line_of(first), line_of(last), column};
}

} // namespace

// For lines as painted: each brings its own number, so the numbers may jump where lines are folded
// away.
std::optional<IndentBlock> active_indent_block(std::span<const FrameLine> lines,
                                               std::uint64_t caret_line, std::uint64_t tab_width,
                                               std::uint64_t indent_unit)
{
    return indent_block_of(
        lines.size(), [&](std::size_t k) -> std::string_view { return lines[k].text; },
        [&](std::size_t k) { return lines[k].line; }, caret_line, tab_width, indent_unit);
}

// For plain texts of consecutive lines, numbered upwards from first_line.
std::optional<IndentBlock> active_indent_block(std::span<const std::string> texts,
                                               std::uint64_t first_line, std::uint64_t caret_line,
                                               std::uint64_t tab_width, std::uint64_t indent_unit)
{
    return indent_block_of(
        texts.size(), [&](std::size_t k) -> std::string_view { return texts[k]; },
        [&](std::size_t k) { return first_line + k; }, caret_line, tab_width, indent_unit);
}

// Draws a thin line over the full height of the text area at each configured column, in the colour
// of the active indent guide.
void paint_rulers(const EditorPaintContext& context)
{
    const LogicalRect& area = context.rects.text;
    const Colour colour = active_guide_colour(*context.colours);
    for (const std::uint64_t column : context.options->rulers) {
        const double x = std::round(static_cast<double>(column) * context.metrics->char_width +
                                    context.text_origin_x);
        fill(context, {static_cast<float>(x), area.y, 1, area.h}, colour, 0, area);
    }
}

// Draws a rounded band behind the row of each caret, inset by 6 from both sides of the text area.
// The primary one counts only while primary_is_caret is set.
void paint_current_line_bands(const EditorPaintContext& context,
                              std::span<const LineLayout> layouts)
{
    // Remembers line and row, so several carets on one row share a single band, while carets on
    // different rows of a wrapped line each get their own.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> done;
    const auto band = [&](const LineColumn& caret) {
        const auto it = std::find_if(layouts.begin(), layouts.end(),
                                     [&](const LineLayout& l) { return l.line == caret.line; });
        if (it == layouts.end())
            return;
        const std::optional<std::uint64_t> index = laid_out_index(*it, caret.column);
        // A caret outside the laid-out chars falls back to the first laid-out row, so the band
        // still appears when a window does not contain the caret.
        const std::uint64_t row = layout_row_of(*it, index.value_or(0));
        if (std::find(done.begin(), done.end(), std::pair(caret.line, row)) != done.end())
            return;
        done.emplace_back(caret.line, row);
        const LogicalRect& text = context.rects.text;
        fill(context, {text.x + 6, row_top(context, *it, row), text.w - 12, line_height(context)},
             context.colours->current_line, 6, std::nullopt);
    };
    if (context.primary_is_caret)
        band(context.caret);
    for (const LineColumn& caret : context.other_carets)
        band(caret);
}

namespace {

// On a line with right-to-left runs the selected chars' cells need not touch: the row shows
// from the leftmost to the rightmost of them.
void bidi_selection_hull(const LineLayout& layout, std::uint64_t from, std::uint64_t to,
                         float cell_width, SelectionRowSpan& span)
{
    // `to` may lie past the laid-out chars, since the last row is measured by the line's length;
    // `visual` has entries only for the chars.
    const std::uint64_t end = std::min<std::uint64_t>(to, layout.chars.size());
    if (from >= end)
        return;
    std::uint64_t left = layout.bidi.visual[from];
    std::uint64_t right = left;
    // For "ab " followed by three right-to-left letters, the chars 1 to 3 stand in cells 1, 2 and
    // 5, so the span runs from column 1 to 6 and also covers the unselected letters between.
    for (std::uint64_t i = from; i < end; ++i) {
        const std::uint64_t cell = layout.bidi.visual[i];
        left = std::min(left, cell);
        right = std::max(right, cell + layout.bidi.width[i]);
    }
    span.from = layout.origin_x + static_cast<float>(left) * cell_width;
    span.to = layout.origin_x + static_cast<float>(right) * cell_width;
}

} // namespace

// Turns a range of char positions in the line into one span per row of the layout. Rows outside
// the range are added too, with `selected` unset, and `out` is appended to, so callers clear it
// themselves when they start a new range.
void selection_rows_of_line(const LineLayout& layout, std::uint64_t range_start,
                            std::uint64_t range_end, float cell_width, float line_height,
                            std::vector<SelectionRowSpan>& out)
{
    const std::uint64_t rows = layout.row_starts.size() + 1;
    const std::uint64_t line_end = layout.line_length;
    const auto x_of = [&](std::uint64_t column) {
        // A column left of the laid-out chars is drawn from their first one, which also keeps the
        // subtraction from wrapping.
        const std::uint64_t index = column > layout.first_char ? column - layout.first_char : 0;
        return layout_char_place(layout, index, cell_width).x;
    };
    for (std::uint64_t row = 0; row < rows; ++row) {
        const auto [a, b] = layout_row_range(layout, row);
        const std::uint64_t row_start = layout.first_char + a;
        const bool last_row = row + 1 == rows;
        const std::uint64_t row_end = last_row ? line_end : layout.first_char + b;
        SelectionRowSpan span;
        span.top = layout.top + static_cast<float>(layout.first_row + row) * line_height;
        const std::uint64_t from = std::max(range_start, row_start);
        const std::uint64_t to = std::min(range_end, row_end);
        // The range takes in the line's ending as well, which has no cell of its own. A line of 5
        // chars with range [3, 6) is drawn to the end of its text plus 0.6 of a cell; an empty
        // line with range [0, 1) shows just that stub.
        const bool crosses_end = last_row && range_start <= line_end && range_end > line_end;
        if (from < to || crosses_end) {
            span.selected = true;
            span.from = x_of(from);
            span.to = x_of(std::max(from, to));
            if (!layout.bidi.empty() && from < to)
                bidi_selection_hull(layout, from - layout.first_char, to - layout.first_char,
                                    cell_width, span);
            if (crosses_end)
                span.to += 0.6F * cell_width;
            // Keeps a range of chars without any width visible.
            span.to = std::max(span.to, span.from + 1);
        }
        out.push_back(span);
    }
}

// Returns top left, top right, bottom right, bottom left. A corner is square where the
// neighbouring row covers the point 1 inside it, so stacked rows join into one shape. For a row
// from 10 to 50 below one from 30 to 80, the point 11 is free and stays round, while 49 is covered
// and becomes square.
std::array<float, 4> selection_row_corners(const SelectionRowSpan& row,
                                           const SelectionRowSpan* previous,
                                           const SelectionRowSpan* next)
{
    constexpr float radius = 4;
    const auto covers = [](const SelectionRowSpan* other, float x) {
        return other != nullptr && other->selected && x >= other->from - 0.5F &&
               x <= other->to + 0.5F;
    };
    return {covers(previous, row.from + 1) ? 0 : radius, covers(previous, row.to - 1) ? 0 : radius,
            covers(next, row.to - 1) ? 0 : radius, covers(next, row.from + 1) ? 0 : radius};
}

// Draws each non-empty range on its own, over however many laid-out lines it touches. Corners are
// matched only within a range, so two ranges that touch do not merge.
void paint_selections(const EditorPaintContext& context, std::span<const LineLayout> layouts,
                      std::span<const core::SelRange> ranges)
{
    const Colour colour = context.pane->focused && context.pane->window_active
                              ? context.colours->selection
                              : context.colours->selection_inactive;
    const float cw = context.metrics->char_width;
    const float h = line_height(context);
    std::vector<SelectionRowSpan> rows;
    for (const core::SelRange& range : ranges) {
        if (range.is_caret())
            continue;
        const std::uint64_t start = range.lower().value();
        const std::uint64_t end = range.upper().value();
        rows.clear();
        for (const LineLayout& layout : layouts) {
            const std::uint64_t line_start = layout.line_char_offset;
            // The 2 allows for the longest ending, carriage return and line feed, so a range
            // starting within the ending is not dismissed here. A range ending exactly at this
            // line's start passes as well and comes back unselected.
            if (line_start > end || line_start + layout.line_length + 2 < start)
                continue;
            const std::uint64_t in_start = start > line_start ? start - line_start : 0;
            // The range starts inside the ending, past the end of the content, so nothing on this
            // line can be shown for it.
            if (in_start > layout.line_length)
                continue;
            selection_rows_of_line(layout, in_start, end - std::min(end, line_start), cw, h, rows);
        }
        // Runs once all rows of the range are collected, because the corners of a row depend on
        // the row after it as well as the one before.
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const SelectionRowSpan& row = rows[k];
            if (!row.selected)
                continue;
            // The entry before counts as a neighbour only if it lies directly above on screen; the
            // tolerance of 0.5 absorbs float rounding. Rows with a gap between them keep their
            // round corners.
            const SelectionRowSpan* previous =
                k > 0 && std::fabs(rows[k - 1].top + h - row.top) < 0.5F ? &rows[k - 1] : nullptr;
            const SelectionRowSpan* next =
                k + 1 < rows.size() && std::fabs(row.top + h - rows[k + 1].top) < 0.5F
                    ? &rows[k + 1]
                    : nullptr;
            vorn::render::canvas_fill_rounded_rect(*context.canvas,
                                                   {row.from, row.top, row.to - row.from, h},
                                                   selection_row_corners(row, previous, next),
                                                   colour, context.rects.text, OverWall::No);
        }
    }
}

} // namespace quorv::editor
