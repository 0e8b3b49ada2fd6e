/*
 * Checks the layout that painting a one-line field leaves behind and the caret rectangle it
 * returns, using a real font on a 300 by 40 test canvas. Each test fills a TextField, paints it
 * through the fixture's paint helper and then reads field.layout, which hit-testing also uses.
 * Several tests paint the same field more than once, because the scroll and the cached positions
 * live in the field between paints.
 */
#include "quorv-app/fields/field_paint.h"

#include "quorv-app/view/label.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/testing/text_canvas.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class FieldPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        fonts = vorn::render::testing::dejavu_font_system();
        // Skipping in SetUp keeps the test body from running, so the tests may use surface without
        // checking that it was made.
        if (!fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        surface.emplace(*fonts, 300, 40, 1.0F);
        surface->canvas.scratch = &scratch;
        style.theme = theme.get();
    }

    std::optional<Rect> paint(TextField& field, bool focused, std::string_view placeholder = {})
    {
        return paint_text_field(surface->canvas, style, rect, field, placeholder, focused);
    }

    vorn::render::FontSystemRef fonts;
    std::optional<vorn::render::testing::TextCanvas> surface;
    vorn::render::CanvasScratch scratch;
    std::shared_ptr<const Theme> theme = default_theme(true);
    FieldPaintStyle style;
    const Rect rect{10, 5, 120, 28};
};

TEST_F(FieldPaint, CaretAtTheEndOfALongTextSitsInsideTheRightEdge)
{
    TextField field;
    text_field_insert(field, std::string(80, 'm'));
    const std::optional<Rect> caret = paint(field, true);
    ASSERT_TRUE(caret);
    EXPECT_FLOAT_EQ(caret->x, rect.right() - 4);
    EXPECT_GT(field.layout.scroll, 0);
    // Hit-testing reads what painting left: the point under the caret is the text's end.
    EXPECT_EQ(field_offset_at_point(field.layout, caret->x), field.text.size());

    field_move_caret(field, 0, false);
    paint(field, true);
    EXPECT_EQ(field.layout.scroll, 0) << "the caret moving left scrolls back";
}

TEST_F(FieldPaint, EmptyFieldsAndFocus)
{
    TextField field;
    const std::optional<Rect> caret = paint(field, true, "line:column");
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->x, rect.x);
    EXPECT_EQ(caret->y, rect.y + 6);
    EXPECT_FALSE(paint(field, false, "line:column")) << "no input-method area without focus";
}

TEST_F(FieldPaint, MaskedGraphemesAreTenPixelsWide)
{
    TextField field;
    field.masked = true;
    // Three letters of two bytes each. A position pairs a byte offset with an x, so entry 2 is
    // byte 4 at 20 px, and the fourth entry is the end of the text.
    text_field_insert(field, "\xCE\xB1\xCE\xB2\xCE\xB3");
    paint(field, false);
    EXPECT_EQ(field.layout.width, 30);
    ASSERT_EQ(field.layout.positions.size(), 4U);
    EXPECT_EQ(field.layout.positions[2], std::make_pair(std::uint64_t{4}, 20.0F));
}

TEST_F(FieldPaint, CacheIsRebuiltOnlyForAnotherTextOrSize)
{
    TextField field;
    text_field_insert(field, "abc");
    paint(field, true);
    const float width = field.layout.width;
    // Plants a false end position: a kept cache shows it again as the width, while a rebuilt one
    // measures the text anew and loses it.
    field.layout.positions.back().second = 999;
    paint(field, true);
    EXPECT_EQ(field.layout.width, 999) << "same text and size: the cache is kept";
    style.font_size = 20;
    paint(field, true);
    EXPECT_GT(field.layout.width, width);
    EXPECT_LT(field.layout.width, 999);
}

TEST_F(FieldPaint, CompositionWidensTheScrollAndMovesTheCaret)
{
    TextField field;
    text_field_insert(field, "ab");
    style.preedit = "xyz";
    // The cursor stands one character into the composition, so the caret is expected after "ab"
    // and "x", not after the whole "xyz".
    style.preedit_cursor = std::make_pair(std::uint64_t{1}, std::uint64_t{0});
    const std::optional<Rect> caret = paint(field, true);
    ASSERT_TRUE(caret);
    const float ab = field.layout.width;
    const float x = vorn::render::text_measure_width(*fonts, ui_font(13), "x");
    EXPECT_NEAR(caret->x, rect.x + ab + x, 0.01);
    EXPECT_FALSE(paint(field, false)) << "an unfocused field shows no composition";
}

} // namespace
} // namespace quorv::app
