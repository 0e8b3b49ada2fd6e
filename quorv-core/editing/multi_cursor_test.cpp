/*
 * Runs editing scripts on documents with several cursors and compares text and cursors together
 * against annotated strings. In those strings #[ ]# marks the primary cursor, #( )# another one,
 * and the bar is the head, so #(|ef)# is selected backwards. Session turns such a string into a
 * document, sends actions through doc_apply_action and turns the state back into a string. The
 * steps of a script share one session, so an expected state is also the starting state of the next
 * step. Further tests look directly at history entries, goal columns, read-only documents and very
 * large selections.
 */
#include "quorv-core/editing/multi_cursor.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/dispatch.h"
#include "quorv-core/testing/annotated.h"
#include "quorv-core/testing/editor_actions.h"
#include "quorv-core/testing/large_doc_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using testing::act;
using testing::AnnotatedText;
using testing::format_annotated;
using testing::normal_annotated;
using testing::parse_annotated;
using testing::with_text;

// How the document text is stored. Results must not depend on it, so the scripts run once for each
// form.
enum class TextForm {
    Rope,
    Large,
};

// A document with several cursors driven through the action dispatch.
struct Session {
    // The document keeps a pointer to this member, so a Session must stay where it was built: in a
    // copy, doc.clock would still point at the clock of the first one. Declared before doc, it
    // also outlives it.
    ManualClock clock;
    Document doc;

    Session(const std::string& annotated, TextForm form)
    {
        const AnnotatedText parsed = parse_annotated(annotated);
        doc = doc_new(form == TextForm::Rope ? DocText(Rope(parsed.text))
                                             : testing::large_doc_text(parsed.text));
        doc.language.id = "c";
        // The token is given without a trailing space; the comment script still expects "// a", so
        // the space is added when the token is inserted.
        doc.language.line_comments = {"//"};
        doc.clock = &clock;
        // Offsets count chars of the text without its marks: "a#(|)#b#[|]#c" gives "abc" with
        // carets at 1 and 2, and the primary is the second of them.
        std::vector<SelRange> ranges;
        for (const auto& r : parsed.ranges)
            ranges.push_back({CharIndex(r.anchor), CharIndex(r.head)});
        cursors_set_from_positions(doc, std::move(ranges), parsed.primary);
    }

    void run(const EditorAction& action)
    {
        // Time moves before the action, so successive entries carry different times. Two inserts
        // 100 ms apart are still expected to undo as one step, which the first script checks.
        clock.advance_millis(100);
        // Pairing is off, so an inserted text is the whole change; the rope comparison below
        // covers pairs.
        doc_apply_action(doc, action, 1, 4, AutoPairOptions{false, false, false});
    }

    // Reads the cursors through cursor_collect_selections, because doc.selection alone would show
    // just the primary one.
    std::string annotated() const
    {
        AnnotatedText out;
        out.text = text_slice_to_string(doc.text, CharIndex(0), text_len_chars(doc.text));
        const Selection selection = cursor_collect_selections(doc);
        for (const SelRange& r : selection.ranges)
            out.ranges.push_back({r.anchor.value(), r.head.value()});
        out.primary = selection.primary;
        return format_annotated(out);
    }
};

struct Step {
    const char* what;
    EditorAction action;
    const char* expect;
};

struct Script {
    const char* name;
    const char* start;
    // Run in order on one session; an Undo step therefore goes back over the steps listed before
    // it.
    std::vector<Step> steps;
};

// Where the expected state is not obvious: in "deleting next to each other", delete right at
// "a|c|e|" removes c and e, the last caret has nothing to its right, and the three carets end at
// offset 1 and become the primary. In "delete to the line start", the range 0 to 4 of the second
// caret covers the range 0 to 2 of the first, so one caret remains on that line.
std::vector<Script> scripts()
{
    // Tab depends on the whole set of cursors: with one selection present, the bare caret in "cd|"
    // also gets its line indented, giving "    cd", where alone it would get two spaces up to
    // column 4. With carets only, each fills up to the next stop, so "a|" gets three spaces. A
    // paste is dealt out line by line only when lines and cursors are equal in number, and a final
    // newline does not count as a further line.
    return {
        {"typing at three carets is one undo step",
         "a#(|)#b#[|]#c#(|)#",
         {
             {"type", EditorAction::insert("x"), "ax#(|)#bx#[|]#cx#(|)#"},
             {"type more", EditorAction::insert("y"), "axy#(|)#bxy#[|]#cxy#(|)#"},
             {"one undo removes everything typed", act(ActionKind::Undo), "a#(|)#b#[|]#c#(|)#"},
             {"redo", act(ActionKind::Redo), "axy#(|)#bxy#[|]#cxy#(|)#"},
         }},
        {"typing replaces every selection",
         "#[ab|]# #(cd|)#\n#(|ef)#",
         {
             {"type", EditorAction::insert("Z"), "Z#[|]# Z#(|)#\nZ#(|)#"},
             {"delete left", act(ActionKind::DeleteLeft), "#[|]# #(|)#\n#(|)#"},
             {"undo", act(ActionKind::Undo), "Z#[|]# Z#(|)#\nZ#(|)#"},
             {"undo", act(ActionKind::Undo), "#[ab|]# #(cd|)#\n#(|ef)#"},
         }},
        {"deleting next to each other",
         "ab#(|)#cd#[|]#ef#(|)#",
         {
             {"delete left", act(ActionKind::DeleteLeft), "a#(|)#c#[|]#e#(|)#"},
             {"delete right: the carets meet and merge", act(ActionKind::DeleteRight), "a#[|]#"},
             {"one caret left", act(ActionKind::DeleteLeft), "#[|]#"},
         }},
        {"an edit that swallows an earlier cursor carries it along",
         "ab#(|)#cd#[|]#\nxy#(|)#",
         {
             {"delete to the line start", act(ActionKind::DeleteAllLeft), "#[|]#\n#(|)#"},
             {"undo brings every cursor back", act(ActionKind::Undo), "ab#(|)#cd#[|]#\nxy#(|)#"},
         }},
        {"arrows move each caret and merge them",
         "a#(|)#b#[|]#c",
         {
             {"left", act(ActionKind::Left), "#(|)#a#[|]#bc"},
             {"left again merges", act(ActionKind::Left), "#[|]#abc"},
         }},
        {"extending selections",
         "ab#[|]#cd\nab#(|)#cd",
         {
             {"shift right", act(ActionKind::Right, Select::Extend), "ab#[c|]#d\nab#(c|)#d"},
             {"line end", act(ActionKind::End, Select::Extend), "ab#[cd|]#\nab#(cd|)#"},
             {"newline at both", act(ActionKind::Newline), "ab\n#[|]#\nab\n#(|)#"},
         }},
        {"pasting one line per cursor",
         "#[|]#1\n#(|)#2\n#(|)#3",
         {
             {"three lines for three cursors", with_text(ActionKind::PasteText, "a\nb\nc\n"),
              "a#[|]#1\nb#(|)#2\nc#(|)#3"},
         }},
        {"pasting the whole text when the counts differ",
         "#[|]#1 #(|)#2",
         {
             {"three lines for two cursors", with_text(ActionKind::PasteText, "a\nb\nc"),
              "a\nb\nc#[|]#1 a\nb\nc#(|)#2"},
         }},
        {"indenting lines",
         "a#[|]#b#(|)#\nc\nd#(|)#\ne#(|)#",
         {
             {"two cursors on one line indent it once", act(ActionKind::IndentLines),
              "    a#[|]#b#(|)#\nc\n    d#(|)#\n    e#(|)#"},
             {"outdent", act(ActionKind::OutdentLines), "a#[|]#b#(|)#\nc\nd#(|)#\ne#(|)#"},
         }},
        {"tab with a selection indents at every cursor",
         "#[ab|]#\ncd#(|)#",
         {
             {"tab", act(ActionKind::Tab), "#[    ab|]#\n    cd#(|)#"},
         }},
        {"tab at carets inserts at each",
         "a#[|]#\nb#(|)#",
         {
             {"tab", act(ActionKind::Tab), "a   #[|]#\nb   #(|)#"},
         }},
        {"joining only merges overlapping spans",
         "1\n2\n3#[|]#\n4#(|)#\n5\n6",
         {
             {"join", act(ActionKind::JoinLines), "1\n2\n3#[|]# 4#(|)# 5\n6"},
         }},
        {"moving lines down from the bottom up",
         "1\n2#[|]#\n3\n4\n5#(|)#\n6",
         {
             {"move down", act(ActionKind::MoveLines, LineDirection::Down),
              "1\n3\n2#[|]#\n4\n6\n5#(|)#"},
             {"move up", act(ActionKind::MoveLines, LineDirection::Up),
              "1\n2#[|]#\n3\n4\n5#(|)#\n6"},
             {"undo", act(ActionKind::Undo), "1\n3\n2#[|]#\n4\n6\n5#(|)#"},
         }},
        {"adjacent cursors move as one block",
         "1\n2#[|]#\n3#(|)#\n4",
         {
             {"move down", act(ActionKind::MoveLines, LineDirection::Down), "1\n4\n2#[|]#\n3#(|)#"},
             {"copy up", act(ActionKind::CopyLines, LineDirection::Up),
              "1\n4\n2#[|]#\n3#(|)#\n2\n3"},
         }},
        {"deleting lines",
         "1#[|]#\n2\n3#(|)#\n4",
         {
             {"delete line", act(ActionKind::DeleteLine), "2#[|]#\n4#(|)#"},
         }},
        {"toggling comments on separate lines",
         "a#[|]#\nb\nc#(|)#",
         {
             {"comment", act(ActionKind::ToggleComment), "// a#[|]#\nb\n// c#(|)#"},
         }},
        {"sorting runs once at the primary",
         "#[c\nb\na|]#\nz#(|)#",
         {
             {"sort", act(ActionKind::SortLines), "#[a\nb\nc|]#\nz#(|)#"},
         }},
    };
}

TEST(MultiCursorSessions, ScriptsOnBothTextForms)
{
    for (const TextForm form : {TextForm::Rope, TextForm::Large}) {
        for (const Script& script : scripts()) {
            SCOPED_TRACE(std::string(script.name) +
                         (form == TextForm::Rope ? " (rope)" : " (large text)"));
            Session session(script.start, form);
            for (const Step& step : script.steps) {
                SCOPED_TRACE(step.what);
                session.run(step.action);
                // ASSERT leaves the whole test at the first mismatch, since later steps would
                // start from a wrong state.
                ASSERT_EQ(session.annotated(), normal_annotated(step.expect));
            }
        }
    }
}

TEST(MultiCursorSessions, LargeTextTypingMatchesTheRope)
{
    // Cursors on lines of their own, side by side on one line, and selections over a line
    // break, typed over with and without auto-pairs, then undone and redone.
    const char* const starts[] = {
        "a#[|]#b\nc#(|)#d\r\ne#(|)#\n\nf#(|)#",
        "#(ab|)#c\n#(de|)#\n#[x\ny|]#z#(|)#",
        "x#(|)#y#(|)#z\nw#[|]#\r\n#(|)#q",
    };
    // Covers a plain char, both kinds of pair, a char of two UTF-8 bytes, two line endings and a
    // text that spans lines.
    const char* const typed[] = {"Q", "(", "é", "\n", "\r\n", "\"", "ab\ncd"};
    for (const char* start : starts) {
        for (const char* text : typed) {
            for (const bool pairs : {false, true}) {
                SCOPED_TRACE(std::string(start) + " typing " + text + (pairs ? " paired" : ""));
                // The rope session supplies the expected value, so no annotated result has to be
                // written for the 3 * 7 * 2 combinations.
                Session rope(start, TextForm::Rope);
                Session large(start, TextForm::Large);
                const AutoPairOptions options{pairs, pairs, pairs};
                // The last insert runs on the state left by the redo, which shows that the cursors
                // came back usable and not just the text.
                for (const EditorAction& action :
                     {EditorAction::insert(text), act(ActionKind::Undo), act(ActionKind::Redo),
                      EditorAction::insert(text)}) {
                    // Called directly because Session::run would switch pairing off. Neither clock
                    // advances, so both documents see the same times.
                    doc_apply_action(rope.doc, action, 1, 4, options);
                    doc_apply_action(large.doc, action, 1, 4, options);
                    // Compared after each action, so a failure names the first one on which the
                    // two forms part.
                    ASSERT_EQ(large.annotated(), rope.annotated());
                }
            }
        }
    }
}

TEST(MultiCursorSessions, EditIsOneEntryAndOneVersionStep)
{
    Session session("#[|]#a\n#(|)#b\n#(|)#c", TextForm::Rope);
    const std::uint64_t version = session.doc.version;
    session.run(EditorAction::insert("x"));
    EXPECT_EQ(session.doc.version, version + 1);
    // ASSERT, because the next line calls back() on this list.
    ASSERT_EQ(session.doc.history.undo.size(), 1U);
    // One edit per caret inside a single entry is what lets one undo take back the typing at all
    // three places.
    EXPECT_EQ(session.doc.history.undo.back().edits.size(), 3U);
    EXPECT_TRUE(cursors_live(session.doc));
}

TEST(MultiCursorSessions, TypingOverSelectionsUndoesInOneStep)
{
    // The second start has a single selection, so the same grouping is checked without extra
    // cursors.
    for (const char* start : {"#[ab|]# and #(cd|)#", "#[ab|]# alone"}) {
        SCOPED_TRACE(start);
        Session session(start, TextForm::Rope);
        // Only "x" replaces the selections; "y" and "z" are typed at the carets it leaves. The
        // single undo must still reach back to the selected text.
        for (const char* c : {"x", "y", "z"})
            session.run(EditorAction::insert(c));
        session.run(act(ActionKind::Undo));
        EXPECT_EQ(session.annotated(), normal_annotated(start));
    }
}

TEST(MultiCursorSessions, ReadOnlyDocumentDropsEdits)
{
    Session session("#[|]#a #(|)#b", TextForm::Rope);
    session.doc.read_only = true;
    session.run(EditorAction::insert("x"));
    EXPECT_EQ(session.annotated(), normal_annotated("#[|]#a #(|)#b"));
    // Read-only blocks edits, not caret motion.
    session.run(act(ActionKind::Right));
    EXPECT_EQ(session.annotated(), normal_annotated("a#[|]# b#(|)#"));
}

TEST(MultiCursorSessions, GoalColumnsArePerCursor)
{
    // The carets start at columns 6 and 2. The line "x" below each holds both at column 1, and the
    // second Down must return them to 6 and 2, so a goal column shared by the cursors would fail
    // here.
    Session session("abcdef#[|]#\nx\nabcdef\n\nab#(|)#\nx\nabcdef", TextForm::Rope);
    session.run(act(ActionKind::Down));
    EXPECT_EQ(session.annotated(),
              normal_annotated("abcdef\nx#[|]#\nabcdef\n\nab\nx#(|)#\nabcdef"));
    session.run(act(ActionKind::Down));
    EXPECT_EQ(session.annotated(),
              normal_annotated("abcdef\nx\nabcdef#[|]#\n\nab\nx\nab#(|)#cdef"));
}

TEST(MultiCursorSessions, ActionReplacementText)
{
    EXPECT_EQ(action_replacement_text(LineEnding::CrLf, with_text(ActionKind::InsertText, "a\nb")),
              "a\r\nb");
    EXPECT_EQ(action_replacement_text(LineEnding::Cr, act(ActionKind::Newline)), "\r");
    // An empty string and nullopt differ: DeleteRight replaces a selection by nothing, while
    // DeleteLine has no replacement text at all.
    EXPECT_EQ(action_replacement_text(LineEnding::Lf, act(ActionKind::DeleteRight)), "");
    EXPECT_EQ(action_replacement_text(LineEnding::Lf, act(ActionKind::DeleteLine)), std::nullopt);
}

// Over 16 MiB selected: a replacement keeps a snapshot of the old text, undo brings it back;
// with a checkpoint in the history the edit is refused.
TEST(MultiCursorSessions, HugeSelectionsReplaceThroughASnapshot)
{
    // Each selection is 9 MiB, below the limit by itself; only the sum of 18 MiB is above it, so
    // the guard has to add the selections up.
    const std::uint64_t half = 9 * 1024 * 1024;
    // ASCII only, so text.size() also serves as the char count below. The bar here is a char of
    // the document, not a cursor mark.
    const std::string text = std::string(half, 'a') + "|" + std::string(half, 'b');
    Document doc = doc_new(DocText(Rope(text)));
    const SelRange first{CharIndex(0), CharIndex(half)};
    const SelRange second{CharIndex(half + 1), CharIndex(2 * half + 1)};

    cursors_set_from_positions(doc, {first, second}, 0);
    // The open checkpoint must last until the refused edit has been tried; committing it is what
    // makes the same action acceptable further down.
    history_begin_checkpoint(doc.history);
    const EditorAction typed = EditorAction::insert("x");
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(selection_size_guard(doc, typed));
    EXPECT_EQ(selection_size_guard(doc, typed)->id(), "editor-selection-too-large-to-edit");
    doc_apply_action(doc, typed, 1, 4, {});
    EXPECT_EQ(text_len_chars(doc.text).value(), text.size());
    history_commit_checkpoint(doc.history);

    EXPECT_FALSE(selection_size_guard(doc, typed));
    // The guard depends on the action too: a case change over the same selections stays refused
    // without a checkpoint.
    EXPECT_TRUE(selection_size_guard(doc, act(ActionKind::TransformCase)));
    doc_apply_action(doc, typed, 1, 4, {});
    EXPECT_EQ(text_slice_to_string(doc.text, CharIndex(0), text_len_chars(doc.text)), "x|x");
    // Replacing the first selection shifts the second: its "x" stands at offset 2, after "x|", so
    // its caret is at 3.
    EXPECT_EQ(
        cursor_collect_selections(doc).ranges,
        (std::vector<SelRange>{SelRange::caret(CharIndex(1)), SelRange::caret(CharIndex(3))}));
    doc_apply_action(doc, act(ActionKind::Undo), 1, 4, {});
    EXPECT_EQ(text_len_chars(doc.text).value(), text.size());
    // Undo restores the full ranges, not just carets at their ends.
    EXPECT_EQ(cursor_collect_selections(doc).ranges, (std::vector<SelRange>{first, second}));
}

} // namespace
} // namespace quorv::core
