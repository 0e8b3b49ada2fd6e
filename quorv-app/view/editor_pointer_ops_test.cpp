#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/conflict_buttons.h"
#include "quorv-app/panes/fold_clicks.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/panes/panes.h"
#include "quorv-app/app/target_hit.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/panes/panes.h"
#include "vorn-render/testing/text_canvas.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

std::string text_of(const editor::Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

/// A window without an OS window, 1200 x 700, with one pane showing a document of `text`,
/// painted once offscreen.
struct PaintedWindow {
    explicit PaintedWindow(vorn::render::FontSystemRef& fonts, const std::string& text)
    {
        LayoutInputs& in = window.layout_inputs;
        in.width = 1200;
        in.height = 700;
        in.scale = 1;
        window.layout = compute_window_layout(in);
        editor::DocumentSet& docs = window.docs;
        docs.current_pane = 1;
        docs.next_pane_id = 2;
        docs.pane_layout = editor::PaneNode::leaf(1);
        editor::Document doc = editor::doc_new(10, core::Rope(text));
        doc.custom_name = "merge.txt";
        editor::docs_insert_open(docs, std::move(doc));
        docs.active = 0;
        window.frame.panes.panes = {
            pane_rect_for(window.layout, 1, editor_card_rect(window.layout))};
        vorn::render::FrameRenderer renderer = vorn::render::frame_renderer_new(
            vorn::render::OffscreenRing{}, fonts.get(), window.theme->frame, 1);
        vorn::render::testing::PixelBuffer buffer(1200, 700, 0xFF123456U);
        frame_prepare_renderer(window, renderer);
        RootFrameHost host(window);
        vorn::render::render_frame_into(renderer, host, buffer.target(), true, 1);
    }

    WindowState window;
};

// The button the frame recorded is what the hit lookup finds at its centre, and pressing it
// resolves the conflict.
TEST(ConflictButtons, PressAtTheRecordedRectangleResolvesTheConflict)
{
    vorn::render::FontSystemRef fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string text = "a\n<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> topic\nz\n";
    PaintedWindow painted(fonts, text);
    WindowState& window = painted.window;

    const editor::ConflictButton both{
        {}, editor::ConflictAction::Accept, editor::ConflictSide::Both, 0};
    const UiTarget target = conflict_button_target(both, 10);
    const std::optional<Rect> rect = frame_hits_rect_of(window.frame.hits, target);
    ASSERT_TRUE(rect) << "the accept-both button was not recorded";
    const UiTarget hit =
        hit_test_ui_target(window, rect->x + rect->width / 2, rect->y + rect->height / 2);
    ASSERT_TRUE(ui_target_eq(hit, target));
    EXPECT_EQ(hit.w4, 10u);
    const std::optional<editor::ConflictButton> hovered = hovered_conflict_button(hit);
    ASSERT_TRUE(hovered);
    EXPECT_EQ(hovered->action, both.action);
    EXPECT_EQ(hovered->side, both.side);
    EXPECT_EQ(hovered->region, both.region);

    const UiTarget compare = conflict_button_target(
        {{}, editor::ConflictAction::Compare, editor::ConflictSide::Current, 0}, 10);
    EXPECT_TRUE(frame_hits_rect_of(window.frame.hits, compare));
    EXPECT_FALSE(conflict_button_press(window, compare));

    ASSERT_TRUE(conflict_button_press(window, hit));
    editor::Document& changed = window.docs.docs[0];
    EXPECT_EQ(text_of(changed), "a\nours\ntheirs\nz\n");
    // The block is gone, so a second press of the stale record does nothing.
    EXPECT_FALSE(conflict_button_press(window, hit));
    ASSERT_TRUE(core::doc_undo(changed));
    EXPECT_EQ(text_of(changed), text);
}

// A press on the right edge of the gutter beside a scope's header folds it (and a second press
// opens it again); a press further left does nothing.
TEST(FoldClicks, PressOnTheMarkerTogglesTheFold)
{
    vorn::render::FontSystemRef fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    PaintedWindow painted(fonts, "top:\n    one\n    two\nother\n");
    WindowState& window = painted.window;
    ASSERT_TRUE(window.frame.folds && window.frame.folds->markers);
    const editor::FoldMarkerGeometry g = *window.frame.folds->markers;
    const float right = g.gutter.x + g.gutter.w;
    const float y = g.text_top + g.line_height / 2;
    EXPECT_FALSE(fold_marker_press(window, right - 19, y));
    ASSERT_TRUE(fold_marker_press(window, right - 17, y));
    EXPECT_EQ(window.docs.docs[0].fold_layout.entries.size(), 1u);
    // Offscreen there are no animations: nothing slides.
    EXPECT_FALSE(fold_slide_now(window, 10));
    ASSERT_TRUE(fold_marker_press(window, right - 17, y));
    EXPECT_TRUE(window.docs.docs[0].fold_layout.entries.empty());
}

} // namespace
} // namespace quorv::app
