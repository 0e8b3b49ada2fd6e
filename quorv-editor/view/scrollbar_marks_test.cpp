/*
 * Checks the track's marks in two ways: the merging and height arithmetic with plain numbers, and
 * the painted result against a golden image. The image scene puts hunks, diagnostics, bookmarks,
 * occurrences and the caret in one document, so their colours and overlaps are checked together.
 * The returned hunk rectangles are then checked for the hover width.
 */
#include "quorv-editor/view/scrollbar_marks.h"

#include "quorv-editor/lsp/inlay_hints.h"
#include "quorv-editor/testing/golden_check.h"
#include "quorv-editor/testing/view_scenes.h"
#include "quorv-editor/view/text_area.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(TrackLineMarks, NeighbouringLinesMergeAndMarksKeepAMinimumHeight)
{
    struct Case {
        const char* what;
        std::vector<std::uint64_t> rows;
        std::uint64_t total;
        std::size_t marks;
    };
    // In 100000 rows a row is about 0.005 px high, so the 4 px minimum makes near rows merge. In
    // 10 rows each is 48.8 px high, and rows 0 and 2 stay a whole row apart.
    const Case cases[] = {
        {"two lines one row apart in 100000", {500, 501}, 100'000, 1},
        {"within a pixel of the previous end", {500, 510}, 100'000, 1},
        {"far apart", {500, 90'000}, 100'000, 2},
        {"rows taller than the minimum", {0, 2}, 10, 2},
        {"none", {}, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Top 6 and height 488 are the track of an area 500 px high.
        const std::vector<TrackMark> marks = track_line_marks(c.rows, c.total, 6, 488);
        ASSERT_EQ(marks.size(), c.marks);
        for (const TrackMark& mark : marks)
            EXPECT_GE(mark.bottom - mark.top, 4.0F);
    }
    // A row's span in a short document is the mark's height.
    const std::vector<TrackMark> tall = track_line_marks(std::vector<std::uint64_t>{1}, 10, 0, 100);
    // Ten rows on 100 px are 10 px each, so row 1 covers 10 to 20 and the minimum plays no part.
    EXPECT_FLOAT_EQ(tall[0].top, 10);
    EXPECT_FLOAT_EQ(tall[0].bottom, 20);
}

// Hunks at the left of the track (the hovered one wider), diagnostics, occurrences and
// bookmarks at its right, and the caret's tick.
TEST(EditorViewGolden, ScrollbarMarks)
{
    testing::ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Document doc = testing::scene_doc(testing::scene_cpp_text(200));
    doc.bookmarks = {150, 160};
    // Diagnostics hold char offsets, so the line is converted through the document's text.
    const auto diagnostic = [&](std::uint64_t line, std::uint8_t severity) {
        ConvertedDiagnostic d;
        d.start = testing::scene_at(doc, line, 0).value();
        d.end = d.start + 3;
        d.diagnostic.severity = severity;
        return d;
    };
    doc_attach_lsp_state(doc, std::make_unique<DocLspState>())
        .diagnostics.set_for_server(
            1, {diagnostic(20, 1), diagnostic(21, 1), diagnostic(100, 2), diagnostic(102, 1)});
    // In order an addition, a modification and a deletion, one for each colour.
    const std::vector<core::DiffHunk> hunks{
        {30, 30, 30, 36}, {70, 72, 76, 78}, {120, 124, 124, 124}};
    const std::vector<std::uint64_t> occurrences{60, 180, 181};
    vorn::render::testing::TextCanvas canvas(*scene.fonts, 300, 240, 1, 5,
                                             testing::k_scene_background);
    const TextAreaRects rects = testing::scene_rects(scene, 300, 240, 3);
    testing::WordColours colours(doc);
    (void)paint_editor_text_area(canvas.canvas, rects, doc, EditorPaneView{}, scene.options,
                                 scene.colours, scene.metrics, scene.cache, &colours);
    ScrollbarMarksInput input;
    input.area = rects.editor_area;
    input.hunks = hunks;
    // Index 1 is the modification, so the second returned mark is the 4 px wide one.
    input.hovered_hunk = 1;
    input.occurrence_lines = occurrences;
    input.caret_line = 90;
    input.scrollbar_opacity = 1;
    const std::vector<OverviewHunkMark> marks =
        paint_scrollbar_marks(canvas.canvas, doc, input, scene.colours);
    testing::expect_golden(canvas.buffer, "scrollbar_marks");
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_FLOAT_EQ(marks[0].rect.w, 3);
    EXPECT_FLOAT_EQ(marks[1].rect.w, 4);
    EXPECT_FLOAT_EQ(marks[1].rect.x, 300 - 12);
}

} // namespace
} // namespace quorv::editor
