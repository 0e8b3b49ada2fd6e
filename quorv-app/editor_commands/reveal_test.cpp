/*
 * Checks the direct reveal against exact caret and scroll values, and the deferred one against a
 * document whose load flag is switched by hand. Both build a window without a real view and set
 * only the text height, from which the row count follows.
 */
#include "quorv-app/editor_commands/reveal.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/document_load.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Each line ends in a newline, and the numbers start at 1 to match typed positions.
std::string reveal_lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST(Reveal, CaretGoesToTheLineAndColumnWhichStandsAThirdDownTheView)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 200; // ten rows of 20 px
    const std::size_t index = editor::docs_insert_open(
        window.docs, editor::doc_new(++window.docs.next_id, core::Rope(reveal_lines(100))));
    window.docs.active = index;
    reveal_location_in_active_tab(window, GotoPosition{50, 3, {}, {}});
    const editor::Document& doc = window.docs.docs[index];
    const CharIndex line_start = core::text_line_to_char(doc.text, LineIndex(49));
    EXPECT_EQ(doc.selection, core::SelRange::caret(line_start + CharIndex(2)));
    // Line index 49 has 49 rows before it, and a third of ten rows is rounded down to 3: 49 - 3 =
    // 46.
    EXPECT_EQ(doc.scroll_top, 46.0);

    reveal_location_in_active_tab(window, GotoPosition{2, {}, {}, {}});
    // Here the sum is 1 - 3 = -2, which is raised to 0.
    EXPECT_EQ(window.docs.docs[index].scroll_top, 0.0) << "never above the first line";
}

TEST(Reveal, WaitsForTheDocumentToLoad)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 200;
    const std::size_t first = editor::docs_insert_open(
        window.docs, editor::doc_new(++window.docs.next_id, core::Rope("a\n")));
    const std::size_t pending = editor::docs_insert_open(
        window.docs, editor::doc_new(++window.docs.next_id, core::Rope(reveal_lines(20))));
    window.docs.docs[pending].load_pending = true;
    window.docs.active = first;
    const std::uint64_t id = window.docs.docs[pending].id;
    reveal_after_load(window, id, GotoPosition{5, {}, {}, {}});
    EXPECT_EQ(window.docs.active, first) << "nothing happens before the load";

    // With the flag still set, this call must leave the action in the queue; after the flag is
    // cleared, the same call runs and removes it.
    handle_document_loaded(window);
    EXPECT_EQ(window.loads.waiting.size(), 1U) << "still loading";
    window.docs.docs[pending].load_pending = false;
    handle_document_loaded(window);
    EXPECT_TRUE(window.loads.waiting.empty());
    EXPECT_EQ(window.docs.active, pending);
    EXPECT_EQ(window.docs.docs[pending].selection.head,
              core::text_line_to_char(window.docs.docs[pending].text, LineIndex(4)));
}

} // namespace
} // namespace quorv::app
