/*
 * Tests font size steps at three levels: the size arithmetic, the notices and recorded settings
 * changes, and the painted result. PaintedWindow renders a 200-line document into a pixel buffer,
 * so tests can measure glyphs and click at positions taken from the painted geometry. Those tests
 * paint first, step the size, and then compare a second paint or examine the pending damage. They
 * are skipped where the fonts are not installed.
 */
#include "quorv-app/input/font_size.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/command_test_support.h"
#include "quorv-app/input/line_damage.h"
#include "quorv-app/pointer/pane_lookup.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/testing/text_canvas.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using vorn::render::testing::PixelBuffer;

// The layout inputs and the pixel buffer both use this size, so geometry coordinates can be used
// directly as pixel positions.
constexpr std::uint32_t k_width = 1000;
constexpr std::uint32_t k_height = 700;

TEST(FontSize, StepsAreWholePointsWithinTheLimits)
{
    struct Case {
        std::optional<float> current;
        ZoomDirection direction;
        std::optional<float> after;
    };
    // An unset size counts as 12. In rounds down and adds one, Out rounds up and subtracts one, so
    // 12.5 goes to the neighbouring whole points 13 and 12 rather than to 13.5 and 11.5. At 32 and
    // 8 the clamp gives back the same size.
    const std::vector<Case> cases{
        {std::nullopt, ZoomDirection::In, 13.0F},    {std::nullopt, ZoomDirection::Out, 11.0F},
        {12.5F, ZoomDirection::In, 13.0F},           {12.5F, ZoomDirection::Out, 12.0F},
        {32.0F, ZoomDirection::In, 32.0F},           {8.0F, ZoomDirection::Out, 8.0F},
        {20.0F, ZoomDirection::Reset, std::nullopt},
    };
    for (const Case& c : cases) {
        // Prints -1 for an unset size, which no real size can be.
        SCOPED_TRACE(c.current.value_or(-1));
        EXPECT_EQ(font_size_after_step(c.current, c.direction), c.after);
    }
}

TEST(FontSize, NoticesSayTheNewSizeOrTheLimitWithoutWriting)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    auto at_limit = std::make_shared<config::Config>();
    // One point below the maximum: the first step reaches 32 and succeeds, the second computes 32
    // again and is refused.
    at_limit->editor_size = 31;
    window.config = at_limit;
    EXPECT_TRUE(font_size_step(window, ZoomDirection::In));
    EXPECT_EQ(testing::notices(window).back(),
              i18n::format_localized_message_current("settings-font-size", {{"size", 32}}));
    // Drops the change recorded by the successful step, so the empty list checked below speaks for
    // the refused step alone.
    window.settings_write.changes.clear();
    EXPECT_FALSE(font_size_step(window, ZoomDirection::In));
    EXPECT_EQ(testing::notices(window).back(),
              i18n::format_localized_message_current("settings-font-size-limit", {{"size", 32}}));
    EXPECT_TRUE(window.settings_write.changes.empty()) << "nothing to write at a limit";
    // Reset clears the setting instead of storing 12; the notice names the default that now
    // applies.
    EXPECT_TRUE(font_size_step(window, ZoomDirection::Reset));
    EXPECT_EQ(testing::notices(window).back(),
              i18n::format_localized_message_current("settings-font-size", {{"size", 12}}));
}

/// A window showing 200 numbered lines in its editor, painted offscreen.
class PaintedWindow {
public:
    PaintedWindow()
        : fonts(vorn::render::testing::dejavu_font_system())
        , renderer(vorn::render::frame_renderer_new(vorn::render::OffscreenRing{}, fonts.get(),
                                                    window.theme->frame, 1))
    {
        window.clock = &clock;
        window.layout_inputs.width = k_width;
        window.layout_inputs.height = k_height;
        window.layout_inputs.scale = 1;
        window.layout = compute_window_layout(window.layout_inputs);
        std::string text;
        for (int line = 0; line < 200; ++line)
            text += "line " + std::to_string(line) + " of the numbered text\n";
        window.docs.active =
            editor::docs_insert_open(window.docs, editor::doc_new(1, core::Rope(text)));
        window.focus = FocusArea::Editor;
    }

    editor::Document& doc() { return window.docs.docs[*window.docs.active]; }

    PixelBuffer paint()
    {
        PixelBuffer out(k_width, k_height, 0xFF123456U);
        // The flag is raised for this one render and lowered afterwards, so a test that later
        // finds it set knows that its own step did it.
        window.redraw = true;
        frame_render_into(window, renderer, out.target());
        window.redraw = false;
        return out;
    }

    // Call this after paint(). It refers to the window's own record, so copy the result to compare
    // geometry across two paints.
    const editor::PointGeometry& geometry() const
    {
        const EditorPaneRecord* record = find_editor_pane_record(window, window.docs.current_pane);
        EXPECT_NE(record, nullptr);
        return record->geometry;
    }

    // The order counts: the renderer is built from fonts and the window's theme, so both precede
    // it, and the clock is destroyed after the window that points to it.
    testing::TestClock clock;
    WindowState window;
    vorn::render::FontSystemRef fonts;
    vorn::render::FrameRenderer renderer;
};

/// How many pixel rows of the first char cell of view row `row` hold ink: the height of the
/// glyph painted there.
int glyph_height(const PixelBuffer& pixels, const editor::PointGeometry& geometry, int row)
{
    // Column 0 starts 8 px inside the text rectangle; the click test adds the same offset.
    const int left = int(geometry.text.x + 8);
    const int right = int(geometry.text.x + 8 + geometry.char_width);
    const int top = int(geometry.text.y + float(row) * geometry.line_height);
    // The background is what the row holds right of its short text.
    const std::uint32_t background = pixels.at(int(geometry.text.x + 600), top + 1);
    int inked = 0;
    for (int y = top; y < top + int(geometry.line_height); ++y) {
        for (int x = left; x < right; ++x) {
            if (pixels.at(x, y) != background) {
                ++inked;
                // One inked pixel is enough to count the row, so the result is a height and not an
                // amount of ink.
                break;
            }
        }
    }
    return inked;
}

TEST(FontSize, StepsChangeThePaintedRowsAndWhereClicksLand)
{
    if (!PaintedWindow().fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    PaintedWindow w;
    // Vertical scroll is counted in rows, so this value must survive the change of row height.
    w.doc().scroll_top = 30;
    const PixelBuffer before = w.paint();
    // Copied, so the old metrics stay available after the second paint.
    const editor::PointGeometry small = w.geometry();
    EXPECT_EQ(small.line_height, 18) << "an unset size paints at 12";
    const int small_glyph = glyph_height(before, small, 2);
    EXPECT_GT(small_glyph, 5);

    // Four steps from the unset size: 13, 14, 15, 16.
    for (int step = 0; step < 4; ++step)
        EXPECT_TRUE(font_size_step(w.window, ZoomDirection::In));
    EXPECT_EQ(w.window.config->editor_size, 16.0F);
    EXPECT_EQ(w.doc().scroll_top, 30) << "the top line stays";
    const PixelBuffer after = w.paint();
    const editor::PointGeometry large = w.geometry();
    EXPECT_EQ(large.line_height, 25);
    EXPECT_NEAR(large.char_width / small.char_width, 16.0 / 12.0, 0.05);
    // The size grows by a third, but a quarter is asked for, which leaves room for rounding to
    // whole pixels: a height of 9 has to reach 11.
    EXPECT_GE(glyph_height(after, large, 2), small_glyph * 5 / 4) << "the glyphs grew";
    EXPECT_EQ(w.window.editor_font.size, 16);

    // A click on line 34 (the fifth row), in the middle of its column 7, lands there.
    const float x = large.text.x + 8 + 7.5F * large.char_width;
    const float y = large.text.y + 4.5F * large.line_height;
    pointer_press_dispatch(w.window, PointerButton::Left, x, y);
    pointer_release(w.window, PointerButton::Left);
    // A caret sits between characters. The click is halfway across the cell between boundaries 7
    // and 8 and resolves to the later one.
    const core::LineCol at = core::text_char_to_line_col(w.doc().text, w.doc().selection.head);
    EXPECT_EQ(at.line.value(), 34U);
    EXPECT_EQ(at.column.value(), 8U);
    // Laid out at the old size, the same point is another place of the text.
    EXPECT_NE(std::uint64_t((y - small.text.y) / small.line_height), 4U);
}

TEST(FontSize, AStepFromAKeyRepaintsTheWholeWindow)
{
    if (!PaintedWindow().fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    PaintedWindow w;
    w.window.input.has_focus = true;
    // Inside "30", a word the other visible lines do not show.
    w.doc().selection = core::SelRange::caret(
        core::doc_line_col_to_char(w.doc().text, LineIndex(30), CharIndex(6)));
    (void)w.paint();
    // Taken before the step, as for a key about to be handled. It must hold a value, or the
    // narrowing below would have nothing to work on and the test would prove nothing.
    const std::optional<LineEditProbe> before = line_edit_probe(w.window);
    ASSERT_TRUE(before) << "the caret's line alone could have been repainted";
    EXPECT_TRUE(font_size_step(w.window, ZoomDirection::In));
    // Tries to reduce the repaint to the caret's line. The step has marked the whole frame as
    // damaged, and that mark has to win, because every row changed its height.
    narrow_line_edit_redraw(w.window, *before);
    EXPECT_TRUE(w.window.redraw || w.window.frame.damage.whole);
    // An empty result stands for a repaint without a limiting region.
    EXPECT_FALSE(frame_damage_take(w.window, 1).has_value()) << "no narrowed damage region";
}

} // namespace
} // namespace quorv::app
