/*
 * Checks how recent entries are named, told apart and expanded into folders, and where a new
 * worktree would be placed. The first two tests share one record with a session group, an alias
 * and two folders of the same name, and the last one builds a small repository on disk, because
 * the proposed folder depends on what already exists there. Paths such as "/w/app" are plain text
 * with no folder behind them, while the project file is really written.
 */
#include "quorv-app/workspace/recent_paths.h"

#include "quorv-config/state/state_record.h"
#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using Strings = std::vector<std::string>;

// Both "/w/app" and "/v/app" end in "app", but only the first has a session, so one is listed as a
// group and the other by its bare folder name. The order of the recent list matters, since the
// tests address entries by index.
config::StateRecord record_with_group()
{
    config::StateRecord record;
    record.recent = {"/w/app", "/v/app", "/w/lib"};
    config::SessionEntry session;
    session.folder = "/w/app";
    session.folders = {"/w/docs", "/w/tools"};
    record.sessions.push_back(session);
    record.recent_aliases.emplace("/w/lib", "Library");
    return record;
}

TEST(RecentPaths, DisplayNamesAndCollisions)
{
    const config::StateRecord record = record_with_group();
    EXPECT_EQ(recent_entry_display_name(record, "/w/app"), "app +2");
    EXPECT_EQ(recent_entry_display_name(record, "/w/lib"), "Library");
    EXPECT_EQ(recent_entry_display_name(record, "/v/app"), "app");
    // The root has no last component to use as a name, so the path itself is shown.
    EXPECT_EQ(recent_entry_display_name(record, "/"), "/");
    // The session lists two folders besides its own, which gives the "+2" above; an entry without
    // a session gives false and zero.
    EXPECT_EQ(session_extra_folder_count(record, "/w/app"), std::make_pair(true, std::size_t{2}));
    EXPECT_EQ(session_extra_folder_count(record, "/v/app"), std::make_pair(false, std::size_t{0}));

    const quorv::testing::TempDir dir;
    const std::string project = dir.write("team.quorv-project", "{}").string();
    EXPECT_EQ(recent_entry_display_name(record, project), "team");
    // The file holds no session in this record, yet it counts as a group, with zero folders; that
    // is how it differs from the plain folder "/v/app".
    EXPECT_EQ(session_extra_folder_count(record, project), std::make_pair(true, std::size_t{0}));
    // A folder named like a project file is still a folder.
    std::filesystem::create_directories(dir.path() / "odd.quorv-project");
    EXPECT_EQ(recent_entry_display_name(record, (dir.path() / "odd.quorv-project").string()),
              "odd.quorv-project");

    // The same folder spelled differently never collides with itself; another "app" does.
    EXPECT_FALSE(recent_entries_collide("/v/app", "app", std::nullopt, false, record, "/v/./app/"));
    EXPECT_TRUE(recent_entries_collide("/x/app", "app", std::nullopt, false, record, "/v/app"));
    // The names match here too, but the target is on a host and the other path is local.
    EXPECT_FALSE(recent_entries_collide("/x/app", "app", "host", false, record, "/v/app"));
    // A project file and a folder stay distinct even when both are shown as "app".
    EXPECT_FALSE(recent_entries_collide("/x/app", "app", std::nullopt, true, record, "/v/app"));
    // A group is listed as "app +2", so it does not collide with a plain "app".
    EXPECT_FALSE(recent_entries_collide("/x/app", "app", std::nullopt, false, record, "/w/app"));
}

TEST(RecentPaths, FoldersOfAnEntryAndParentTexts)
{
    const config::StateRecord record = record_with_group();
    EXPECT_EQ(recent_entry_folders(record, 0), (Strings{"/w/app", "/w/docs", "/w/tools"}));
    EXPECT_EQ(recent_entry_folders(record, 1), (Strings{"/v/app"}));
    // The record has three entries, so index 3 is the first one out of range.
    EXPECT_TRUE(recent_entry_folders(record, 3).empty());

    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(path_name_and_parent_text("/home/u/src/app", "/home/u"), (Pair{"app", "~/src"}));
    // The trailing slash of the home folder makes no difference, and the home folder's own parent
    // lies outside it, so no "~" appears.
    EXPECT_EQ(path_name_and_parent_text("/home/u", "/home/u/"), (Pair{"u", "/home"}));
    EXPECT_EQ(path_name_and_parent_text("/srv/app", nullptr), (Pair{"app", "/srv"}));
    EXPECT_EQ(path_name_and_parent_text("/", "/home/u"), (Pair{"/", ""}));
}

// Runs a table of bases, roots and names through both the path and its shown text, which must
// agree on the folder they propose.
TEST(RecentPaths, WorktreeFolderIsFreeAndNamedAfterTheBranch)
{
    const quorv::testing::TempDir dir;
    const std::filesystem::path repo = dir.path() / "app";
    dir.write("app/.git/HEAD", "ref: refs/heads/main\n");
    dir.write("app/src/x.c", "");
    // Occupies the folder that "feature/x" maps to, so that case has to move on to "feature-x-2".
    dir.write("app.worktrees/feature-x/.keep", "");
    // The temporary folder also plays the home folder, which is what "~/trees" resolves against.
    // WorktreeBase keeps only a pointer to this text, so the string has to outlive the loop.
    const std::string beside = dir.path().string();

    struct Case {
        std::optional<std::filesystem::path> base;
        std::optional<std::string> root;
        std::string name;
        std::optional<std::filesystem::path> path;
        std::string text;
    };
    const Case cases[] = {
        {repo, std::nullopt, "main", dir.path() / "app.worktrees/main", "app.worktrees/main"},
        {repo, std::nullopt, "feature/x", dir.path() / "app.worktrees/feature-x-2",
         "app.worktrees/feature-x-2"},
        {repo, std::nullopt, "", std::nullopt, "app.worktrees/…"},
        // Opened on a folder inside the repository: that folder's place leads the name.
        {repo / "src", std::nullopt, "fix", dir.path() / "app.worktrees/src-fix",
         "app.worktrees/src-fix"},
        {repo, "~/trees", "main", dir.path() / "trees/app/main", "~/trees/app/main"},
        {std::nullopt, std::nullopt, "main", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorktreeBase from{c.base, c.root, beside.c_str()};
        // The empty name is checked only through its text, where "…" stands in for it.
        if (!c.name.empty()) {
            EXPECT_EQ(worktree_default_path(from, c.name), c.path);
        }
        EXPECT_EQ(worktree_default_path_text(from, c.name), c.text);
    }
}

} // namespace
} // namespace quorv::app
