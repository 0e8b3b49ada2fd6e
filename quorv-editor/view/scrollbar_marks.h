#pragma once

#include "quorv-core/diff/line_diff.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/view_style.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The overview marks in the vertical scrollbar's track: change hunks at its left, diagnostics,
// find matches or occurrences and bookmarks at its right, each where its lines lie in the whole
// document, and a tick at the caret's row while the scrollbar shows.
namespace quorv::editor {

/// What the marks show besides the document's diagnostics and bookmarks.
struct ScrollbarMarksInput {
    /// The editor area: the track runs down its right edge, 6 px in from top and bottom.
    LogicalRect area;
    /// Change hunks of the document (none while merge assistance is open).
    std::span<const core::DiffHunk> hunks;
    std::optional<std::size_t> hovered_hunk;
    /// Lines of the find bar's matches, when it shows them for this document; otherwise the
    /// lines of the occurrences of the word at the caret.
    std::optional<std::span<const std::uint64_t>> match_lines;
    std::span<const std::uint64_t> occurrence_lines;
    std::uint64_t caret_line = 0;
    /// The scrollbar thumb's opacity; the caret tick shows only while it is above 0.
    float scrollbar_opacity = 0;
};

/// A hunk's mark, for the pointer.
struct OverviewHunkMark {
    LogicalRect rect;
    std::size_t hunk = 0;
};

/// A mark of the track: its top and bottom in pixels.
struct TrackMark {
    float top = 0;
    float bottom = 0;
};

/// The marks of sorted rows on a track: each row's span (at least 4 px high), with a mark
/// that starts within 1 px of the previous one's end merged into it.
std::vector<TrackMark> track_line_marks(std::span<const std::uint64_t> rows,
                                        std::uint64_t total_rows, float track_top,
                                        float track_height);

/// Paints the marks and returns the hunks' marks. Event-loop thread.
std::vector<OverviewHunkMark> paint_scrollbar_marks(vorn::render::Canvas& canvas,
                                                    const Document& doc,
                                                    const ScrollbarMarksInput& input,
                                                    const EditorColours& colours);

} // namespace quorv::editor
