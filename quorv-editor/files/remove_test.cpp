/*
 * Tests removal on real files in temporary folders. The first test calls delete_path_now directly,
 * the second runs check_removal_inside over a table of paths, and the third sends batches through
 * trash_each_path. That last one passes a lambda that only records paths, so nothing reaches a
 * desktop trash.
 */
#include "quorv-editor/files/remove.h"

#include "quorv-core/testing/temp_dir.h"

#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

namespace fs = std::filesystem;

TEST(DeletePath, RemovesTreesWithoutFollowingLinks)
{
    quorv::testing::TempDir dir;
    dir.write("outside/keep.txt", "keep");
    dir.write("tree/a/b/c/deep.txt", "x");
    dir.write("tree/top.txt", "x");
    // All three links lead to `outside`, two from within the tree and one from beside it. If
    // keep.txt survives, the links were unlinked rather than followed.
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree/a/to_outside");
    fs::create_symlink(dir.path() / "outside/keep.txt", dir.path() / "tree/file_link");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "dir_link");

    ASSERT_TRUE(delete_path_now(dir.path() / "tree"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "tree")));
    EXPECT_TRUE(fs::exists(dir.path() / "outside/keep.txt"));

    // A link to a folder is removed itself, never what it points to.
    ASSERT_TRUE(delete_path_now(dir.path() / "dir_link"));
    // symlink_status looks at the link itself, so a link left behind would be noticed even if its
    // target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "dir_link")));
    EXPECT_TRUE(fs::exists(dir.path() / "outside/keep.txt"));

    auto missing = delete_path_now(dir.path() / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(backend::io_error_kind(missing.failure()), backend::IoErrorKind::NotFound);
}

TEST(DeletePath, RemovalStaysInsideTheWorkspace)
{
    quorv::testing::TempDir dir;
    dir.write("ws/a.txt", "");
    dir.write("other/b.txt", "");
    fs::create_directory_symlink(dir.path() / "other", dir.path() / "ws/linked");
    const std::vector<fs::path> roots{dir.path() / "ws"};
    struct Case {
        std::string path;
        bool allowed;
    };
    // "ws/linked" is allowed because only its parent is resolved and the link sits in "ws".
    // "ws/linked/b.txt" is refused because its parent resolves to "other". "wsx" shares letters
    // with the root but not a whole component.
    const Case cases[] = {
        {(dir.path() / "ws/a.txt").string(), true},
        {(dir.path() / "ws/linked").string(), true},
        {(dir.path() / "ws/linked/b.txt").string(), false},
        {(dir.path() / "ws/../other/b.txt").string(), false},
        {(dir.path() / "ws").string(), false},
        {(dir.path() / "ws/").string(), false},
        {(dir.path() / "wsx").string(), false},
        {"relative/a.txt", false},
        {"/dev/null/quorv-remote:host/ws/a.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto checked = check_removal_inside(c.path, roots);
        EXPECT_EQ(checked.ok(), c.allowed);
        if (!checked) {
            EXPECT_EQ(checked.failure().id(), "common-trash-invalid-path");
        }
    }
}

TEST(DeletePath, EachPathReportsWhatHappened)
{
    quorv::testing::TempDir dir;
    const fs::path a = dir.write("ws/a.txt", "");
    const fs::path b = dir.write("ws/b.txt", "");
    const fs::path c = dir.write("ws/sub/c.txt", "");
    const std::vector<fs::path> roots{dir.path() / "ws"};
    std::vector<fs::path> trashed;
    const TrashFunction trash = [&](const fs::path& path) -> Result<void> {
        if (path == b)
            return Failure::text("no trash here");
        trashed.push_back(path);
        return {};
    };
    // The last path lies outside the root, so the check must refuse it before the lambda is
    // called.
    const std::vector<std::string> paths{a.string(), b.string(), (dir.path() / "ws/sub").string(),
                                         (dir.path() / "elsewhere").string()};
    const std::vector<RemovalOutcome> trash_outcomes =
        trash_each_path(paths, RemovalKind::Trash, roots, trash);
    ASSERT_EQ(trash_outcomes.size(), 4U);
    EXPECT_FALSE(trash_outcomes[0].error);
    EXPECT_EQ(trash_outcomes[0].done, RemovalKind::Trash);
    ASSERT_TRUE(trash_outcomes[1].error);
    EXPECT_EQ(trash_outcomes[1].error->text(), "no trash here");
    EXPECT_FALSE(trash_outcomes[2].error);
    ASSERT_TRUE(trash_outcomes[3].error);
    // `b` is absent because the lambda failed before recording it. The folder "ws/sub" arrives as
    // one path, not file by file.
    EXPECT_EQ(trashed, (std::vector<fs::path>{a, dir.path() / "ws/sub"}));

    // The lambda left "ws/sub" on disk, so c.txt still exists here and its absence afterwards is
    // the work of the delete.
    const std::vector<RemovalOutcome> deleted =
        trash_each_path(std::vector<std::string>{c.string()}, RemovalKind::Delete, roots, trash);
    ASSERT_EQ(deleted.size(), 1U);
    EXPECT_FALSE(deleted[0].error);
    EXPECT_EQ(deleted[0].done, RemovalKind::Delete);
    EXPECT_FALSE(fs::exists(c));
}

} // namespace
} // namespace quorv::editor
