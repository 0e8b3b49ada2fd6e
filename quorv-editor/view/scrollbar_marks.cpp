/*
 * Turns lines of the document into small rectangles in the strip at the right edge of the editor
 * area. Lines become layout rows through the fold layout, and a track scales rows to pixels, so
 * folded text takes no room of its own. Line marks go through one sorted, merged path; change
 * hunks are painted one by one and handed back with their rectangles and indices. Paint order
 * decides which colour stays visible where marks overlap.
 */
#include "quorv-editor/view/scrollbar_marks.h"

#include "quorv-core/editing/rows.h"
#include "quorv-editor/lsp/inlay_hints.h"

#include <algorithm>
#include <cmath>

namespace quorv::editor {

namespace {

// Taken off at both ends: an area 500 px high leaves a track of 488 px.
constexpr float k_track_inset = 6;
constexpr float k_min_mark = 4;

// `total_rows` must be at least 1, because `y_of` divides by it; both places that build a track
// clamp it.
struct Track {
    float top = 0;
    float height = 0;
    float right = 0;
    std::uint64_t total_rows = 1;

    // Row 500 of 100000 on a 488 px track with its top at 6 gives 8.44. A row equal to
    // `total_rows` gives the track's bottom edge, so the end of the last row may be asked for.
    float y_of(std::uint64_t row) const
    {
        return top + static_cast<float>(static_cast<double>(row) / static_cast<double>(total_rows) *
                                        height);
    }
};

void fill(vorn::render::Canvas& canvas, const LogicalRect& rect, float radius, const Colour& colour,
          const LogicalRect& clip)
{
    vorn::render::canvas_fill_rounded_rect(canvas, rect, {radius, radius, radius, radius}, colour,
                                           clip, vorn::render::OverWall::No);
}

// Lines that the fold layout puts on the same row leave one entry. `track_line_marks` needs the
// ascending order made here, whatever order the lines come in.
std::vector<std::uint64_t> rows_of_lines(const Document& doc, std::span<const std::uint64_t> lines)
{
    std::vector<std::uint64_t> rows;
    rows.reserve(lines.size());
    for (const std::uint64_t line : lines)
        rows.push_back(core::layout_rows_before_line(doc.fold_layout, line));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The lines of the document's error (severity 1) or warning (2) diagnostics.
std::vector<std::uint64_t> diagnostic_lines(const Document& doc, std::uint8_t severity)
{
    std::vector<std::uint64_t> lines;
    const DocLspState* state = find_lsp_state(doc);
    if (state == nullptr)
        return lines;
    const DiagnosticStore& store = state->diagnostics;
    const std::uint64_t length = core::text_len_chars(doc.text).value();
    for (std::size_t k = 0; k < store.size(); ++k) {
        if (store.item(k).severity != severity)
            continue;
        // A diagnostic may start past the end of the text; it is then marked on the line where the
        // text ends.
        const std::uint64_t start = std::min(store.start_of(k), length);
        lines.push_back(core::text_char_to_line_col(doc.text, CharIndex(start)).line.value());
    }
    return lines;
}

void paint_line_marks(vorn::render::Canvas& canvas, const Track& track, const Document& doc,
                      std::span<const std::uint64_t> lines, const Colour& colour,
                      const LogicalRect& clip)
{
    const std::vector<std::uint64_t> rows = rows_of_lines(doc, lines);
    for (const TrackMark& mark : track_line_marks(rows, track.total_rows, track.top, track.height))
        fill(canvas, {track.right - 5.5F, mark.top, 3, mark.bottom - mark.top}, 1.5F, colour, clip);
}

// Replaces the alpha, where the caret's tick multiplies it.
Colour alpha_scaled(Colour colour, float alpha)
{
    colour.a = alpha;
    return colour;
}

} // namespace

std::vector<TrackMark> track_line_marks(std::span<const std::uint64_t> rows,
                                        std::uint64_t total_rows, float track_top,
                                        float track_height)
{
    std::vector<TrackMark> marks;
    const Track track{track_top, track_height, 0, std::max<std::uint64_t>(total_rows, 1)};
    for (const std::uint64_t row : rows) {
        const float top = track.y_of(row);
        // In a long document a row is a small fraction of a pixel high, so the minimum height
        // decides the mark's end.
        const float bottom = std::max(track.y_of(row + 1), top + k_min_mark);
        // Comparing with the last mark is enough because the rows ascend. Rows 500 and 510 of
        // 100000 start at 8.44 and 8.49, and the first mark ends at 12.44, so they merge.
        if (!marks.empty() && top <= marks.back().bottom + 1) {
            marks.back().bottom = std::max(marks.back().bottom, bottom);
            continue;
        }
        marks.push_back({top, bottom});
    }
    return marks;
}

std::vector<OverviewHunkMark> paint_scrollbar_marks(vorn::render::Canvas& canvas,
                                                    const Document& doc,
                                                    const ScrollbarMarksInput& input,
                                                    const EditorColours& colours)
{
    std::vector<OverviewHunkMark> out;
    const LogicalRect& area = input.area;
    // An area 12 px high or less leaves no track between the insets.
    if (area.w <= 0 || area.h <= 2 * k_track_inset)
        return out;
    Track track;
    track.top = area.y + k_track_inset;
    track.height = area.h - 2 * k_track_inset;
    track.right = area.x + area.w;
    track.total_rows = std::max<std::uint64_t>(core::doc_layout_row_count(doc), 1);

    // Change hunks at the track's left.
    for (std::size_t k = 0; k < input.hunks.size(); ++k) {
        const core::DiffHunk& hunk = input.hunks[k];
        // An empty old range means added lines and an empty new range deleted ones; the deleted
        // colour is tested first.
        const bool added = hunk.old_start == hunk.old_end;
        const bool deleted = hunk.new_start == hunk.new_end;
        const Colour colour = deleted ? colours.change_deleted
                              : added ? colours.change_added
                                      : colours.change_modified;
        const float start =
            track.y_of(core::layout_rows_before_line(doc.fold_layout, hunk.new_start));
        const float end = track.y_of(core::layout_rows_before_line(doc.fold_layout, hunk.new_end));
        float top = start;
        float height = std::max(k_min_mark, end - start);
        // A deletion has no rows of its own: its 4 px mark is centred on the boundary where the
        // lines were.
        if (deleted)
            top = start - k_min_mark / 2;
        const bool hovered = input.hovered_hunk == k;
        // The hovered mark grows by one pixel to the left; in both cases the right edge stays 8 px
        // from the track's right.
        const LogicalRect rect{track.right - (hovered ? 12.0F : 11.0F), top, hovered ? 4.0F : 3.0F,
                               height};
        fill(canvas, rect, 0, colour, area);
        out.push_back({rect, k});
    }

    // Line marks at the track's right, later kinds over earlier ones.
    paint_line_marks(canvas, track, doc, diagnostic_lines(doc, 2), colours.warning, area);
    paint_line_marks(canvas, track, doc, diagnostic_lines(doc, 1), colours.error, area);
    // Match lines that are present but empty still keep the occurrences from being painted.
    if (input.match_lines)
        paint_line_marks(canvas, track, doc, *input.match_lines,
                         alpha_scaled(colours.change_added, colours.dark ? 0.62F : 0.46F), area);
    else
        paint_line_marks(canvas, track, doc, input.occurrence_lines,
                         alpha_scaled(colours.accent, 0.6F), area);
    paint_line_marks(canvas, track, doc, doc.bookmarks, colours.accent, area);

    // The caret's tick while the scrollbar shows.
    if (input.scrollbar_opacity > 0) {
        const std::uint64_t row = core::layout_rows_before_line(doc.fold_layout, input.caret_line);
        const float middle = (track.y_of(row) + track.y_of(row + 1)) / 2;
        Colour colour = colours.caret;
        colour.a *= input.scrollbar_opacity;
        // The tick reaches from the hunk marks' left edge to the line marks' right edge, 11 to 2.5
        // px from the track's right.
        fill(canvas, {track.right - 11, std::round(middle) - 1, 8.5F, 2}, 1, colour, area);
    }
    return out;
}

} // namespace quorv::editor
