#include "quorv-editor/git/git_command.h"

#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

std::string shown(const Failure& failure)
{
    return failure.id().empty() ? failure.text() : failure.id();
}

TEST(GitFailureText, PicksGitsOwnMessage)
{
    struct Case {
        const char* name;
        std::string stderr_bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"blank", " \n\n\t\n", "git-run-failed"},
        {"fatal after hint", "hint: a\nfatal: b\n", "b"},
        {"rejected ref", "warning: x\n! [rejected] main -> main (fetch first)\n",
         "! [rejected] main -> main (fetch first)"},
        {"conflict first", "CONFLICT (content): x\nerror: y\n", "CONFLICT (content): x"},
        {"repeated prefixes", "error: error: boom", "boom"},
        {"colon alone", "fatal: lost:\nnext\n", "lost:"},
        {"listed files",
         "error: Your local changes would be overwritten by checkout:\n\ta.txt\n\tb.txt\n"
         "\tc.txt\n\td.txt\nPlease commit.\n",
         "Your local changes would be overwritten by checkout: a.txt, b.txt, c.txt, \u2026"},
        {"progress collapsed", "Receiving 10%\rReceiving 100%\r\nfatal: gone\r\n", "gone"},
        {"no prefix", "plain words\nmore\n", "plain words"},
        {"nul removed", std::string("fatal: a\0b", 10), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(git_failure_text(c.stderr_bytes)), c.expected);
    }
}

TEST(GitRepoRelativePath, SlashPathsInsideTheRepository)
{
    quorv::testing::TempDir dir;
    dir.write("repo/sub/file.txt", "");
    dir.write("repo2/x", "");
    const std::filesystem::path repo = dir.path() / "repo";
    auto inside = git_repo_relative_path(repo, repo / "sub//./file.txt");
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, "sub/file.txt");
    EXPECT_EQ(*git_repo_relative_path(repo, repo / "new/not-yet.txt"), "new/not-yet.txt");
    for (const std::filesystem::path& outside :
         {dir.path() / "repo2/x", repo, dir.path() / "repo/../repo2/x"}) {
        auto refused = git_repo_relative_path(repo, outside);
        ASSERT_FALSE(refused) << outside;
        EXPECT_EQ(refused.failure().id(), "git-file-outside-repository");
    }
    EXPECT_EQ(
        *git_repo_relative_path("/dev/null/quorv-remote:h/r", "/dev/null/quorv-remote:h/r/a/b"),
        "a/b");
    EXPECT_FALSE(
        git_repo_relative_path("/dev/null/quorv-remote:h/r", "/dev/null/quorv-remote:g/r/a"));
}

} // namespace
} // namespace quorv::editor
