/*
 * Tests the trust decision on three levels: key patterns alone, a hand-written listing, and real
 * repositories in a sandbox. The fixture gives each test a new repository and an empty cache.
 * Tests change settings, hooks, the owner or the git program, call check() to compute a fresh
 * report, and then ask the cached functions for their answer. The order matters, since those
 * functions do not notice a change on disk until check() has run again.
 */
#include "quorv-editor/git/trust.h"

#include "quorv-editor/git/git_text.h"
#include "quorv-editor/testing/git_sandbox.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::GitSandbox;

TEST(TrustKeyMatches, PatternsWithAndWithoutSubsections)
{
    struct Case {
        const char* pattern;
        const char* key;
        bool matches;
    };
    // The cases cover the edges of matching: a longer key must not match by prefix, a subsection
    // may contain dots, as in a URL, or be empty, as in "filter..clean", and a key without a
    // subsection does not match a starred pattern.
    const Case cases[] = {
        {"core.fsmonitor", "core.fsmonitor", true},
        {"core.fsmonitor", "core.fsmonitorx", false},
        {"diff.*.textconv", "diff.a.b.textconv", true},
        {"diff.*.textconv", "diff.textconv", false},
        {"filter.*.clean", "filter.lfs.clean", true},
        {"filter.*.clean", "filter..clean", true},
        {"credential.*.helper", "credential.https://x.org.helper", true},
        {"protocol.*.allow", "protocol.allow", false},
        {"remote.*.vcs", "remote.origin.vcsx", false},
        {"submodule.*.update", "submodule.lib.update", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.key);
        EXPECT_EQ(trust_key_matches(c.pattern, c.key), c.matches);
    }
}

TEST(TrustReportFromListing, OnlyTheRepositorysOwnScopesAreJudged)
{
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, which a plain literal would be cut at. Of the seven
    // records three give no finding: the global helper is outside the repository's scopes, and the
    // two fsmonitor values, "TRUE" and empty, are booleans. The other four appear in listing
    // order.
    const std::string listing = "global\0credential.helper\nstore\0"s
                                "local\0core.fsmonitor\nTRUE\0"s
                                "local\0core.fsmonitor\n\0"s
                                "local\0filter.lfs.clean\ngit-lfs clean -- %f\0"s
                                "local\0filter.lfs.smudge\ngit-lfs smudge -- %f\0"s
                                "worktree\0diff.a.b.textconv\ncat\0"s
                                "local\0gpg.ssh.defaultkeycommand\nssh-add -L\0"s;
    RepoTrustReport report = trust_report_from_listing(listing, "/r", std::nullopt, std::nullopt);
    EXPECT_EQ(report.commands,
              (std::vector<std::string>{"filter.lfs.clean = git-lfs clean -- %f",
                                        "filter.lfs.smudge = git-lfs smudge -- %f",
                                        "diff.a.b.textconv = cat",
                                        "gpg.ssh.defaultkeycommand = ssh-add -L"}));
    // Clean and smudge name the same driver, which is listed once.
    EXPECT_EQ(report.filter_drivers, std::vector<std::string>{"lfs"});
    EXPECT_EQ(report.fingerprint.size(), 64u);
    // The path is not part of the hash: without hooks, the same listing gives the same fingerprint
    // for another repository. Its 64 characters are the 32 digest bytes in hex.
    EXPECT_EQ(trust_report_from_listing(listing, "/other", std::nullopt, std::nullopt).fingerprint,
              report.fingerprint);
}

// Skips without git. The shared cache is set explicitly, because without one neither reports nor
// acceptances would be kept between calls.
class RepoTrustCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GitSandbox::git_available())
            GTEST_SKIP() << "git is not installed";
        sandbox.emplace();
        repo = sandbox->make_repo("repo");
        git.shared_cache = std::make_shared<GitSharedCache>();
    }

    // Computes the report anew on each call and replaces the cached one. On failure it records the
    // error and returns null, which callers that dereference the result directly do not expect.
    std::shared_ptr<const RepoTrustReport> check()
    {
        auto report = repo_trust_check(git, repo);
        EXPECT_TRUE(report) << report.failure().debug_string();
        return report ? *report : nullptr;
    }

    void git_in_repo(const std::string& command)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        auto [code, out] = sandbox->run("cd repo && " + command);
        ASSERT_EQ(code, 0) << out;
    }

    // The path is relative to the repository and may lead out of it with "..". The file is made
    // executable because git ignores hooks that are not.
    void write_hook(const std::string& relative, const std::string& body)
    {
        const std::filesystem::path path = repo / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    std::optional<GitSandbox> sandbox;
    std::filesystem::path repo;
    GitExecutable git;
};

TEST_F(RepoTrustCheck, HookFilesNeedTrustAndTheirContentIsFingerprinted)
{
    // Makes sure that the new repository has sample hooks; otherwise the next line would not show
    // that they are passed over.
    ASSERT_TRUE(std::filesystem::exists(repo / ".git/hooks/pre-commit.sample"));
    EXPECT_FALSE(check()->needs_trust());
    EXPECT_EQ(git_repo_trust_report(git, repo), nullptr);

    write_hook(".git/hooks/post-checkout", "echo one");
    auto first = check();
    EXPECT_EQ(first->commands, std::vector<std::string>{"hooks/post-checkout"});
    // Compares pointers, not contents: the same object shows that the answer came from the cache.
    EXPECT_EQ(git_repo_trust_report(git, repo), first);

    git_cache_trust_repo(*git.shared_cache, repo, first->fingerprint);
    EXPECT_EQ(git_repo_trust_report(git, repo), nullptr);
    EXPECT_EQ(repo_trust_report_lookup(*git.shared_cache, repo), nullptr);

    write_hook(".git/hooks/post-checkout", "echo two");
    // The cached report keeps the repository trusted until the next check sees the change.
    EXPECT_EQ(git_repo_trust_report(git, repo), nullptr);
    auto edited = check();
    // The hook's name is unchanged, so the difference comes from its content alone, and the
    // earlier acceptance no longer applies.
    EXPECT_NE(edited->fingerprint, first->fingerprint);
    EXPECT_EQ(git_repo_trust_report(git, repo), edited);
    EXPECT_EQ(repo_trust_report_lookup(*git.shared_cache, repo), edited);

    // The edited report is still pending at this point, so the null answers below come from
    // trust-all.
    git_cache_set_trust_all(*git.shared_cache, true);
    EXPECT_EQ(git_repo_trust_report(git, repo), nullptr);
    EXPECT_EQ(repo_trust_report_lookup(*git.shared_cache, repo), nullptr);
}

TEST_F(RepoTrustCheck, SettingsOfTheRepositoryNotOfTheUser)
{
    // The global helper names a program, but it is the user's choice. Two lines on, the same key
    // in the repository's configuration becomes a finding.
    git_in_repo("git config core.fsmonitor TRUE && git config --global credential.helper store");
    EXPECT_FALSE(check()->needs_trust());
    git_in_repo("git config core.fsmonitor /opt/monitor && git config credential.helper cache");
    EXPECT_EQ(check()->commands, (std::vector<std::string>{"core.fsmonitor = /opt/monitor",
                                                           "credential.helper = cache"}));
}

TEST_F(RepoTrustCheck, HooksPathDecidesWhichHooksAreJudged)
{
    // This hook lies in the home folder that "~/.githooks" has to expand to; the other lies inside
    // the repository.
    write_hook("../home/.githooks/pre-push", "true");
    write_hook(".hooks/pre-commit", "true");
    // An absolute folder chosen by the user is not judged. The same value in the repository's
    // configuration gives two findings, the setting and the hook found through it.
    git_in_repo("git config --global core.hooksPath '~/.githooks'");
    EXPECT_FALSE(check()->needs_trust());
    git_in_repo("git config core.hooksPath '~/.githooks'");
    EXPECT_EQ(check()->commands,
              (std::vector<std::string>{"core.hookspath = ~/.githooks", "~/.githooks/pre-push"}));
    // The setting is reported with its trailing slash as written, while the hook label drops it.
    git_in_repo("git config core.hooksPath .hooks/");
    EXPECT_EQ(check()->commands,
              (std::vector<std::string>{"core.hookspath = .hooks/", ".hooks/pre-commit"}));
}

TEST_F(RepoTrustCheck, LfsRepositoryIsUntrustedAndStillReadable)
{
    if (sandbox->run("git lfs version").first != 0)
        GTEST_SKIP() << "git-lfs is not installed";
    git_in_repo("git lfs install --local >/dev/null && git lfs track '*.bin' >/dev/null"
                " && head -c 1000 /dev/urandom > big.bin && git add . && git commit -qm lfs");
    auto report = check();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->filter_drivers, std::vector<std::string>{"lfs"});
    const auto filters =
        std::count_if(report->commands.begin(), report->commands.end(),
                      [](const std::string& c) { return c.starts_with("filter."); });
    const auto hooks = std::count_if(report->commands.begin(), report->commands.end(),
                                     [](const std::string& c) { return c.starts_with("hooks/"); });
    // Installing LFS locally sets clean, smudge and process; its "required" setting runs nothing
    // and is not counted. The four hooks are pre-push, post-checkout, post-commit and post-merge.
    EXPECT_EQ(filters, 3);
    EXPECT_EQ(hooks, 4);

    // A stat-dirty file makes git run the required clean filter; switched off, status works.
    git_in_repo("touch -d '2001-01-01' big.bin");
    // The report must exist before this command is built, as check() above sees to.
    backend::RunCommand status = git_command_for_repo(git, repo);
    command_push_args(status, {"status", "--porcelain"});
    Result<std::string> out = git_run_capture(status, 30, CancelToken());
    ASSERT_TRUE(out) << out.failure().debug_string();
}

TEST_F(RepoTrustCheck, UntrustedHooksDoNotRun)
{
    // Each hook leaves a file if it runs, and pre-commit would also make the commit fail, so both
    // the exit status and the missing files show that no hook ran.
    write_hook(".git/hooks/post-checkout", "touch ran-post-checkout");
    write_hook(".git/hooks/pre-commit", "touch ran-pre-commit; exit 1");
    ASSERT_TRUE(git_repo_trust_report(git, repo));
    for (std::vector<std::string> args :
         {std::vector<std::string>{"checkout", "-q", "-b", "side"},
          std::vector<std::string>{"commit", "-q", "--allow-empty", "-m", "x"}}) {
        backend::RunCommand command = git_command_for_repo(git, repo);
        command_push_args(command, args);
        Result<std::string> ran = git_run_capture(command, 30, CancelToken());
        EXPECT_TRUE(ran) << ran.failure().debug_string();
    }
    EXPECT_FALSE(std::filesystem::exists(repo / "ran-post-checkout"));
    EXPECT_FALSE(std::filesystem::exists(repo / "ran-pre-commit"));
}

TEST_F(RepoTrustCheck, ARepositoryOfAnotherOwnerIsNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing the owner needs root";
    // Git refuses a repository owned by another user, unless configured otherwise, and its listing
    // then has no local records. Root is needed to change the owner.
    git_in_repo("chown -R nobody .");
    Result<std::shared_ptr<const RepoTrustReport>> checked = repo_trust_check(git, repo);
    ASSERT_FALSE(checked);
    // With this formatter the finding is the bare message id, which can be compared without
    // depending on the wording. It is reset before the assertions, so a failing one cannot leave
    // it in place for later tests.
    git_set_message_formatter([](const Failure& f) { return f.id(); });
    auto report = git_repo_trust_report(git, repo);
    git_set_message_formatter({});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->commands, std::vector<std::string>{"git-trust-config-unreadable"});
    // The unreadable result must not be stored, or it would outlast a repaired configuration.
    EXPECT_TRUE(git.shared_cache->with_lock(
        [](const GitSharedCacheContent& c) { return c.reports.empty(); }));
    auto refused = git_untrusted_repo_error(git, repo);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->id(), "git-trust-required");
}

TEST_F(RepoTrustCheck, AnOldGitIsAskedScopeByScope)
{
    // A git that predates "--show-scope" exits with its usage error.
    const std::filesystem::path old_git = sandbox->dir().write(
        "old-git", "#!/bin/sh\necho \"$*\" >> \"$0.log\"\n"
                   "case \" $* \" in *' --show-scope '*) exit 129;; esac\nexec git \"$@\"\n");
    std::filesystem::permissions(old_git, std::filesystem::perms::owner_all);
    git.program = old_git.string();
    // The worktree setting is written before sequence.editor but expected after it, because the
    // assembled listing puts the local scope first. The value "yes" also exercises the reading of
    // the extension switch.
    git_in_repo("git config extensions.worktreeConfig yes"
                " && git config --worktree diff.x.textconv cat && git config sequence.editor vi");
    EXPECT_EQ(check()->commands,
              (std::vector<std::string>{"sequence.editor = vi", "diff.x.textconv = cat"}));
    check();
    std::ifstream log(old_git.string() + ".log");
    std::string line;
    int scoped = 0;
    while (std::getline(log, line))
        scoped += line.find("--show-scope") != std::string::npos ? 1 : 0;
    // Two checks ran but --show-scope was tried once: the refusal was remembered in the shared
    // cache.
    EXPECT_EQ(scoped, 1);
}

} // namespace
} // namespace quorv::editor
