/*
 * Boxes and outlines ranges of the text on one laid-out line, and finds where a char sits on
 * screen. Ranges come in document chars; a paint call turns them into row pieces through
 * for_each_row_piece and draws one box per piece. The sorted lists first go through
 * find_matches_in, and the piece cutting relies on that, while highlighted words are searched for
 * in the line's own chars. The marks are read from the pane in the context and nothing is kept
 * between calls.
 */
#include "quorv-editor/view/range_marks.h"

#include "quorv-editor/view/line_layout.h"
#include "quorv-editor/view/line_painter.h"
#include "vorn-render/draw/stroke.h"

#include <algorithm>
#include <numbers>

namespace quorv::editor {

namespace {

constexpr float k_box_radius = 3;
constexpr float k_outline_radius = 2.5F;

// Takes the colour by value, so the palette entry it came from keeps its own alpha.
Colour with_alpha(Colour colour, float alpha)
{
    colour.a = alpha;
    return colour;
}

/// The document chars [from, to] the layout holds: from its first laid-out char to the end
/// of its last (the end position included, where an empty match may sit).
MarkRange painted_range(const LineLayout& layout)
{
    const std::uint64_t from = layout.line_char_offset + layout.first_char;
    return {from, from + layout.chars.size()};
}

/// Calls `box` with (x, top, width) for every row piece of the document range on the line;
/// an empty range gives a piece of width 0 at its place.
template <typename Box>
void for_each_row_piece(const EditorPaintContext& context, const LineLayout& layout,
                        const MarkRange& range, std::vector<SelectionRowSpan>& rows, Box box)
{
    const float cw = context.metrics->char_width;
    const float h = context.metrics->line_height;
    const std::uint64_t line_start = layout.line_char_offset;
    // Positions before the line clamp to 0: with a line start of 100, the range {90, 105} becomes
    // 0 to 5. A range wholly before the line would collapse to 0, 0 and pass for an empty one, so
    // callers must hand in only ranges that reach the layout.
    const std::uint64_t start = range.first > line_start ? range.first - line_start : 0;
    const std::uint64_t end = range.second > line_start ? range.second - line_start : 0;
    if (start == end) {
        // This test must precede the subtraction below, which is unsigned and would wrap for a
        // place left of first_char.
        if (start < layout.first_char || start > layout.first_char + layout.chars.size())
            return;
        const CharPlace place = layout_char_place(layout, start - layout.first_char, cw);
        box(place.x, layout.top + static_cast<float>(layout.first_row + place.row) * h, 0.0F);
        return;
    }
    // The caller owns this buffer and passes it again for the next range, so its memory is reused;
    // clearing drops the pieces of the range before.
    rows.clear();
    selection_rows_of_line(layout, start, end, cw, h, rows);
    for (const SelectionRowSpan& row : rows) {
        if (row.selected)
            box(row.from, row.top, row.to - row.from);
    }
}

// Leaves one unit free above and below, so boxes on neighbouring rows do not touch: a 20 high row
// gets an 18 high box. The minimum width of 2 keeps the zero-width piece of an empty match
// visible.
void fill_box(const EditorPaintContext& context, float x, float top, float width,
              const Colour& colour)
{
    const float h = context.metrics->line_height;
    vorn::render::canvas_fill_rounded_rect(*context.canvas,
                                           {x, top + 1, std::max(width, 2.0F), h - 2},
                                           {k_box_radius, k_box_radius, k_box_radius, k_box_radius},
                                           colour, context.rects.text, vorn::render::OverWall::No);
}

/// A rounded outline one pixel wide, inset half a pixel into the box.
void outline_box(const EditorPaintContext& context, float x, float top, float width,
                 const Colour& colour)
{
    const float h = context.metrics->line_height;
    // A one wide stroke reaches half a unit to each side of its path. For x 10 and width 30 the
    // path runs from 10.5 to 39.5, so the ink covers exactly 10 to 40, and its top and bottom
    // edges match those of fill_box.
    const float left = x + 0.5F;
    const float right = x + std::max(width, 2.0F) - 0.5F;
    const float upper = top + 1.5F;
    const float lower = top + h - 1.5F;
    // The radius may not exceed half of either side, or the straight segments would run backwards.
    // At the minimum width of 2 the sides are 1 apart, so the radius drops to 0.5.
    const float r = std::min({k_outline_radius, (right - left) / 2, (lower - upper) / 2});
    using Kind = vorn::render::PathSegment::Kind;
    constexpr float pi = std::numbers::pi_v<float>;
    // Four sides, then four corners. With y growing downwards, pi points left and 1.5 pi points
    // up, so the first arc is the top left corner and the others follow clockwise.
    const std::array<vorn::render::PathSegment, 8> segments{{
        {Kind::Line, left + r, upper, right - r, upper, 0},
        {Kind::Line, right, upper + r, right, lower - r, 0},
        {Kind::Line, right - r, lower, left + r, lower, 0},
        {Kind::Line, left, lower - r, left, upper + r, 0},
        {Kind::Arc, left + r, upper + r, r, pi, 1.5F * pi},
        {Kind::Arc, right - r, upper + r, r, 1.5F * pi, 2 * pi},
        {Kind::Arc, right - r, lower - r, r, 0, 0.5F * pi},
        {Kind::Arc, left + r, lower - r, r, 0.5F * pi, pi},
    }};
    vorn::render::canvas_stroke_path(*context.canvas, segments, colour, context.rects.text, 1);
}

} // namespace

Colour word_mark_colour(std::size_t slot)
{
    static constexpr std::array<std::uint32_t, 6> colours{0xF3B325, 0x418FF6, 0xC47BFA,
                                                          0x19BCA9, 0xF9759D, 0x83B83D};
    // The modulo accepts any slot: 6 gives the same colour as 0. Dividing each byte by 255 maps it
    // to the range 0 to 1.
    const std::uint32_t value = colours[slot % colours.size()];
    return {static_cast<float>((value >> 16) & 0xFF) / 255.0F,
            static_cast<float>((value >> 8) & 0xFF) / 255.0F,
            static_cast<float>(value & 0xFF) / 255.0F, 0.38F};
}

// Both bounds are inclusive, and the result is a view into the caller's list. With {12, 15}, {15,
// 15}, {20, 25} and the range 15 to 19, the bisection stops at {12, 15}, the walk ends before {20,
// 25}, and the last loop drops {12, 15}, leaving {15, 15}.
std::span<const MarkRange> find_matches_in(std::span<const MarkRange> matches, std::uint64_t from,
                                           std::uint64_t to)
{
    // Matches do not overlap, so their ends ascend with their starts: the first one that ends
    // at or after `from` opens the run.
    const auto first = std::lower_bound(
        matches.begin(), matches.end(), from,
        [](const MarkRange& match, std::uint64_t value) { return match.second < value; });
    auto last = first;
    while (last != matches.end() && last->first <= to)
        ++last;
    // A match that ends where the range starts does not reach into it; an empty one there
    // does.
    auto begin = first;
    while (begin != last && begin->second == from && begin->first < from)
        ++begin;
    return {begin, last};
}

void paint_find_match_boxes(const EditorPaintContext& context, const LineLayout& layout)
{
    const RangeMarks& marks = context.pane->marks;
    if (marks.find_matches.empty())
        return;
    const MarkRange painted = painted_range(layout);
    const std::span<const MarkRange> matches =
        find_matches_in(marks.find_matches, painted.first, painted.second);
    if (matches.empty())
        return;
    const Colour base = context.colours->change_added;
    const Colour normal = with_alpha(base, context.colours->dark ? 0.34F : 0.24F);
    const Colour current = with_alpha(base, context.colours->dark ? 0.62F : 0.46F);
    std::vector<SelectionRowSpan> rows;
    for (const MarkRange& match : matches) {
        // Compared by value with an optional: while no current match is set, nothing equals it and
        // every box gets the normal alpha.
        const Colour& colour = match == marks.current_match ? current : normal;
        for_each_row_piece(context, layout, match, rows, [&](float x, float top, float width) {
            fill_box(context, x, top, width, colour);
        });
    }
}

void paint_word_and_rename_marks(const EditorPaintContext& context, const LineLayout& layout)
{
    const RangeMarks& marks = context.pane->marks;
    std::vector<SelectionRowSpan> rows;
    // The search below returns indexes into the layout's chars; adding this base makes them
    // document chars, as for_each_row_piece expects.
    const std::uint64_t base = layout.line_char_offset + layout.first_char;
    for (const WordMark& word : marks.words) {
        const Colour colour = word_mark_colour(word.slot);
        const std::size_t length = word.query.chars.size();
        for (const std::uint64_t at :
             find_occurrences(layout.chars, word.query, layout.chars.size())) {
            for_each_row_piece(
                context, layout, {base + at, base + at + length}, rows,
                [&](float x, float top, float width) { fill_box(context, x, top, width, colour); });
        }
    }
    // Word boxes are already painted here, so leaving early skips the rename outlines alone.
    // Otherwise the outlines go over the fills.
    if (marks.rename_ranges.empty())
        return;
    const MarkRange painted = painted_range(layout);
    const std::span<const MarkRange> ranges =
        find_matches_in(marks.rename_ranges, painted.first, painted.second);
    const Colour accent = context.colours->accent;
    const Colour linked = with_alpha(accent, 0.55F);
    for (const MarkRange& range : ranges) {
        // The span points into rename_ranges itself, so the address of an element gives its index
        // in the full list, which is what rename_primary counts in. The loop must therefore bind
        // by reference; a copy would have an unrelated address.
        const auto index = static_cast<std::size_t>(&range - marks.rename_ranges.data());
        const Colour& colour = marks.rename_primary == index ? accent : linked;
        for_each_row_piece(context, layout, range, rows, [&](float x, float top, float width) {
            outline_box(context, x, top, width, colour);
        });
    }
}

std::optional<LogicalRect> layout_char_box(const EditorPaintContext& context,
                                           const LineLayout& layout, std::uint64_t doc_char)
{
    const MarkRange painted = painted_range(layout);
    if (doc_char < painted.first || doc_char > painted.second)
        return std::nullopt;
    const float h = context.metrics->line_height;
    const CharPlace place =
        layout_char_place(layout, doc_char - painted.first, context.metrics->char_width);
    const float top = layout.top + static_cast<float>(layout.first_row + place.row) * h;
    const LogicalRect& area = context.rects.text;
    // Only the vertical position is tested, and a partly visible row counts. In an area from 0 to
    // 200 with rows 20 high, tops of -19 and 199 pass while -20 and 200 do not.
    if (top + h <= area.y || top >= area.y + area.h)
        return std::nullopt;
    return LogicalRect{place.x, top, 2, h};
}

} // namespace quorv::editor
