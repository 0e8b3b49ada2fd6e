/*
 * Exercises go to definition and find references on real files in a temporary folder, from the
 * command down to the selected text or the listed rows. The fixture puts documents straight into
 * the window's set and makes that folder the workspace. Because searches and loads run inline
 * here, the outcome of a command can be checked as soon as it returns. Each test opens a document
 * with its caret on a name, runs a command, then looks at the active document, the menu or the
 * messages.
 */
#include "quorv-app/definitions/definitions.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/window_system.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/panes/document_set.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

class Definitions : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        window.docs.workspace = editor::Workspace{dir.path().string(), {}};
    }

    /// Opens `text` as the file at `relative` with the caret before `at`.
    editor::Document& open(const std::string& relative, std::string_view text, std::string_view at)
    {
        // The file on disk and the open document get the same text, so a search of the folder and
        // the editor agree on positions.
        const fs::path path = dir.write(relative, std::string(text));
        editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope(text));
        doc.path = path.string();
        editor::doc_detect_language(doc, path.filename().string());
        // The needle must occur in the text. Its byte offset serves as a char index, which holds
        // because these texts are ASCII.
        doc.selection = core::SelRange::caret(CharIndex(text.find(at)));
        const std::size_t index = editor::docs_insert_open(window.docs, std::move(doc));
        window.docs.active = index;
        return window.docs.docs[index];
    }

    // Needs an active document, so a test calls it only after opening one.
    const editor::Document& active() const { return window.docs.docs[*window.docs.active]; }
    std::string selected() const
    {
        return core::text_slice_to_string(active().text, active().selection.lower(),
                                          active().selection.upper());
    }

    quorv::testing::TempDir dir;
    // Without an event loop the searches and loads run inline.
    App app{nullptr};
    WindowState& window = app_add_window(app);
};

TEST_F(Definitions, TheTextSearchFindsTheDefinitionInAnotherFile)
{
    struct Case {
        std::string definition_file;
        std::string definition;
        std::string use_file;
        std::string use;
        std::string name;
        std::uint64_t line;
    };
    const Case cases[] = {
        {"lib/util.py", "import os\n\ndef helper(x):\n    return x\n", "main.py",
         "from lib.util import helper\nprint(helper(1))\n", "helper", 2},
        {"src/shape.ts", "export function area(r: number) {\n  return r * r;\n}\n", "src/app.ts",
         "import { area } from './shape';\nconsole.log(area(2));\n", "area", 0},
        {"pkg/calc.go", "package pkg\n\nfunc Sum(a, b int) int {\n\treturn a + b\n}\n", "main.go",
         "package main\n\nfunc main() {\n\tpkg.Sum(1, 2)\n}\n", "Sum", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use_file);
        dir.write(c.definition_file, c.definition);
        // Cutting from the last occurrence gives a needle that matches the call and not the
        // import: for main.py it is "helper(1))" with its newline, while the import has the bare
        // name.
        const std::string use = c.use.substr(c.use.rfind(c.name));
        open(c.use_file, c.use, use);
        cmd_go_to_definition(window);
        ASSERT_TRUE(active().path);
        EXPECT_EQ(*active().path, (dir.path() / c.definition_file).string());
        EXPECT_EQ(selected(), c.name);
        EXPECT_EQ(core::text_char_to_line(active().text, active().selection.head).value(), c.line);
    }
}

TEST_F(Definitions, SeveralPlacesOpenAMenuAndPunctuationIsNoName)
{
    dir.write("a.py", "def run():\n    pass\n");
    dir.write("b.py", "def run():\n    pass\n");
    // This file only calls the name and two others define it, so there is no single place to jump
    // to.
    open("main.py", "run()\n", "run");
    cmd_go_to_definition(window);
    ASSERT_TRUE(window.choice_menu);
    ASSERT_EQ(window.choice_menu->rows.size(), 2u);
    EXPECT_EQ(window.choice_menu->rows[1].label, "b.py:1");
    EXPECT_EQ(window.choice_menu->rows[1].detail, "def run():");
    // Down moves from the first row to the second, and Enter then goes there and closes the menu.
    ASSERT_TRUE(choice_menu_key(window, testing::key_press(key::down)));
    ASSERT_TRUE(choice_menu_key(window, testing::key_press(key::enter)));
    EXPECT_FALSE(window.choice_menu);
    EXPECT_EQ(*active().path, (dir.path() / "b.py").string());
    EXPECT_EQ(selected(), "run");

    // Not a name: said in a card at the caret, not in a notice.
    open("c.py", "x = (1 + 2)\n", "+");
    // Cleared first so that a message left by the earlier steps cannot be taken for one from this
    // command.
    window.notices.status.reset();
    cmd_go_to_definition(window);
    EXPECT_FALSE(window.choice_menu);
    EXPECT_FALSE(window.notices.status);
    ASSERT_TRUE(window.editing.caret_hint);
    EXPECT_FALSE(window.editing.caret_hint->text.empty());
}

TEST_F(Definitions, ReferencesListOtherUsesAcrossTheFolder)
{
    dir.write("lib.py", "def total(xs):\n    return sum(xs)\n");
    dir.write("use.py", "from lib import total\nprint(total([1]), total([2]))\n");
    open("lib.py", "def total(xs):\n    return sum(xs)\n", "total");
    cmd_find_references(window);
    ASSERT_TRUE(window.choice_menu);
    // The definition in lib.py, where the caret stands, must not be listed. Searching backwards
    // from position 0 makes this a prefix test.
    for (const ChoiceRow& row : window.choice_menu->rows)
        EXPECT_EQ(row.label.rfind("use.py:", 0), 0u) << row.label;

    // The document stays open with its caret on a name, so the missing folder alone decides the
    // second outcome.
    window.docs.workspace.reset();
    window.choice_menu.reset();
    window.notices.status.reset();
    cmd_find_references(window);
    EXPECT_FALSE(window.choice_menu);
    EXPECT_TRUE(window.notices.status);
}

} // namespace
} // namespace quorv::app
