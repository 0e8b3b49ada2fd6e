#include "quorv-app/pointer/text_drag.h"

#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/editor_commands/line_widths.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/testing/pointer_window.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/text/doc_text.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

constexpr std::string_view k_text = "alpha beta gamma\nsecond line here\nthird line\n";

class TextDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fonts = vorn::render::testing::dejavu_font_system();
        if (!m_fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        open();
    }

    /// A fresh window showing the text.
    void open(std::string_view text = k_text)
    {
        m_painted = std::make_unique<testing::PointerWindow>(
            m_fonts,
            std::vector<std::pair<std::string, std::string>>{{"words.txt", std::string(text)}});
        ASSERT_EQ(window().frame.editor_panes.size(), 1u);
    }

    WindowState& window() { return m_painted->window; }
    editor::Document& doc() { return m_painted->doc(); }
    std::string text()
    {
        return core::text_slice_to_string(doc().text, CharIndex(0),
                                          core::text_len_chars(doc().text));
    }

    /// The window point `fraction` of the way into char `column` of `line`.
    std::pair<float, float> at(std::uint64_t line, std::uint64_t column, float fraction = 0.3F)
    {
        const editor::PointGeometry& g = window().frame.editor_panes[0].geometry;
        const float x = g.text.x + (g.line_numbers ? 8 : 2) +
                        (static_cast<float>(column) + fraction) * g.char_width;
        const float y = g.text.y + (static_cast<float>(line) + 0.5F) * g.line_height;
        return {x, y};
    }

    /// Selects [start, end) of the text, as a finished selection would leave it.
    void select(std::uint64_t start, std::uint64_t end)
    {
        core::cursors_set_primary(doc(), CharIndex(start), CharIndex(end));
    }

    /// A single press: long enough after the last one not to count as a double click.
    void press(std::pair<float, float> point)
    {
        m_painted->clock.advance_millis(1000);
        pointer_dispatch(window(), point.first, point.second);
        pointer_press_dispatch(window(), PointerButton::Left, point.first, point.second);
    }

    void move(std::pair<float, float> point)
    {
        pointer_dispatch(window(), point.first, point.second);
    }

    void release() { pointer_release(window(), PointerButton::Left); }

    vorn::render::FontSystemRef m_fonts;
    std::unique_ptr<testing::PointerWindow> m_painted;
};

// "beta" dragged to the start of line 3 moves there, selected; one undo puts both places back.
TEST_F(TextDrag, MoveDropsTheTextAndUndoRestoresBothPlaces)
{
    select(6, 10);
    press(at(0, 7));
    EXPECT_EQ(window().frame.drag.kind, DragKind::TextMove);
    move(at(2, 0, 0.1F));
    EXPECT_EQ(text_move_drop_caret(window(), doc().id), CharIndex(34));
    // The selection stays while the text is carried.
    EXPECT_EQ(doc().selection.lower(), CharIndex(6));
    release();
    EXPECT_EQ(text(), "alpha  gamma\nsecond line here\nbetathird line\n");
    EXPECT_EQ(doc().selection.lower(), CharIndex(30));
    EXPECT_EQ(doc().selection.upper(), CharIndex(34));
    EXPECT_EQ(window().frame.drag.kind, DragKind::None);
    EXPECT_FALSE(text_move_drop_caret(window(), doc().id));

    editor_command(window(), CommandId::Undo);
    EXPECT_EQ(text(), k_text);
    EXPECT_EQ(doc().selection.lower(), CharIndex(6));
    EXPECT_EQ(doc().selection.upper(), CharIndex(10));
}

// With Ctrl held at the release the text is copied; a copy onto the selection's edge is allowed.
TEST_F(TextDrag, CtrlAtTheReleaseCopies)
{
    select(6, 10);
    press(at(0, 8));
    move(at(1, 0, 0.1F));
    window().input.modifiers = modifier::control;
    release();
    EXPECT_EQ(text(), "alpha beta gamma\nbetasecond line here\nthird line\n");
    EXPECT_EQ(doc().selection.lower(), CharIndex(17));
    EXPECT_EQ(doc().selection.upper(), CharIndex(21));

    select(0, 5);
    press(at(0, 2));
    move(at(0, 5, 0.1F));
    release();
    EXPECT_EQ(text(), "alphaalpha beta gamma\nbetasecond line here\nthird line\n");
}

// Releases that leave the text alone: a move onto the selection itself, and a press that never
// passed the drag threshold (a click: the caret goes where it was pressed).
TEST_F(TextDrag, DropsThatChangeNothing)
{
    select(6, 16);
    press(at(0, 7));
    move(at(0, 13));
    EXPECT_TRUE(text_move_drop_caret(window(), doc().id));
    release();
    EXPECT_EQ(text(), k_text);
    EXPECT_EQ(doc().selection.lower(), CharIndex(6));
    EXPECT_EQ(doc().selection.upper(), CharIndex(16));

    const auto [x, y] = at(0, 8);
    press({x, y});
    move({x + 3, y});
    EXPECT_FALSE(text_move_drop_caret(window(), doc().id)) << "still below the threshold";
    release();
    EXPECT_EQ(text(), k_text);
    EXPECT_EQ(doc().selection, core::SelRange::caret(CharIndex(8)));
}

// Presses that start no text move and select as usual instead.
TEST_F(TextDrag, PressesThatStartNoTextMove)
{
    struct Case {
        const char* name;
        std::uint64_t column;
        float fraction;
        std::function<void(WindowState&, editor::Document&)> setup;
    };
    const std::vector<Case> cases = {
        {"the right half of the char before the selection", 5, 0.7F, {}},
        {"the char after the selection", 10, 0.3F, {}},
        {"a locked document", 7, 0.3F,
         [](WindowState&, editor::Document& d) {
             d.locked = true;
         }},
        {"several cursors", 7, 0.3F,
         [](WindowState&, editor::Document& d) {
             core::cursors_set_from_positions(
                 d, {{CharIndex(0), CharIndex(2)}, {CharIndex(6), CharIndex(10)}}, 1);
         }},
        {"dragging text switched off", 7, 0.3F,
         [](WindowState& w, editor::Document&) {
             config::Config changed = *w.config;
             changed.editor_drag_and_drop = false;
             w.config = std::make_shared<const config::Config>(changed);
         }},
        {"Shift held", 7, 0.3F,
         [](WindowState& w, editor::Document&) {
             w.input.modifiers = modifier::shift;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        select(6, 10);
        if (c.setup)
            c.setup(window(), doc());
        press(at(0, c.column, c.fraction));
        EXPECT_NE(window().frame.drag.kind, DragKind::TextMove);
        release();
        EXPECT_EQ(text(), k_text);
    }
    // The left half of the selection's last char still grabs it.
    open();
    select(6, 10);
    press(at(0, 9, 0.6F));
    EXPECT_EQ(window().frame.drag.kind, DragKind::TextMove);
}

// Carried past the right end of the text, the drop caret scrolls it sideways, no further than
// the widest line reaches, and back again past the left end.
TEST_F(TextDrag, MovingPastTheSidesScrollsSideways)
{
    open(std::string(400, 'x') + "\nshort\n");
    select(0, 4);
    press(at(0, 1));
    const editor::LogicalRect text = window().frame.editor_panes[0].geometry.text;
    const float y = at(0, 0).second;
    move({text.x + text.w + 40, y});
    const float first = doc().scroll_x;
    EXPECT_GT(first, 0);
    m_painted->clock.advance_millis(50);
    move({text.x + text.w + 40, y});
    EXPECT_GT(doc().scroll_x, first);
    for (int i = 0; i < 200; ++i) {
        m_painted->clock.advance_millis(100);
        move({text.x + text.w + 40, y});
    }
    EXPECT_GT(doc().scroll_x, 0);
    EXPECT_FLOAT_EQ(doc().scroll_x, editor_horizontal_extent(window()));
    for (int i = 0; i < 200; ++i) {
        m_painted->clock.advance_millis(100);
        move({text.x - 40, y});
    }
    EXPECT_EQ(doc().scroll_x, 0);
    release();
}

} // namespace
} // namespace quorv::app
