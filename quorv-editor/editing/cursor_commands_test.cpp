/*
 * Runs the commands that place several cursors: adding a caret on a neighbouring row, finding the
 * word at a caret, selecting occurrences singly or together, and growing a column block. Documents
 * are written as text with markers, #[ ]# around the primary range and #( )# around the others,
 * with | at the head. annotated_doc turns such a string into a document, a command changes it, and
 * annotated writes the result back as a string to compare. Several tests run on both a rope and a
 * large text.
 */
#include "quorv-editor/editing/cursor_commands.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/dispatch.h"
#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/testing/annotated.h"
#include "quorv-core/testing/editor_actions.h"
#include "quorv-core/testing/large_doc_text.h"
#include "quorv-editor/layout/view_geometry.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::format_annotated;
using testing::normal_annotated;
using testing::parse_annotated;

enum class TextForm {
    Rope,
    Large,
};

// For Large the rope is replaced before the cursors are set, so their positions are applied to the
// text form under test. Offsets are counted in chars, not bytes.
Document annotated_doc(const std::string& annotated, TextForm form = TextForm::Rope)
{
    const testing::AnnotatedText parsed = parse_annotated(annotated);
    Document doc = doc_new(1, core::Rope(parsed.text));
    if (form == TextForm::Large)
        doc.text = testing::large_doc_text(parsed.text);
    std::vector<core::SelRange> ranges;
    for (const auto& r : parsed.ranges)
        ranges.push_back({CharIndex(r.anchor), CharIndex(r.head)});
    core::cursors_set_from_positions(doc, std::move(ranges), parsed.primary);
    return doc;
}

std::string annotated(const Document& doc)
{
    testing::AnnotatedText out;
    out.text = core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
    const core::Selection selection = core::cursor_collect_selections(doc);
    for (const core::SelRange& r : selection.ranges)
        out.ranges.push_back({r.anchor.value(), r.head.value()});
    out.primary = selection.primary;
    return format_annotated(out);
}

// Gives an empty string when there is no failure, so one comparison catches both a missing failure
// and a wrong id.
std::string message_id(const std::optional<Failure>& failure)
{
    return failure ? std::string(failure->id()) : std::string();
}

TEST(CursorCommands, AddCursorRowKeepsTheGoalColumnAcrossAShortLine)
{
    // The caret starts at column 4 and the row "ab" has only two columns, so the new caret stops
    // at column 2. The third row still gets column 4, because the goal outlives the shortened
    // position.
    Document doc = annotated_doc("abcd#[|]#ef\nab\nabcdefgh\n");
    EXPECT_FALSE(cursor_add_row(doc, RowDirection::Down, 4));
    EXPECT_EQ(annotated(doc), normal_annotated("abcd#(|)#ef\nab#[|]#\nabcdefgh\n"));
    EXPECT_FALSE(cursor_add_row(doc, RowDirection::Down, 4));
    EXPECT_EQ(annotated(doc), normal_annotated("abcd#(|)#ef\nab#(|)#\nabcd#[|]#efgh\n"));
    // The last line is empty and then the end: the next press adds on it, the one after does
    // nothing.
    EXPECT_FALSE(cursor_add_row(doc, RowDirection::Down, 4));
    const std::string at_end = annotated(doc);
    EXPECT_FALSE(cursor_add_row(doc, RowDirection::Down, 4));
    EXPECT_EQ(annotated(doc), at_end);
    // Cursor undo brings the earlier sets back one press at a time.
    EXPECT_TRUE(core::cursor_history_step(doc, core::CursorStep::Undo));
    // A single undo reaches the three-caret set, so the last press, which changed nothing,
    // recorded no step. Had it recorded one, this undo would give at_end again.
    EXPECT_EQ(annotated(doc), normal_annotated("abcd#(|)#ef\nab#(|)#\nabcd#[|]#efgh\n"));
}

TEST(CursorCommands, AddCursorAboveStartsFromTheFirstCursor)
{
    // The primary is on the fourth row, but the new caret goes above the first cursor, to column 2
    // of "two". Counting from the primary would hit the third row, which already has a caret.
    Document doc = annotated_doc("one\ntwo\nth#(|)#ree\nfo#[|]#ur\n");
    EXPECT_FALSE(cursor_add_row(doc, RowDirection::Up, 4));
    EXPECT_EQ(annotated(doc), normal_annotated("one\ntw#[|]#o\nth#(|)#ree\nfo#(|)#ur\n"));
    Document top = annotated_doc("o#[|]#ne\ntwo\n");
    EXPECT_FALSE(cursor_add_row(top, RowDirection::Up, 4));
    EXPECT_EQ(annotated(top), normal_annotated("o#[|]#ne\ntwo\n"));
}

TEST(CursorCommands, AddCursorRowAndArrowsKeepToAlignedColumns)
{
    // With aligned columns the caret stays in its field; with them off it keeps its char column.
    for (const bool aligned : {true, false}) {
        SCOPED_TRACE(aligned);
        // The caret is at char column 5, the start of the third field. In the second row that
        // field starts at char 7, after "aaaa,b,", while plain column 5 falls right after "aaaa,",
        // so the two modes give different places.
        Document doc = annotated_doc("a,bb,#[|]#c\naaaa,b,cc\n");
        doc.language.id = "csv";
        doc_set_align_columns(doc, aligned);
        doc_attach_aligned_columns(doc);
        EXPECT_FALSE(cursor_add_row(doc, RowDirection::Down, 4));
        EXPECT_EQ(annotated(doc), normal_annotated(aligned ? "a,bb,#(|)#c\naaaa,b,#[|]#cc\n"
                                                           : "a,bb,#(|)#c\naaaa,#[|]#b,cc\n"));
        // Leaves just the primary on the second row. Moving up from there must reach char 5 of the
        // first row in both modes, from 7 when aligned and from 5 when not.
        core::cursors_clear_secondaries(doc);
        core::doc_apply_action(
            doc, core::EditorAction::motion(core::ActionKind::Up, core::Select::Move), 1, 4, {});
        EXPECT_EQ(annotated(doc), normal_annotated("a,bb,#[|]#c\naaaa,b,cc\n"));
    }
}

TEST(CursorCommands, WordAtCaret)
{
    struct Case {
        const char* text;
        std::uint64_t at;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> word;
    };
    // The pairs are half-open char ranges: the two chars of "名前" give {0, 2} although they take
    // six bytes in UTF-8. At offset 4 of "foo  bar" the caret has a blank on both sides, so no
    // word touches it; digits and underscores count as part of a word.
    const std::vector<Case> cases = {
        {"foo bar", 1, {{0, 3}}},
        {"foo bar", 3, {{0, 3}}}, // between a word and a blank: the word before
        {"foo bar", 7, {{4, 7}}}, // at the line end: the last char's word
        {"foo  bar", 4, {}},      // blanks are not a word
        {"a.b", 1, {{0, 1}}},     // punctuation after a word: the word before
        {"", 0, {}},
        {"x\n\ny", 2, {}}, // an empty line
        {"名前 x", 1, {{0, 2}}},
        {"foo_1 z", 2, {{0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.at));
        const core::DocText text{core::Rope(c.text)};
        const std::optional<core::SelRange> word = word_at_caret(text, CharIndex(c.at));
        ASSERT_EQ(word.has_value(), c.word.has_value());
        if (word) {
            EXPECT_EQ(word->anchor.value(), c.word->first);
            EXPECT_EQ(word->head.value(), c.word->second);
        }
    }
}

struct OccurrenceStep {
    OccurrenceMode mode;
    OccurrenceOutcome outcome;
    const char* expect;
};

// The steps run in turn on one document, so the cursors a step leaves are where the next one
// starts.
struct OccurrenceCase {
    const char* name;
    const char* start;
    std::vector<OccurrenceStep> steps;
};

TEST(CursorCommands, NextOccurrenceOnRopeAndLargeText)
{
    // A search begun from a caret keeps to whole words, so "food" is passed over; one begun from a
    // selection also matches inside "xab". Add keeps the earlier ranges, while Skip drops the
    // current one and moves on, wrapping at the end. In "aaaaa" with 0 to 2 selected, the next
    // match is 2 to 4, since the one at 1 overlaps, and the single char left cannot match.
    // NotFound leaves the cursors as they were.
    const std::vector<OccurrenceCase> cases = {
        {"from a caret the word, then whole words only",
         "f#[|]#oo food foo",
         {{OccurrenceMode::Add, OccurrenceOutcome::Found, "#[foo|]# food foo"},
          {OccurrenceMode::Add, OccurrenceOutcome::Found, "#(foo|)# food #[foo|]#"},
          {OccurrenceMode::Add, OccurrenceOutcome::NotFound, "#(foo|)# food #[foo|]#"}}},
        {"a selection wraps around and matches inside words",
         "xab #[ab|]#",
         {{OccurrenceMode::Add, OccurrenceOutcome::Found, "x#[ab|]# #(ab|)#"},
          {OccurrenceMode::Add, OccurrenceOutcome::NotFound, "x#[ab|]# #(ab|)#"}}},
        {"skip moves the selection",
         "#[ab|]# ab ab",
         {{OccurrenceMode::Skip, OccurrenceOutcome::Found, "ab #[ab|]# ab"},
          {OccurrenceMode::Skip, OccurrenceOutcome::Found, "ab ab #[ab|]#"},
          {OccurrenceMode::Skip, OccurrenceOutcome::Found, "#[ab|]# ab ab"}}},
        {"overlapping occurrences are not reported",
         "#[aa|]#aaa",
         {{OccurrenceMode::Add, OccurrenceOutcome::Found, "#(aa|)##[aa|]#a"},
          {OccurrenceMode::Add, OccurrenceOutcome::NotFound, "#(aa|)##[aa|]#a"}}},
        {"a caret off any word finds nothing",
         "a #[|]# b",
         {{OccurrenceMode::Add, OccurrenceOutcome::NotFound, "a #[|]# b"}}},
    };
    for (const OccurrenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = annotated_doc(c.start);
        for (const OccurrenceStep& step : c.steps) {
            const Result<OccurrenceOutcome> outcome = occurrence_next(doc, step.mode);
            ASSERT_TRUE(outcome.ok());
            EXPECT_EQ(*outcome, step.outcome);
            EXPECT_EQ(annotated(doc), normal_annotated(step.expect));
        }
    }
    // A large text takes the caret step but refuses a selection.
    Document large = annotated_doc("f#[|]#oo food foo", TextForm::Large);
    ASSERT_TRUE(occurrence_next(large, OccurrenceMode::Add).ok());
    EXPECT_EQ(annotated(large), normal_annotated("#[foo|]# food foo"));
    // The first step turned the caret into a selection and kept one cursor; this one would need a
    // second. select_all_occurrences, tested further down, does place several on a large text.
    const Result<OccurrenceOutcome> refused = occurrence_next(large, OccurrenceMode::Add);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().id(), "editor-large-no-multi-cursor");
}

TEST(CursorCommands, FindOccurrencesAcrossChunksCountsChars)
{
    // Multi-byte chars before the matches, and chunks of both text forms cut between them.
    std::string text;
    // The word is added when i is 0, 7 and so on up to 2996, which makes 429 matches. The first is
    // at char 2 but byte 3, so a byte offset reported as a char offset would show at once.
    for (int i = 0; i < 3000; ++i)
        text += i % 7 == 0 ? "é needle " : "ü—x ";
    for (const TextForm form : {TextForm::Rope, TextForm::Large}) {
        SCOPED_TRACE(form == TextForm::Rope ? "rope" : "large");
        Document doc = annotated_doc(text + "#[|]#", form);
        std::vector<std::uint64_t> found;
        text_find_occurrences(doc.text, "needle", 0, [&](const OccurrenceMatch& match) {
            found.push_back(match.chr);
            // Neighbours read from the chunk are the text's chars.
            if (match.before.known) {
                // A neighbour is compared only when the match marks it as known. Reading one char
                // back is in range, because each match follows "é ".
                EXPECT_EQ(match.before.value,
                          core::text_char_at(doc.text, CharIndex(match.chr - 1)));
            }
            if (match.after.known) {
                EXPECT_EQ(match.after.value,
                          core::text_char_at(doc.text, CharIndex(match.chr + 6)));
            }
            return SearchStep::Continue;
        });
        ASSERT_EQ(found.size(), 429u);
        for (const std::uint64_t at : found)
            EXPECT_EQ(core::text_slice_to_string(doc.text, CharIndex(at), CharIndex(at + 6)),
                      "needle");
    }
}

TEST(CursorCommands, SelectAllOccurrencesIsOneCursorStepAndOneTypingEntry)
{
    for (const TextForm form : {TextForm::Rope, TextForm::Large}) {
        SCOPED_TRACE(form == TextForm::Rope ? "rope" : "large");
        // The caret is inside the first "xy", which stays primary. "xyz" is left out because a
        // search from a caret takes whole words.
        Document doc = annotated_doc("ab x#[|]#y ab xy\nxyz xy", form);
        EXPECT_FALSE(select_all_occurrences(doc));
        EXPECT_EQ(annotated(doc), normal_annotated("ab #[xy|]# ab #(xy|)#\nxyz #(xy|)#"));
        EXPECT_TRUE(doc.cursor_state.whole_word);
        core::doc_apply_action(doc, testing::with_text(core::ActionKind::InsertText, "Q"), 1, 4,
                               core::AutoPairOptions{false, false, false});
        EXPECT_EQ(annotated(doc), normal_annotated("ab Q#[|]# ab Q#(|)#\nxyz Q#(|)#"));
        // One undo must restore the three replaced words together with their selections, so typing
        // over several cursors has to be a single history entry.
        core::doc_apply_action(doc, core::EditorAction::of(core::ActionKind::Undo), 1, 4,
                               core::AutoPairOptions{false, false, false});
        EXPECT_EQ(annotated(doc), normal_annotated("ab #[xy|]# ab #(xy|)#\nxyz #(xy|)#"));
    }
}

TEST(CursorCommands, SelectAllOccurrencesCutsAtTheCursorLimit)
{
    std::string text;
    for (int i = 0; i < 10'001; ++i)
        text += "ab\n";
    for (const TextForm form : {TextForm::Rope, TextForm::Large}) {
        SCOPED_TRACE(form == TextForm::Rope ? "rope" : "large");
        // The first line is replaced by its marked form, so the text still holds 10,001 matches,
        // more than core::max_cursors. The command reports the failure and yet keeps the
        // selections that fit.
        Document doc = annotated_doc("#[ab|]#\n" + text.substr(3), form);
        EXPECT_EQ(message_id(select_all_occurrences(doc)), "editor-too-many-cursors");
        EXPECT_EQ(core::cursor_collect_selections(doc).ranges.size(), core::max_cursors);
        EXPECT_FALSE(cursors_cap_notice(doc));
    }
}

TEST(CursorCommands, ColumnSelectStepsIntoVirtualSpaceAndOverTabs)
{
    // The block starts at column 2. Row "x" is one column wide and does not reach it, so it gets
    // no cursor, but the block still passes over it to the third row. Two steps right then cover
    // columns 2 to 4.
    Document doc = annotated_doc("ab#[|]#cdef\nx\nabcdefgh\n");
    EXPECT_FALSE(column_select_step(doc, 0, 1, 4));
    EXPECT_FALSE(column_select_step(doc, 0, 1, 4));
    EXPECT_EQ(annotated(doc), normal_annotated("ab#(|)#cdef\nx\nab#[|]#cdefgh\n"));
    EXPECT_FALSE(column_select_step(doc, 1, 0, 4));
    EXPECT_FALSE(column_select_step(doc, 1, 0, 4));
    EXPECT_EQ(annotated(doc), normal_annotated("ab#(cd|)#ef\nx\nab#[cd|]#efgh\n"));
    ASSERT_TRUE(doc.block_selection);
    EXPECT_EQ(doc.block_selection->head_column, DisplayColumn(4));

    // Past the end of a short head line the block grows into the space beyond it.
    Document short_line = annotated_doc("a#[|]#b\nabcdef\n");
    // Three steps from column 1 put the head at column 4, though "ab" ends at column 2. The first
    // row can select just "b", while the longer row below takes the full width, "bcd".
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(column_select_step(short_line, 1, 0, 4));
    EXPECT_EQ(short_line.block_selection->head_column, DisplayColumn(4));
    EXPECT_FALSE(column_select_step(short_line, 0, 1, 4));
    EXPECT_EQ(annotated(short_line), normal_annotated("a#(b|)#\na#[bcd|]#ef\n"));

    // A step that lands inside a tab moves on to its far edge.
    Document tabs = annotated_doc("#[|]#\tx\n");
    // With a tab width of 4 the tab covers columns 0 to 4, so one step right would stop at column
    // 1, inside it.
    EXPECT_FALSE(column_select_step(tabs, 1, 0, 4));
    EXPECT_EQ(tabs.block_selection->head_column, DisplayColumn(4));
    EXPECT_EQ(annotated(tabs), normal_annotated("#[\t|]#x\n"));
}

} // namespace
} // namespace quorv::editor
