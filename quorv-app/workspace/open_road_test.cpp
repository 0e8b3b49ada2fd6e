/*
 * Opens real files from a temporary folder through the public calls and the window's commands,
 * then checks the order of the tabs, the histories and the caret. Most tests share a fixture whose
 * window has preview clicks on and whose documents can be used right after opening. Two tests
 * build a window with held jobs instead, to look at the time between asking for a read and getting
 * its text. The last one follows a document through split panes, where closing a tab can also
 * remove its pane.
 */
#include "quorv-app/workspace/open_road.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/tabs/tab_actions.h"
#include "quorv-app/tabs/tab_close.h"
#include "quorv-app/tabs/tab_row_state.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/workspace/pane_commands.h"
#include "quorv-app/workspace/tab_switch.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/panes/pane_layout.h"
#include "quorv-editor/panes/panes.h"
#include "quorv-i18n/localization.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorv::app {
namespace {

// Gives each test its own folder, app and window. The order of the members matters: `window`
// refers to a window added to `app`, so `app` has to be built first, and `dir`, declared before
// both, is destroyed last.
class OpenRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The open calls assert that they run on the event-loop thread, so the test's thread takes
        // that role before any test body starts.
        testing::use_test_thread_as_event_loop();
        auto config = std::make_shared<config::Config>();
        config->tree_preview_on_click = true;
        window.config = config;
    }

    // Returns the full path of the written file. Calling it again with the same name changes the
    // text on disk, which the caret test uses to shorten a file.
    std::string file(const std::string& name, const std::string& text = "text")
    {
        return dir.write(name, text).string();
    }

    // Names the open tabs in row order and leaves out documents past open_count; a tab without a
    // path is listed as "untitled".
    std::vector<std::string> tab_names() const
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < window.docs.open_count; ++i)
            names.push_back(window.docs.docs[i].path
                                ? std::filesystem::path(*window.docs.docs[i].path).filename()
                                : "untitled");
        return names;
    }

    editor::Document& active()
    {
        // Needs an active tab, as the optional is dereferenced without a check.
        return window.docs.docs.at(*window.docs.active);
    }

    void type(editor::Document& doc, const char* text)
    {
        // A transaction fills the undo history, which is what decides whether a tab counts as
        // edited and may no longer be replaced.
        core::doc_apply_transaction(doc, *core::op_insert_text(doc, text, {}),
                                    core::ForceMerge::No);
    }

    quorv::testing::TempDir dir;
    App app{nullptr};
    WindowState& window = app_add_window(app);
};

TEST_F(OpenRoad, PreviewClicksReplaceOneTabInPlaceUntilItIsEdited)
{
    // first.c and last.c are opened for good on either side of the preview, so a replacement that
    // landed at the end of the row would show as a wrong order.
    workspace_open_file_in_tab(window, file("first.c"));
    workspace_open_file_in_tab(window, file("a.c"), {.as_preview = true});
    workspace_open_file_in_tab(window, file("last.c"));
    workspace_open_file_in_tab(window, file("b.c"), {.as_preview = true});
    // b takes a's place, not the end of the row.
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"first.c", "b.c", "last.c"}));
    EXPECT_EQ(window.open_road.preview_tab, active().id);

    // With an edit in its history b.c is not reusable, so the click on c.c drops the preview
    // record and adds a fourth tab.
    type(active(), "x");
    workspace_open_file_in_tab(window, file("c.c"), {.as_preview = true});
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"first.c", "b.c", "last.c", "c.c"}));
    EXPECT_EQ(window.open_road.preview_tab, active().id);

    // Opening the preview's file for good keeps the tab as an ordinary one.
    workspace_open_file_in_tab(window, *active().path);
    EXPECT_FALSE(window.open_road.preview_tab);
    // c.c is an ordinary tab by now, so d.c replaces nothing and comes fifth.
    workspace_open_file_in_tab(window, file("d.c"), {.as_preview = true});
    EXPECT_EQ(tab_names().size(), 5u);
}

TEST_F(OpenRoad, WithPreviewTabsOffAClickNeverReplacesATab)
{
    // A default config leaves the preview option unset, which counts as off.
    window.config = std::make_shared<config::Config>();
    workspace_open_file_in_tab(window, file("a.c"), {.as_preview = true});
    // The first click did record a.c as the preview; this one finds it not reusable because of the
    // setting and adds b.c beside it.
    workspace_open_file_in_tab(window, file("b.c"), {.as_preview = true});
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"a.c", "b.c"}));
}

TEST_F(OpenRoad, TheStartUpTabGivesWayInPlaceUnlessTypedIn)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        // Each round starts from an empty set; a tab left from the first would make the start-up
        // tab of the second one of two, and so not replaceable.
        window.docs = {};
        window.docs.active = editor::docs_insert_open(
            window.docs, editor::doc_new(++window.docs.next_id, core::Rope()));
        // Replacement goes by this recorded id, not by the tab being untitled.
        window.startup_untitled_document = active().id;
        if (typed)
            type(active(), "x");
        workspace_open_file_in_tab(window, file("a.c"));
        const std::vector<std::string> expected =
            typed ? std::vector<std::string>{"untitled", "a.c"} : std::vector<std::string>{"a.c"};
        EXPECT_EQ(tab_names(), expected);
        EXPECT_EQ(active().path, (dir.path() / "a.c").string());
    }
}

TEST_F(OpenRoad, OnlyTheTabLeftActiveIsRead)
{
    // Held jobs do not run by themselves, so their number is the number of reads asked for.
    testing::HeldJobs held;
    App queued{std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>())};
    WindowState& lazy = app_add_window(queued);
    lazy.jobs = &held;
    const std::vector<std::string> paths = {file("a.c"), file("b.c"), file("c.c")};
    // All three paths are added as pending, and only then is the active one, c.c at index 2,
    // loaded.
    workspace_open_files_in_tabs(lazy, paths);
    ASSERT_EQ(lazy.docs.open_count, 3u);
    EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(lazy.loads.in_flight.size(), 1u);
    EXPECT_TRUE(lazy.loads.in_flight.contains(lazy.docs.docs[2].id));
    // Showing a tab reads it; showing it again while its read runs starts no second one.
    ASSERT_TRUE(tab_activate_in_pane(lazy, lazy.docs.docs[0].id, lazy.docs.current_pane));
    ASSERT_TRUE(tab_activate_in_pane(lazy, lazy.docs.docs[2].id, lazy.docs.current_pane));
    ASSERT_TRUE(tab_activate_in_pane(lazy, lazy.docs.docs[0].id, lazy.docs.current_pane));
    // One read for c.c from the opening and one for a.c; b.c was never shown and has none.
    EXPECT_EQ(held.size(), 2u);
}

TEST_F(OpenRoad, FoldersAndUntitledNamesNeverBecomeFileTabs)
{
    const std::filesystem::path folder = dir.path() / "sub";
    std::filesystem::create_directory(folder);
    // The folder leaves as a window request, so the set of documents stays empty.
    workspace_open_file_in_tab(window, folder.string());
    EXPECT_EQ(window.docs.open_count, 0u);

    window.docs.active = editor::docs_insert_open(
        window.docs, editor::doc_new(++window.docs.next_id, core::Rope()));
    const std::uint64_t untitled = active().id;
    // The untitled tab stays beside a.c, because it was not recorded as the start-up tab.
    workspace_open_file_in_tab(window, file("a.c"));
    workspace_open_file_in_tab(window, untitled_pseudo_path(untitled));
    EXPECT_EQ(active().id, untitled);
    // No document has this id: the call returns without adding a tab, and the count stays at the
    // untitled one and a.c.
    workspace_open_file_in_tab(window, untitled_pseudo_path(untitled + 100));
    EXPECT_EQ(window.docs.open_count, 2u);
}

TEST(UntitledPseudoPath, ParsesOnlyTheNulPrefixAndADecimalNumber)
{
    using namespace std::string_literals;
    struct Case {
        std::string path;
        std::optional<std::uint64_t> number;
    };
    // The s suffix keeps the leading NUL; as a plain literal the path would be empty. The two long
    // numbers are the largest 64-bit value and the one after it, which overflows.
    const Case cases[] = {
        {"\0untitled-42"s, 42},
        {"\0untitled-+42"s, 42},
        {"\0untitled-18446744073709551615"s, 18446744073709551615ULL},
        {"\0untitled-18446744073709551616"s, std::nullopt},
        {"\0untitled-"s, std::nullopt},
        {"\0untitled--1"s, std::nullopt},
        {"\0untitled-+"s, std::nullopt},
        {"\0untitled-4x"s, std::nullopt},
        {"untitled-42", std::nullopt},
    };
    for (const Case& c : cases) {
        // Leaves out the first character, a NUL in all rows but the last, so that the trace is
        // readable.
        SCOPED_TRACE(c.path.substr(1));
        EXPECT_EQ(parse_untitled_path_number(c.path), c.number);
    }
    EXPECT_EQ(parse_untitled_path_number(untitled_pseudo_path(7)), 7u);
}

TEST_F(OpenRoad, ClosedTabsKeepTheTwentyNewestOncePerPath)
{
    for (int i = 0; i < 25; ++i) {
        workspace_open_file_in_tab(window, file("f" + std::to_string(i)));
        tab_close_at(window, *window.docs.active);
    }
    // The 25 closings left f5 to f24. Closing f24 again must only renew its entry: a second one
    // would push f5 out and make f6 the oldest.
    workspace_open_file_in_tab(window, file("f24"));
    tab_close_at(window, *window.docs.active);
    // An untitled tab leaves no entry.
    tab_new_untitled(window);
    tab_close_at(window, *window.docs.active);
    const std::vector<ClosedTab>& closed = window.open_road.closed;
    ASSERT_EQ(closed.size(), 20u);
    EXPECT_EQ(std::filesystem::path(closed.front().path).filename(), "f5");
    EXPECT_EQ(std::filesystem::path(closed.back().path).filename(), "f24");
}

TEST_F(OpenRoad, ReopenRestoresTheCaretClampedAndSkipsDeletedFiles)
{
    workspace_open_file_in_tab(window, file("long.txt", "0123456789"));
    active().selection = core::SelRange::caret(CharIndex(8));
    ASSERT_TRUE(command_run(window, CommandId::CloseTab));
    workspace_open_file_in_tab(window, file("gone.txt"));
    ASSERT_TRUE(command_run(window, CommandId::CloseTab));
    std::filesystem::remove(dir.path() / "gone.txt");
    // The file shrinks from ten characters to four, so the stored caret 8 will be clamped to 4.
    file("long.txt", "0123");

    // gone.txt is the newest entry, but its file is missing, so the same command drops it and goes
    // on to long.txt.
    ASSERT_TRUE(command_run(window, CommandId::ReopenClosed));
    ASSERT_TRUE(window.docs.active);
    EXPECT_EQ(active().path, (dir.path() / "long.txt").string());
    EXPECT_EQ(active().selection.head, CharIndex(4));
    // Empty because one entry was dropped and the other reopened; the next run can therefore only
    // show the notice.
    EXPECT_TRUE(window.open_road.closed.empty());

    ASSERT_TRUE(command_run(window, CommandId::ReopenClosed));
    ASSERT_TRUE(window.notices.status);
    EXPECT_EQ(window.notices.status->text,
              i18n::format_localized_message_current("workspace-reopen-tab-none", {}));
}

TEST_F(OpenRoad, ReopenPutsTheCaretBackOnceALateLoadArrives)
{
    testing::HeldJobs held;
    // An app with an event queue, unlike the fixture's, so the result of a job waits until the
    // events are drained.
    App queued{std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>())};
    WindowState& slow = app_add_window(queued);
    slow.jobs = &held;
    slow.open_road.closed.push_back({file("slow.txt", "abcdef"), 3});
    reopen_closed_tab(slow);
    ASSERT_EQ(held.size(), 1u);
    // Running the job is only half of it: the document gets its text, and the waiting caret action
    // its turn, when the events are drained.
    held.run_job(0);
    app_drain_events(queued);
    EXPECT_EQ(slow.docs.docs.at(*slow.docs.active).selection.head, CharIndex(3));
}

TEST_F(OpenRoad, ClosingTheLastTabOfTheMiddlePaneMakesTheRightOneCurrent)
{
    workspace_open_file_in_tab(window, file("left.c", std::string(100, '\n')));
    const std::uint64_t left_doc = active().id;
    // Values other than zero, so that a new pane starting from defaults would be noticed.
    active().selection = core::SelRange::caret(CharIndex(2));
    active().scroll_top = 3;
    // Split Right shows the tab at the same caret and scroll in the new pane.
    ASSERT_TRUE(pane_split_with_active_tab(window, 0));
    EXPECT_EQ(active().selection.head, CharIndex(2));
    EXPECT_EQ(active().scroll_top, 3);
    workspace_open_file_in_tab(window, file("right.c"));
    // right.c moves on into a third pane, which leaves the left document as the only tab of the
    // middle one.
    ASSERT_TRUE(pane_move_active_tab_to_split(window, 0));
    const std::uint32_t right = window.docs.current_pane;
    std::vector<std::uint32_t> leaves;
    editor::pane_tree_leaf_ids(window.docs.pane_layout, leaves);
    ASSERT_EQ(leaves.size(), 3u);
    const std::uint32_t middle = leaves[1];
    EXPECT_EQ(leaves[2], right);

    ASSERT_TRUE(tab_activate_in_pane(window, left_doc, middle));
    // Called so that a row record exists for the middle pane; otherwise the last loop could pass
    // without anything having been cleaned up.
    tab_row_motion(window.frame.tab_rows, middle);
    // This was the middle pane's only tab, so closing it takes the pane out of the layout as well.
    ASSERT_TRUE(command_run(window, CommandId::CloseTab));
    EXPECT_EQ(window.docs.current_pane, right);
    leaves.clear();
    editor::pane_tree_leaf_ids(window.docs.pane_layout, leaves);
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[1], right);
    // The left pane still shows the document, so it stays in the set; only its view for the closed
    // pane has to be gone.
    for (const editor::Document& doc : window.docs.docs)
        for (const editor::PaneViewState& view : editor::doc_pane_views(doc))
            EXPECT_NE(view.pane, middle);
    for (const TabRowMotion& row : window.frame.tab_rows)
        EXPECT_NE(row.pane, middle);

    // The right pane holds one tab: moving it into a new split is refused.
    EXPECT_FALSE(pane_move_active_tab_to_split(window, 0));
}

} // namespace
} // namespace quorv::app
