/*
 * Feeds hand-made key, text and composition events into a window and checks who took them: a
 * dialog, an inline rename, the key bindings or the editor. The fixture gives each of its tests a
 * fresh window with one small document, and state carries over from event to event inside a test,
 * so their order matters. Double taps are judged by the time stamps passed with the events, not by
 * the test clock. The `WindowInput` tests work without the fixture: two check the pinch and drop
 * helpers directly, and one renders two panes to check how much is repainted after a key.
 */
#include "quorv-app/input/key_input.h"

#include "quorv-app/app/app.h"
#include "quorv-app/editor_commands/inline_rename.h"
#include "quorv-app/input/editor_keys.h"
#include "quorv-app/input/window_input.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/app/pane_split_layout.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/panes/panes.h"
#include "vorn-render/testing/text_canvas.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// A modifier's own bit belongs in `modifiers` here, because `window_key` takes the held modifiers
// from the event of a modifier key.
KeyInput press(std::int32_t symbol, std::string text = {}, std::uint16_t modifiers = 0)
{
    KeyInput key;
    key.key = symbol;
    key.pressed = true;
    key.text = std::move(text);
    key.modifiers = modifiers;
    return key;
}

// Leaves `pressed` at its default, which the tests rely on being false; `modifiers` holds what is
// still down after the release.
KeyInput release(std::int32_t symbol, std::uint16_t modifiers = 0)
{
    KeyInput key;
    key.key = symbol;
    key.modifiers = modifiers;
    return key;
}

// One focused window on the document "ab\ncd", with a double-tap binding that only records the
// modifier bit it was given. No `dispatch` is installed, so a test that needs bindings sets its
// own.
class KeyInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The input functions belong to the event-loop thread, so the test thread takes that role
        // before anything else runs.
        testing::use_test_thread_as_event_loop();
        window.clock = &clock;
        window.input.has_focus = true;
        app.key_bindings.double_tap = [this](WindowState&, std::uint16_t bit) {
            double_taps.push_back(bit);
            return true;
        };
        editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope("ab\ncd"));
        window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
    }

    std::string text() const
    {
        const core::DocText& text = window.docs.docs[*window.docs.active].text;
        return core::text_slice_to_string(text, CharIndex(0), core::text_len_chars(text));
    }

    /// A lone tap of Shift: pressed and released at `at` milliseconds.
    void tap_shift(std::uint32_t at)
    {
        // The press arms the tap because no other chord modifier is held; the release completes
        // it, and its time is the one compared with the next tap.
        window_key(window, press(key::shift_left, {}, modifier::shift), at);
        window_key(window, release(key::shift_left), at);
    }

    testing::TestClock clock;
    // Must stay above `window`, whose initializer adds the window to this object.
    App app{nullptr};
    WindowState& window = app_add_window(app);
    std::vector<std::uint16_t> double_taps;
};

// The limit is inclusive: a gap of 500 ms still runs the binding, while at 501 ms the second tap
// is only remembered as the first of a new pair.
TEST_F(KeyInputTest, TwoLoneShiftTapsWithinFiveHundredMillisecondsRunTheDoubleTapBinding)
{
    struct Case {
        const char* name;
        std::uint32_t gap;
        bool key_between;
        std::size_t runs;
    };
    const std::vector<Case> cases{
        {"500 ms apart", 500, false, 1},
        {"501 ms apart", 501, false, 0},
        {"a key between the taps", 100, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double_taps.clear();
        // A tap that found no partner stays remembered, so it is dropped here to keep one case
        // from leaking into the next.
        window.input.modifier_tap.reset();
        tap_shift(10'000);
        // An ordinary key forgets the tap at 10000, so the one at 10100 counts as a first tap
        // although only 100 ms lie between them.
        if (c.key_between)
            window_key(window, press('a', "a"), 10'050);
        tap_shift(10'000 + c.gap);
        EXPECT_EQ(double_taps.size(), c.runs);
        if (!double_taps.empty()) {
            EXPECT_EQ(double_taps.front(), modifier::shift);
        }
    }
}

TEST_F(KeyInputTest, ShiftHeldWithAnotherModifierOrReplayedIsNoTap)
{
    // Control held while Shift goes down: not a lone tap.
    for (int i = 0; i < 2; ++i) {
        // With Control in the modifiers the press arms nothing, and the release then finds no
        // armed bit. Two rounds 1 ms apart would run the binding if either part were missed.
        window_key(window, press(key::shift_left, {}, modifier::shift | modifier::control),
                   100 + i);
        window_key(window, release(key::shift_left, modifier::control), 100 + i);
    }
    EXPECT_TRUE(double_taps.empty());
    // Releases made up by the window system when the focus leaves change nothing.
    tap_shift(1000);
    // A real release at 1100 would complete a double tap, 100 ms after the one at 1000. A
    // synthetic one returns before the taps and the held modifiers are touched.
    KeyInput made_up = release(key::shift_left);
    made_up.synthetic = true;
    window_key(window, press(key::shift_left, {}, modifier::shift), 1100);
    window_key(window, made_up, 1100);
    EXPECT_TRUE(double_taps.empty());
    EXPECT_EQ(window.input.modifiers, modifier::shift) << "the synthetic release is ignored";
}

TEST_F(KeyInputTest, TypedTextLandsOnceWhetherItCameWithItsKeyOrAlone)
{
    // Character 5 is the end of "ab\ncd": two letters, the line break and two more letters.
    window.docs.docs[*window.docs.active].selection = core::SelRange::caret(CharIndex(5));
    window_key(window, press('x', "x"), 1);
    window_key(window, release('x'), 2);
    // Text the window system could not pair with its key arrives on its own.
    window_key(window, press('y'), 3);
    // Calls the commit directly, so the time stamp comparison of `window_text_event` plays no part
    // here.
    window_commit_text(window, "y");
    // A shortcut nothing took types nothing.
    window_key(window, press('z', "z", modifier::control), 4);
    EXPECT_EQ(text(), "ab\ncdxy");
    // From "ab\ncdxy" with the caret at the end, Enter and Backspace cancel out, Left steps before
    // "y", Backspace removes "x", and Home with "!" gives "ab\n!cdy".
    window_key(window, press(key::enter), 5);
    window_key(window, press(key::backspace), 6);
    window_key(window, press(key::left), 7);
    window_key(window, press(key::backspace), 8);
    window_key(window, press(key::home), 9);
    window_key(window, press('!', "!", modifier::shift), 10);
    EXPECT_EQ(text(), "ab\n!cdy");
}

TEST_F(KeyInputTest, ModalDialogTakesEveryKeyAndText)
{
    std::vector<std::size_t> pressed;
    const auto open = [&](std::vector<DialogButton> buttons) {
        ModalDialog dialog;
        dialog.buttons = std::move(buttons);
        dialog.checkbox = DialogCheckbox{"remember", false};
        // Keeps a reference to `pressed` and records the index of the button, not its role.
        dialog.action = [&](std::size_t button, bool) -> std::optional<AppMessage> {
            pressed.push_back(button);
            return std::nullopt;
        };
        dialog_open(window, std::move(dialog));
    };
    // A letter role is pressed by Control with that letter, and -1 is the role that Escape looks
    // for.
    const std::vector<DialogButton> buttons{{"Save", 's'}, {"Don't", 'n'}, {"Cancel", -1}};

    open(buttons);
    window_key(window, press('Y', "", modifier::control), 1);
    EXPECT_TRUE(window.modal) << "no button has the role y";
    // The capital is lower-cased before the roles are compared and Shift is ignored, so this finds
    // 'n' at index 1.
    window_key(window, press('N', "", modifier::control | modifier::shift), 2);
    EXPECT_FALSE(window.modal);
    EXPECT_EQ(pressed, (std::vector<std::size_t>{1}));

    open(buttons);
    window_key(window, press(key::enter), 3);
    EXPECT_TRUE(window.modal) << "Enter presses the first button only when it is plain";
    window_key(window, press(key::space, " "), 4);
    EXPECT_TRUE(window.modal->checkbox->checked);
    window_key(window, press('q', "q"), 5);
    window_commit_text(window, "typed");
    EXPECT_EQ(text(), "ab\ncd") << "nothing reaches the document under a dialog";
    window_key(window, press(key::escape), 6);
    // Escape searches by role, so it finds Cancel at index 2 wherever it stands in the row.
    EXPECT_EQ(pressed, (std::vector<std::size_t>{1, 2}));

    open({{"OK", dialog_role_plain}, {"Cancel", dialog_role_cancel}});
    window_key(window, press(key::enter), 7);
    EXPECT_EQ(pressed, (std::vector<std::size_t>{1, 2, 0}));
}

TEST_F(KeyInputTest, BindingsComeBeforeTheEditorAndPreeditFollowsTheFocusedArea)
{
    std::vector<std::int32_t> bound;
    app.key_bindings.dispatch = [&](WindowState&, const KeyInput& key) {
        bound.push_back(key.key);
        // Takes Enter only: it is recorded but adds no line to the document, while the refused "a"
        // goes on to the editor.
        return key.key == key::enter;
    };
    window_key(window, press(key::enter), 1);
    window_key(window, press('a', "a"), 2);
    EXPECT_EQ(bound, (std::vector<std::int32_t>{key::enter, 'a'}));
    EXPECT_EQ(text(), "aab\ncd");

    // A length of 0 is a valid cursor and is kept as (1, 0); the later call with length -1 leaves
    // no cursor at all.
    window_preedit(window, "ni", 1, 0);
    EXPECT_EQ(window.input.preedit_doc, "ni");
    EXPECT_EQ(window.input.preedit_cursor, (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
    window.focus = FocusArea::FindField;
    window_preedit(window, "hao", 0, -1);
    EXPECT_EQ(window.input.preedit_field, "hao");
    EXPECT_TRUE(window.input.preedit_doc.empty());
    EXPECT_FALSE(window.input.preedit_cursor);
    window.focus = FocusArea::Editor;
    // A commit ends the composition in both places, whichever area has the focus, and types at the
    // caret after the first "a".
    window_commit_text(window, "你");
    EXPECT_TRUE(window.input.preedit_field.empty());
    EXPECT_EQ(text(), "a你ab\ncd");
}

TEST_F(KeyInputTest, ARenameTakesEscapeEnterAndTabBeforeTheirBindings)
{
    std::vector<std::int32_t> bound;
    app.key_bindings.dispatch = [&](WindowState&, const KeyInput& key) {
        bound.push_back(key.key);
        // Claims every key it is offered, so a key the rename failed to take first would show up
        // in `bound`.
        return true;
    };
    window.focus = FocusArea::Editor;
    editor::Document& doc = window.docs.docs[*window.docs.active];
    doc.selection = core::SelRange::caret(CharIndex(1));
    ASSERT_TRUE(inline_rename_start_at_caret(window));
    // The first text committed in the rename replaces the old name "ab" as a whole.
    window_commit_text(window, "xy");
    ASSERT_EQ(text(), "xy\ncd");
    window_key(window, press(key::tab), 1);
    window_key(window, press(key::escape), 2);
    EXPECT_FALSE(window.editing.rename);
    EXPECT_EQ(text(), "ab\ncd") << "Escape puts the old name back";

    ASSERT_TRUE(inline_rename_start_at_caret(window));
    window_commit_text(window, "z");
    window_key(window, press(key::enter), 3);
    EXPECT_FALSE(window.editing.rename);
    EXPECT_EQ(text(), "z\ncd");
    EXPECT_TRUE(bound.empty()) << "no binding saw the three keys";
    // With the rename over, the same key passes on to the bindings again.
    window_key(window, press(key::escape), 4);
    EXPECT_EQ(bound, (std::vector<std::int32_t>{key::escape}));
}

TEST(WindowInput, PinchZoomsOneStepPerFifthOfDistanceEitherWay)
{
    float gathered = 0;
    // The result is an optional bool: `EXPECT_FALSE` means no step was reached, while comparing
    // with `false` means a step in the negative direction.
    EXPECT_FALSE(pinch_accumulate(gathered, 0.15F));
    EXPECT_EQ(pinch_accumulate(gathered, 0.06F), true);
    // 0.15 + 0.06 = 0.21 passes the step of 0.2, and the 0.01 left over is dropped, not carried
    // into the next step.
    EXPECT_EQ(gathered, 0);
    EXPECT_FALSE(pinch_accumulate(gathered, -0.1F));
    EXPECT_EQ(pinch_accumulate(gathered, -0.1F), false);
}

TEST(WindowInput, DroppedPathsReachATerminalQuotedOrNotAtAll)
{
    EXPECT_EQ(terminal_drop_text("/tmp/a b", false), "'/tmp/a b'");
    // A quote inside the path closes the quoted part, adds an escaped quote and opens a new part,
    // so the semicolon stays quoted.
    EXPECT_EQ(terminal_drop_text("/tmp/it's;rm", false), "'/tmp/it'\\''s;rm'");
    EXPECT_EQ(terminal_drop_text("/x", true), "\x1b[200~'/x'\x1b[201~");
    // Paths with control characters give no text at all, and bracketed paste does not lift this,
    // as the next check shows.
    EXPECT_FALSE(terminal_drop_text("/tmp/a\nrm -rf ~", false));
    EXPECT_FALSE(terminal_drop_text("/tmp/\x7f", true));
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, "31"
    // would become part of \x9b.
    EXPECT_FALSE(terminal_drop_text("/tmp/\xc2\x9b"
                                    "31m",
                                    false))
        << "a C1 control as UTF-8";
    EXPECT_EQ(terminal_drop_text("/tmp/\xc3\xa9t\xc3\xa9", false), "'/tmp/\xc3\xa9t\xc3\xa9'");
}

TEST(WindowInput, TypingRepaintsEveryPaneThatShowsTheDocument)
{
    vorn::render::FontSystemRef fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    testing::use_test_thread_as_event_loop();
    testing::TestClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.clock = &clock;
    window.input.has_focus = true;
    window.focus = FocusArea::Editor;
    window.layout_inputs.width = 1000;
    window.layout_inputs.height = 700;
    window.layout_inputs.scale = 1;
    window.layout = compute_window_layout(window.layout_inputs);
    editor::DocumentSet& docs = window.docs;
    docs.current_pane = 1;
    docs.next_pane_id = 2;
    docs.pane_layout = editor::PaneNode::leaf(1);
    docs.active = editor::docs_insert_open(docs, editor::doc_new(7, core::Rope("first\nsecond\n")));
    // Shows document 7 in a second pane, which is what rules out the narrowed repaint.
    ASSERT_TRUE(editor::pane_split_with_document(docs, 0, false, 7, 1).first);
    layout_window_panes(window);
    editor::Document& doc = docs.docs[*docs.active];
    doc.selection = core::SelRange::caret(CharIndex(5));
    vorn::render::FrameRenderer renderer = vorn::render::frame_renderer_new(
        vorn::render::OffscreenRing{}, fonts.get(), window.theme->frame, 1);
    vorn::render::testing::PixelBuffer shown(1000, 700, 0xFF123456U);
    for (int frame = 0; frame < 2; ++frame) {
        window.redraw = true;
        frame_render_into(window, renderer, shown.target());
        // An owed frame would make `line_edit_probe` give up at once, and the last check would
        // pass without the second pane having mattered.
        window.redraw = false;
    }
    // The probe counts these records by document, so both panes must have been recorded by the
    // frames above.
    ASSERT_EQ(window.frame.editor_panes.size(), 2U);

    window_key(window, press('x', "x"), 0);
    EXPECT_EQ(core::text_slice_to_string(doc.text, CharIndex(0), CharIndex(6)), "firstx");
    // A narrowed repaint would have cleared this flag and left only damage rectangles in the
    // active pane and the status strip.
    EXPECT_TRUE(window.redraw) << "the other pane's row changed as well";
}

} // namespace
} // namespace quorv::app
