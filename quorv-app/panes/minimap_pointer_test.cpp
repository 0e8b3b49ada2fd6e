/*
 * Checks minimap scrolling from end to end: a window is built by hand, painted into memory, and
 * its minimap is then pressed, dragged and released. The paint has to come first, because it
 * leaves the hit records that the lookups and the press rely on. The outcome is read from the
 * document's scroll_top, from what the drag call returns and from whether the minimap is lit.
 */
#include "quorv-app/panes/minimap_pointer.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/panes/panes.h"
#include "quorv-app/app/target_hit.h"
#include "quorv-editor/panes/panes.h"
#include "quorv-editor/view/scroll.h"
#include "vorn-render/testing/text_canvas.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// The pixels are dropped on return; what the test uses afterwards is what the frame leaves in the
// window, such as the hit records. The buffer matches the 1200 by 700 layout at scale 1.
void paint(WindowState& window, vorn::render::FrameRenderer& renderer)
{
    vorn::render::testing::PixelBuffer buffer(1200, 700, 0xFF123456U);
    frame_prepare_renderer(window, renderer);
    RootFrameHost host(window);
    vorn::render::render_frame_into(renderer, host, buffer.target(), true, 1);
}

// A window painted offscreen with the minimap on: the minimap is recorded where the hit lookup
// finds it, and dragging its slider from the top to the bottom scrolls the document from its
// first line to the greatest scroll and back.
TEST(MinimapPointer, DraggingTheSliderScrollsTheDocument)
{
    vorn::render::FontSystemRef fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    WindowState window;
    auto config = std::make_shared<config::Config>();
    config->editor_minimap = true;
    window.config = config;
    LayoutInputs& in = window.layout_inputs;
    in.width = 1200;
    in.height = 700;
    in.scale = 1;
    window.layout = compute_window_layout(in);
    std::string text;
    for (int k = 0; k < 20'000; ++k)
        text += "line " + std::to_string(k) + " {\n";
    editor::DocumentSet& docs = window.docs;
    docs.current_pane = 1;
    docs.next_pane_id = 2;
    docs.pane_layout = editor::PaneNode::leaf(1);
    editor::Document doc = editor::doc_new(10, core::Rope(text));
    doc.custom_name = "long.txt";
    editor::docs_insert_open(docs, std::move(doc));
    docs.active = 0;
    // With this list empty, pane_rects would build the same rectangle for current pane 1.
    window.frame.panes.panes = {pane_rect_for(window.layout, 1, editor_card_rect(window.layout))};
    vorn::render::FrameRenderer renderer = vorn::render::frame_renderer_new(
        vorn::render::OffscreenRing{}, fonts.get(), window.theme->frame, 1);
    paint(window, renderer);

    const UiTarget target = ui_target_words(UiTag::Minimap, 10);
    const std::optional<Rect> rect = frame_hits_rect_of(window.frame.hits, target);
    ASSERT_TRUE(rect) << "the minimap was not recorded";
    EXPECT_FLOAT_EQ(rect->width, k_minimap_width);
    const UiTarget hit = hit_test_ui_target(window, rect->x + 10, rect->y + 3);
    ASSERT_EQ(hit.tag, UiTag::Minimap);
    EXPECT_EQ(hit.w1, 10u);

    editor::Document& shown = window.docs.docs[0];
    ASSERT_TRUE(minimap_pointer_press(window, hit, rect->y + 3));
    EXPECT_DOUBLE_EQ(shown.scroll_top, 0);
    // The hovered target passed here is empty, so it is the grabbed slider that lights the
    // minimap, not the pointer.
    EXPECT_TRUE(minimap_lit(window, UiTarget{}, 10));
    double previous = 0;
    // The first step repeats the pressed position and need not scroll, which is why equal values
    // are accepted.
    for (float y = rect->y + 3; y < rect->y + rect->height; y += 50) {
        ASSERT_TRUE(minimap_pointer_drag(window, y));
        EXPECT_GE(shown.scroll_top, previous);
        previous = shown.scroll_top;
    }
    // A running drag also takes positions outside the minimap: 40 px below it is still the far
    // end, and 100 px above it gives 0.
    ASSERT_TRUE(minimap_pointer_drag(window, rect->y + rect->height + 40));
    EXPECT_GT(shown.scroll_top, 19'000);
    // The frame painted after the drag shows the slider at the bottom.
    paint(window, renderer);
    ASSERT_TRUE(minimap_pointer_drag(window, rect->y - 100));
    EXPECT_DOUBLE_EQ(shown.scroll_top, 0);
    minimap_pointer_release(window);
    EXPECT_FALSE(minimap_pointer_drag(window, rect->y + 200));
    EXPECT_FALSE(minimap_lit(window, UiTarget{}, 10));
}

} // namespace
} // namespace quorv::app
