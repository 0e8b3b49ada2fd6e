#include "quorv-app/instance/open_routing.h"

#include "quorv-core/testing/temp_dir.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

RoutingWindow folder_window(std::uint32_t number, std::string root, std::uint64_t order = 0)
{
    RoutingWindow window;
    window.number = number;
    window.root = std::move(root);
    window.focus_order = order;
    return window;
}

RoutingWindow plain_window(std::uint32_t number, bool blank, std::uint64_t order = 0)
{
    RoutingWindow window;
    window.number = number;
    window.blank = blank;
    window.focus_order = order;
    return window;
}

TEST(OpenRouting, FileGoesToTheWindowWithTheDeepestFolder)
{
    RoutingView view;
    view.windows = {folder_window(1, "/p"), folder_window(2, "/p/a"), plain_window(3, false, 9)};
    view.focused = 3;
    view.windows[0].added_folders = {"/q/deep/er"};
    struct Case {
        const char* path;
        std::optional<std::uint32_t> window;
    };
    const Case cases[] = {
        {"/p/a/b/file.txt", 2},
        {"/p/ab/file.txt", 1}, // "/p/a" is no prefix of "/p/ab" component-wise
        {"/p/file.txt", 1},
        {"/q/deep/er/x", 1}, // an added folder counts like a root
        {"/elsewhere/x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(window_for_path(view, c.path), c.window);
    }
    // Equal depth: the folder found last wins, and added folders are searched after roots.
    view.windows[1].added_folders = {"/p"};
    EXPECT_EQ(window_for_path(view, "/p/file.txt"), 2U);
}

TEST(OpenRouting, LinkedFolderStillHoldsTheFile)
{
    const quorv::testing::TempDir dir;
    const std::filesystem::path real = dir.path() / "real";
    std::filesystem::create_directories(real / "sub");
    std::filesystem::create_directory_symlink(real, dir.path() / "link");
    RoutingView view;
    view.windows = {folder_window(1, (dir.path() / "link").string())};
    EXPECT_EQ(window_for_path(view, (real / "sub" / "new.txt").string()), 1U)
        << "a file not yet on disk resolves through its deepest existing folder";
    EXPECT_EQ(resolve_existing_prefix((dir.path() / "link" / "sub" / "a" / "b").string()),
              (std::filesystem::canonical(real) / "sub" / "a" / "b").string());
}

TEST(OpenRouting, TargetsChooseOwnerEmptyOrLastUsedLocalWindow)
{
    const quorv::testing::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string inner = (dir.path() / "in").string();
    std::filesystem::create_directory(inner);

    RoutingView view;
    view.windows = {folder_window(1, inner, 5), plain_window(2, true, 3),
                    plain_window(3, false, 7)};
    view.focused = 2;

    // A folder already open only brings its window forward.
    TargetPlan plan = plan_open_targets(view, {{inner, {}}}, {});
    EXPECT_EQ(plan.window, 1U);
    EXPECT_FALSE(plan.open_folder_in_window);
    // Another folder goes to the empty window.
    plan = plan_open_targets(view, {{folder, {}}, {inner + "/f.txt", {}}}, {});
    EXPECT_EQ(plan.folder, folder);
    EXPECT_EQ(plan.window, 2U);
    EXPECT_TRUE(plan.open_folder_in_window);
    // A file outside every folder: the focused local window.
    plan = plan_open_targets(view, {{"/tmp-none/x.txt", {}}}, {});
    EXPECT_EQ(plan.window, 2U);
    // A comparison counts as its right-hand file.
    plan = plan_open_targets(view, {}, {{"/l.txt", inner + "/r.txt"}});
    EXPECT_EQ(plan.window, 1U);
    // Without a focused window the most recently focused local window is used.
    view.focused.reset();
    plan = plan_open_targets(view, {{"/tmp-none/x.txt", {}}}, {});
    EXPECT_EQ(plan.window, 3U);
    // A folder with no empty window gets a new one.
    view.windows.erase(view.windows.begin() + 1);
    plan = plan_open_targets(view, {{folder, {}}}, {});
    EXPECT_EQ(plan.window, std::nullopt);
    EXPECT_EQ(plan.folder, folder);
}

TEST(OpenRouting, RemoteWorkspacesAreNotLocalTargets)
{
    RoutingView view;
    view.windows = {folder_window(1, "/p", 9), folder_window(2, "/local", 1)};
    view.windows[0].remote = true;
    view.focused = 1;
    EXPECT_EQ(local_target_window(view), 2U);
    view.windows[1].remote = true;
    EXPECT_EQ(local_target_window(view), std::nullopt);
}

TEST(OpenRouting, AddFoldersJoinAWorkspaceOrOpenTheFirstFolder)
{
    const quorv::testing::TempDir dir;
    const std::string a = (dir.path() / "a").string();
    const std::string b = (dir.path() / "b").string();
    std::filesystem::create_directory(a);
    std::filesystem::create_directory(b);
    const std::string file = (dir.path() / "f.txt").string();
    std::ofstream(file) << "x";

    // The last used local window has a folder: every local folder is added to it.
    RoutingView view;
    view.windows = {folder_window(1, "/w", 4), plain_window(2, true, 2)};
    view.focused = 1;
    std::optional<AddPlan> plan = plan_add_folders(view, {file, a, b});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->window, 1U);
    EXPECT_EQ(plan->added, (std::vector<std::string>{a, b}));
    EXPECT_FALSE(plan->new_window_folder);

    // A blank folderless window takes the first folder as its workspace, the rest join it.
    view.focused = 2;
    view.windows[0].focus_order = 1;
    plan = plan_add_folders(view, {file, a, b});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->window, 2U);
    EXPECT_TRUE(plan->open_in_window);
    EXPECT_EQ(plan->new_window_folder, a);
    EXPECT_EQ(plan->added, std::vector<std::string>{b});

    // A folderless window with work in it: a new window opens on the first folder.
    view.windows[1].blank = false;
    plan = plan_add_folders(view, {a});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->window, std::nullopt);
    EXPECT_EQ(plan->new_window_folder, a);

    EXPECT_FALSE(plan_add_folders(view, {file, "relative/dir"})) << "no local folder at all";
}

} // namespace
} // namespace quorv::app
