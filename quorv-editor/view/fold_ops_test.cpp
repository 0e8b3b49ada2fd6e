/*
 * Exercises fold markers, the fold toggle and the placeholder on a small text with two foldable
 * blocks. The tests go through the public functions and compare reported line ranges, the scroll
 * position and the caret with values worked out from that text.
 */
#include "quorv-editor/view/fold_ops.h"

#include "quorv-core/editing/rows.h"
#include "quorv-editor/testing/view_scenes.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Lines: 0 "top:", 1-2 its body, 3 "other", 4 "last:", 5 its body.
const char* const k_text = "top:\n    one\n    two\nother\nlast:\n    body\n";

// The gutter is 50 wide, so the 18-pixel marker strip starts at x = 32. Rows are 20 high from y =
// 0, which puts y = 90 on row 4.
FoldMarkerGeometry marker_geometry()
{
    FoldMarkerGeometry g;
    g.gutter = {0, 0, 50, 200};
    g.line_height = 20;
    return g;
}

TEST(FoldMarker, OnlyTheGuttersRightEdgeOfFoldableLinesHits)
{
    Document doc = testing::scene_doc(k_text);
    FoldMarkerGeometry g = marker_geometry();
    struct Case {
        const char* what;
        float x;
        float y;
        std::optional<std::uint64_t> line;
    };
    const Case cases[] = {
        {"17 px left of the gutter's right edge", 33, 10, 0},
        {"19 px left of it", 31, 10, std::nullopt},
        {"a line that starts no scope", 40, 30, std::nullopt},
        {"another scope's header", 40, 90, 4},
        {"past the last row", 40, 190, std::nullopt},
        {"in the text", 60, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fold_marker_at_point(doc, g, c.x, c.y), c.line);
    }
    g.line_numbers = false;
    EXPECT_EQ(fold_marker_at_point(doc, g, 40, 10), std::nullopt);
    // A header line half scrolled out of the view keeps its marker hidden.
    g.line_numbers = true;
    // At y = 5 the row is floor(5 / 20 + 4.5) = 4, the header of the second block, but its top
    // lies half a row above the view.
    g.scroll_rows = 4.5;
    EXPECT_EQ(fold_marker_at_point(doc, g, 40, 5), std::nullopt);
}

TEST(FoldToggle, FoldsTheScopeKeepingTheTopLineAndMovingTheCaret)
{
    Document doc = testing::scene_doc(k_text, 3.25);
    testing::scene_select(doc, core::SelRange::caret(testing::scene_at(doc, 2, 3)), {});
    const std::optional<FoldChange> folded = toggle_fold_at_line(doc, 0, 4, 10);
    ASSERT_TRUE(folded);
    EXPECT_FALSE(folded->unfolding);
    EXPECT_EQ(folded->first_line, 1u);
    EXPECT_EQ(folded->end_line, 3u);
    EXPECT_FALSE(folded->open_layout.entries.size());
    ASSERT_EQ(doc.fold_layout.entries.size(), 1u);
    // Line 3 stays at the top: it is row 1 now.
    EXPECT_DOUBLE_EQ(doc.scroll_top, 1.25);
    EXPECT_EQ(doc.selection.head, testing::scene_at(doc, 0, 4));

    const FoldSlide slide = fold_slide_of(*folded, 1.5F);
    EXPECT_EQ(slide.open_layout, &folded->open_layout);
    EXPECT_EQ(slide.progress, 1.0F);

    const std::optional<FoldChange> opened = toggle_fold_at_line(doc, 0, 4, 10);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->unfolding);
    EXPECT_TRUE(doc.fold_layout.entries.empty());
    // The fraction survived the fold, so unfolding brings back the exact starting scroll.
    EXPECT_DOUBLE_EQ(doc.scroll_top, 3.25);

    EXPECT_FALSE(toggle_fold_at_line(doc, 3, 4, 10)) << "line 3 starts no scope";
    EXPECT_TRUE(doc.fold_layout.entries.empty());
}

TEST(FoldPlaceholder, UnfoldsByKeyOnly)
{
    Document doc = testing::scene_doc(k_text);
    ASSERT_TRUE(toggle_fold_at_line(doc, 4, 4, 10));
    EXPECT_FALSE(unfold_placeholder(doc, 0, 10));
    const std::optional<FoldChange> opened = unfold_placeholder(doc, 4, 10);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->first_line, 5u);
    EXPECT_EQ(opened->end_line, 6u);
    EXPECT_TRUE(doc.fold_layout.entries.empty());
    // The slide has to point at the change's own layout, not at a copy.
    EXPECT_EQ(&opened->open_layout, fold_slide_of(*opened, 0.5F).open_layout);
}

} // namespace
} // namespace quorv::editor
