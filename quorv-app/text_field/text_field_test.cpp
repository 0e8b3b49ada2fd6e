/*
 * Checks the text field by writing its whole state, text with caret and anchor, as one annotated
 * string. field_of parses such a string into a field and annotated_of prints a field back, so a
 * case reads as a before and an after with one edit between. Tables drive the keys, the insert
 * filter and word selection, while the undo, redo and history tests run several edits on one field
 * because each result depends on the edits before it. Offsets are bytes into UTF-8 text.
 */
#include "quorv-app/text_field/text_field.h"

#include "quorv-app/testing/app_testing.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Fields written as annotated strings: "|" alone is a collapsed caret; "#[" marks the anchor
// and "|]#" the caret after it, or "#[|" the caret and "]#" the anchor after it.
TextField field_of(std::string_view annotated)
{
    // Markers are not copied into the text, so text.size() at a marker is its byte offset in the
    // finished string. "a#[bc|]#d" gives the text "abcd", the anchor 1 and the caret 3.
    TextField field;
    std::string text;
    std::optional<std::uint64_t> anchor;
    std::optional<std::uint64_t> caret;
    for (std::size_t i = 0; i < annotated.size();) {
        const std::string_view rest = annotated.substr(i);
        if (rest.starts_with("#[|")) {
            caret = text.size();
            i += 3;
        } else if (rest.starts_with("#[")) {
            anchor = text.size();
            i += 2;
        } else if (rest.starts_with("|]#")) {
            // This has to be tried before the lone "|". Otherwise "a#[b|]#" would set the caret at
            // 2 and then read "]#" as an anchor at 2, losing the selection.
            caret = text.size();
            i += 3;
        } else if (rest.starts_with("]#")) {
            anchor = text.size();
            i += 2;
        } else if (rest.starts_with("|")) {
            caret = text.size();
            ++i;
        } else {
            text.push_back(annotated[i++]);
        }
    }
    field.text = text;
    // A string without a caret marker puts the caret at the end, and one without an anchor marker
    // collapses the selection onto the caret.
    field.caret = caret.value_or(text.size());
    field.anchor = anchor.value_or(field.caret);
    return field;
}

std::string annotated_of(const TextField& field)
{
    std::string out = field.text;
    if (field.caret == field.anchor)
        return out.insert(field.caret, "|");
    // The marker further right goes in first, so the smaller offset still points at the right
    // byte. With anchor 1 and caret 3, "abcd" becomes "abc|]#d" and then "a#[bc|]#d".
    if (field.anchor < field.caret)
        return out.insert(field.caret, "|]#").insert(field.anchor, "#[");
    return out.insert(field.anchor, "]#").insert(field.caret, "#[|");
}

// Takes the modifiers before the text, the reverse of key_press, so a key that types nothing can
// leave the text out.
KeyInput press(std::int32_t symbol, std::uint16_t modifiers = 0, std::string text = {})
{
    return testing::key_press(symbol, std::move(text), modifiers);
}

constexpr std::uint16_t ctrl = modifier::control;
constexpr std::uint16_t shift = modifier::shift;

TEST(TextField, KeysEditAndMoveTheCaret)
{
    struct Case {
        const char* before;
        KeyInput key;
        const char* after;
    };
    // With control, a move skips blanks and then one run of a single class: from "foo.bar  |baz"
    // going left it passes both spaces and "bar" and stops after the dot. An arrow without shift
    // collapses a selection to its edge instead of stepping one further.
    const Case cases[] = {
        {"ab|", press('c', 0, "c"), "abc|"},
        {"a#[bc|]#d", press('x', shift, "X"), "aX|d"},
        {"ab|", press(key::left), "a|b"},
        {"a#[bc|]#d", press(key::left), "a|bcd"},
        {"a#[bc|]#d", press(key::right), "abc|d"},
        {"ab|c", press(key::right, shift), "ab#[c|]#"},
        {"|foo.bar baz", press(key::right, ctrl), "foo|.bar baz"},
        {"foo.bar| baz", press(key::right, ctrl), "foo.bar baz|"},
        {"foo.bar  |baz", press(key::left, ctrl), "foo.|bar  baz"},
        {"foo.bar baz|", press(key::left, ctrl | shift), "foo.bar #[|baz]#"},
        {"ab|cd", press(key::home, shift), "#[|ab]#cd"},
        {"ab|cd", press(key::end), "abcd|"},
        {"ab|cd", press(key::backspace), "a|cd"},
        {"ab|cd", press(key::delete_key), "ab|d"},
        {"foo bar|", press(key::backspace, ctrl), "foo |"},
        {"|", press(key::backspace), "|"},
        // A grapheme of several characters goes as one.
        {"ae\xCC\x81|", press(key::backspace), "a|"},
        {"|e\xCC\x81x", press(key::right), "e\xCC\x81|x"},
        {"a|b", press('a', ctrl), "#[ab|]#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TextField field = field_of(c.before);
        // The key counts as handled even where nothing changes, as for backspace in an empty
        // field.
        EXPECT_TRUE(text_field_key(field, c.key));
        EXPECT_EQ(annotated_of(field), c.after);
    }
}

TEST(TextField, KeysLeftToTheCaller)
{
    TextField field = field_of("a#[b|]#");
    // Control with c or v is left to the caller, and so is a key that carries text while alt is
    // held. The field must come out untouched.
    for (const KeyInput& key :
         {press(key::enter), press(key::escape), press(key::tab), press('c', ctrl),
          press('v', ctrl), press('x', modifier::alt, "x")}) {
        EXPECT_FALSE(text_field_key(field, key)) << key.key;
    }
    EXPECT_EQ(annotated_of(field), "a#[b|]#");
}

TEST(TextField, TypingCoalescesAndUndoRestoresSelection)
{
    TextField field = field_of("a#[b|]#");
    // The first letter replaces the selected "b", and the next two join its undo step, so a single
    // snapshot covers all three.
    for (const char* typed : {"x", "y", "z"})
        text_field_insert(field, typed);
    EXPECT_EQ(annotated_of(field), "axyz|");
    EXPECT_EQ(field.undo.size(), 1U);
    // A caret move ends the run of typing.
    text_field_key(field, press(key::left));
    text_field_insert(field, "!");
    EXPECT_EQ(field.undo.size(), 2U);
    ASSERT_TRUE(text_field_undo(field));
    // A snapshot holds the caret as well as the text, so it returns to where "!" was typed and not
    // to the end.
    EXPECT_EQ(annotated_of(field), "axy|z");
    ASSERT_TRUE(text_field_undo(field));
    EXPECT_EQ(annotated_of(field), "a#[b|]#");
    EXPECT_FALSE(text_field_undo(field));
    ASSERT_TRUE(text_field_redo(field));
    // Two edits were undone and one redone, so a redo step is still waiting when "q" is typed
    // below.
    EXPECT_EQ(field.text, "axyz");
    // An edit empties the redo stack.
    text_field_insert(field, "q");
    EXPECT_FALSE(text_field_redo(field));
}

TEST(TextField, SetTextSelectsAllOnce)
{
    TextField field;
    field_set_text(field, "12");
    EXPECT_EQ(annotated_of(field), "#[12|]#");
    EXPECT_EQ(field.undo.size(), 1U);
    // Collapsing the selection first shows that setting the same text again selects everything
    // anew but records no further undo step.
    field_move_caret(field, 1, false);
    field_set_text(field, "12");
    EXPECT_EQ(annotated_of(field), "#[12|]#");
    EXPECT_EQ(field.undo.size(), 1U);
    text_field_insert(field, "3");
    EXPECT_EQ(annotated_of(field), "3|");
}

TEST(TextField, UndoIsBoundedByCountAndBytes)
{
    TextField field;
    // Each call records the text it replaces, so 101 calls record "" and then "0" to "99". Only
    // the empty one may be dropped, which pins the limit at 100.
    for (int i = 0; i < 101; ++i)
        field_set_text(field, std::to_string(i));
    EXPECT_EQ(field.undo.size(), field_undo_limit);
    EXPECT_EQ(field.undo.front().text, "0") << "the oldest snapshots go first";

    field_set_text(field, std::string(2 * 1024 * 1024, 'x'));
    // The long text is still selected, so typing replaces it and records a snapshot of 2 MiB. The
    // byte bound then pushes out the older ones but keeps this one.
    text_field_insert(field, "y");
    ASSERT_EQ(field.undo.size(), 1U) << "only the newest snapshot stays";
    EXPECT_EQ(field.undo.back().text.size(), 2U * 1024 * 1024);
}

TEST(TextField, InsertFiltersText)
{
    struct Case {
        const char* typed;
        bool multi_line;
        FieldCharFilter filter;
        const char* after;
    };
    // In a single-line field a CR LF pair becomes one space, not two, and a tab becomes a space
    // too. Other control characters vanish, and a byte that is not valid UTF-8 turns into U+FFFD.
    const Case cases[] = {
        {"a\r\nb\nc", false, nullptr, "a b c|"},
        {"a\r\nb", true, nullptr, "a\nb|"},
        {"a\tb\x01\x7f", false, nullptr, "a b|"},
        {"12:3x,-4", false, field_filter_line_column, "12:3,-4|"},
        {"\xFF", false, nullptr, "\xEF\xBF\xBD|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TextField field;
        field.multi_line = c.multi_line;
        field.filter = c.filter;
        text_field_insert(field, c.typed);
        EXPECT_EQ(annotated_of(field), c.after);
    }
    TextField digits;
    digits.filter = field_filter_line_column;
    // When the filter leaves nothing to insert, the call reports no change and must not leave an
    // empty undo step behind.
    EXPECT_FALSE(text_field_insert(digits, "abc"));
    EXPECT_TRUE(digits.undo.empty());
}

TEST(TextField, CutCopyAndMasking)
{
    TextField field = field_of("a#[bc|]#d");
    EXPECT_EQ(text_field_cut_copy(field, false), "bc");
    EXPECT_EQ(annotated_of(field), "a#[bc|]#d");
    EXPECT_EQ(text_field_cut_copy(field, true), "bc");
    EXPECT_EQ(annotated_of(field), "a|d");
    EXPECT_EQ(text_field_cut_copy(field, true), std::nullopt) << "empty selection";
    TextField secret = field_of("#[pw|]#");
    // Masked text must not reach the clipboard, and a refused cut must not delete it either.
    secret.masked = true;
    EXPECT_EQ(text_field_cut_copy(secret, true), std::nullopt);
    EXPECT_EQ(secret.text, "pw");
}

TEST(TextField, HistoryKeepsFiftyDistinctEntries)
{
    TextField field;
    for (int i = 0; i < 51; ++i)
        field_history_push(field, std::to_string(i));
    ASSERT_EQ(field.history.size(), field_history_limit);
    EXPECT_EQ(field.history.front(), "1");
    // "20" is already in the list, so it moves to the newest place and the size stays the same. An
    // empty entry is ignored.
    field_history_push(field, "20");
    EXPECT_EQ(field.history.back(), "20");
    EXPECT_EQ(field.history.size(), field_history_limit);
    field_history_push(field, "");
    EXPECT_EQ(field.history.back(), "20");
}

TEST(TextField, DoubleClickSelectsRunOfOneClass)
{
    struct Case {
        std::uint64_t offset;
        const char* selected;
    };
    const TextField field = field_of("src.main  io|");
    // Offset 9 is the second of two spaces and selects both. Offset 100 lies past the 12 bytes and
    // is clamped to the end, where it picks the last word.
    const Case cases[] = {{1, "src"}, {3, "."}, {5, "main"}, {9, "  "}, {100, "io"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const auto [start, end] = field_word_at(field, c.offset);
        EXPECT_EQ(field.text.substr(start, end - start), c.selected);
    }
}

TEST(TextField, OffsetsFromOutsideAreClamped)
{
    TextField field = field_of("\xCE\xB1\xCE\xB2|");
    // The text is two characters of two bytes each, so offset 3 falls inside the second one.
    field_move_caret(field, 3, false);
    EXPECT_EQ(field.caret, 2U) << "inside a character moves back to its start";
    field_move_caret(field, 99, true);
    EXPECT_EQ(field.caret, 4U);
    EXPECT_EQ(field.anchor, 2U);
}

} // namespace
} // namespace quorv::app
