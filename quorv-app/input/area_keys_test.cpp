/*
 * Checks where key presses and typed text end up. Presses go through window_key with a time stamp,
 * and the assertions read the state left behind: document text, selection, focus, fields, hex
 * cursor or open menu. The AreaKeysTest fixture gives its tests a fresh window whose binding
 * dispatcher is a recorder, so a chord without Alt falls through to the focused area. Hex cursor
 * arithmetic, chord conversion and field history are also called directly, without a window.
 * Within a test, later presses build on the state that earlier ones left.
 */
#include "quorv-app/input/area_keys.h"

#include "quorv-app/app/app.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/commands/command_table.h"
#include "quorv-app/commands/key_dispatch.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/find_bar/find_bar.h"
#include "quorv-app/input/key_input.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/panes/document_set.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using testing::key_press;

TEST(HexKeys, CursorTargetsStayInsideTheFile)
{
    struct Case {
        const char* name;
        std::uint64_t size;
        std::uint64_t cursor;
        std::int32_t key;
        bool control;
        std::uint64_t page_rows;
        std::uint64_t target;
    };
    // Rows are 16 bytes. Down and Page Down treat the file's end differently: Down from 18 would
    // reach 34 in a 20-byte file and so does not move, while Page Down from 90 by 3 rows would
    // reach 138 and lands on the last byte, 99. End from 18 aims at 31, the end of its row, and is
    // cut to 19.
    const std::vector<Case> cases{
        {"Down that would leave the file stays", 20, 18, key::down, false, 1, 18},
        {"Down within the file", 20, 2, key::down, false, 1, 18},
        {"Up from the first row stays", 20, 5, key::up, false, 1, 5},
        {"Up", 20, 18, key::up, false, 1, 2},
        {"End goes to the row's end, clamped", 20, 18, key::end, false, 1, 19},
        {"End of a full row", 40, 3, key::end, false, 1, 15},
        {"Control+End goes to the last byte", 40, 3, key::end, true, 1, 39},
        {"Home goes to the row start", 40, 21, key::home, false, 1, 16},
        {"Control+Home goes to the first byte", 40, 21, key::home, true, 1, 0},
        {"Left stops at 0", 40, 0, key::left, false, 1, 0},
        {"Right stops at the last byte", 40, 39, key::right, false, 1, 39},
        {"Page Down moves a page of rows", 100, 1, key::page_down, false, 1, 17},
        {"Page Down is clamped", 100, 90, key::page_down, false, 3, 99},
        {"Page Up stops at 0", 100, 20, key::page_up, false, 3, 0},
        {"an empty file keeps offset 0", 0, 0, key::right, false, 1, 0},
    };
    for (const Case& c : cases) {
        // Names the failing row, since the loop reports the same source line for each case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex_key_target(c.size, c.cursor, c.key, c.control, c.page_rows), c.target);
    }
    EXPECT_FALSE(hex_key_target(20, 3, key::enter, false, 1)) << "not a cursor key";
    EXPECT_FALSE(hex_key_target(20, 3, 'a', false, 1));
}

TEST(HexKeys, RevealScrollsOnlyWhenTheCursorRowLeavesTheView)
{
    EXPECT_EQ(hex_reveal_first_row(4, 6, 10), 4) << "in view";
    EXPECT_EQ(hex_reveal_first_row(4, 2, 10), 2) << "above the view";
    // Ten rows from 4 show rows 4 to 13. Row 14 must become the last one, so the first row is 14 -
    // 10 + 1 = 5.
    EXPECT_EQ(hex_reveal_first_row(4, 14, 10), 5) << "below: becomes the last row";
    // A first row of 4.5 cuts row 4 in half, which counts as out of view, so the scroll moves up
    // to the whole row.
    EXPECT_EQ(hex_reveal_first_row(4.5, 4, 10), 4) << "half shown above";
}

/// A window with one text document, the idea keymap's dispatcher swapped for one that records
/// the chords it is offered and takes every Alt chord.
class AreaKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key handlers belong to the event-loop thread, so the test thread takes that role
        // before the window is used.
        testing::use_test_thread_as_event_loop();
        window.clock = &clock;
        window.input.has_focus = true;
        window.layout.text = Rect{0, 0, 600, 180};
        // Returning true means a binding took the key and the focused area does not see it. The
        // chord is recorded first, so taken and refused keys both show up in offered.
        app.key_bindings.dispatch = [this](WindowState&, const KeyInput& key) {
            const KeyChord chord = key_input_chord(key);
            offered.push_back(chord);
            return (chord.modifiers & modifier::alt) != 0;
        };
        editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope("ab\ncd"));
        window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
    }

    // Looks the active document up again on each call, so it follows a test that opens another
    // document. Don't hold the reference across an insert into the document set.
    editor::Document& doc() { return window.docs.docs[*window.docs.active]; }

    std::string text()
    {
        const core::DocText& text = doc().text;
        return core::text_slice_to_string(text, CharIndex(0), core::text_len_chars(text));
    }

    testing::TestClock clock;
    App app{nullptr};
    // Refers into app, so app has to be declared, and thereby constructed, before it.
    WindowState& window = app_add_window(app);
    std::vector<KeyChord> offered;
};

TEST_F(AreaKeysTest, RightAltThatTypesTextIsAltGrAndNeverAnAltChord)
{
    // Index 5 is the end of "ab\ncd" (two letters, the line break, two letters), so typed text is
    // appended.
    doc().selection = core::SelRange::caret(CharIndex(5));
    const std::uint16_t right_alt = modifier::alt | modifier::alt_right;
    const std::uint16_t left_alt = modifier::alt | modifier::alt_left;
    // AltGr+C on a Polish layout types "ć"; the bindings see a plain C.
    window_key(window, key_press('c', "\xc4\x87", right_alt), 1);
    // The AltGr press is still offered to the bindings, but with its Alt bits removed. The
    // recorder therefore declines it and the text goes on to the editor.
    ASSERT_EQ(offered.size(), 1U);
    EXPECT_EQ(offered.back().modifiers, 0);
    // The left Alt with the same key is the Alt chord, taken by its binding.
    window_key(window, key_press('c', "c", left_alt), 2);
    EXPECT_EQ(offered.back().modifiers, modifier::alt);
    // The right Alt with a key that types nothing stays Alt.
    window_key(window, key_press(key::left, {}, right_alt), 3);
    EXPECT_EQ(offered.back().modifiers, modifier::alt);
    // Just the AltGr letter was added: the left Alt press carried the text "c" too, but its chord
    // was taken before typing.
    EXPECT_EQ(text(), "ab\ncd\xc4\x87");
}

TEST(KeyChords, ShortcutsOnANonLatinLayoutUseTheKeysUsCharacter)
{
    // The Cyrillic "es" sits where a US layout has C (the window system's position 6).
    KeyInput key = key_press(0x0441, "\xd1\x81", modifier::control);
    // The key code is Cyrillic, so the Latin letter can come from the scancode alone.
    key.scancode = 6;
    const KeyChord chord = key_input_chord(key);
    EXPECT_EQ(chord.kind, KeyKind::Char);
    EXPECT_EQ(chord.character, U'c');
    EXPECT_EQ(chord.modifiers, modifier::control);
    // The key code still says Cyrillic "es"; changing just the position changes the chord's
    // character, which shows that the position decides.
    key.scancode = 53;
    EXPECT_EQ(key_input_chord(key).character, U'`');
    key.modifiers = modifier::shift;
    EXPECT_EQ(key_input_chord(key).kind, KeyKind::None) << "typing, not a shortcut";
}

TEST_F(AreaKeysTest, TextOfATakenKeyArrivingAloneIsNotTypedAgain)
{
    // With the caret at the start, whatever gets typed appears in front of "ab", in the order it
    // arrived.
    doc().selection = core::SelRange::caret(CharIndex(0));
    // The binding took Alt+X; its text comes on its own with the key's time stamp.
    window_key(window, key_press('x', {}, modifier::alt | modifier::alt_left), 100);
    // Text and key share time 100 and the key was taken, so this text is dropped. The same pairing
    // at 200 belongs to a key that was declined, and 301 matches no key.
    window_text_event(window, "x", 100);
    // A key nothing took: its lone text is typed.
    window_key(window, key_press('y'), 200);
    window_text_event(window, "y", 200);
    // An input method's commit with a time of its own is typed too.
    window_key(window, key_press('z', {}, modifier::alt | modifier::alt_left), 300);
    window_text_event(window, "\xe4\xbd\xa0", 301);
    // The literal is split because "ab" directly after \xa0 would be read as further hex digits of
    // that escape.
    EXPECT_EQ(text(), "y\xe4\xbd\xa0"
                      "ab\ncd");
}

TEST_F(AreaKeysTest, EscapeCollapsesTheSelectionAndListsGiveTheKeyboardBack)
{
    doc().selection = core::SelRange{CharIndex(1), CharIndex(4)};
    window_key(window, key_press(key::escape), 1);
    // The selection runs from 1 to 4 and collapses onto its head, the second value, not its start.
    EXPECT_EQ(doc().selection, core::SelRange::caret(CharIndex(4)));
    EXPECT_FALSE(area_key(window, key_press(key::escape))) << "a caret alone: nothing to do";

    // With a list focused, a letter must neither reach the document nor move the focus; Escape is
    // what returns the keyboard to the editor.
    window.focus = FocusArea::ToolList;
    window_key(window, key_press('q', "q"), 2);
    EXPECT_EQ(window.focus, FocusArea::ToolList);
    window_key(window, key_press(key::escape), 3);
    EXPECT_EQ(window.focus, FocusArea::Editor);
    EXPECT_EQ(text(), "ab\ncd");
}

TEST_F(AreaKeysTest, HexViewMovesItsCursorAndExtendsWithShift)
{
    doc().hex_view = std::make_unique<editor::HexView>();
    editor::HexView& hex = *doc().hex_view;
    hex.size = 20;
    hex.head = hex.anchor = 18;
    // Offset 18 is in the last, partial row (16 to 19). Down would need offset 34, so the cursor
    // keeps its place.
    window_key(window, key_press(key::down), 1);
    EXPECT_EQ(hex.head, 18U);
    window_key(window, key_press(key::left, {}, modifier::shift), 2);
    EXPECT_EQ(hex.head, 17U);
    EXPECT_EQ(hex.anchor, 18U) << "Shift extends";
    window_key(window, key_press(key::end), 3);
    EXPECT_EQ(hex.head, 19U);
    EXPECT_EQ(hex.anchor, 19U) << "a plain key collapses";
    window_key(window, key_press('a', "a"), 4);
    EXPECT_EQ(text(), "ab\ncd") << "typing never reaches the text behind a hex view";

    // 180 px of text area with 18 px rows: a header row and 9 byte rows, pages of 7 rows.
    hex.size = 4096;
    // Cursor and scroll both restart at 0, so the page steps below can be followed by row number.
    hex.head = hex.anchor = 0;
    doc().scroll_top = 0;
    window_key(window, key_press(key::page_down), 5);
    // The first page lands on row 7, still inside the visible rows 0 to 8, so the scroll need not
    // change yet.
    EXPECT_EQ(hex.head, 7U * 16);
    window_key(window, key_press(key::page_down), 6);
    EXPECT_EQ(hex.head, 14U * 16);
    // Nine rows are visible, so showing row 14 last puts row 14 - 9 + 1 = 6 at the top.
    EXPECT_EQ(doc().scroll_top, 6) << "row 14 became the last visible row";
}

TEST_F(AreaKeysTest, OneLineFieldsSendVerticalKeysToTheirEndsAndRefuseControlText)
{
    prompt_open(window, InputPromptKind{PromptTag::Stash, {}, {}, false}, TextField{});
    TextField& field = *window.prompt.field;
    // One press may carry several characters; both are inserted and the caret ends at 2.
    window_key(window, key_press('a', "ab"), 1);
    // A single line has no row above, so Up goes to offset 0. Shift leaves the anchor at 2, which
    // selects the whole text.
    window_key(window, key_press(key::up, {}, modifier::shift), 2);
    EXPECT_EQ(field_selection(field), std::make_pair(std::uint64_t(0), std::uint64_t(2)));
    // Page Down goes to the end, and without Shift it brings the anchor along.
    window_key(window, key_press(key::page_down), 3);
    EXPECT_EQ(field.caret, 2U);
    EXPECT_EQ(field.anchor, 2U);
    // The key is a letter and just its text is a tab, so this tests the filter on text, not the
    // Tab key. The next press carries U+009B, a control character that takes two bytes in UTF-8.
    window_key(window, key_press('t', "\t"), 4);
    window_key(window, key_press('c', "\xc2\x9b"), 5);
    EXPECT_EQ(field.text, "ab") << "control characters are never typed";
}

TEST_F(AreaKeysTest, FindFieldsWalkTheirHistoryTabBetweenThemselvesAndEscapeCloses)
{
    find_bar_open(window, true);
    ASSERT_EQ(window.focus, FocusArea::FindField);
    // History is stored oldest first, so the first Up gives "two". The unsaved "x" is kept as a
    // newer entry, and Down passes it before reaching the empty field.
    window.find_query.history = {"one", "two"};
    field_set_text(window.find_query, "x");
    std::vector<std::string> seen;
    for (const std::int32_t step : {key::up, key::up, key::down, key::down, key::down}) {
        window_key(window, key_press(step), 1);
        seen.push_back(window.find_query.text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"two", "one", "two", "x", ""}));
    EXPECT_EQ(window.find_query.caret, window.find_query.text.size());

    window_key(window, key_press(key::tab), 2);
    EXPECT_EQ(window.focus, FocusArea::ReplaceField);
    window_key(window, key_press('r', "r"), 3);
    EXPECT_EQ(window.find_replace.text, "r");
    window_key(window, key_press(key::tab), 4);
    EXPECT_EQ(window.focus, FocusArea::FindField);
    window_key(window, key_press(key::escape), 5);
    EXPECT_FALSE(window.editing.find_bar.open);
    EXPECT_EQ(window.focus, FocusArea::Editor);
    // The "r" went into the replace field, and no key pressed while the find bar had the focus
    // changed the document.
    EXPECT_EQ(text(), "ab\ncd");
}

TEST(FieldHistory, UpWalksBackDownWalksForwardAndPastTheNewestEmpties)
{
    TextField field;
    field.history = {"one", "two"};
    field_set_text(field, "x");
    std::vector<std::string> seen;
    // The third step back has nothing older than "one" and repeats it. Three steps forward then
    // pass "two" and the remembered "x" and end on the empty text.
    for (const bool previous : {true, true, true, false, false, false}) {
        (void)field_history_step(field, previous);
        seen.push_back(field.text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"two", "one", "one", "two", "x", ""}));
    EXPECT_EQ(field.history, (std::vector<std::string>{"one", "two", "x"})) << "x remembered";
    EXPECT_FALSE(field.history_index) << "browsing ended";
}

TEST_F(AreaKeysTest, MenuKeyOpensTheEditorMenuAtTheCaretAndItsRowsRunCommands)
{
    // Selects "cd" on the second line. Rows are 18 px high, so the lower edge of the caret's row
    // is 36 px below the top of the text.
    doc().selection = core::SelRange{CharIndex(3), CharIndex(5)};
    window_key(window, key_press(key::named | 101), 1);
    ASSERT_TRUE(window.choice_menu.has_value());
    EXPECT_EQ(window.choice_menu->y, window.layout.text.y + 36) << "below the caret's row";
    const std::vector<ChoiceRow>& rows = window.choice_menu->rows;
    // Finds the row by its title, so the test does not depend on the menu's order.
    const auto cut = std::find_if(rows.begin(), rows.end(), [](const ChoiceRow& row) {
        return row.label == command_title(CommandId::Cut);
    });
    ASSERT_NE(cut, rows.end());
    // The index is computed before the call because choosing closes the menu, and rows refers into
    // it.
    choice_menu_choose(window, static_cast<std::size_t>(cut - rows.begin()));
    EXPECT_FALSE(window.choice_menu.has_value());
    EXPECT_EQ(text(), "ab\n");

    // Puts the focus back on the editor so that the second press is again an editor key.
    window.focus = FocusArea::Editor;
    window_key(window, key_press(key::named | 67, {}, modifier::shift), 2);
    EXPECT_TRUE(window.choice_menu.has_value()) << "Shift+F10 when no binding takes it";
}

TEST_F(AreaKeysTest, ToggleFoldFoldsAndOpensTheScopeTheCaretLineStarts)
{
    editor::Document code =
        editor::doc_new(++window.docs.next_id, core::Rope("int f()\n{\n    return 1;\n}\n"));
    window.docs.active = editor::docs_insert_open(window.docs, std::move(code));
    doc().selection = core::SelRange::caret(CharIndex(0));
    EXPECT_FALSE(command_run(window, CommandId::ToggleFold)) << "no scope starts on line 0";
    doc().selection = core::SelRange::caret(CharIndex(8));
    EXPECT_TRUE(command_run(window, CommandId::ToggleFold));
    EXPECT_EQ(doc().fold_layout.entries.size(), 1U);
    // The same command on the same caret line removes the entry it added, so no folded range is
    // left over.
    EXPECT_TRUE(command_run(window, CommandId::ToggleFold));
    EXPECT_TRUE(doc().fold_layout.entries.empty());
}

} // namespace
} // namespace quorv::app
