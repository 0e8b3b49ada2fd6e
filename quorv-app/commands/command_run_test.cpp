/*
 * Drives editor commands through a real window, with a fake clipboard and a clock moved by hand,
 * and checks where the effects land. The fixture builds the keymap, gives the window input focus
 * and opens one three-line document. The tests then call command_run directly, or send keys
 * through window_key or keymap_dispatch_key, and read the window state back. The focused area
 * decides whether a command acts on a text field or on the document, so several tests set or check
 * window.focus. Two-key sequences also depend on the clock and on the keymap preset in force.
 */
#include "quorv-app/commands/command_run.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/commands/key_dispatch.h"
#include "quorv-app/commands/keymap.h"
#include "quorv-app/editor_commands/editor_state.h"
#include "quorv-app/input/key_input.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/text_field/text_field.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// A typo in a test's chord text is reported here together with that text, and the empty chord
// returned lets the test go on instead of reading an empty optional.
KeyChord chord(std::string_view text)
{
    const std::optional<KeyChord> parsed = key_chord_parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(KeyChord{});
}

class CommandRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        (void)keymap_build(KeymapPreset::Idea, {});
        app.key_bindings = command_key_bindings();
        // The window is given the address of the fixture's clock. Since clock is declared before
        // app, it is destroyed after it.
        window.clock = &clock;
        window.input.has_focus = true;
        auto access = std::make_shared<ClipboardAccess>();
        // Copied text lands in the fixture's string, so a test can read what Cut wrote and plant
        // what Paste will get.
        access->set_text = [this](const std::string& text) {
            clipboard = text;
            return true;
        };
        access->get_text = [this]() {
            return std::optional<std::string>(clipboard);
        };
        window.editing.clipboard.access = access;
        // The characters ab sit at 0 and 1, cd at 3 and 4, ef at 6 and 7, with line breaks at 2
        // and 5.
        editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope("ab\ncd\nef"));
        window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
    }

    // Dereferences docs.active without a check, so it needs an open document, which SetUp
    // provides.
    const editor::Document& doc() const { return window.docs.docs[*window.docs.active]; }

    std::string text() const
    {
        const core::DocText& text = doc().text;
        return core::text_slice_to_string(text, CharIndex(0), core::text_len_chars(text));
    }

    testing::TestClock clock;
    App app{nullptr};
    // Bound while the members are initialised, so app has to stay declared above it.
    WindowState& window = app_add_window(app);
    std::string clipboard;
};

TEST_F(CommandRunTest, FocusedFieldTakesTheClipboardUndoAndSelectAllCommands)
{
    window.focus = FocusArea::FindField;
    ASSERT_TRUE(text_field_insert(window.find_query, "xyz"));
    const core::SelRange doc_selection = doc().selection;

    EXPECT_TRUE(command_run(window, CommandId::SelectAll));
    EXPECT_EQ(field_selection(window.find_query),
              std::make_pair(std::uint64_t(0), std::uint64_t(3)));
    // A true result alone would not show which target took the command, so the document is
    // compared too.
    EXPECT_EQ(doc().selection, doc_selection);

    EXPECT_TRUE(command_run(window, CommandId::Cut));
    EXPECT_EQ(clipboard, "xyz");
    EXPECT_EQ(window.find_query.text, "");

    EXPECT_TRUE(command_run(window, CommandId::Undo));
    EXPECT_EQ(window.find_query.text, "xyz");

    // Undo brought the selection back too: the paste replaces it.
    clipboard = "q";
    EXPECT_TRUE(command_run(window, CommandId::Paste));
    EXPECT_EQ(window.find_query.text, "q");
    EXPECT_EQ(text(), "ab\ncd\nef");
    EXPECT_EQ(doc().selection, doc_selection);
}

TEST_F(CommandRunTest, UnavailableOrUnhandledCommandsReportFalseWithoutRepaint)
{
    // Cleared first, so that a true value further down could come only from the commands under
    // test.
    window.redraw = false;
    // Not available on a plain text document.
    EXPECT_FALSE(command_run(window, CommandId::MarkdownBold));
    EXPECT_FALSE(window.redraw);
    // Available, but nothing handles it in this window.
    EXPECT_FALSE(command_run(window, CommandId::ToggleTerminalPanel));
    EXPECT_FALSE(window.redraw);
    // With the terminal focused but no session, Copy has nothing to copy.
    window.focus = FocusArea::Terminal;
    EXPECT_FALSE(command_run(window, CommandId::Copy));
}

TEST_F(CommandRunTest, QuitAndCloseWindowAskTheEventLoop)
{
    EXPECT_TRUE(command_run(window, CommandId::Quit));
    EXPECT_TRUE(command_run(window, CommandId::CloseWindow));
    // Both commands only queue a request; the queue keeps the order of the calls, Quit before
    // CloseWindow.
    ASSERT_EQ(window.requests->size(), 2U);
    EXPECT_EQ((*window.requests)[0].kind, WindowRequest::Kind::Quit);
    EXPECT_EQ((*window.requests)[1].kind, WindowRequest::Kind::CloseWindow);
    EXPECT_EQ((*window.requests)[1].window, window.number);
}

TEST_F(CommandRunTest, GoToLineOpensAndClosesTheLinePrompt)
{
    EXPECT_TRUE(command_run(window, CommandId::GoToLine));
    EXPECT_EQ(window.focus, FocusArea::Prompt);
    ASSERT_TRUE(window.prompt.field.has_value());
    EXPECT_EQ(window.prompt.kind.tag, PromptTag::GoToLine);
    // The same command works as a toggle: the second run clears the prompt's field and gives the
    // focus back to the editor.
    EXPECT_TRUE(command_run(window, CommandId::GoToLine));
    EXPECT_FALSE(window.prompt.field.has_value());
    EXPECT_EQ(window.focus, FocusArea::Editor);
}

TEST_F(CommandRunTest, KeysReachTheGoToLinePromptAndItsField)
{
    window_key(window, testing::key_press('g', "g", modifier::control), 0);
    ASSERT_TRUE(window.prompt.field.has_value());
    EXPECT_EQ(window.focus, FocusArea::Prompt);
    window_key(window, testing::key_press('3', "3"), 0);
    EXPECT_EQ(window.prompt.field->text, "3");
    EXPECT_EQ(doc().selection.head, CharIndex(6));
    // Select All and Undo act on the prompt's field, not on the document.
    window_key(window, testing::key_press('a', "a", modifier::control), 0);
    EXPECT_EQ(field_selection(*window.prompt.field),
              std::make_pair(std::uint64_t(0), std::uint64_t(1)));
    window_key(window, testing::key_press(key::escape), 0);
    EXPECT_FALSE(window.prompt.field.has_value());
    EXPECT_EQ(window.focus, FocusArea::Editor);
    EXPECT_EQ(text(), "ab\ncd\nef");
}

TEST_F(CommandRunTest, TwoKeySequencesWaitForTheSecondKey)
{
    (void)keymap_build(KeymapPreset::Vscode, {});
    struct Case {
        const char* name;
        const char* second;
        std::chrono::seconds wait;
        bool notice;
    };
    const std::vector<Case> cases{
        {"an unbound pair shows the keys", "x", std::chrono::seconds(0), true},
        {"Escape cancels silently", "escape", std::chrono::seconds(0), false},
        // After the wait the second key counts as a first key: "x" alone is typed text.
        {"a late key starts afresh", "x", std::chrono::seconds(6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A notice left by the previous case would otherwise upset the check on c.notice.
        window.notices.status.reset();
        EXPECT_TRUE(keymap_dispatch_key(window, chord("ctrl+k")));
        ASSERT_TRUE(window.pending_chord.has_value());
        clock.advance(c.wait);
        const bool taken = keymap_dispatch_key(window, chord(c.second));
        EXPECT_FALSE(window.pending_chord.has_value());
        // Without a wait the second key is consumed, even when it is unbound or Escape. Six
        // seconds later the sequence has run out, and a bare x is not taken.
        EXPECT_EQ(taken, c.wait.count() == 0);
        EXPECT_EQ(window.notices.status.has_value(), c.notice);
        if (c.notice) {
            EXPECT_NE(window.notices.status->text.find("Ctrl+K X"), std::string::npos)
                << window.notices.status->text;
        }
    }
    // The idle step drops a sequence whose wait is over.
    EXPECT_TRUE(keymap_dispatch_key(window, chord("ctrl+k")));
    // While the sequence is waiting, the idle step returns its deadline; once that has passed, it
    // returns nothing and clears the pending chord.
    EXPECT_EQ(pending_chord_idle(window, clock.now()), window.pending_chord->deadline);
    clock.advance(std::chrono::seconds(6));
    EXPECT_EQ(pending_chord_idle(window, clock.now()), std::nullopt);
    EXPECT_FALSE(window.pending_chord.has_value());

    // A pair bound to a command runs it; a pair begun in another area is forgotten.
    window.notices.status.reset();
    EXPECT_TRUE(keymap_dispatch_key(window, chord("ctrl+k")));
    EXPECT_TRUE(keymap_dispatch_key(window, chord("ctrl+x")));
    EXPECT_FALSE(window.notices.status.has_value());
    EXPECT_TRUE(keymap_dispatch_key(window, chord("ctrl+k")));
    // No time passes here: the change of focus alone ends the sequence, so x is judged as a first
    // key and not taken.
    window.focus = FocusArea::SettingsPage;
    EXPECT_FALSE(keymap_dispatch_key(window, chord("x")));
    EXPECT_FALSE(window.pending_chord.has_value());
}

TEST_F(CommandRunTest, KeyChordsComeFromTheUnshiftedKey)
{
    struct Case {
        std::int32_t key;
        std::uint16_t modifiers;
        const char* text;
    };
    // Holding alt_left together with alt must give a single alt, and the keypad's Enter must give
    // the same chord as the main one.
    const std::vector<Case> cases{
        {'A', modifier::control | modifier::shift, "ctrl+shift+a"},
        {'1', modifier::control | modifier::alt_left | modifier::alt, "ctrl+alt+1"},
        {key::keypad_enter, 0, "enter"},
        {key::named | 60, modifier::shift, "shift+f3"},
        {key::named | 87, 0, "numpad_add"},
        {key::page_down, modifier::super, "super+pagedown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(key_input_chord(testing::key_press(c.key, {}, c.modifiers)), chord(c.text));
    }
    // A modifier pressed alone, or a key code beyond ASCII such as 0xe9, yields the empty kind and
    // not a chord.
    EXPECT_EQ(key_input_chord(testing::key_press(key::shift_left, {}, modifier::shift)).kind,
              KeyKind::None);
    EXPECT_EQ(key_input_chord(testing::key_press(0xe9)).kind, KeyKind::None);
}

} // namespace
} // namespace quorv::app
