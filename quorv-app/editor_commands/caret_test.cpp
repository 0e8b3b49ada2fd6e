/*
 * Checks the scroll positions that follow from moving the caret, the measuring of line widths, and
 * the navigation history. The tests set the view's size by hand, since no window is laid out, and
 * compare exact scroll values wherever the arithmetic allows it. Most steps start from the state
 * the step before left behind, so their order matters.
 */
#include "quorv-app/editor_commands/caret.h"

#include "quorv-app/app/app.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/editor_commands/line_widths.h"
#include "quorv-app/editor_commands/nav_history.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

std::string numbered_lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// Each document gets a fresh id and becomes the active one, which is what the caret functions work
// on.
editor::Document& open_caret_text(WindowState& window, std::string text)
{
    const std::size_t index = editor::docs_insert_open(
        window.docs, editor::doc_new(++window.docs.next_id, core::Rope(std::move(text))));
    window.docs.active = index;
    return window.docs.docs[index];
}

CharIndex line_start(const editor::Document& doc, std::uint64_t line)
{
    return core::text_line_to_char(doc.text, LineIndex(line));
}

TEST(CaretReveal, KeepsOneRowAboveAndTwoBelowInATenRowView)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 180; // ten rows of the 12-px font
    window.layout.text.width = 600;
    editor::Document& doc = open_caret_text(window, numbered_lines(100));
    ASSERT_EQ(editor_view_rows(window), 10U);

    // The last row allowed without scrolling is 0 + 10 - 2 = 8. Row 9 is past it, and 9 - 10 + 2
    // gives 1.
    editor_set_selection(window, line_start(doc, 9), line_start(doc, 9));
    EXPECT_EQ(doc.scroll_top, 1.0) << "row 9 of the view comes to row 8";
    editor_set_selection(window, line_start(doc, 8), line_start(doc, 8));
    EXPECT_EQ(doc.scroll_top, 1.0) << "row 7 of the view stays";

    doc.scroll_top = 50;
    editor_set_selection(window, line_start(doc, 40), line_start(doc, 40));
    EXPECT_EQ(doc.scroll_top, 39.0) << "above the top: one row below the top edge";
    editor_set_selection(window, line_start(doc, 0), line_start(doc, 0));
    EXPECT_EQ(doc.scroll_top, 0.0);
}

TEST(CaretReveal, WrappedTextNeverScrollsSideways)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 180;
    window.layout.text.width = 300;
    const std::string line(400, 'x');
    editor::Document& doc = open_caret_text(window, line + "\n");
    // Column 390 lies far outside a view 300 wide, so the unwrapped line has to scroll.
    const CharIndex far_along = line_start(doc, 0) + CharIndex(390);
    editor_set_selection(window, far_along, far_along);
    EXPECT_GT(doc.scroll_x, 0.0F) << "an unwrapped long line scrolls to its caret";

    // The scroll left over from the step above is what makes the next check count: the reveal must
    // set it back to 0, not merely leave it alone.
    doc.fold_layout.wrap = core::WrapLayout{40, 4, std::nullopt, {}, {}};
    editor_set_selection(window, far_along - CharIndex(1), far_along - CharIndex(1));
    EXPECT_EQ(doc.scroll_x, 0.0F);
}

TEST(CaretReveal, ACaretPastTheLaidOutPartOfALongLineShowsTheLineWhole)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 180;
    window.layout.text.width = 600;
    // A fixed char width makes the pixel positions below computable.
    window.gutter.char_width = 7;
    editor::Document& doc = open_text(window, std::string(30'000, 'x') + "\nshort\n");
    const CharIndex start = line_start(doc, 0);
    // Column 5,000 is under the limit of 10,000 laid-out chars, column 30,000 beyond it.
    editor_set_selection(window, start + CharIndex(5'000), start + CharIndex(5'000));
    EXPECT_FALSE(doc.long_lines.is_long(0)) << "within the laid-out part the line stays cut";

    // End of the line: the caret's column comes into the view's width.
    editor_set_selection(window, start + CharIndex(30'000), start + CharIndex(30'000));
    EXPECT_TRUE(doc.long_lines.is_long(0));
    // The caret stands at 210,000 pixels; it is in view when the scroll is at most that and at
    // least 209,400.
    const float caret_x = 30'000.0F * 7;
    EXPECT_LE(doc.scroll_x, caret_x);
    EXPECT_GE(doc.scroll_x + window.layout.text.width, caret_x);
    // The extent must have been computed from the whole line. One cut at 10,000 chars would end
    // near 70,000 pixels and fall far short.
    EXPECT_GE(editor_horizontal_extent(window), caret_x - window.layout.text.width)
        << "the view may scroll as far as the whole line";
}

TEST(CaretReveal, ScrollToOffsetKeepsOnlyLinesAboveTheLastRow)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 180;
    editor::Document& doc = open_caret_text(window, numbered_lines(100));
    doc.scroll_top = 20;
    // The view shows rows 20 to 29. Row 28 is less than 20 + 10 - 1 and stays, row 29 is not.
    editor_scroll_to_offset(window, 28, KeepVisible::Yes, 1.0F / 3);
    EXPECT_EQ(doc.scroll_top, 20.0);
    editor_scroll_to_offset(window, 29, KeepVisible::Yes, 1.0F / 3);
    // A third of ten rows goes above the line: 29 - 3.33 is about 25.67. The fraction is passed as
    // a float, hence the tolerance.
    EXPECT_NEAR(doc.scroll_top, 29 - 10.0 / 3, 1e-5) << "the last row does not count as shown";

    editor_go_to_selection(window, 0, 2, 3);
    EXPECT_EQ(doc.scroll_top, 0.0);
    EXPECT_EQ(doc.selection, (core::SelRange{CharIndex(2), CharIndex(5)}));
}

TEST(LineWidths, EachLineIsMeasuredOncePerVersion)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 200;
    window.layout.text.width = 100;
    window.gutter.char_width = 10;
    editor::Document& doc = open_caret_text(window, numbered_lines(100) + std::string(40, 'w'));
    // Brings the end of the text into view, where the line of 40 chars stands.
    doc.scroll_top = 95;
    const float extent = editor_horizontal_extent(window);
    const std::uint64_t first = window.editing.widths.measured;
    EXPECT_GT(first, 0U);
    // The widest line decides: 80 + 8 + 400 - 100 = 388.
    EXPECT_EQ(extent, 8 * 10 + 8 + 40 * 10 - 100.0F);
    editor_horizontal_extent(window);
    EXPECT_EQ(window.editing.widths.measured, first) << "same version: nothing measured";

    // An edit on the last line measures that line again, and only it.
    editor_set_selection(window, core::text_len_chars(doc.text), core::text_len_chars(doc.text));
    // The caret is at the end of the text, so the last line grows from 40 to 41 chars.
    editor_apply_action(window, core::EditorAction::insert("w"));
    editor_horizontal_extent(window);
    EXPECT_EQ(window.editing.widths.measured, first + 1);

    // A narrower view changes the extent and measures nothing again.
    window.layout.text.width = 50;
    // The longer line and the narrower view both count: 80 + 8 + 410 - 50 = 448.
    EXPECT_EQ(editor_horizontal_extent(window), 8 * 10 + 8 + 41 * 10 - 50.0F);
    EXPECT_EQ(window.editing.widths.measured, first + 1);
}

TEST(LineWidths, ColumnsOfTabsWideCharsAndTheLayoutLimit)
{
    // The tab after the first column reaches to column 4, and the last char makes it 5.
    EXPECT_EQ(line_display_columns("a\tb", 10, 4), 5U);
    // Each of the two wide chars takes two columns.
    EXPECT_EQ(line_display_columns("\u4e2d\u6587", 10, 4), 4U);
    // Only the first three chars are counted, as the limit of 3 demands.
    EXPECT_EQ(line_display_columns("abcdef", 3, 4), 3U);
    EXPECT_EQ(line_display_columns("\tx", 10, 0), 2U) << "a tab width of 0 counts as 1";
}

TEST(NavHistory, NearMovesUpdateOneEntryAndFarMovesAddOne)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text.height = 200;
    editor::Document& doc = open_caret_text(window, numbered_lines(200));
    // The caret moves first and is recorded afterwards, as one visit.
    auto go = [&](std::uint64_t line) {
        editor_set_selection(window, line_start(doc, line), line_start(doc, line));
        nav_history_record(window);
    };
    go(0);
    go(5);
    go(13);
    ASSERT_EQ(window.editing.nav.entries.size(), 1U);
    EXPECT_EQ(window.editing.nav.entries[0].line, 13U);
    go(24);
    ASSERT_EQ(window.editing.nav.entries.size(), 2U);
    go(100);
    go(150);
    ASSERT_EQ(window.editing.nav.entries.size(), 4U);

    // The entries are 13, 24, 100 and 150, so two steps back from 150 lead to 24.
    nav_history_step(window, NavDirection::Back);
    nav_history_step(window, NavDirection::Back);
    EXPECT_EQ(core::text_char_to_line(doc.text, doc.selection.head), LineIndex(24));
    // Recording after stepping back drops 100 and 150 and adds 60, which leaves 13, 24 and 60. The
    // step forward then has nowhere to go.
    go(60);
    EXPECT_EQ(window.editing.nav.entries.size(), 3U) << "the forward entries are gone";
    nav_history_step(window, NavDirection::Forward);
    EXPECT_EQ(core::text_char_to_line(doc.text, doc.selection.head), LineIndex(60));

    // Neighbouring targets are 12 lines apart, or 188 where the count wraps at 200, so no move is
    // near enough to update an entry, and the list has to stop at its limit.
    for (std::uint64_t line = 0; line < 60 * 12; line += 12)
        go(line % 200);
    EXPECT_EQ(window.editing.nav.entries.size(), k_nav_history_limit);
}

TEST(NavHistory, EntriesOfVanishedDocumentsAreSkipped)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& gone = open_caret_text(window, numbered_lines(10));
    // No file exists at the path, so the entry cannot be brought back by opening the document
    // again once its tab is closed.
    gone.path = "/nonexistent/quorv-nav-test.txt";
    nav_history_record(window);
    const std::size_t gone_index = *window.docs.active;
    open_caret_text(window, numbered_lines(10));
    nav_history_record(window);
    ASSERT_EQ(window.editing.nav.entries.size(), 2U);
    ASSERT_TRUE(editor::docs_close_open(window.docs, gone_index).has_value());
    // Closing the first tab moves the later one, so the active index is set again to the last open
    // tab.
    window.docs.active = window.docs.open_count - 1;

    nav_history_step(window, NavDirection::Back);
    // The step finds no living target: the entry of the closed document is removed, and the
    // remaining one becomes current at index 0.
    EXPECT_EQ(window.editing.nav.entries.size(), 1U);
    EXPECT_EQ(window.editing.nav.current, 0U);
}

} // namespace
} // namespace quorv::app
