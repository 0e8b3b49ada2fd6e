/*
 * Checks the renumbering on real documents and the prefix parser on single lines. The document
 * tests go through one helper that applies an edit and then renumbers from the version before it,
 * the order the function relies on. They compare the whole text or its tail, and the table test
 * also undoes once to show that both changes form a single step.
 */
#include "quorv-app/editor_commands/list_numbering.h"

#include "quorv-core/editing/history.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/document/document.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

std::string numbered_text(const editor::Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

/// Replaces [from, to) of the document's text, then renumbers from the version before.
void change(editor::Document& doc, std::uint64_t from, std::uint64_t to, std::string text)
{
    // Must be read before the transaction, since it marks the point from which changes are looked
    // up.
    const std::uint64_t before = doc.version;
    core::HistoryEntry entry;
    entry.edits.push_back(
        core::Edit{core::text_slice_to_string(doc.text, CharIndex(from), CharIndex(to)),
                   std::move(text), CharIndex(from)});
    entry.after_primary = core::SelRange::caret(CharIndex(from));
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
    md_renumber_ordered_lists(doc, before);
}

TEST(ListNumbering, RenumbersTheLevelAfterAChangeInOneUndoStep)
{
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t from;
        std::uint64_t to;
        std::string inserted;
        std::string expected;
    };
    // Each unquoted top-level line such as "1. a" takes 5 chars with its line break, so [5, 10) is
    // the second line; inside the quote a line takes 7, hence [7, 14).
    const Case cases[] = {
        {"a deleted item closes the gap", "1. a\n2. b\n3. c\n4. d\n", 5, 10, "",
         "1. a\n2. c\n3. d\n"},
        {"nested items keep their numbers", "1. a\n   1. x\n   5. y\n2. b\n", 0, 0, "1. n\n",
         "1. n\n2. a\n   1. x\n   5. y\n3. b\n"},
        {"numbering continues from the nearest item, not the first", "1. a\n5. b\n6. c\n9. d\n", 10,
         15, "", "1. a\n5. b\n6. d\n"},
        {"another delimiter ends the level", "1) a\n2) b\n3) c\n7. d\n", 5, 10, "",
         "1) a\n2) c\n7. d\n"},
        {"inside a quote", "> 1. a\n> 2. b\n> 3. c\n", 7, 14, "", "> 1. a\n> 2. c\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor::Document doc = editor::doc_new(1, core::Rope(c.text));
        change(doc, c.from, c.to, c.inserted);
        EXPECT_EQ(numbered_text(doc), c.expected);
        core::doc_undo(doc);
        EXPECT_EQ(numbered_text(doc), c.text) << "one undo takes back the change and the numbers";
    }
}

TEST(ListNumbering, AnItemFurtherThanTwoHundredLinesUpStartsNothing)
{
    std::string text = "1. a\n";
    for (int i = 0; i < 200; ++i)
        text += "\n";
    text += "5. b\n9. c\n";
    editor::Document doc = editor::doc_new(1, core::Rope(text));
    const std::uint64_t line_b = 201;
    const std::uint64_t at = core::text_line_to_char(doc.text, LineIndex(line_b)).value();
    // Writes the same digit again: the text stays equal, but the line is recorded as changed.
    change(doc, at, at + 1, "5");
    EXPECT_EQ(numbered_text(doc).substr(text.size() - 10), "5. b\n6. c\n")
        << "the changed item starts its own numbering";
}

TEST(ListNumbering, LinePrefixes)
{
    // One space after the first ">" belongs to the quote and the second is skipped on the way to
    // the next ">". The marker "12)" makes 3 bytes.
    const MdLinePrefix ordinal = md_parse_line_prefix(">  > 12) x");
    EXPECT_EQ(ordinal.quote_depth, 2U);
    EXPECT_TRUE(ordinal.item);
    EXPECT_EQ(ordinal.number, 12U);
    EXPECT_EQ(ordinal.delimiter, ')');
    EXPECT_EQ(ordinal.marker_length, 3U);
    EXPECT_FALSE(md_parse_line_prefix("1.x").item);
    EXPECT_FALSE(md_parse_line_prefix("-x").item);
    EXPECT_EQ(md_parse_line_prefix("\t- x").indent, 4U);
}

} // namespace
} // namespace quorv::app
