/*
 * Checks how remotes are read from git's listing, how URL parts are percent-encoded and which
 * remote is picked by default; the last needs an installed git and a sandbox repository.
 */
#include "quorv-editor/git/remotes.h"

#include "quorv-editor/testing/git_sandbox.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(GitRemoteFetchUrls, FetchLinesOnly)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A line counts when it has a tab and ends in " (fetch)". An empty URL is kept, as for "up",
    // while "short\t(fetch)" is dropped because no space precedes the marker.
    EXPECT_EQ(git_remote_fetch_urls("origin\thttps://h/x.git (fetch)\n"
                                    "origin\thttps://h/x.git (push)\n"
                                    "no tab (fetch)\n"
                                    "up\t (fetch)\n"
                                    "short\t(fetch)"),
              (Pairs{{"origin", "https://h/x.git"}, {"up", ""}}));
}

TEST(UrlPercentEncode, KeepsUnreservedBytes)
{
    EXPECT_EQ(url_percent_encode("feature/x-1.2_a~b"), "feature/x-1.2_a~b");
    EXPECT_EQ(url_percent_encode("a b"), "a%20b");
    EXPECT_EQ(url_percent_encode("\xC3\xBC"), "%C3%BC");
}

TEST(GitDefaultRemote, OriginFirstThenTheFirstListed)
{
    if (!testing::GitSandbox::git_available())
        GTEST_SKIP() << "git is not installed";
    testing::GitSandbox sandbox;
    const std::filesystem::path repo = sandbox.make_repo("repo");
    const GitExecutable git;
    Result<std::string> none = git_default_remote(git, repo);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.failure().id(), "git-no-remote");
    sandbox.run("cd repo && git remote add upstream /u && git remote add origin /o");
    EXPECT_EQ(*git_default_remote(git, repo), "origin");
    // b is added before a, yet a is expected: the choice follows the order in which git lists
    // remotes, by name, not the order of adding.
    sandbox.run(
        "cd repo && git remote remove origin && git remote add b /b && git remote add a /a");
    EXPECT_EQ(*git_default_remote(git, repo), "a");
}

} // namespace
} // namespace quorv::editor
