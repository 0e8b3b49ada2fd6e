/*
 * Checks the text functions with fixed inputs, and the repository search and git folder functions
 * against real repositories. The GitDiscovery tests build worktrees, submodules and hand-written
 * ".git" files in a sandbox made anew for each test, and are skipped when git is missing. Shell
 * commands prepare the state, then the functions are asked about it directly.
 */
#include "quorv-editor/git/discover/discover.h"

#include "quorv-editor/git/discover/git_dir.h"
#include "quorv-editor/testing/git_sandbox.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::GitSandbox;

TEST(GitCloneFolderName, ValidNamesAndNamesFromUrls)
{
    EXPECT_TRUE(git_clone_folder_name_valid("project"));
    for (const char* bad : {"-x", "a/b", "a\\b", ".", "..", "project/", ""})
        EXPECT_FALSE(git_clone_folder_name_valid(bad)) << bad;
    struct Case {
        const char* url;
        std::optional<std::string> name;
    };
    // The rows cover surrounding spaces, a trailing separator, the colon form, a doubled suffix,
    // and names that end up empty or start with "-".
    const Case cases[] = {
        {"https://example.org/owner/project.git/", "project"},
        {"  host:owner/project.git ", "project"},
        {"https://example.org/owner/.git", std::nullopt},
        {"https://example.org/repo.git.git", "repo.git"},
        {"C:\\src\\tool\\", "tool"},
        {"https://example.org/-evil", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(git_clone_folder_name_from_url(c.url), c.name) << c.url;
}

TEST(WslUncPathParse, DistributionAndInnerPath)
{
    // The server is recognised in upper case and keeps that spelling in the root.
    EXPECT_EQ(wsl_unc_path_parse("\\\\WSL.LOCALHOST\\Ubuntu\\home\\u"),
              (WslUncPath{"\\\\WSL.LOCALHOST\\", "Ubuntu", "/home/u"}));
    EXPECT_EQ(wsl_unc_path_parse("//wsl$/Debian"), (WslUncPath{"\\\\wsl$\\", "Debian", "/"}));
    // The doubled and the trailing backslash produce empty parts that must not show up in the
    // inner path.
    EXPECT_EQ(wsl_unc_path_parse("\\\\?\\UNC\\wsl$\\Arch\\\\etc\\"),
              (WslUncPath{"\\\\?\\UNC\\wsl$\\", "Arch", "/etc"}));
    EXPECT_EQ(wsl_unc_path_parse("\\\\server\\share\\x"), std::nullopt);
    EXPECT_EQ(wsl_unc_path_parse("\\\\wsl$\\"), std::nullopt);
    EXPECT_EQ(wsl_unc_path_parse("/home/u"), std::nullopt);
}

TEST(GitPathArgument, HostPathsOnTheSameHostOnly)
{
    // The space stays unquoted: the result is a single argument, not shell text.
    EXPECT_EQ(git_path_argument("/dev/null/quorv-remote:h/r", "/dev/null/quorv-remote:h/r/a b"),
              "/r/a b");
    EXPECT_EQ(git_path_argument("/r", "/r/x"), "/r/x");
    EXPECT_TRUE(path_is_local("/r"));
    EXPECT_FALSE(path_is_local("/dev/null/quorv-remote:h/r"));
}

class GitDiscovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GitSandbox::git_available())
            GTEST_SKIP() << "git is not installed";
        sandbox.emplace();
    }
    // ASSERT_EQ in a helper leaves just the helper. After a failed command the test body still
    // runs on, so later failures may be mere consequences.
    void run(const std::string& command)
    {
        auto [code, out] = sandbox->run(command);
        ASSERT_EQ(code, 0) << command << "\n" << out;
    }
    // Optional so that nothing is built when SetUp skips the test.
    std::optional<GitSandbox> sandbox;
};

TEST_F(GitDiscovery, WorktreesSubmodulesAndNestedRepositories)
{
    const std::filesystem::path super = sandbox->make_repo("super");
    const std::filesystem::path lib = sandbox->make_repo("lib");
    // Git refuses to clone submodules from local paths by default, hence protocol.file.allow. The
    // folders "plain" and "empty/.git" are there to be passed over: the first has no ".git", the
    // second no HEAD inside it.
    run("cd super && git -c protocol.file.allow=always submodule add -q ../lib Lib"
        " && git commit -qm sub && git worktree add -q ../feature"
        " && git init -q nested && mkdir plain && mkdir -p empty/.git");
    const std::filesystem::path root = sandbox->root();

    // A linked worktree's ".git" file points into the main git folder, whose "commondir" leads
    // back.
    EXPECT_EQ(git_dir_of(root / "feature"), super / ".git/worktrees/feature");
    // "commondir" usually holds a relative path such as "../..", so both sides are made canonical
    // before they are compared.
    EXPECT_EQ(std::filesystem::canonical(*git_common_dir(root / "feature")),
              std::filesystem::canonical(super / ".git"));
    // The worktree lies beside "super", not inside it, so no repository encloses its parent and it
    // remains its own outermost one.
    EXPECT_EQ(git_outer_repository(root / "feature"), root / "feature");

    EXPECT_EQ(git_outer_repository(super / "Lib"), super);
    EXPECT_EQ(git_outer_repository(super / "nested"), super / "nested");
    EXPECT_EQ(git_enclosing_repository(super / "plain"), super);
    // The starting path may be a file: nothing is found below it, and the search moves on to its
    // folder.
    EXPECT_EQ(git_enclosing_repository(super / "Lib/a.txt"), super / "Lib");
    EXPECT_EQ(git_enclosing_repository(root / "home"), std::nullopt);
    (void)lib;

    // "super" comes first as the enclosing repository, followed by the sorted children.
    EXPECT_EQ(git_repositories_in_folder(super),
              (std::vector<std::filesystem::path>{super, super / "Lib", super / "nested"}));
    EXPECT_EQ(git_repositories_in_folder(root),
              (std::vector<std::filesystem::path>{root / "feature", root / "lib", root / "super"}));
}

TEST_F(GitDiscovery, OnlyTheFirst4096EntriesOfAFolderAreSearched)
{
    run("mkdir big && cd big && for i in $(seq 1 5000); do echo > f$i; done"
        " && mkdir zz && git init -q zz");
    const std::vector<std::filesystem::path> found =
        git_repositories_in_folder(sandbox->root() / "big");
    // Where "zz" falls in the listing decides; the search never looks past 4096 entries.
    EXPECT_LE(found.size(), 1u);
    // Each pattern removes 1 + 10 + 100 + 1000 = 1111 files. That leaves 2778 files and "zz",
    // below the limit, so "zz" must now be found wherever it is listed.
    run("cd big && rm f1* f2*");
    EXPECT_EQ(git_repositories_in_folder(sandbox->root() / "big"),
              std::vector<std::filesystem::path>{sandbox->root() / "big/zz"});
}

TEST_F(GitDiscovery, GitFolderFilesAndOperationMarkers)
{
    const std::filesystem::path repo = sandbox->make_repo("repo");
    EXPECT_EQ(git_repo_state(repo), (GitRepoState{repo / ".git", std::nullopt}));
    // A folder named MERGE_HEAD is no merge marker, since that marker has to be something other
    // than a folder.
    run("mkdir -p repo/.git/MERGE_HEAD_dir && mkdir repo/.git/MERGE_HEAD");
    EXPECT_EQ(git_repo_state(repo).operation, std::nullopt);
    run("rmdir repo/.git/MERGE_HEAD && touch repo/.git/MERGE_HEAD && mkdir repo/.git/rebase-merge");
    EXPECT_EQ(git_repo_state(repo).operation, GitOperation::Rebase);
    // MERGE_HEAD is still there from the previous step and is checked before REVERT_HEAD.
    run("rmdir repo/.git/rebase-merge && touch repo/.git/REVERT_HEAD");
    EXPECT_EQ(git_repo_state(repo).operation, GitOperation::Merge);
    EXPECT_EQ(git_repo_state(sandbox->root() / "home"), GitRepoState{});

    sandbox->dir().write("odd/.git", "not a pointer\n");
    // These bytes are Latin-1 and not valid UTF-8, so the pointer is rejected as a whole.
    sandbox->dir().write("latin/.git", "gitdir: \xE9t\xE9\n");
    sandbox->dir().write("linked/.git", "gitdir: /srv/repo.git \n");
    sandbox->dir().write("relative/.git", "gitdir: ../repo/.git\n");
    // On a local path the ".." stays in the result; the remote join further down resolves it.
    EXPECT_EQ(git_dir_of(sandbox->root() / "relative"), sandbox->root() / "relative/../repo/.git");
    EXPECT_EQ(git_dir_of(sandbox->root() / "odd"), std::nullopt);
    EXPECT_EQ(git_dir_of(sandbox->root() / "latin"), std::nullopt);
    EXPECT_EQ(git_dir_of(sandbox->root() / "linked"), std::filesystem::path("/srv/repo.git"));
    EXPECT_EQ(path_join_host("/dev/null/quorv-remote:h/r", "/abs/x"),
              std::filesystem::path("/dev/null/quorv-remote:h/abs/x"));
    EXPECT_EQ(path_join_host("/dev/null/quorv-remote:h/r", "../x"),
              std::filesystem::path("/dev/null/quorv-remote:h/x"));
}

} // namespace
} // namespace quorv::editor
