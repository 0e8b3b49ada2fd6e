#include "quorv-editor/view/minimap.h"

#include "quorv-editor/testing/golden_check.h"
#include "quorv-editor/testing/view_scenes.h"
#include "quorv-editor/view/scroll.h"
#include "quorv-editor/view/text_area.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::ViewScene;

constexpr float k_minimap_width = 72;

MinimapScroll scroll_of(double scroll, std::uint64_t total, float text_height = 400)
{
    MinimapScroll s;
    s.scroll_rows = scroll;
    s.total_rows = total;
    s.max_scroll_rows = editor_max_scroll(total, text_height, 20);
    s.text_height = text_height;
    s.line_height = 20;
    return s;
}

TEST(MinimapLayout, RowsFirstRowAndSlider)
{
    const LogicalRect rect{500, 0, 72, 400};
    struct Case {
        const char* what;
        float scale;
        double scroll;
        std::uint64_t total;
        float row_height;
        std::uint64_t first_row;
        float slider_y;
    };
    const Case cases[] = {
        // A short document starts at its first line; the slider follows the scroll.
        {"short, top", 1, 0, 50, 2, 0, 0},
        {"short, scrolled", 1, 10, 50, 2, 0, 20},
        {"three device rows at 1.5", 1.5F, 0, 50, 2, 0, 0},
        {"never below two device rows", 0.75F, 0, 50, 2 / 0.75F, 0, 0},
        // A long one shows the part the scroll position picks.
        {"long, top", 1, 0, 100'000, 2, 0, 0},
        {"long, end", 1, editor_max_scroll(100'000, 400, 20), 100'000, 2, 99'800,
         static_cast<float>((editor_max_scroll(100'000, 400, 20) - 99'800) * 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MinimapLayout layout = minimap_layout(rect, c.scale, scroll_of(c.scroll, c.total));
        EXPECT_FLOAT_EQ(layout.row_height, c.row_height);
        EXPECT_EQ(layout.first_row, c.first_row);
        EXPECT_NEAR(layout.slider.y, c.slider_y, 1e-3);
        EXPECT_FLOAT_EQ(layout.slider.h, layout.row_height * 20);
    }
}

// Dragging the slider from the top of the minimap to its bottom scrolls from the first line to
// the last, through every position in between; a press outside the slider centres it there.
TEST(MinimapDrag, SliderFollowsThePointerOverTheWholeScroll)
{
    const LogicalRect rect{500, 0, 72, 400};
    for (const std::uint64_t total : {std::uint64_t{60}, std::uint64_t{1'000'000}}) {
        SCOPED_TRACE(total);
        MinimapScroll scroll = scroll_of(0, total);
        const MinimapLayout top = minimap_layout(rect, 1, scroll);
        auto [drag, pressed] = minimap_press(top, 1, scroll, top.slider.y + 5);
        EXPECT_DOUBLE_EQ(pressed, 0);
        EXPECT_FLOAT_EQ(drag.grab_offset, 5);
        double previous = -1;
        for (float y = 5; y <= 405; y += 20) {
            scroll.scroll_rows = minimap_drag_to(drag, rect, 1, scroll, y);
            EXPECT_GE(scroll.scroll_rows, previous);
            previous = scroll.scroll_rows;
            // The slider stays under the pointer until it reaches the end.
            const MinimapLayout layout = minimap_layout(rect, 1, scroll);
            if (scroll.scroll_rows < scroll.max_scroll_rows) {
                EXPECT_NEAR(layout.slider.y + drag.grab_offset, y, 2.5);
            }
        }
        EXPECT_DOUBLE_EQ(scroll.scroll_rows, scroll.max_scroll_rows);
        scroll.scroll_rows = 0;
        const auto [centred, jumped] = minimap_press(top, 1, scroll, 300);
        EXPECT_FLOAT_EQ(centred.grab_offset, top.slider.h / 2);
        EXPECT_GT(jumped, 0);
    }
}

TEST(MinimapLineGlyphs, SkipBlanksFollowTabsAndStopAtTheLastColumn)
{
    const std::u32string chars = U"\tab c";
    const std::vector<StyleSpan> spans{{1, 3, 1}};
    bool complete = false;
    std::vector<MinimapGlyph> glyphs = minimap_line_glyphs(chars, spans, 4, 100, complete);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].column, 4u);
    EXPECT_EQ(glyphs[0].style, 1u);
    EXPECT_EQ(glyphs[2].column, 7u);
    EXPECT_EQ(glyphs[2].style, 0u);
    EXPECT_TRUE(complete);
    // A line longer than the minimap shows only the columns that fit.
    const std::u32string long_line(20'000, U'x');
    glyphs = minimap_line_glyphs(long_line, {}, 4, 90, complete);
    EXPECT_EQ(glyphs.size(), 90u);
    EXPECT_FALSE(complete);
}

struct MinimapFrame {
    vorn::render::testing::PixelBuffer pixels{1, 1};
    EditorPaintOutput out;
};

MinimapFrame paint_with_minimap(ViewScene& scene, Document& doc, std::uint32_t width,
                                std::uint32_t height, float scale = 1,
                                LineColourSource* colours = nullptr,
                                std::optional<vorn::render::DeviceRect> clip = std::nullopt)
{
    // `width` and `height` are logical; the buffer holds them at the scale.
    vorn::render::testing::TextCanvas canvas(
        *scene.fonts, static_cast<std::uint32_t>(static_cast<float>(width) * scale),
        static_cast<std::uint32_t>(static_cast<float>(height) * scale), scale, 5,
        testing::k_scene_background);
    if (clip)
        canvas.canvas.clip = *clip;
    const std::uint64_t digits = std::to_string(core::text_len_lines(doc.text)).size();
    TextAreaRects rects = testing::scene_rects(scene, static_cast<float>(width) - k_minimap_width,
                                               static_cast<float>(height), digits);
    rects.editor_area.w = static_cast<float>(width);
    rects.minimap = {rects.text.x + rects.text.w, 0, k_minimap_width, static_cast<float>(height)};
    MinimapFrame frame;
    frame.out = paint_editor_text_area(canvas.canvas, rects, doc, EditorPaneView{}, scene.options,
                                       scene.colours, scene.metrics, scene.cache, colours);
    frame.pixels = std::move(canvas.buffer);
    return frame;
}

// Rows are drawn once and then copied: another frame draws none, an edit of one line draws
// that line's row only, and a new scale rebuilds the glyphs once and draws every row again.
TEST(MinimapCache, DrawsOnlyNewRowsAndRebuildsForANewScale)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Document doc = testing::scene_doc(testing::scene_cpp_text(300));
    testing::WordColours colours(doc);
    (void)paint_with_minimap(scene, doc, 400, 200, 1, &colours);
    const MinimapCache& cache = scene.cache.minimap;
    EXPECT_EQ(cache.rasteriser_builds, 1u);
    const std::uint64_t drawn = cache.rows_drawn;
    EXPECT_GT(drawn, 40u);
    (void)paint_with_minimap(scene, doc, 400, 200, 1, &colours);
    EXPECT_EQ(cache.rows_drawn, drawn);

    testing::scene_insert(doc, testing::scene_at(doc, 40, 4), "xyz");
    (void)paint_with_minimap(scene, doc, 400, 200, 1, &colours);
    EXPECT_EQ(cache.rows_drawn, drawn + 1);

    (void)paint_with_minimap(scene, doc, 400, 200, 2, &colours);
    (void)paint_with_minimap(scene, doc, 400, 200, 2, &colours);
    EXPECT_EQ(cache.rasteriser_builds, 2u);
    EXPECT_GT(cache.rows_drawn, drawn + 40);
}

// A pass clipped to a band of the window (one damaged rectangle) reads only the rows under it
// and paints them as the whole pass does.
TEST(MinimapCache, APassClippedToABandPaintsItsRowsAsTheWholePassDoes)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Document doc = testing::scene_doc(testing::scene_cpp_text(300));
    testing::WordColours colours(doc);
    for (const float scale : {1.0F, 2.0F}) {
        SCOPED_TRACE(scale);
        const auto w = static_cast<std::int32_t>(400 * scale);
        const MinimapFrame whole = paint_with_minimap(scene, doc, 400, 200, scale, &colours);
        for (const std::int32_t top : {0, 37, 121}) {
            const vorn::render::DeviceRect band{0, static_cast<std::int32_t>(top * scale), w,
                                                static_cast<std::int32_t>((top + 23) * scale)};
            const std::uint64_t drawn = scene.cache.minimap.rows_drawn;
            const MinimapFrame part =
                paint_with_minimap(scene, doc, 400, 200, scale, &colours, band);
            EXPECT_EQ(scene.cache.minimap.rows_drawn, drawn);
            for (std::int32_t y = band.y0; y < band.y1; ++y)
                for (std::int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(part.pixels.at(x, y), whole.pixels.at(x, y))
                        << x << "," << y << " band at " << top;
        }
    }
}

// A million-line file at its top, middle and end, each with the slider over the visible lines
// and the caret's row marked.
TEST(MinimapGolden, AMillionLinesAtTopMiddleAndEnd)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Document doc = testing::scene_doc(testing::scene_cpp_text(1'000'000));
    testing::WordColours colours(doc);
    const std::uint64_t lines = core::text_len_lines(doc.text);
    const double max = editor_max_scroll(lines, 300, scene.metrics.line_height);
    struct Place {
        const char* name;
        double top;
        std::uint64_t caret_line;
    };
    const Place places[] = {{"minimap_1m_top", 0, 6},
                            {"minimap_1m_middle", 500'000, 500'007},
                            {"minimap_1m_end", max, lines - 2}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        doc.scroll_top = place.top;
        testing::scene_select(
            doc, core::SelRange::caret(testing::scene_at(doc, place.caret_line, 4)), {});
        const MinimapFrame frame = paint_with_minimap(scene, doc, 520, 300, 1, &colours);
        ASSERT_TRUE(frame.out.minimap);
        testing::expect_golden(frame.pixels, place.name);
    }
}

} // namespace
} // namespace quorv::editor
