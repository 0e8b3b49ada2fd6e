/*
 * Feeds wheel turns and file drops into a window state and reads back what they change: the
 * document's scroll position, the zoom steps taken, the text typed into the terminal and the
 * queued requests. The fixture lays the window out and opens one document, and its helpers build
 * wheel input aimed at that document's pane. Scrolling and zooming mostly call the wheel routing
 * directly, while the hundredths test and the drops go through the event handler. State carries
 * over from call to call within a test, so the order of the expectations matters.
 */
#include "quorv-app/input/window_input.h"

#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/panes.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/view/scroll.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// A window laid out at 1000 x 700 whose editor shows 300 numbered lines, the first one long.
class WheelWindow : public ::testing::Test {
protected:
    // The layout must exist before the pane rectangle is read, and a document must be active
    // before doc() is used.
    void SetUp() override
    {
        window.layout_inputs.width = 1000;
        window.layout_inputs.height = 700;
        window.layout_inputs.scale = 1;
        window.layout = compute_window_layout(window.layout_inputs);
        std::string text(400, 'w');
        // Adds 299 lines to the first one, which makes the 300 rows the range check counts on.
        for (int i = 1; i < 300; ++i)
            text += "\nline " + std::to_string(i);
        window.docs.active = editor::docs_insert_open(
            window.docs, editor::doc_new(++window.docs.next_id, core::Rope(text)));
        // This is a copy: a test that computes a new layout, as the drop test does, keeps the
        // rectangle of the first layout.
        pane = pane_rects(window).front().content;
    }

    editor::Document& doc() { return window.docs.docs[*window.docs.active]; }

    // Aims at the middle of the pane. A negative lines_y moves the view down, a positive one up.
    WheelInput at_pane(float lines_y, std::uint16_t modifiers = 0, float lines_x = 0) const
    {
        return {lines_x, lines_y, pane.x + pane.width / 2, pane.y + pane.height / 2, modifiers};
    }

    WindowState window;
    Rect pane;
};

TEST_F(WheelWindow, WheelLinesScrollTheEditorUnderThePointerWithinItsRange)
{
    // A notch is 72 pixels: 4 rows of 18 at the 12-px font.
    EXPECT_TRUE(wheel_dispatch(window, at_pane(-1)));
    EXPECT_DOUBLE_EQ(doc().scroll_top, 4);
    EXPECT_TRUE(window.redraw);
    // A precise wheel's half notch.
    EXPECT_TRUE(wheel_dispatch(window, at_pane(-0.5F)));
    EXPECT_DOUBLE_EQ(doc().scroll_top, 6);
    // Ten lines up are 40 rows, more than the 6 above the view, so the position is clamped to 0.
    EXPECT_TRUE(wheel_dispatch(window, at_pane(10)));
    EXPECT_EQ(doc().scroll_top, 0);
    EXPECT_FALSE(wheel_dispatch(window, at_pane(1))) << "nothing above the top";
    // 72,000 pixels are 4000 rows, far past the end, so the view stops at its largest scroll.
    EXPECT_TRUE(wheel_dispatch(window, at_pane(-1000)));
    EXPECT_DOUBLE_EQ(doc().scroll_top, editor::editor_max_scroll(300, pane.height, 18));

    WheelInput outside = at_pane(-1);
    // Five pixels left of the content no pane contains the point, so the turn finds nothing to
    // scroll.
    outside.x = pane.x - 5;
    EXPECT_FALSE(wheel_dispatch(window, outside));
}

TEST_F(WheelWindow, ShiftTurnsTheWheelSidewaysAndControlZooms)
{
    // The turn's dy of 72 becomes a dx of -72, and subtracting that moves the view 72 pixels
    // right.
    EXPECT_TRUE(wheel_dispatch(window, at_pane(-1, modifier::shift)));
    EXPECT_FLOAT_EQ(doc().scroll_x, 72);
    EXPECT_EQ(doc().scroll_top, 0);
    EXPECT_TRUE(wheel_dispatch(window, at_pane(1, modifier::shift)));
    EXPECT_FLOAT_EQ(doc().scroll_x, 0);
    // A sideways wheel never scrolls past the widest line shown.
    EXPECT_TRUE(wheel_dispatch(window, at_pane(0, 0, -100)));
    EXPECT_LT(doc().scroll_x, 400 * 12 * 0.6F);

    std::vector<bool> zooms;
    KeyBindings bindings;
    bindings.zoom_step = [&](WindowState&, bool zoom_in) {
        zooms.push_back(zoom_in);
        return true;
    };
    // The answer is false before anything is gathered, so the first turn with bindings starts from
    // zero.
    EXPECT_FALSE(wheel_dispatch(window, at_pane(1, modifier::control)))
        << "no zoom without the bindings";
    window.bindings = &bindings;
    const double top = doc().scroll_top;
    EXPECT_TRUE(wheel_dispatch(window, at_pane(1, modifier::control)));
    EXPECT_TRUE(wheel_dispatch(window, at_pane(-1, modifier::control)));
    EXPECT_EQ(zooms, (std::vector<bool>{true, false}));
    EXPECT_EQ(doc().scroll_top, top);
    // A precise wheel's fractions gather into one step; a long turn still makes only one.
    EXPECT_TRUE(wheel_dispatch(window, at_pane(0.5F, modifier::control)));
    EXPECT_TRUE(wheel_dispatch(window, at_pane(0.25F, modifier::control)));
    EXPECT_EQ(zooms.size(), 2U);
    EXPECT_TRUE(wheel_dispatch(window, at_pane(0.25F, modifier::control)));
    // The total goes back to zero after a step, so the other two lines of this turn are dropped.
    EXPECT_TRUE(wheel_dispatch(window, at_pane(-3, modifier::control)));
    EXPECT_EQ(zooms, (std::vector<bool>{true, false, true, false}));
    // Control with Shift is no zoom: it scrolls.
    const float left = doc().scroll_x;
    // The sideways wheel above left the view far right, so there is room to move left here.
    EXPECT_TRUE(wheel_dispatch(window, at_pane(1, modifier::control | modifier::shift)));
    EXPECT_EQ(zooms.size(), 4U);
    EXPECT_LT(doc().scroll_x, left);
}

TEST_F(WheelWindow, WheelEventsArriveInHundredthsOfLines)
{
    // A wheel event uses x and y for the turn itself, so the handler takes the position from the
    // frame's pointer.
    window.frame.pointer = {UiTarget{}, pane.x + 10, pane.y + 10, true};
    ShellEvent event;
    event.kind = ShellEvent::Kind::Wheel;
    // -250 is 2.5 lines, or 180 pixels, which is 10 rows of 18.
    event.y = -250;
    window_input_event(window, event);
    EXPECT_DOUBLE_EQ(doc().scroll_top, 10.0);
}

TEST_F(WheelWindow, DropOnTheTerminalTypesQuotedPathsInsteadOfOpeningThem)
{
    window.layout_inputs.tool_panels[1].open = true;
    window.layout = compute_window_layout(window.layout_inputs);
    const Rect& terminal = window.layout.tool_panels[1];
    ASSERT_GT(terminal.height, 0);
    std::vector<std::string> typed;
    bool bracketed = true;
    TerminalInput input;
    input.bracketed_paste = [&](const WindowState&) {
        // Captured by reference, so changing the flag between drops changes the next answer.
        return bracketed;
    };
    input.write = [&](WindowState&, std::string_view text) {
        typed.emplace_back(text);
    };
    window.input.terminal = &input;
    // Without a request queue a drop outside the terminal would be ignored, and the check for an
    // empty queue would prove nothing.
    window.requests = std::make_shared<WindowRequests>();

    // Sends a drop in its required order: the begin event clears the list, each file event adds
    // one path, and the complete event uses them all.
    auto drop = [&](std::vector<std::string> paths, float x, float y) {
        ShellEvent event;
        event.kind = ShellEvent::Kind::DropBegin;
        window_input_event(window, event);
        for (std::string& path : paths) {
            event.kind = ShellEvent::Kind::DropFile;
            event.text = std::move(path);
            window_input_event(window, event);
        }
        event.kind = ShellEvent::Kind::DropComplete;
        // At scale 1 physical and logical pixels are the same, so the layout position can be sent
        // as it is.
        event.x = static_cast<std::int32_t>(x);
        event.y = static_cast<std::int32_t>(y);
        window_input_event(window, event);
    };
    const float tx = terminal.x + 20;
    const float ty = terminal.y + 20;
    // The newline drops only the second path; the other two are still typed, joined by one space.
    drop({"/tmp/a b", "/tmp/bad\nname", "/tmp/it's"}, tx, ty);
    bracketed = false;
    drop({"/tmp/c"}, tx, ty);
    // The escape byte rules out the only path, so the terminal's write is not called at all.
    drop({"/tmp/only\x1b[201~bad"}, tx, ty);
    EXPECT_EQ(typed, (std::vector<std::string>{"\x1b[200~'/tmp/a b' '/tmp/it'\\''s'\x1b[201~",
                                               "'/tmp/c'"}));
    EXPECT_TRUE(window.requests->empty()) << "nothing dropped on the terminal opens";

    drop({"/tmp/c"}, pane.x + 10, pane.y + 10);
    EXPECT_EQ(typed.size(), 2U);
    EXPECT_EQ(window.requests->size(), 1U) << "a drop elsewhere opens its paths";
}

} // namespace
} // namespace quorv::app
