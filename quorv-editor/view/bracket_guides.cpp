/*
 * Turns the bracket index into guides and draws them. For a frame, the pairs around the carets are
 * collected once as the active ones; for each laid-out line, the index is then read into a list of
 * strokes and vertical guides, which the painter draws in list order. The same grid must be used
 * for building and painting, because strokes carry finished coordinates while vertical guides
 * carry only a column. The frame points to the index without owning it, so the index must outlive
 * the frame.
 */
#include "quorv-editor/view/bracket_guides.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorv::editor {

namespace {

// The x of a char of the line and the row it sits on; none when the layout does not hold it.
std::optional<CharPlace> char_place(const LineLayout& layout, std::uint64_t char_in_line,
                                    float cell_width)
{
    // The first test keeps the unsigned subtraction from wrapping. A layout that starts at char
    // 100 and holds 20 chars accepts 100 to 119.
    if (char_in_line < layout.first_char || char_in_line - layout.first_char >= layout.chars.size())
        return std::nullopt;
    return layout_char_place(layout, char_in_line - layout.first_char, cell_width);
}

// An active pair shows in every mode but Off, any other pair only in All.
bool shows(BracketGuideMode mode, bool active)
{
    return active ? mode != BracketGuideMode::Off : mode == BracketGuideMode::All;
}

} // namespace

BracketGuideFrame bracket_guide_frame(const BracketIndex& index,
                                      std::span<const std::pair<std::uint64_t, std::uint64_t>> at,
                                      BracketGuideMode mode, BracketGuideMode horizontal,
                                      bool emphasis)
{
    BracketGuideFrame frame;
    frame.index = &index;
    frame.mode = mode;
    frame.horizontal = horizontal;
    frame.emphasis = emphasis;
    for (const auto& [line, column] : at) {
        const std::optional<std::uint32_t> pair = bracket_enclosing_pair(index, line, column);
        // Several carets can sit in the same pair, which must be listed once.
        if (!pair ||
            std::find(frame.active.begin(), frame.active.end(), *pair) != frame.active.end())
            continue;
        // This is the pair of the first position that has one, so a primary caret outside all
        // brackets leaves it to a later caret.
        if (frame.active.empty())
            frame.first_pair = bracket_pair_at(index, *pair);
        frame.active.push_back(*pair);
    }
    return frame;
}

Colour bracket_guide_colour(const EditorColours& colours, std::int32_t depth, bool strong)
{
    // keyword, type, string, number, function, property
    static constexpr std::array<std::size_t, 6> roles{1, 2, 3, 4, 6, 8};
    // Colours repeat every six levels: depth 7 gives 7 % 6 = 1, the second role. A negative depth
    // is treated as 0, which also keeps the index in range.
    Colour colour = colours.syntax[roles[static_cast<std::size_t>(std::max(depth, 0)) % 6]];
    colour.a = strong ? 0.9F : (colours.dark ? 0.4F : 0.45F);
    return colour;
}

void bracket_line_guides(const BracketGuideFrame& frame, const EditorColours& colours,
                         const LineLayout& layout, const GuideGrid& grid,
                         std::vector<BracketGuide>& out)
{
    // Cleared before the early returns, so a line without guides does not keep those of the line
    // before.
    out.clear();
    if (frame.index == nullptr || frame.mode == BracketGuideMode::Off || layout.column_mode)
        return;
    const BracketIndex& index = *frame.index;
    const std::uint64_t line = layout.line;
    if (line >= index.lines.size())
        return;
    const float cw = grid.cell_width;
    const float h = grid.line_height;
    const auto is_active = [&](std::uint32_t entry) {
        return std::find(frame.active.begin(), frame.active.end(), entry) != frame.active.end();
    };
    const auto guide_x = [&](const BracketEntry& open) {
        return static_cast<float>(grid.origin_x +
                                  static_cast<double>(std::max(open.guide_column, 0)) * cw);
    };
    const auto colour_of = [&](const BracketEntry& open, bool active) {
        return bracket_guide_colour(colours, open.depth, active && frame.emphasis);
    };
    // The last pixel line inside a row: with top 100 and height 20, row 0 gives 119 and row 1
    // gives 139.
    const auto bottom_of_row = [&](std::uint64_t row) {
        return grid.top + static_cast<float>(row + 1) * h - 1;
    };

    // Pairs opened here and closed on a later line: a stroke from just after the bracket to the
    // guide column.
    const auto [first, end] = bracket_line_entries(index, line);
    for (std::uint32_t k = first; k < end; ++k) {
        const BracketEntry& open = index.entries[k];
        // The partner is tested before it is used as an index, as a negative one means the bracket
        // has no match. Pairs closed on the same line get no guides.
        if (!open.open || open.partner < 0 ||
            index.entries[static_cast<std::size_t>(open.partner)].line <= line)
            continue;
        const bool active = is_active(k);
        // The vertical mode limits the strokes as well: with it at Active, a horizontal mode of
        // All still shows strokes for active pairs only.
        if (!shows(frame.mode, active) || !shows(frame.horizontal, active))
            continue;
        const std::optional<CharPlace> place = char_place(layout, open.char_index, cw);
        if (!place)
            continue;
        const std::optional<CharPlace> after = char_place(layout, open.char_index + 1, cw);
        // When the next char is missing or has wrapped to another row, its x says nothing about
        // this row, so the bracket is taken as one cell wide.
        const float x_after = after && after->row == place->row ? after->x : place->x + cw;
        const float gx = guide_x(open);
        // The guide column may lie on either side of the bracket, so the ends are put in order to
        // keep the width from being negative.
        out.push_back({colour_of(open, active), false, 0, std::min(x_after, gx),
                       std::max(x_after, gx), bottom_of_row(place->row)});
    }

    // Pairs around the line: a vertical guide on the lines between the brackets, a stroke from
    // the guide column to the close bracket on its line.
    for (std::uint32_t at = index.innermost[line]; at != k_bracket_none;) {
        // Walks from the innermost pair outwards, so the cost grows with the nesting depth. Outer
        // guides come later in the list and are painted over inner ones in the same column.
        const BracketEntry& open = index.entries[at];
        const bool active = is_active(at);
        if (open.partner >= 0 && shows(frame.mode, active)) {
            const BracketEntry& close = index.entries[static_cast<std::size_t>(open.partner)];
            // On the closing line the vertical guide stops and only the stroke is added. A pair
            // that closed on an earlier line adds nothing, but the walk still goes on to the pair
            // around it.
            if (close.line > line) {
                out.push_back({colour_of(open, active), true,
                               static_cast<std::uint64_t>(std::max(open.guide_column, 0)), 0, 0,
                               0});
            } else if (close.line == line && shows(frame.horizontal, active)) {
                if (const std::optional<CharPlace> place =
                        char_place(layout, close.char_index, cw)) {
                    const float gx = guide_x(open);
                    out.push_back({colour_of(open, active), false, 0, std::min(gx, place->x),
                                   std::max(gx, place->x), bottom_of_row(place->row)});
                }
            }
        }
        at = open.enclosing < 0 ? k_bracket_none : static_cast<std::uint32_t>(open.enclosing);
    }
}

void paint_bracket_guides(vorn::render::Canvas& canvas, const LogicalRect& clip,
                          std::span<const BracketGuide> guides, const GuideGrid& grid,
                          std::uint64_t rows)
{
    for (const BracketGuide& guide : guides) {
        LogicalRect rect;
        if (guide.vertical) {
            // Rounding keeps the one-pixel line on a single pixel column: origin 50.4 and column 3
            // at width 8.1 give 74.7, drawn at 75.
            const double x = std::round(grid.origin_x + static_cast<double>(guide.column) *
                                                            static_cast<double>(grid.cell_width));
            rect = {static_cast<float>(x), grid.top, 1,
                    grid.line_height * static_cast<float>(rows)};
        } else {
            // A close bracket right at the guide column gives a stroke of length 0, which is still
            // drawn 1 px wide.
            rect = {guide.from, guide.y, std::max(guide.to - guide.from, 1.0F), 1};
        }
        vorn::render::canvas_fill_rounded_rect(canvas, rect, {0, 0, 0, 0}, guide.colour, clip,
                                               vorn::render::OverWall::No);
    }
}

void paint_matched_brackets(vorn::render::Canvas& canvas, const LogicalRect& clip,
                            const LineLayout& layout, const GuideGrid& grid,
                            std::pair<std::uint64_t, std::uint64_t> offsets, const Colour& colour)
{
    // Document offset of the first char the layout holds: a line at 1000 laid out from its char
    // 200 starts at 1200, so offset 1205 is layout char 5.
    const std::uint64_t first = layout.line_char_offset + layout.first_char;
    for (const std::uint64_t at : {offsets.first, offsets.second}) {
        // Each bracket is tested alone, since the two often lie on different lines and this layout
        // may hold just one of them.
        if (at < first || at - first >= layout.chars.size())
            continue;
        const CharPlace place = layout_char_place(layout, at - first, grid.cell_width);
        const float top = grid.top + static_cast<float>(place.row) * grid.line_height;
        // The box leaves 1 px free above and below, so a 20 px row gets an 18 px box and boxes on
        // neighbouring rows do not touch.
        vorn::render::canvas_fill_rounded_rect(
            canvas, {place.x, top + 1, grid.cell_width, grid.line_height - 2}, {3, 3, 3, 3}, colour,
            clip, vorn::render::OverWall::No);
    }
}

} // namespace quorv::editor
