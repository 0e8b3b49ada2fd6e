/*
 * Checks paste and drop results on annotated texts, where "#[" and "]#" enclose the primary
 * selection and "|" marks its head. Each row runs an operation on an input through the shared
 * helper and compares the text and selection that come out, or "(none)" when no entry was made.
 */
#include "quorv-core/editing/transform/paste.h"

#include "quorv-core/editing/transform/transform_testing.h"

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using testing_support::Operation;
using testing_support::run;

Operation paste(std::string text)
{
    // The lambda owns a copy of the text because it runs after paste() has returned.
    return [text](const Document& doc) {
        return std::optional(paste_text(doc, text));
    };
}

TEST(Paste, ReindentsIntoTheCaretIndentation)
{
    const std::string block = "    if a:\n        b\n";
    struct Case {
        const char* name;
        Operation operation;
        const char* input;
        const char* expected;
    };
    // "column 0" and "after text" fail the blank-prefix test and "single line" the line-break
    // test, so their text goes in untouched. In the selection row the prefix is the two spaces
    // before "sel", which "q" receives in place of its own two.
    const Case cases[] = {
        {"inside indentation", paste(block), "x\n    #[|]#\ny",
         "x\n    if a:\n        b\n#[|]#\ny"},
        {"deeper caret indentation", paste(block), "\t#[|]#", "\tif a:\n\t    b\n#[|]#"},
        {"column 0", paste(block), "#[|]#", "    if a:\n        b\n#[|]#"},
        {"after text", paste(block), "  x#[|]#", "  x    if a:\n        b\n#[|]#"},
        {"single line", paste("    one"), "  #[|]#", "      one#[|]#"},
        {"first piece starts with a letter", paste("a\n    b\n"), "  #[|]#", "  a\n    b\n#[|]#"},
        {"blank lines lose their blanks", paste("  a\n   \n  b"), "    #[|]#",
         "    a\n\n    b#[|]#"},
        {"a selection is replaced", paste("  p\n  q"), "  #[sel|]#", "  p\n  q#[|]#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.operation, c.input), c.expected);
    }
}

TEST(Paste, LinesAndDrops)
{
    const Operation lines = [](const Document& doc) {
        return std::optional(paste_lines(doc, "x\n"));
    };
    const auto drop = [](DropMode mode, std::size_t target) -> Operation {
        return [=](const Document& doc) {
            return drop_text(doc, mode, CharIndex(target));
        };
    };
    struct Case {
        const char* name;
        Operation operation;
        const char* input;
        const char* expected;
    };
    // Targets count chars of the text without its markers, before the drop. "ab cd" has 5, so 5 is
    // its end and 9 lies beyond it; the two rows at target 2 pin the difference between moving and
    // copying onto an edge.
    const Case cases[] = {
        {"whole lines go above the caret line", lines, "a\nb\nc#[|]#c\n", "a\nb\nx\nc#[|]#c\n"},
        {"move to the line end", drop(DropMode::Move, 5), "#[ab|]# cd", " cd#[ab|]#"},
        {"copy to the line end", drop(DropMode::Copy, 5), "#[ab|]# cd", "ab cd#[ab|]#"},
        {"move backwards", drop(DropMode::Move, 0), "ab #[cd|]#", "#[cd|]#ab "},
        {"move onto an edge does nothing", drop(DropMode::Move, 2), "#[ab|]# cd", "(none)"},
        {"copy onto an edge copies", drop(DropMode::Copy, 2), "#[ab|]# cd", "ab#[ab|]# cd"},
        {"copy inside does nothing", drop(DropMode::Copy, 1), "#[ab|]# cd", "(none)"},
        {"past the end does nothing", drop(DropMode::Copy, 9), "#[ab|]# cd", "(none)"},
        {"a caret does nothing", drop(DropMode::Copy, 3), "#[|]#ab cd", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.operation, c.input), c.expected);
    }
}

} // namespace
} // namespace quorv::core
