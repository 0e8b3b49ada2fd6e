#include "quorv-app/git_access/git_program.h"
#include "quorv-app/git_access/output_listener.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/git/output/output_log.h"
#include "quorv-editor/git/trust.h"
#include "quorv-editor/lsp/lsp_command_shell.h"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class GitProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        bin = dir.path() / "bin";
        // These scripts only have to be found; no test here runs them.
        dir.write("bin/git", "#!/bin/sh\n");
        dir.write("bin/mygit", "#!/bin/sh\n");
        dir.write("home/tools/git", "#!/bin/sh\n");
        for (const char* name : {"bin/git", "bin/mygit", "home/tools/git"})
            std::filesystem::permissions(dir.path() / name, std::filesystem::perms::owner_all);
        // Serves twice: as a PATH entry that holds no git, and as a configured path that names a
        // directory.
        std::filesystem::create_directories(dir.path() / "folder");
        const char* home = std::getenv("HOME");
        // Copied into a string because setenv may invalidate the pointer from getenv. An unset
        // HOME stays distinct from an empty one, so TearDown can restore either.
        saved_home = home ? std::optional<std::string>(home) : std::nullopt;
        ::setenv("HOME", (dir.path() / "home").c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_home)
            ::setenv("HOME", saved_home->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

    // With false, PATH holds only the empty folder, so a case that still succeeds must have taken
    // its program from the configured path.
    std::shared_ptr<editor::ShellEnvironment> env(bool with_git = true) const
    {
        return editor::shell_env_new(
            backend::EnvVars{{"PATH", with_git ? bin.string() : (dir.path() / "folder").string()}});
    }

    quorv::testing::TempDir dir;
    std::filesystem::path bin;
    std::optional<std::string> saved_home;
};

TEST_F(GitProgram, ResolvesTheConfiguredProgram)
{
    struct Case {
        std::optional<std::string> configured;
        bool path_has_git;
        std::optional<std::string> program;
        // Either the failure's id, for the not-installed case, or the program name the not-found
        // failure must carry.
        std::string error;
    };
    const std::string folder = (dir.path() / "folder").string();
    // Blank settings count as unset, and surrounding spaces are dropped even in errors: " nogit "
    // is reported as "nogit". A backslash alone makes the text a path, so "a\git" is not searched
    // on PATH.
    const Case cases[] = {
        {std::nullopt, true, (bin / "git").string(), ""},
        {"   ", true, (bin / "git").string(), ""},
        {std::nullopt, false, std::nullopt, "git-unavailable-not-installed"},
        {"mygit", true, (bin / "mygit").string(), ""},
        {" nogit ", true, std::nullopt, "nogit"},
        {"  " + (bin / "mygit").string() + " ", false, (bin / "mygit").string(), ""},
        {"~/tools/git", false, (dir.path() / "home/tools/git").string(), ""},
        {folder, true, std::nullopt, folder},
        {"a\\git", true, std::nullopt, "a\\git"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured.value_or("(none)"));
        // A new cache for each case, since a program stored by an earlier one would be returned
        // whatever is configured.
        GitProgramCache cache;
        Result<editor::GitExecutable> got =
            git_executable_get(cache, env(c.path_has_git), c.configured);
        if (c.program) {
            ASSERT_TRUE(got) << got.failure().debug_string();
            EXPECT_EQ(got->program, *c.program);
            EXPECT_TRUE(got->shared_cache);
            ASSERT_TRUE(got->shell_env);
            EXPECT_EQ(got->shell_env->front().first, "PATH");
            continue;
        }
        ASSERT_FALSE(got);
        if (c.error == "git-unavailable-not-installed") {
            EXPECT_EQ(got.failure().id(), c.error);
            EXPECT_EQ(got.failure().kind<GitProgramError>(), GitProgramError::NotInstalled);
        } else {
            EXPECT_EQ(got.failure().id(), "git-unavailable-not-found");
            EXPECT_EQ(*got.failure().find_arg("program")->find_string(), c.error);
            EXPECT_EQ(got.failure().kind<GitProgramError>(), GitProgramError::NotFound);
        }
        // A failed resolution leaves the cache empty, so a later call searches again.
        EXPECT_FALSE(cache.cached());
    }
    ::unsetenv("HOME");
    // Without HOME the tilde is not expanded and the text is looked up literally; the error still
    // names it as configured.
    GitProgramCache no_home;
    Result<editor::GitExecutable> tilde = git_executable_get(no_home, env(), "~/tools/git");
    ASSERT_FALSE(tilde);
    EXPECT_EQ(*tilde.failure().find_arg("program")->find_string(), "~/tools/git");
    EXPECT_EQ(git_unusable_message(tilde.failure()).id(), "git-unusable");
}

TEST_F(GitProgram, OneProgramAndOneTrustCachePerWindow)
{
    GitProgramCache cache;
    std::optional<Result<editor::GitExecutable>> first;
    std::optional<Result<editor::GitExecutable>> second;
    {
        // Both threads may search at once, but the first to store its result wins and the other
        // returns that one, hence the equal trust caches. The block's end joins them before the
        // results are read.
        std::jthread a([&] { first.emplace(git_executable_get(cache, env(), std::nullopt)); });
        std::jthread b([&] { second.emplace(git_executable_get(cache, env(), std::nullopt)); });
    }
    ASSERT_TRUE(*first);
    ASSERT_TRUE(*second);
    EXPECT_EQ((*first)->shared_cache, (*second)->shared_cache);

    // A changed setting does not reach a window that already resolved its program.
    EXPECT_EQ(git_executable_get(cache, env(), "mygit")->program, (bin / "git").string());
    // Reaches the copy handed out earlier because it points to the same trust cache.
    cache.set_trust_all(true);
    EXPECT_TRUE((*first)->shared_cache->with_lock(
        [](const editor::GitSharedCacheContent& c) { return c.trust_all; }));
    // Clearing drops the program but not the trust-all switch, so the new trust cache below starts
    // with it on.
    cache.clear();
    Result<editor::GitExecutable> again = git_executable_get(cache, env(), "mygit");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->program, (bin / "mygit").string());
    EXPECT_NE(again->shared_cache, (*first)->shared_cache);
    EXPECT_TRUE(again->shared_cache->with_lock(
        [](const editor::GitSharedCacheContent& c) { return c.trust_all; }));
}

TEST(GitOutputListen, WakesOpenWindowsAndForgetsClosedOnes)
{
    struct CountingWaker : LoopWaker {
        bool wake() override { return true; }
    };
    auto queue = std::make_shared<AppEventQueue>(std::make_shared<CountingWaker>());
    editor::GitOutputLog log;
    std::shared_ptr<const void> first = git_output_listen(log, WindowEventSender(queue, 1));
    std::shared_ptr<const void> second = git_output_listen(log, WindowEventSender(queue, 2));
    log.append("one\n");
    // Taking the events also empties the queue, so the next take shows only what the second append
    // posted.
    std::vector<AppEvent> events = queue->take_all();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, 1u);
    EXPECT_EQ(events[1].target, 2u);
    EXPECT_EQ(events[0].message.kind(), AppMessageKind::GitOutputChanged);

    // Dropping the handle does not unregister the listener at once; the next append does, which is
    // why the count is checked after it.
    first.reset();
    log.append("two\n");
    events = queue->take_all();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, 2u);
    EXPECT_EQ(log.listener_count(), 1u);
}

} // namespace
} // namespace quorv::app
