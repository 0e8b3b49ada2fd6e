#include "quorv-editor/git/git_command.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/git/trust.h"
#include "quorv-editor/testing/git_sandbox.h"

#include <algorithm>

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

std::vector<std::string> tail_from(const std::vector<std::string>& args, std::size_t from)
{
    return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(from), args.end());
}

std::optional<std::optional<std::string>> env_change(const backend::RunCommand& command,
                                                     std::string_view name)
{
    for (auto change = command.env.rbegin(); change != command.env.rend(); ++change) {
        if (change->name == name)
            return change->value;
    }
    return std::nullopt;
}

// An executable whose cache already holds the report for `repository`, so that no git runs.
GitExecutable with_report(const std::filesystem::path& repository, RepoTrustReport report)
{
    GitExecutable git;
    git.shared_cache = std::make_shared<GitSharedCache>();
    git.shared_cache->with_lock([&](GitSharedCacheContent& c) {
        c.reports[repository] = std::make_shared<const RepoTrustReport>(std::move(report));
    });
    return git;
}

TEST(GitCommandForRepo, ArgumentVectorsForTrustedUntrustedAndRemoteRepositories)
{
    const std::filesystem::path repo = "/work/r";
    GitExecutable trusted = with_report(repo, RepoTrustReport{});
    trusted.program = "/usr/bin/git";
    backend::RunCommand plain = git_command_for_repo(trusted, repo);
    EXPECT_EQ(plain.program, "/usr/bin/git");
    EXPECT_EQ(plain.args,
              (std::vector<std::string>{"-C", "/work/r", "-c", "log.showSignature=false"}));
    EXPECT_TRUE(plain.working_directory.empty());

    GitExecutable untrusted =
        with_report(repo, RepoTrustReport{{"filter.lfs.clean = x"}, {"lfs", "crypt"}, "f"});
    EXPECT_EQ(tail_from(git_command_for_repo(untrusted, repo).args, 4),
              (std::vector<std::string>{
                  "-c", "core.fsmonitor=false",        "-c", "filter.lfs.clean=",
                  "-c", "filter.lfs.smudge=",          "-c", "filter.lfs.process=",
                  "-c", "filter.lfs.required=false",   "-c", "filter.crypt.clean=",
                  "-c", "filter.crypt.smudge=",        "-c", "filter.crypt.process=",
                  "-c", "filter.crypt.required=false", "-c", "core.hooksPath=/dev/null"}));

    const std::filesystem::path remote = "/dev/null/quorv-remote:me@host/srv/r";
    backend::RunCommand base = git_base_command(trusted, remote);
    EXPECT_EQ(base.program, "git");
    EXPECT_EQ(base.working_directory, remote.string());
    EXPECT_TRUE(base.args.empty());
    EXPECT_TRUE(base.env.empty());
    GitExecutable remote_git = with_report(remote, RepoTrustReport{});
    backend::RunCommand on_host = git_command_for_repo(remote_git, remote);
    EXPECT_EQ(on_host.args, (std::vector<std::string>{"-c", "log.showSignature=false"}));
    for (const char* name :
         {"GIT_OPTIONAL_LOCKS", "GIT_TERMINAL_PROMPT", "GIT_EDITOR", "GIT_SEQUENCE_EDITOR"})
        EXPECT_TRUE(env_change(on_host, name).value_or(std::nullopt).has_value()) << name;
}

TEST(GitBaseCommand, StartsFromTheLoginEnvironmentWithoutVariablesThatRedirectGit)
{
    GitExecutable git;
    git.shell_env =
        std::make_shared<const backend::EnvVars>(backend::EnvVars{{"PATH", "/usr/bin"},
                                                                  {"GIT_DIR", "/elsewhere"},
                                                                  {"GIT_TRACE_PACKET", "1"},
                                                                  {"GIT_LITERAL_PATHSPECS", "1"},
                                                                  {"LANG", "zh_CN.UTF-8"}});
    backend::RunCommand command = git_base_command(git, "/r");
    ASSERT_TRUE(command.base_env);
    EXPECT_EQ(command.env_value("PATH"), "/usr/bin");
    EXPECT_EQ(command.env_value("NO_COLOR"), "1");
    EXPECT_EQ(command.env_value("LC_ALL"), "C");
    for (const char* gone : {"GIT_DIR", "GIT_TRACE_PACKET", "GIT_LITERAL_PATHSPECS",
                             "GIT_COMMON_DIR", "GIT_ICASE_PATHSPECS"})
        EXPECT_EQ(command.env_value(gone), std::nullopt) << gone;
}

TEST(MsysWithNoglob, KeepsOtherWordsAndOneNoglob)
{
    EXPECT_EQ(msys_with_noglob("winsymlinks:nativestrict noglob  noglob"),
              "winsymlinks:nativestrict noglob");
    EXPECT_EQ(msys_with_noglob(std::nullopt), "noglob");
    EXPECT_EQ(msys_with_noglob(""), "noglob");
}

TEST(GitPathspecs, LiteralRelativeSlashTextAndBatches)
{
    struct Case {
        const char* root;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/r", "/r/a//b/./c", ":(literal)a/b/c"},
        {"/r", "/elsewhere/x", ":(literal)/elsewhere/x"},
        {"/r", "/r", ":(literal)"},
        {"/r/", "/r/x y", ":(literal)x y"},
        {"/r", "/rx/y", ":(literal)/rx/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(git_literal_pathspec(c.root, c.path), c.expected);
    }
    EXPECT_EQ(path_to_slash_text("/a//b/./c/"), "/a/b/c");

    // ":(literal)" (10 bytes) and 20 more make 30-byte pathspecs.
    std::vector<std::filesystem::path> paths;
    for (int k = 0; k < 2000; ++k) {
        std::string name = std::to_string(k);
        paths.push_back("/r/" + std::string(20 - name.size(), 'x') + name);
    }
    auto batches = git_pathspec_batches("/r", paths);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 727u);
    EXPECT_EQ(batches[1].size(), 727u);
    EXPECT_EQ(batches[2].size(), 546u);
    EXPECT_EQ(batches[0][0].size(), 30u);
    EXPECT_EQ(git_pathspec_batches("/r", {}), std::vector<std::vector<std::string>>(1));
    std::vector<std::filesystem::path> huge = {"/r/" + std::string(30000, 'y'), "/r/z"};
    EXPECT_EQ(git_pathspec_batches("/r", huge).size(), 2u);
}

TEST(GitCollapseProgress, KeepsTheLastVisibleStateOfEachLine)
{
    EXPECT_EQ(git_collapse_progress("Receiving objects:  10%\rReceiving objects: 100%\r\ndone\n"),
              "Receiving objects: 100%\ndone");
    EXPECT_EQ(git_collapse_progress("a\r  \r\nb"), "a\nb");
    EXPECT_EQ(git_collapse_progress("\r\r\n"), "");
}

class GitRunCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::GitSandbox::git_available())
            GTEST_SKIP() << "git is not installed";
        sandbox.emplace();
        repo = sandbox->make_repo("repo");
    }
    std::optional<testing::GitSandbox> sandbox;
    std::filesystem::path repo;
};

TEST_F(GitRunCapture, OutputOnSuccessGitsOwnMessageOnFailure)
{
    const GitExecutable git;
    backend::RunCommand head = git_command_for_repo(git, repo);
    command_push_args(head, {"rev-parse", "HEAD"});
    Result<std::string> out = git_run_capture(head, 10, CancelToken());
    ASSERT_TRUE(out) << out.failure().debug_string();
    EXPECT_EQ(out->size(), 41u);

    // Standard error of real runs: a missing repository, and local changes in the way of a
    // checkout, whose file list follows the colon.
    backend::RunCommand missing = git_command_for_repo(git, sandbox->root() / "nowhere");
    command_push_args(missing, {"status"});
    Result<std::string> failed = git_run_capture(missing, 10, CancelToken());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.failure().text().starts_with("cannot change to")) << failed.failure().text();

    sandbox->run("cd repo && git checkout -qb other && for f in b c d e f; do echo $f > $f.txt;"
                 " done && git add . && git commit -qm two && git checkout -q main"
                 " && for f in b c d e f; do echo local > $f.txt; done");
    backend::RunCommand checkout = git_command_for_repo(git, repo);
    command_push_args(checkout, {"checkout", "other"});
    Result<std::string> blocked = git_run_capture(checkout, 10, CancelToken());
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.failure().text(),
              "The following untracked working tree files would be overwritten by checkout: "
              "b.txt, c.txt, d.txt, \u2026");
}

TEST_F(GitRunCapture, RunnerFailuresBecomeGitTexts)
{
    GitExecutable missing_program;
    missing_program.program = (sandbox->root() / "no-such-git").string();
    backend::RunCommand unstartable = git_base_command(missing_program, repo);
    Result<std::string> spawn = git_run_capture(unstartable, 10, CancelToken());
    ASSERT_FALSE(spawn);
    EXPECT_EQ(spawn.failure().id(), "git-run-spawn-failed");

    backend::RunCommand slow;
    slow.program = "sh";
    slow.args = {"-c", "exec sleep 30"};
    Result<std::string> timed_out = git_run_capture(slow, 0, CancelToken());
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.failure().id(), "git-run-stopped");
    EXPECT_EQ(timed_out.failure().find_arg("error")->find_message()->id(),
              "editor-process-timeout");
    CancelToken cancelled;
    cancelled.cancel();
    Result<std::string> stopped = git_run_capture(slow, 30, cancelled);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.failure().find_arg("error")->find_message()->id(),
              "editor-process-cancelled");

    backend::RunCommand killed;
    killed.program = "sh";
    killed.args = {"-c", "echo 'error: ignored on success' >&2; kill -9 $$"};
    killed.stderr_setup = backend::StreamSetup::Pipe;
    Result<std::string> signal = git_run_capture(killed, 10, CancelToken());
    ASSERT_FALSE(signal);
    EXPECT_EQ(signal.failure().text(), "ignored on success");
    killed.args = {"-c", "echo 'error: ignored' >&2; echo out"};
    EXPECT_EQ(*git_run_capture(killed, 10, CancelToken()), "out\n");
}

} // namespace
} // namespace quorv::editor
