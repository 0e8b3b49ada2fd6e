/*
 * Checks the conversion through the document call rather than the edit list, so text, return
 * value, indentation choice, selection and undo are seen together. A table covers both directions
 * at width 4, and separate tests cover the single undo step and a read-only document.
 */
#include "quorv-editor/editing/indent_convert.h"

#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/document/document.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

std::string text_of(const core::Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

TEST(IndentConvert, RewritesEachLineByItsColumns)
{
    struct Case {
        const char* name;
        bool to_tabs;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"six spaces give a tab and two", true, "      x\n", "\t  x\n"},
        {"a tab and fewer than a step of spaces stay", true, "\t  x\n", "\t  x\n"},
        {"spaces then a tab reach the tab stop", true, "  \tx\n", "\tx\n"},
        {"fewer spaces than a step stay", true, "  x\n", "  x\n"},
        {"blank-only lines convert too", true, "        \n", "\t\t\n"},
        {"later lines keep their places", true, "    a\n        b\nc\n", "\ta\n\t\tb\nc\n"},
        {"tabs become their columns", false, "\t  x\n\t\ty\n", "      x\n        y\n"},
        {"a space before a tab counts to the stop", false, " \tx\n", "    x\n"},
        {"spaces alone stay", false, "   x\n", "   x\n"},
    };
    for (const Case& c : cases) {
        // Names the failing row, since the checks below are shared by the whole table.
        SCOPED_TRACE(c.name);
        Document doc = doc_new(1, core::Rope(c.before));
        const bool changed = doc_convert_indentation(doc, c.to_tabs, 4);
        EXPECT_EQ(text_of(doc), c.after);
        // The return value must agree with the text: rows whose text stays the same expect false,
        // yet the indentation choice below is set for them too.
        EXPECT_EQ(changed, c.before != c.after);
        ASSERT_TRUE(doc.indent_override.has_value());
        EXPECT_EQ(doc.indent_override->kind,
                  c.to_tabs ? core::IndentKind::Tabs : core::IndentKind::Spaces);
    }
}

TEST(IndentConvert, IsOneUndoStepAndCarriesTheCaret)
{
    Document doc = doc_new(1, core::Rope("    a\n    b\n        c\n"));
    // The caret after "b".
    doc.selection = core::SelRange::caret(CharIndex(11));
    ASSERT_TRUE(doc_convert_indentation(doc, true, 4));
    EXPECT_EQ(text_of(doc), "\ta\n\tb\n\t\tc\n");
    EXPECT_EQ(doc.selection.head, CharIndex(5));
    ASSERT_TRUE(core::doc_undo(doc));
    EXPECT_EQ(text_of(doc), "    a\n    b\n        c\n");
    // A second undo finds nothing, which shows that the three line edits went in as one history
    // entry.
    EXPECT_FALSE(core::doc_undo(doc));
}

TEST(IndentConvert, ReadOnlyDocumentKeepsItsText)
{
    Document doc = doc_new(1, core::Rope("    a\n"));
    doc.read_only = true;
    (void)doc_convert_indentation(doc, true, 4);
    // The conversion call has no read-only check of its own, so this holds only through the calls
    // it makes.
    EXPECT_EQ(text_of(doc), "    a\n");
}

} // namespace
} // namespace quorv::editor
