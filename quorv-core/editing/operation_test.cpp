/*
 * Checks how one editor action becomes a history entry, and how caret steps, character classes and
 * selection merging come out. Texts carry their selection as markup: #[|]# is a caret and #[abc|]#
 * a selection with its head at the end. The entry tests parse such a text, ask edit_op_transform
 * for an entry, replay its edits and print the result with the new selection, so one string
 * comparison covers both. The movement tests call the functions directly with char offsets.
 */
#include "quorv-core/editing/operation.h"

#include "quorv-core/editing/movement.h"
#include "quorv-core/testing/annotated.h"
#include "quorv-core/testing/editor_actions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using testing::act;
using testing::AnnotatedText;
using testing::format_annotated;
using testing::parse_annotated;

EditLanguage language_named(const std::string& id)
{
    EditLanguage language;
    language.id = id;
    if (id == "python") {
        language.single_quote_strings = true;
        // These letters let a quote pair although a letter stands before it: (f followed by a
        // double quote gives a pair, while (elf does not, as the f there ends a longer word.
        language.string_prefixes = {"f", "b", "u", "r"};
        language.indent_after = {':', '(', '[', '{'};
    } else if (id == "markdown") {
        language.prose_pairs = true;
        language.surround = {'*', '_', '~', '$'};
    } else if (id == "html") {
        language.markup = true;
        language.indent_after = {'{', '(', '['};
    }
    return language;
}

// Applies the action's entry to a copy of the text, as the dispatch would.
std::string run(const std::string& language, const std::string& annotated, EditorAction action,
                AutoPairOptions pairs = {})
{
    const AnnotatedText parsed = parse_annotated(annotated);
    Document doc = doc_new(DocText(Rope(parsed.text)));
    doc.language = language_named(language);
    const auto& range = parsed.ranges.at(parsed.primary);
    doc.selection = {CharIndex(range.anchor), CharIndex(range.head)};
    const std::optional<HistoryEntry> entry = edit_op_transform(doc, action, 4, pairs);
    // A missing entry is reported as a word of its own, which keeps it apart from an entry without
    // edits, such as stepping over a closing bracket.
    if (!entry)
        return "nothing";
    // Edits are replayed in list order, each on the text the earlier ones left, so their starts
    // must be given in that order too.
    for (const Edit& edit : entry->edits)
        text_replace(doc.text, edit.start, chars_of(edit.removed), edit.inserted);
    AnnotatedText out;
    out.text = text_slice_to_string(doc.text, CharIndex(0), text_len_chars(doc.text));
    out.ranges.push_back({entry->after_primary.anchor.value(), entry->after_primary.head.value()});
    return format_annotated(out);
}

// Sends the expected text through the same parser and printer as the result, so a difference in
// how the markup is spelled does not fail a case.
std::string normal_form(const std::string& annotated)
{
    return format_annotated(parse_annotated(annotated));
}

TEST(Operation, ComputesEntries)
{
    struct Case {
        const char* name;
        const char* language;
        const char* before;
        EditorAction action;
        const char* after;
    };
    // Widths follow the 4 passed by run: after six chars a tab adds two spaces to reach column 8,
    // and after eight it adds a full four.
    const std::vector<Case> cases = {
        {"paren before a letter", "c", "#[|]#x", EditorAction::insert("("), "(#[|]#x"},
        {"paren before a space", "c", "#[|]# x", EditorAction::insert("("), "(#[|]#) x"},
        {"apostrophe in c is alone", "c", "#[|]#", EditorAction::insert("'"), "'#[|]#"},
        {"apostrophe pairs in python", "python", "#[|]#", EditorAction::insert("'"), "'#[|]#'"},
        {"not after a letter", "python", "a#[|]#", EditorAction::insert("'"), "a'#[|]#"},
        {"after a string prefix", "python", "(f#[|]#)", EditorAction::insert("\""), "(f\"#[|]#\")"},
        {"not after a word ending in f", "python", "(elf#[|]#)", EditorAction::insert("\""),
         "(elf\"#[|]#)"},
        {"wrap a selection", "c", "#[abc|]#", EditorAction::insert("("), "(#[abc|]#)"},
        {"markdown surrounds", "markdown", "#[abc|]#", EditorAction::insert("*"), "*#[abc|]#*"},
        {"python replaces", "python", "#[abc|]#", EditorAction::insert("*"), "*#[|]#"},
        {"cjk pair in markdown", "markdown", "#[|]# ", EditorAction::insert("\xE3\x80\x8C"),
         "\xE3\x80\x8C#[|]#\xE3\x80\x8D "},
        {"paren inside a string", "c", "f(\"a#[|]#\")", EditorAction::insert("("),
         "f(\"a(#[|]#)\")"},
        {"crlf payload", "c", "#[|]#", EditorAction::insert("a\r\nb\rc"), "a\nb\nc#[|]#"},
        {"tab to the next stop", "c", "abcdef#[|]#", act(ActionKind::Tab), "abcdef  #[|]#"},
        {"tab at a stop", "c", "abcdefgh#[|]#", act(ActionKind::Tab), "abcdefgh    #[|]#"},
        {"line break keeps the caret", "c", "ab#[|]#cd", act(ActionKind::InsertLineBreak),
         "ab#[|]#\ncd"},
        {"newline after a comma in a call", "python", "f(a,#[|]#", act(ActionKind::Newline),
         "f(a,\n    #[|]#"},
        {"newline at column 0", "c", "#[|]#  x", act(ActionKind::Newline), "\n#[|]#  x"},
        {"newline after an open div", "html", "  <div>#[|]#", act(ActionKind::Newline),
         "  <div>\n      #[|]#"},
        {"newline before its closing tag", "html", "<DIV>#[|]#</div>", act(ActionKind::Newline),
         "<DIV>\n#[|]#</div>"},
        {"newline after br", "html", "<br>#[|]#", act(ActionKind::Newline), "<br>\n#[|]#"},
        {"backspace to an indent stop", "c", "      #[|]#x", act(ActionKind::DeleteLeft),
         "    #[|]#x"},
        {"backspace with a tab", "c", " \t #[|]#x", act(ActionKind::DeleteLeft), " \t#[|]#x"},
        {"backspace crlf as one", "c", "a\r\n#[|]#b", act(ActionKind::DeleteLeft), "a#[|]#b"},
        {"quote after a letter", "c", "a\"#[|]#\"", act(ActionKind::DeleteLeft), "a#[|]#\""},
        {"word backspace keeps pairs", "c", "ab(#[|]#)",
         act(ActionKind::DeleteLeft, StepUnit::Word), "ab#[|]#)"},
        {"delete at the end", "c", "ab#[|]#", act(ActionKind::DeleteRight), "nothing"},
        {"backspace at the start", "c", "#[|]#ab", act(ActionKind::DeleteLeft), "nothing"},
        {"delete all left joins lines", "c", "a\n#[|]#b", act(ActionKind::DeleteAllLeft),
         "a#[|]#b"},
        {"outdent", "c", "#[      a\n\tb\nc|]#", act(ActionKind::OutdentLines), "#[  a\nb\nc|]#"},
        {"delete line keeps the column", "c", "abcdefg#[|]#h\nabc", act(ActionKind::DeleteLine),
         "abc#[|]#"},
        {"delete the last line", "c", "a\nb#[|]#", act(ActionKind::DeleteLine), "a#[|]#"},
        {"delete on empty text", "c", "#[|]#", act(ActionKind::DeleteLine), "nothing"},
        {"move down at the end", "c", "a\nb#[|]#", act(ActionKind::MoveLines, LineDirection::Down),
         "nothing"},
        {"copy up stays on the upper", "c", "a#[|]#b",
         act(ActionKind::CopyLines, LineDirection::Up), "a#[|]#b\nab"},
        {"join strips blanks", "c", "a#[|]#  \n   b  ", act(ActionKind::JoinLines), "a#[|]# b  "},
        {"insert above copies indent", "c", "\t  x#[|]#",
         act(ActionKind::InsertLine, LineDirection::Up), "\t  #[|]#\n\t  x"},
        {"selection to column 0 leaves the line", "c", "a\n#[b\n|]#c",
         act(ActionKind::MoveLines, LineDirection::Down), "a\nc\n#[b|]#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The word for a missing entry has no selection markup, so it is compared as it is instead
        // of being parsed.
        const std::string expected =
            std::string(c.after) == "nothing" ? "nothing" : normal_form(c.after);
        EXPECT_EQ(run(c.language, c.before, c.action), expected);
    }
}

TEST(Operation, AutoPairSettings)
{
    // Turns brackets off and leaves the other two settings unset, which counts as on.
    const AutoPairOptions off{false, std::nullopt, std::nullopt};
    EXPECT_EQ(run("c", "#[|]#", EditorAction::insert("("), off), normal_form("(#[|]#"));
    // The setting governs typing at a caret; a selection is still wrapped.
    EXPECT_EQ(run("c", "#[ab|]#", EditorAction::insert("("), off), normal_form("(#[ab|]#)"));
    // With brackets off, backspace between ( and ) removes just the opening one instead of the
    // pair.
    EXPECT_EQ(run("c", "(#[|]#)", act(ActionKind::DeleteLeft), off), normal_form("#[|]#)"));
}

TEST(Movement, StepsByGraphemeAndWord)
{
    // Ten chars: e, a combining accent and x at 0 to 2, CR and LF at 3 and 4, then "let x" from 5
    // to 9. Offsets 3 and 5 are thus the two sides of one line break.
    const DocText text(Rope("e\xCC\x81x\r\nlet x"));
    EXPECT_EQ(move_next_grapheme(text, CharIndex(0)), CharIndex(2));
    EXPECT_EQ(move_prev_grapheme(text, CharIndex(5)), CharIndex(3));
    EXPECT_EQ(move_next_grapheme(text, CharIndex(3)), CharIndex(5));
    EXPECT_EQ(move_prev_grapheme(text, CharIndex(0)), CharIndex(0));
    EXPECT_EQ(move_next_grapheme(text, CharIndex(10)), CharIndex(10));
    EXPECT_EQ(move_word_left(text, CharIndex(10)), CharIndex(9));
    EXPECT_EQ(move_word_left(text, CharIndex(5)), CharIndex(3));

    // The a and its 70 marks are 71 chars, but the step is expected to stop at 64, so an overlong
    // cluster takes more than one step to cross.
    std::string marks = "a";
    for (int i = 0; i < 70; ++i)
        marks += "\xCC\x81";
    EXPECT_EQ(move_next_grapheme(DocText(Rope(marks)), CharIndex(0)), CharIndex(64));

    // From 2 the word step crosses both blanks and then cd, ending at 6. Going left, blanks with
    // no word before them are crossed to 0, and in foo.bar the step from the end stops after the
    // dot.
    const DocText words(Rope("ab  cd ef"));
    EXPECT_EQ(move_word_right(words, CharIndex(2)), CharIndex(6));
    EXPECT_EQ(move_word_left(DocText(Rope("    x")), CharIndex(4)), CharIndex(0));
    EXPECT_EQ(move_word_left(DocText(Rope("foo.bar")), CharIndex(7)), CharIndex(4));

    EXPECT_EQ(char_word_class(0x3000), CharClass::Space);
    EXPECT_EQ(char_word_class(0xE9), CharClass::Word);
    EXPECT_EQ(char_word_class(0x30FB), CharClass::Punctuation);
    EXPECT_EQ(char_word_class(0x4E00), CharClass::Han);
    EXPECT_EQ(char_word_class(0x30FC), CharClass::Katakana);
    EXPECT_EQ(char_word_class(0xAC00), CharClass::Hangul);
}

TEST(Movement, NormalizesSelections)
{
    auto r = [](std::size_t a, std::size_t h) {
        return SelRange{CharIndex(a), CharIndex(h)};
    };
    // A caret on the edge of a range is absorbed by it, whereas two ranges that merely touch, as 1
    // to 3 and 3 to 6 do, stay apart.
    EXPECT_EQ(selection_normalize({r(5, 5), r(2, 5)}, 0).ranges, (std::vector<SelRange>{r(2, 5)}));
    EXPECT_EQ(selection_normalize({r(1, 3), r(3, 6)}, 0).ranges.size(), 2u);
    // 4 to 8 and 2 to 6 overlap and join to 2 to 8. The result runs backward, as the primary range
    // did, so its anchor is 8 and its head 2.
    const Selection merged = selection_normalize({r(8, 4), r(2, 6)}, 0);
    EXPECT_EQ(merged.ranges, (std::vector<SelRange>{r(8, 2)}));
    EXPECT_EQ(merged.primary, 0u);
}

} // namespace
} // namespace quorv::core
