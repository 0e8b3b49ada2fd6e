/*
 * Exercises the refresh on a window of a real App, with empty files in a temporary directory as
 * its documents. The tests change the primary state by hand, refresh, and check what was derived
 * from it: notices, the picker, the focus, recent tabs and geometry.
 */
#include "quorv-app/app/refresh.h"

#include "quorv-app/app/app.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class Refresh : public ::testing::Test {
protected:
    // The refresh belongs to the event-loop thread, so the test's own thread takes that role.
    void SetUp() override { testing::use_test_thread_as_event_loop(); }

    std::size_t open(const std::string& name)
    {
        return editor::docs_find_or_add(window.docs, dir.write(name, "").string());
    }
    void activate(std::size_t index)
    {
        // Sets the index directly, so that what changes afterwards comes from the refresh alone.
        window.docs.active = index;
        refresh_window_state(window);
    }
    // Also finds a dismissed notice that is still on the stack. The pointer refers into the stack,
    // so the tests ask again after each change instead of keeping it.
    const Notice* project_notice() const
    {
        for (const Notice& notice : window.notices.stack) {
            if (notice.group == notice_group_project_file)
                return &notice;
        }
        return nullptr;
    }

    quorv::testing::TempDir dir;
    App app{nullptr};
    // Refers into the app, which must therefore be declared before it.
    WindowState& window = app_add_window(app);
};

TEST_F(Refresh, ProjectFileNoticeShowsOncePerVisit)
{
    const std::size_t workspace_file = open("a.code-workspace");
    const std::size_t text = open("b.txt");
    const std::size_t sublime = open("c.SUBLIME-PROJECT");

    activate(workspace_file);
    ASSERT_NE(project_notice(), nullptr);
    const std::uint64_t first_id = project_notice()->id;
    EXPECT_FALSE(project_notice()->display) << "it stays until dismissed";
    ASSERT_TRUE(project_notice()->action);
    EXPECT_EQ(project_notice()->action->value, *window.docs.docs[workspace_file].path);
    // Cleared so that a redraw requested by the second refresh would show.
    window.redraw = false;
    activate(workspace_file);
    EXPECT_FALSE(window.redraw) << "no second notice while the tab stays active";

    // Goes straight from one project file to another, so the remembered path changes without being
    // cleared in between.
    activate(sublime);
    EXPECT_EQ(window.project_notice_path, window.docs.docs[sublime].path);
    EXPECT_EQ(window.notices.stack.size(), 1U) << "it replaces the first notice";

    activate(text);
    ASSERT_NE(project_notice(), nullptr);
    EXPECT_TRUE(project_notice()->dismissed_at) << "leaving the project file dismisses it";
    EXPECT_FALSE(window.project_notice_path);

    activate(workspace_file);
    ASSERT_NE(project_notice(), nullptr);
    EXPECT_FALSE(project_notice()->dismissed_at) << "coming back shows it anew";
    // The notice keeps its id through being replaced and dismissed.
    EXPECT_EQ(project_notice()->id, first_id);

    // The project file the workspace was opened from never raises it.
    activate(text);
    // Emptied because a dismissed notice from the steps above would still be found.
    window.notices = {};
    window.workspace_project_file = window.docs.docs[workspace_file].path;
    activate(workspace_file);
    EXPECT_EQ(project_notice(), nullptr);
}

TEST(ProjectFileKind, ExtensionsInAnyCaseAndIprOnlyLocally)
{
    EXPECT_EQ(project_file_kind("/p/x.quorv-project"), ProjectFileKind::Quorv);
    EXPECT_EQ(project_file_kind("/p/x.Code-Workspace"), ProjectFileKind::CodeWorkspace);
    EXPECT_EQ(project_file_kind("/p/x.ipr"), ProjectFileKind::IntellijProject);
    EXPECT_EQ(project_file_kind("/dev/null/quorv-remote:host/p/x.ipr"), std::nullopt);
    // Neither of these has an extension: the first name has no dot, and in the second the dot
    // belongs to a directory.
    EXPECT_EQ(project_file_kind("/p/ipr"), std::nullopt);
    EXPECT_EQ(project_file_kind("/p.ipr/x"), std::nullopt);
}

TEST_F(Refresh, APickerOpenedForOneTabClosesWhenAnotherBecomesActive)
{
    const std::size_t a = open("a.txt");
    const std::size_t b = open("b.txt");
    activate(a);
    // Tab and focus are set to match the open picker, so the first refresh must leave it alone.
    window.layout_inputs.picker.open = true;
    window.picker_tab = window.docs.docs[a].id;
    window.focus = FocusArea::PickerQuery;
    refresh_window_state(window);
    EXPECT_TRUE(window.layout_inputs.picker.open);

    // The focus is still in the query here, so the changed tab alone closes the picker.
    activate(b);
    EXPECT_FALSE(window.layout_inputs.picker.open);
    EXPECT_EQ(window.focus, FocusArea::Editor);
}

TEST_F(Refresh, RecentTabsAndGeometryFollowTheState)
{
    const std::size_t a = open("a.txt");
    const std::size_t b = open("b.txt");
    window.layout_inputs.width = 1200;
    window.layout_inputs.height = 800;
    activate(a);
    activate(b);
    activate(a);
    EXPECT_EQ(window.recent_tabs,
              (std::vector<std::uint64_t>{window.docs.docs[a].id, window.docs.docs[b].id}));
    EXPECT_EQ(window.layout, WindowLayout{}) << "no geometry before the window exists";

    // Nothing else changes, so the geometry below appears because of this flag.
    window.has_renderer = true;
    refresh_window_state(window);
    // In the 1200 by 800 window this leaves 6 px at the right and 26 px at the bottom.
    EXPECT_EQ(window.layout.main, (Rect{303, 46, 891, 728}));
    // One line: two digits of room at 8 px, plus 18.
    EXPECT_EQ(window.layout.gutter.width, 34);
}

} // namespace
} // namespace quorv::app
