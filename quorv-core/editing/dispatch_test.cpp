/*
 * Drives documents through `doc_apply_action` and compares text and primary selection with
 * annotated strings, in which `#[` and `]#` enclose the selection and the bar marks its head. The
 * scripts run on both text forms, and because a script keeps one `Session`, a step starts from the
 * state the previous step left. The later tests cover the saved state, pauses between keystrokes,
 * soft-wrapped rows, a locked document and history checkpoints. Time comes from the session's
 * manual clock, so undo grouping does not depend on the speed of the machine.
 */
#include "quorv-core/editing/dispatch.h"

#include "quorv-core/editing/rows.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/annotated.h"
#include "quorv-core/testing/editor_actions.h"
#include "quorv-core/testing/large_doc_text.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using testing::act;
using testing::AnnotatedRange;
using testing::AnnotatedText;
using testing::format_annotated;
using testing::normal_annotated;
using testing::parse_annotated;
using testing::with_text;

// How the text under test is stored. The same script has to give the same results in both forms.
enum class TextForm {
    Rope,
    Large,
};

DocText make_text(const std::string& text, TextForm form)
{
    if (form == TextForm::Rope)
        return DocText(Rope(text));
    return testing::large_doc_text(text);
}

// The comment script expects the `//` marker set here, and `(` in `indent_after` is why Enter
// inside `foo()` indents the new line by one level.
EditLanguage c_like()
{
    EditLanguage language;
    language.id = "c";
    language.line_comments = {"//"};
    language.indent_after = {'{', '(', '['};
    return language;
}

// A document driven only through the action dispatch, with a clock the steps move.
struct Session {
    // The document keeps a pointer to this clock, so a session has to stay where it was built; the
    // document of a copied session would still point at the first one's clock. Declared before
    // `doc`, the clock also outlives it.
    ManualClock clock;
    Document doc;

    // Takes the primary range of the annotation and writes it straight to the selection, so the
    // document starts with one cursor and an empty history.
    Session(const std::string& annotated, TextForm form, EditLanguage language = c_like())
    {
        const AnnotatedText parsed = parse_annotated(annotated);
        doc = doc_new(make_text(parsed.text, form));
        doc.language = std::move(language);
        doc.clock = &clock;
        const AnnotatedRange& range = parsed.ranges.at(parsed.primary);
        doc.selection = {CharIndex(range.anchor), CharIndex(range.head)};
    }

    // Moves the clock before the action runs. The default of 100 milliseconds is short enough for
    // typed chars to share an undo step.
    void run(const EditorAction& action, std::uint64_t millis = 100)
    {
        clock.advance_millis(millis);
        doc_apply_action(doc, action, 1, 4, AutoPairOptions{});
    }
    // Sends one insert per byte, as separate keystrokes, so pairing and undo grouping see them
    // singly. The text has to be ASCII, since a multi-byte char would be torn apart.
    void type(std::string_view text)
    {
        for (char c : text)
            run(EditorAction::insert(std::string(1, c)));
    }

    // Shows the primary selection alone; secondary cursors would not appear in the result.
    std::string annotated() const
    {
        AnnotatedText out;
        out.text = text_slice_to_string(doc.text, CharIndex(0), text_len_chars(doc.text));
        out.ranges.push_back({doc.selection.anchor.value(), doc.selection.head.value()});
        return format_annotated(out);
    }
};

// One scripted step: keys typed, or one action, then the expected document.
struct Step {
    // Names the step in a failure message.
    const char* what;
    // Takes precedence: `action` runs only when this is empty.
    std::string keys;
    EditorAction action;
    const char* expect;
};

// The target is an offset in the text before the drop, which is why moving `ab` to the end of `ab
// cd` uses 5, although the text left without `ab` has 3 chars.
EditorAction drop(DropMode mode, std::uint64_t target)
{
    EditorAction action = act(ActionKind::DropText, mode);
    action.target = CharIndex(target);
    return action;
}

// Leaves `action` at its default, which the runner does not look at while there are keys.
Step keys(const char* what, std::string typed, const char* expect)
{
    return {what, std::move(typed), {}, expect};
}

// Leaves `keys` empty, which is what makes the runner take the action.
Step action(const char* what, EditorAction action, const char* expect)
{
    return {what, {}, std::move(action), expect};
}

// `start` is annotated text, and the `expect` of one step is the starting point of the next.
struct Script {
    const char* name;
    const char* start;
    std::vector<Step> steps;
};

// Steps lean on their predecessors, so adding or dropping one shifts the expectations after it.
// Some serve to set up the next: Up in the line script moves the caret from `c` to `b`, so that
// the join takes those two lines, and inserting `x` in the JSON script replaces the selected array
// and leaves text that is not valid JSON. A step that repeats the previous expectation checks that
// nothing happens.
std::vector<Script> scripts()
{
    // The expand script starts with the caret at 12 and grows through the word 11 to 13, the
    // string's content 11 to 16, its quotes 10 to 17 and the brackets 9 to 18, then the line and
    // the text; shrinking goes back through the same ranges. A drop at 6 is beyond the five chars
    // of `ab cd` and is refused, not clamped. Commenting two lines uses the smaller indentation,
    // 0, so the second keeps its two blanks behind the marker. `b` before `B` already counts as
    // ascending, and descending gives the exact reverse.
    return {
        {"pairs, enter and backspace",
         "#[|]#",
         {
             keys("typing an opener pairs it", "foo(", "foo(#[|]#)"),
             action("enter splits the pair with indentation", act(ActionKind::Newline),
                    "foo(\n    #[|]#\n)"),
             action("undo the enter", act(ActionKind::Undo), "foo(#[|]#)"),
             keys("a closer steps over", ")", "foo()#[|]#"),
             action("left", act(ActionKind::Left), "foo(#[|]#)"),
             action("backspace removes the empty pair", act(ActionKind::DeleteLeft), "foo#[|]#"),
             keys("a quote after a letter stays single", "\"", "foo\"#[|]#"),
             keys("a quote after a space pairs", " \"", "foo\" \"#[|]#\""),
             action("backspace removes the fresh quote pair", act(ActionKind::DeleteLeft),
                    "foo\" #[|]#"),
         }},
        {"line operations",
         "a\nb#[|]#\nc",
         {
             action("move line down", act(ActionKind::MoveLines, LineDirection::Down),
                    "a\nc\nb#[|]#"),
             action("move line up", act(ActionKind::MoveLines, LineDirection::Up), "a\nb#[|]#\nc"),
             action("copy line down", act(ActionKind::CopyLines, LineDirection::Down),
                    "a\nb\nb#[|]#\nc"),
             action("delete line", act(ActionKind::DeleteLine), "a\nb\nc#[|]#"),
             action("join with the line above", act(ActionKind::Up), "a\nb#[|]#\nc"),
             action("join lines", act(ActionKind::JoinLines), "a\nb#[|]# c"),
             action("undo the join", act(ActionKind::Undo), "a\nb#[|]#\nc"),
             action("insert line above", act(ActionKind::InsertLine, LineDirection::Up),
                    "a\n#[|]#\nb\nc"),
         }},
        {"history",
         "x#[|]#",
         {
             keys("three typed chars", "abc", "xabc#[|]#"),
             action("are one undo step", act(ActionKind::Undo), "x#[|]#"),
             action("redo returns them", act(ActionKind::Redo), "xabc#[|]#"),
             keys("a space starts a new step", " d", "xabc d#[|]#"),
             action("undo the new step", act(ActionKind::Undo), "xabc#[|]#"),
             action("undo the first", act(ActionKind::Undo), "x#[|]#"),
             action("undo at the bottom does nothing", act(ActionKind::Undo), "x#[|]#"),
             action("redo", act(ActionKind::Redo), "xabc#[|]#"),
             action("redo", act(ActionKind::Redo), "xabc d#[|]#"),
         }},
        {"expand and shrink",
         "    x = f(\"a#[|]#b cd\");\nend",
         {
             action("the word", act(ActionKind::ExpandSelection),
                    "    x = f(\"#[ab|]# cd\");\nend"),
             action("the string's content", act(ActionKind::ExpandSelection),
                    "    x = f(\"#[ab cd|]#\");\nend"),
             action("the string with its quotes", act(ActionKind::ExpandSelection),
                    "    x = f(#[\"ab cd\"|]#);\nend"),
             action("the brackets (their content is the string)", act(ActionKind::ExpandSelection),
                    "    x = f#[(\"ab cd\")|]#;\nend"),
             action("the line from its first non-blank", act(ActionKind::ExpandSelection),
                    "    #[x = f(\"ab cd\");|]#\nend"),
             action("the line's text", act(ActionKind::ExpandSelection),
                    "#[    x = f(\"ab cd\");|]#\nend"),
             action("the line with its ending", act(ActionKind::ExpandSelection),
                    "#[    x = f(\"ab cd\");\n|]#end"),
             action("the whole text", act(ActionKind::ExpandSelection),
                    "#[    x = f(\"ab cd\");\nend|]#"),
             action("nothing encloses the whole text", act(ActionKind::ExpandSelection),
                    "#[    x = f(\"ab cd\");\nend|]#"),
             action("shrink", act(ActionKind::ShrinkSelection), "#[    x = f(\"ab cd\");\n|]#end"),
             action("shrink", act(ActionKind::ShrinkSelection), "#[    x = f(\"ab cd\");|]#\nend"),
             action("shrink", act(ActionKind::ShrinkSelection), "    #[x = f(\"ab cd\");|]#\nend"),
             action("shrink", act(ActionKind::ShrinkSelection), "    x = f#[(\"ab cd\")|]#;\nend"),
             action("shrink", act(ActionKind::ShrinkSelection), "    x = f(#[\"ab cd\"|]#);\nend"),
             action("shrink", act(ActionKind::ShrinkSelection), "    x = f(\"#[ab cd|]#\");\nend"),
             action("shrink", act(ActionKind::ShrinkSelection), "    x = f(\"#[ab|]# cd\");\nend"),
             action("back to the caret", act(ActionKind::ShrinkSelection),
                    "    x = f(\"a#[|]#b cd\");\nend"),
             action("shrinking an empty stack does nothing", act(ActionKind::ShrinkSelection),
                    "    x = f(\"a#[|]#b cd\");\nend"),
             action("expand once more", act(ActionKind::ExpandSelection),
                    "    x = f(\"#[ab|]# cd\");\nend"),
             action("a moved caret", act(ActionKind::Right), "    x = f(\"ab#[|]# cd\");\nend"),
             action("has no step to shrink to", act(ActionKind::ShrinkSelection),
                    "    x = f(\"ab#[|]# cd\");\nend"),
             action("and expands afresh", act(ActionKind::ExpandSelection),
                    "    x = f(\"#[ab|]# cd\");\nend"),
         }},
        {"expanding on an empty line",
         "a\n#[|]#\nb",
         {
             action("takes the line with its ending", act(ActionKind::ExpandSelection),
                    "a\n#[\n|]#b"),
         }},
        {"paste",
         "    #[|]#",
         {
             action("indented lines take the caret's indentation",
                    with_text(ActionKind::PasteText, "    if a:\r\n        b\r\n"),
                    "    if a:\n        b\n#[|]#"),
             action("undo the paste", act(ActionKind::Undo), "    #[|]#"),
             action("a single line goes in as it is", with_text(ActionKind::PasteText, "  x"),
                    "      x#[|]#"),
             action("whole lines go in front of the caret's line",
                    with_text(ActionKind::PasteLines, "y\r"), "y\n      x#[|]#"),
         }},
        {"drag and drop",
         "#[ab|]# cd",
         {
             action("onto the selection's own edge", drop(DropMode::Move, 2), "#[ab|]# cd"),
             action("past the end", drop(DropMode::Move, 6), "#[ab|]# cd"),
             action("move to the end", drop(DropMode::Move, 5), " cd#[ab|]#"),
             action("undo the move", act(ActionKind::Undo), "#[ab|]# cd"),
             action("copy to the end", drop(DropMode::Copy, 5), "ab cd#[ab|]#"),
         }},
        {"comments",
         "int a;#[|]#\n  int b;",
         {
             action("a caret comments its line", act(ActionKind::ToggleComment),
                    "// int a;#[|]#\n  int b;"),
             action("and uncomments it", act(ActionKind::ToggleComment), "int a;#[|]#\n  int b;"),
             action("select all", act(ActionKind::SelectAll), "#[int a;\n  int b;|]#"),
             action("both lines at the smallest indentation", act(ActionKind::ToggleComment),
                    "#[// int a;\n//   int b;|]#"),
             action("undo", act(ActionKind::Undo), "#[int a;\n  int b;|]#"),
         }},
        {"case, transpose, sort and trim",
         "b \t\nB\na#[|]#c",
         {
             action("transpose", act(ActionKind::TransposeLetters), "b \t\nB\nca#[|]#"),
             action("upper case of the word at the caret",
                    act(ActionKind::TransformCase, CaseVariant::Upper), "b \t\nB\nCA#[|]#"),
             action("an unknown case variant does nothing",
                    act(ActionKind::TransformCase, static_cast<CaseVariant>(7)),
                    "b \t\nB\nCA#[|]#"),
             action("lower case", act(ActionKind::TransformCase, CaseVariant::Lower),
                    "b \t\nB\nca#[|]#"),
             action("trim trailing blanks", act(ActionKind::TrimTrailingWhitespace),
                    "b\nB\nca#[|]#"),
             action("sort the whole text", act(ActionKind::SortLines, SortOrder::Ascending),
                    "b\nB\nca#[|]#"),
             action("descending reverses the ascending order, b before B",
                    act(ActionKind::SortLines, SortOrder::Descending), "ca\nB\nb#[|]#"),
             action("undo the sort", act(ActionKind::Undo), "b\nB\nca#[|]#"),
             action("sorting a sorted text does nothing",
                    act(ActionKind::SortLines, SortOrder::Ascending), "b\nB\nca#[|]#"),
         }},
        {"unicode escapes",
         "\\\xC3\xA9 x#[|]#",
         {
             action("a caret without the whole-text flag does nothing",
                    act(ActionKind::EscapeUnicode, EscapeScope::Selection), "\\\xC3\xA9 x#[|]#"),
             action("the whole text", act(ActionKind::EscapeUnicode, EscapeScope::WholeTextAtCaret),
                    "\\u005C\\u00E9 x#[|]#"),
             action("and back", act(ActionKind::UnescapeUnicode, EscapeScope::WholeTextAtCaret),
                    "\\\xC3\xA9 x#[|]#"),
             action("nothing left to unescape",
                    act(ActionKind::UnescapeUnicode, EscapeScope::WholeTextAtCaret),
                    "\\\xC3\xA9 x#[|]#"),
         }},
        {"json",
         "v = [1, {\"a\": 2}]#[|]#",
         {
             action("minify the array that ends at the caret",
                    act(ActionKind::ReformatJson, JsonLayout::Compact), "v = #[[1,{\"a\":2}]|]#"),
             action("already minified", act(ActionKind::ReformatJson, JsonLayout::Compact),
                    "v = #[[1,{\"a\":2}]|]#"),
             action("pretty-print the selection", act(ActionKind::ReformatJson, JsonLayout::Pretty),
                    "v = #[[\n    1,\n    {\n        \"a\": 2\n    }\n]|]#"),
             action("invalid JSON changes nothing", with_text(ActionKind::InsertText, "x"),
                    "v = x#[|]#"),
             action("", act(ActionKind::ReformatJson, JsonLayout::Compact), "v = x#[|]#"),
         }},
    };
}

class DispatchSession : public ::testing::TestWithParam<TextForm> {};

TEST_P(DispatchSession, RunsScripts)
{
    for (const Script& script : scripts()) {
        SCOPED_TRACE(script.name);
        // A new session for each script, so history and expansion steps do not carry over.
        Session session(script.start, GetParam());
        for (const Step& step : script.steps) {
            SCOPED_TRACE(step.what);
            if (!step.keys.empty())
                session.type(step.keys);
            else
                session.run(step.action);
            // A mismatch does not stop the script, so one wrong step can bring further failures
            // with it; the first one reported is the one to look at.
            EXPECT_EQ(session.annotated(), normal_annotated(step.expect));
        }
    }
}

// Runs the whole script list once per form; the tests below use the rope alone.
INSTANTIATE_TEST_SUITE_P(BothForms, DispatchSession,
                         ::testing::Values(TextForm::Rope, TextForm::Large));

TEST(Dispatch, ModifiedStateFollowsSavedSequence)
{
    Session session("ab#[|]#", TextForm::Rope);
    EXPECT_FALSE(doc_is_modified(session.doc));
    session.type("c");
    EXPECT_TRUE(doc_is_modified(session.doc));
    doc_mark_saved(session.doc);
    EXPECT_FALSE(doc_is_modified(session.doc));
    // Undo leaves the saved `abc` for `ab`, which counts as modified although nothing new was
    // typed; the redo after it returns to the saved state.
    session.run(act(ActionKind::Undo));
    EXPECT_TRUE(doc_is_modified(session.doc));
    session.run(act(ActionKind::Redo));
    EXPECT_FALSE(doc_is_modified(session.doc));
    session.run(act(ActionKind::Undo));
    // Typing `z` after the undo drops the redo entry that led back to `abc`. The undo list is then
    // as long as it was at the save, one entry, yet the text is `abz`, so comparing list lengths
    // would not be enough to tell the two states apart.
    session.type("z");
    EXPECT_TRUE(doc_is_modified(session.doc));
    EXPECT_FALSE(history_can_redo(session.doc.history));
}

TEST(Dispatch, TypingOnePauseApartMakesTwoSteps)
{
    Session session("#[|]#", TextForm::Rope);
    session.type("ab");
    // `a` and `b` come 100 milliseconds apart and share a step; the 1,500 before `c` start a new
    // one, so a single undo takes back `c` and leaves `ab`.
    session.run(EditorAction::insert("c"), 1500);
    session.run(act(ActionKind::Undo));
    EXPECT_EQ(session.annotated(), normal_annotated("ab#[|]#"));
}

TEST(Dispatch, VerticalCountsAndClampedHistorySelections)
{
    Session session("#[|]#0\n1\n2\n3\n4", TextForm::Rope);
    doc_apply_action(session.doc, act(ActionKind::PageDown), 0, 4, {});
    EXPECT_EQ(session.annotated(), normal_annotated("0\n#[|]#1\n2\n3\n4"));
    doc_apply_action(session.doc, act(ActionKind::PageDown), 2, 4, {});
    EXPECT_EQ(session.annotated(), normal_annotated("0\n1\n2\n#[|]#3\n4"));
    doc_apply_action(session.doc, act(ActionKind::Up), 3, 4, {});
    EXPECT_EQ(session.annotated(), normal_annotated("0\n1\n#[|]#2\n3\n4"));

    // An entry whose recorded selections lie past the text is restored clamped.
    Session clamped("abc#[|]#", TextForm::Rope);
    HistoryEntry entry;
    // Deleting `abc` leaves no text, so the caret recorded at 7 comes back as 0.
    entry.edits.push_back({"abc", "", CharIndex(0)});
    entry.before_primary = {CharIndex(2), CharIndex(9)};
    entry.after_primary = {CharIndex(7), CharIndex(7)};
    doc_apply_transaction(clamped.doc, std::move(entry), ForceMerge::No);
    EXPECT_EQ(clamped.annotated(), normal_annotated("#[|]#"));
    // The text is `abc` again, and the recorded range 2 to 9 is cut to 2 to 3, which selects the
    // `c`.
    clamped.run(act(ActionKind::Undo));
    EXPECT_EQ(clamped.annotated(), normal_annotated("ab#[c|]#"));
}

TEST(Dispatch, HomeAndEndKeepToTheCaretsRowOfAWrappedLine)
{
    // Four blanks and 22 chars of words make a first line of 26 chars. The second line lets the
    // end of the line be told from the end of the text.
    Session session("    alpha beta gamma delta#[|]#\nx", TextForm::Rope);
    Document& doc = session.doc;
    // The wrap layout is filled by hand here, and the rows are rebuilt after it because they come
    // from the same `fold_layout`.
    doc.fold_layout.wrap = WrapLayout{12, 4, 10'000, {}, {}};
    wrap_layout_update(*doc.fold_layout.wrap, doc.text, 0, 1, 1, doc.long_lines, nullptr);
    fold_rows_rebuild(doc.fold_layout);
    // The list leaves out the line's first row: `starts[0]` is where the second row begins. Two
    // entries therefore mean at least three rows, which gives a continuation row that is not the
    // last.
    const std::vector<std::uint64_t> starts = wrap_line_row_starts(doc, 0);
    ASSERT_GE(starts.size(), 2U);
    // Writes the selection directly, so a case can begin at a chosen column without depending on
    // earlier motions.
    const auto caret_at = [&](std::uint64_t at) {
        doc.selection = SelRange::caret(CharIndex(at));
    };
    const auto head = [&] {
        return doc.selection.head.value();
    };

    // Inside a continuation row: its start, then the line's first non-blank, then column 0.
    caret_at(starts[0] + 2);
    session.run(act(ActionKind::Home));
    EXPECT_EQ(head(), starts[0]);
    // The caret is already at its row's start, so Home falls through to the rule for the whole
    // line and goes to the first non-blank, behind the four blanks.
    session.run(act(ActionKind::Home));
    EXPECT_EQ(head(), 4U);
    // From the first non-blank, Home toggles to column 0.
    session.run(act(ActionKind::Home));
    EXPECT_EQ(head(), 0U);

    // End stops at the end of a row that is not the line's last, then goes on row by row.
    caret_at(1);
    session.run(act(ActionKind::End));
    // The end of the first row is the same offset as the start of the second.
    EXPECT_EQ(head(), starts[0]);
    // On the last row the row rule does not apply, so End goes to the end of the line's text at
    // 26, in front of the line ending.
    caret_at(starts.back() + 1);
    session.run(act(ActionKind::End));
    EXPECT_EQ(head(), 26U);
    // The line-end command goes to the end of the line at once.
    caret_at(1);
    session.run(act(ActionKind::LineEnd));
    EXPECT_EQ(head(), 26U);
}

TEST(Dispatch, ReadOnlyDocumentIgnoresEdits)
{
    Session session("ab#[|]#", TextForm::Rope);
    // With the lock set, typing must change neither the text nor the undo list; an entry left
    // behind would give undo something to take back that never happened.
    session.doc.locked = true;
    session.type("c");
    EXPECT_EQ(session.annotated(), normal_annotated("ab#[|]#"));
    EXPECT_TRUE(session.doc.history.undo.empty());
}

// Rename-style provisional typing: an edit elsewhere rolls the provisional text back and lands
// where it belongs in the text without it; an edit touching it commits it.
TEST(Dispatch, CheckpointRollsBackAndRebases)
{
    Session session("one two#[|]#", TextForm::Rope);
    history_begin_checkpoint(session.doc.history);
    // While this is on, typed text is taken as the provisional edit itself. It is switched off
    // again before the keystroke that plays the part of an ordinary edit.
    session.doc.history.checkpoint->passthrough = true;
    session.type("X");
    session.doc.history.checkpoint->passthrough = false;
    EXPECT_EQ(session.annotated(), normal_annotated("one twoX#[|]#"));

    // Offset 3 is just after `one`, away from the provisional `X` at 7. The next keystroke
    // therefore takes `X` out first; its own place lies before 7, so it needs no shift.
    session.doc.selection = SelRange::caret(CharIndex(3));
    session.type("!");
    EXPECT_EQ(session.annotated(), normal_annotated("one!#[|]# two"));
    EXPECT_FALSE(session.doc.history.checkpoint);
    // The one entry left is the `!`; the rolled-back `X` leaves nothing to undo.
    ASSERT_EQ(session.doc.history.undo.size(), 1u);
    session.run(act(ActionKind::Undo));
    EXPECT_EQ(session.annotated(), normal_annotated("one#[|]# two"));

    // The second round is for an edit that touches the provisional text: `Y` goes in at 7 and `Z`
    // right behind it at 8, so `Y` is committed instead of taken back.
    history_begin_checkpoint(session.doc.history);
    session.doc.history.checkpoint->passthrough = true;
    session.doc.selection = SelRange::caret(CharIndex(7));
    session.type("Y");
    session.doc.history.checkpoint->passthrough = false;
    session.type("Z");
    EXPECT_EQ(session.annotated(), normal_annotated("one twoYZ#[|]#"));
    EXPECT_FALSE(session.doc.history.checkpoint);
    // The provisional entry became ordinary typing, so the next keystroke joined it.
    ASSERT_EQ(session.doc.history.undo.size(), 1u);
    // A single undo removes `Y` and `Z` together, which shows that they share one entry.
    session.run(act(ActionKind::Undo));
    EXPECT_EQ(session.annotated(), normal_annotated("one two#[|]#"));
}

TEST(Dispatch, RollbackSwapsSnapshotTextBack)
{
    Session session("old#[|]#", TextForm::Rope);
    history_begin_checkpoint(session.doc.history);
    // Swaps the whole text at once instead of editing it char by char. The caret stays at 3, which
    // now falls just after `new`.
    doc_replace_text_with_snapshot(session.doc, DocText(Rope("new text")));
    EXPECT_EQ(session.annotated(), normal_annotated("new#[|]# text"));
    doc_rollback_checkpoint(session.doc);
    EXPECT_EQ(session.annotated(), normal_annotated("old#[|]#"));
    // The rollback also has to clear the stored snapshot, or a text that no history step needs
    // would be kept.
    EXPECT_TRUE(session.doc.history_snapshots.empty());
}

} // namespace
} // namespace quorv::core
