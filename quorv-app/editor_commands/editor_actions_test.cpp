/*
 * Checks how actions are built from keys and commands and what they do to a real window, without a
 * screen or system clipboard. A table with one row per action kind drives the first test, which
 * compares each built action with the expected flags and then applies it to a locked document. The
 * other tests send keys, typed text and commands through the window and read back selection, text
 * or clipboard. Each test makes its own App, so no state passes from one to the next, and the
 * document is looked up through `active` after commands have run.
 */
#include "quorv-app/editor_commands/editor_actions.h"

#include "quorv-app/app/app.h"
#include "quorv-app/editor_commands/clipboard.h"
#include "quorv-app/editor_commands/command_test_support.h"
#include "quorv-app/input/editor_keys.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using testing::notices;
using testing::open_text;
using testing::text_of;

using core::ActionKind;
using core::EditorAction;

// Needs an active tab, which `open_text` provides; the optional index is used unchecked.
editor::Document& active(WindowState& window)
{
    return window.docs.docs[*window.docs.active];
}

// Marks the key as pressed, so the event stands for a key going down and not for its release.
KeyInput key_of(std::int32_t code, std::uint16_t modifiers = 0)
{
    KeyInput key;
    key.key = code;
    key.modifiers = modifiers;
    key.pressed = true;
    return key;
}

// One row of the table. `build` gets the window because some commands read its modifiers or
// cursors, and `flags` is applied to a default action of `kind` to form the expected one.
struct KindCase {
    const char* source;
    std::function<std::optional<EditorAction>(WindowState&)> build;
    ActionKind kind;
    /// The flags the source sets (others stay at their defaults).
    std::function<void(EditorAction&)> flags;
    // Whether a locked document must refuse the action. Undo and redo count as edits here, while
    // selecting and jumping do not.
    bool edits;
};

// Takes the path of a real key press through `editor_key_action`. The arguments are captured by
// value, since the function runs long after the row was built.
std::function<std::optional<EditorAction>(WindowState&)> key(std::int32_t code,
                                                             std::uint16_t modifiers = 0)
{
    return [code, modifiers](WindowState&) {
        return editor_key_action(key_of(code, modifiers));
    };
}

// Takes the path of a command, and sees the window as it is when the row runs, not when the table
// is built.
std::function<std::optional<EditorAction>(WindowState&)> command(CommandId id)
{
    return [id](WindowState& window) {
        return editor_command_action(window, id);
    };
}

// For kinds whose action carries text or a drop mode, which the rows set up by hand instead of
// getting them from a key or command.
std::function<std::optional<EditorAction>(WindowState&)> given(EditorAction action)
{
    return [action](WindowState&) {
        return action;
    };
}

// These setters change one flag each and can be combined, as the Shift+Ctrl+Left row does with
// `extend` and `word`.
const auto none = [](EditorAction&) {
};
const auto extend = [](EditorAction& a) {
    a.select = core::Select::Extend;
};
const auto word = [](EditorAction& a) {
    a.step = core::StepUnit::Word;
};
const auto down = [](EditorAction& a) {
    a.direction = core::LineDirection::Down;
};

// Compares the kind and each flag but not the text: the paste row carries "p", while the expected
// action is built without any.
void expect_same(const EditorAction& got, const EditorAction& want)
{
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.select, want.select);
    EXPECT_EQ(got.step, want.step);
    EXPECT_EQ(got.direction, want.direction);
    EXPECT_EQ(got.scope, want.scope);
    EXPECT_EQ(got.case_variant, want.case_variant);
    EXPECT_EQ(got.order, want.order);
    EXPECT_EQ(got.drop, want.drop);
    EXPECT_EQ(got.layout, want.layout);
}

// The rows must stand in the order of the `ActionKind` values, because the test compares each
// row's index with its kind. A row with `none` claims that the defaults are right, so "copy lines
// up" also fixes Up as the default direction. The Down key is written `key::down` since plain
// `down` means the flag setter above.
std::vector<KindCase> all_kinds()
{
    using namespace key;
    using C = CommandId;
    EditorAction pasted = EditorAction::of(ActionKind::PasteText);
    pasted.text = "p";
    EditorAction lines = EditorAction::of(ActionKind::PasteLines);
    lines.text = "l\n";
    EditorAction drop = EditorAction::of(ActionKind::DropText);
    drop.drop = core::DropMode::Copy;
    return {
        {"shift+ctrl+left", key(left, modifier::shift | modifier::control), ActionKind::Left,
         [](EditorAction& a) { extend(a), word(a); }, false},
        {"ctrl+right", key(right, modifier::control), ActionKind::Right, word, false},
        {"shift+up", key(up, modifier::shift), ActionKind::Up, extend, false},
        {"down", key(key::down), ActionKind::Down, none, false},
        {"shift+page up", key(page_up, modifier::shift), ActionKind::PageUp, extend, false},
        {"page down", key(page_down), ActionKind::PageDown, none, false},
        {"shift+home", key(home, modifier::shift), ActionKind::Home, extend, false},
        {"end", key(end), ActionKind::End, none, false},
        {"line start command", command(C::CursorLineStart), ActionKind::LineStart, none, false},
        {"line end command", command(C::CursorLineEnd), ActionKind::LineEnd, none, false},
        {"ctrl+home", key(home, modifier::control), ActionKind::DocumentStart, none, false},
        {"shift+ctrl+end", key(end, modifier::control | modifier::shift), ActionKind::DocumentEnd,
         extend, false},
        {"select all", command(C::SelectAll), ActionKind::SelectAll, none, false},
        {"typed text", given(EditorAction::insert("t")), ActionKind::InsertText, none, true},
        {"paste", given(pasted), ActionKind::PasteText, none, true},
        {"paste lines", given(lines), ActionKind::PasteLines, none, true},
        {"enter", key(enter), ActionKind::Newline, none, true},
        {"ctrl+backspace", key(backspace, modifier::control), ActionKind::DeleteLeft, word, true},
        {"delete", key(delete_key), ActionKind::DeleteRight, none, true},
        {"delete all left", command(C::DeleteAllLeft), ActionKind::DeleteAllLeft, none, true},
        {"delete all right", command(C::DeleteAllRight), ActionKind::DeleteAllRight, none, true},
        {"tab", key(tab), ActionKind::Tab, none, true},
        {"indent", command(C::IndentLines), ActionKind::IndentLines, none, true},
        {"shift+tab", key(tab, modifier::shift), ActionKind::OutdentLines, none, true},
        {"toggle comment", command(C::ToggleComment), ActionKind::ToggleComment, none, true},
        {"delete line", command(C::DeleteLine), ActionKind::DeleteLine, none, true},
        {"move lines down", command(C::MoveLinesDown), ActionKind::MoveLines, down, true},
        {"copy lines up", command(C::CopyLinesUp), ActionKind::CopyLines, none, true},
        {"drop copy", given(drop), ActionKind::DropText,
         [](EditorAction& a) { a.drop = core::DropMode::Copy; }, true},
        {"title case", command(C::TransformToTitlecase), ActionKind::TransformCase,
         [](EditorAction& a) { a.case_variant = core::CaseVariant::Title; }, true},
        {"transpose", command(C::TransposeLetters), ActionKind::TransposeLetters, none, true},
        {"line break", command(C::InsertLineBreak), ActionKind::InsertLineBreak, none, true},
        {"line below", command(C::InsertLineBelow), ActionKind::InsertLine, down, true},
        {"sort descending", command(C::SortLinesDescending), ActionKind::SortLines,
         [](EditorAction& a) { a.order = core::SortOrder::Descending; }, true},
        {"join lines", command(C::JoinLines), ActionKind::JoinLines, none, true},
        {"trim", command(C::TrimTrailingWhitespace), ActionKind::TrimTrailingWhitespace, none,
         true},
        {"unescape at a caret", command(C::UnescapeUnicode), ActionKind::UnescapeUnicode,
         [](EditorAction& a) { a.scope = core::EscapeScope::WholeTextAtCaret; }, true},
        {"escape at a caret", command(C::EscapeUnicode), ActionKind::EscapeUnicode,
         [](EditorAction& a) { a.scope = core::EscapeScope::WholeTextAtCaret; }, true},
        {"minify", command(C::MinifyJson), ActionKind::ReformatJson,
         [](EditorAction& a) { a.layout = core::JsonLayout::Compact; }, true},
        {"jump to bracket", command(C::JumpToBracket), ActionKind::JumpToBracket, none, false},
        {"expand", command(C::ExpandSelection), ActionKind::ExpandSelection, none, false},
        {"shrink", command(C::ShrinkSelection), ActionKind::ShrinkSelection, none, false},
        {"undo", command(C::Undo), ActionKind::Undo, none, true},
        {"redo", command(C::Redo), ActionKind::Redo, none, true},
    };
}

TEST(EditorActions, EveryKindComesFromItsSourceWithItsFlagsAndPassesTheGuard)
{
    const std::vector<KindCase> cases = all_kinds();
    // Fixes the number of rows, so a row cannot be dropped unnoticed. A kind added to the enum
    // needs a row at its place and a higher number here.
    ASSERT_EQ(cases.size(), 44U);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const KindCase& c = cases[i];
        SCOPED_TRACE(c.source);
        EXPECT_EQ(static_cast<std::size_t>(c.kind), i) << "one row per kind, in order";
        // A new App for each row, as `notices` collects everything shown so far and would
        // otherwise include the refusals of earlier rows.
        App app{nullptr};
        WindowState& window = app_add_window(app);
        window.layout.text.height = 200;
        // The caret is left without a selection, which is why the escape rows expect the scope
        // `WholeTextAtCaret`.
        editor::Document& doc = open_text(window, "{\"a\": [1, 2]}\n  two \\u0041\nthree\n");
        const std::optional<EditorAction> action = c.build(window);
        ASSERT_TRUE(action.has_value());
        // Starts from the defaults, so a source that sets a flag its row does not name fails as
        // well as one that forgets a flag.
        EditorAction want = EditorAction::of(c.kind);
        c.flags(want);
        expect_same(*action, want);

        // A locked document refuses every edit with the guard's one notice; motions pass.
        doc.locked = true;
        // Read after locking and before the action, so the comparison shows that the refused edit
        // left the text alone.
        const std::string before = text_of(doc);
        editor_apply_action(window, *action);
        EXPECT_EQ(text_of(active(window)), before);
        const std::vector<std::string> shown = notices(window);
        // The whole list is compared, so a second notice for the same refusal fails too. For
        // motions even one notice is too many.
        if (c.edits) {
            EXPECT_EQ(shown, std::vector<std::string>{
                                 i18n::format_localized_message_current("editor-readonly-locked")});
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

TEST(EditorActions, CaretMotionsOfKeysAndCommands)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 20; // one full row
    // Positions used below: the blanks are 0 to 3, "four" is 4 to 7, and the first line ends at 8.
    open_text(window, "    four\nab\ncd\nef\n");
    // Also expects the key to be taken, so a key that falls through fails here and not only at a
    // later position check.
    auto press = [&](std::int32_t code, std::uint16_t modifiers = 0) {
        EXPECT_TRUE(main_area_key(window, key_of(code, modifiers)));
    };
    auto head = [&] {
        return active(window).selection.head.value();
    };
    auto anchor = [&] {
        return active(window).selection.anchor.value();
    };

    // The first Home stops at 4, after the blanks, and the second goes on to 0. The command is
    // then tried from the line's end, where Home would have stopped at 4.
    press(key::end);
    EXPECT_EQ(head(), 8U);
    press(key::home);
    EXPECT_EQ(head(), 4U) << "first non-blank char";
    press(key::home);
    EXPECT_EQ(head(), 0U) << "then column 0";
    press(key::end);
    EXPECT_TRUE(editor_command(window, CommandId::CursorLineStart));
    EXPECT_EQ(head(), 0U) << "the line start command goes to column 0 at once";

    // Right puts the caret at 1, then Shift+Left leaves the anchor there and takes the head to 0.
    // The next Right goes to 1, the upper end of that selection, and not to 2.
    press(key::right);
    press(key::left, modifier::shift);
    EXPECT_EQ(anchor(), 1U);
    EXPECT_EQ(head(), 0U) << "shift+left extends by one grapheme";
    press(key::right);
    EXPECT_EQ(anchor(), 1U);
    EXPECT_EQ(head(), 1U) << "right collapses a selection to its end without moving on";

    // One row fits, so the step would be 0 without its lower limit and Page Down would stay on the
    // first line.
    EXPECT_EQ(editor_page_step(window), 1U);
    press(key::page_down);
    EXPECT_EQ(core::text_char_to_line(active(window).text, active(window).selection.head),
              LineIndex(1))
        << "a page of one row still moves one row";
    // Alt+Up means nothing to the text area, so it is reported as not handled.
    EXPECT_FALSE(main_area_key(window, key_of(key::up, modifier::alt)));
}

// Types the same bracket under two configurations: "(" becomes "()" with the pairing left at its
// default and stays "(" with it switched off.
TEST(EditorActions, TypingUsesTheConfiguredPairing)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    open_text(window, "");
    editor_type_text(window, "(");
    EXPECT_EQ(text_of(active(window)), "()");

    // The configuration is copied and replaced as a whole instead of being changed in place. The
    // second `open_text` adds a new active tab, so the result is read from an empty document.
    auto config = std::make_shared<config::Config>(*window.config);
    config->editor_auto_pair_brackets = false;
    window.config = config;
    open_text(window, "");
    editor_type_text(window, "(");
    EXPECT_EQ(text_of(active(window)), "(");
}

TEST(EditorActions, CutCopyPasteAndUndoThroughCommands)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    // Stands in for the system clipboard: both functions work on this one string, so the test can
    // see what was written and paste reads the same text back.
    std::string system;
    auto access = std::make_shared<ClipboardAccess>();
    access->set_text = [&](const std::string& text) {
        system = text;
        return true;
    };
    access->get_text = [&] {
        return std::optional<std::string>(system);
    };
    window.editing.clipboard.access = access;
    editor::Document& doc = open_text(window, "one two\nthree\n");
    // Characters 4 up to but not including 7 are "two". The reference `doc` is used only here,
    // before any command runs.
    doc.selection = {CharIndex(4), CharIndex(7)};

    EXPECT_TRUE(editor_command(window, CommandId::Cut));
    EXPECT_EQ(system, "two");
    EXPECT_EQ(text_of(active(window)), "one \nthree\n");
    // The cut left a caret at 4, so pasting there restores the text exactly.
    EXPECT_TRUE(editor_command(window, CommandId::Paste));
    EXPECT_EQ(text_of(active(window)), "one two\nthree\n");

    // A copy from a caret takes the whole line and pastes it above the caret's line.
    active(window).selection = core::SelRange::caret(CharIndex(10));
    // Position 10 lies inside "three", which starts at 8. Copy takes that line with its break, and
    // paste puts it in at 8, not at 10, because it is the window's own whole-line copy.
    EXPECT_TRUE(editor_command(window, CommandId::Copy));
    EXPECT_EQ(system, "three\n");
    EXPECT_TRUE(editor_command(window, CommandId::Paste));
    EXPECT_EQ(text_of(active(window)), "one two\nthree\nthree\n");

    // One Undo takes back the pasted line as a whole and one Redo brings it back, so the paste
    // forms a single step.
    EXPECT_TRUE(editor_command(window, CommandId::Undo));
    EXPECT_EQ(text_of(active(window)), "one two\nthree\n");
    EXPECT_TRUE(editor_command(window, CommandId::Redo));
    EXPECT_EQ(text_of(active(window)), "one two\nthree\nthree\n");
    EXPECT_FALSE(editor_command(window, CommandId::NewFile)) << "not an editor command";
}

} // namespace
} // namespace quorv::app
