#include "quorv-editor/git/output/logged_run.h"

#include "quorv-backend/testing/server_child.h"
#include "quorv-editor/git/git_text.h"
#include "quorv-editor/git/output/output_log.h"
#include "quorv-editor/git/trust.h"
#include "quorv-editor/process/proxy.h"
#include "quorv-editor/testing/git_sandbox.h"

#include <fstream>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::GitSandbox;

TEST(GitArgsUseNetwork, TheSubcommandDecides)
{
    using Args = std::vector<std::string>;
    EXPECT_TRUE(git_args_use_network(Args{"-c", "http.extraHeader=x", "fetch", "origin"}));
    EXPECT_TRUE(git_args_use_network(Args{"--no-pager", "ls-remote"}));
    EXPECT_FALSE(git_args_use_network(Args{"-c", "push", "status"}));
    EXPECT_FALSE(git_args_use_network(Args{"--version", "-v"}));
    EXPECT_FALSE(git_args_use_network(Args{}));
}

TEST(GitSetAskpassEnv, CredentialHelperAfterTheChildsOwnEntries)
{
    GitExecutable git;
    git.askpass = GitAskpass{"/opt/it's/quorv", "/run/ask.sock", true};
    struct Case {
        std::optional<std::string> inherited;
        std::string index;
    };
    const Case cases[] = {{"2", "2"}, {"+1", "1"},         {"x", "0"},
                          {"", "0"},  {std::nullopt, "0"}, {"99999999999999999999999", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inherited.value_or("(none)"));
        backend::RunCommand command;
        command.base_env = backend::EnvVars{{"PATH", "/usr/bin"}};
        if (c.inherited)
            command.base_env->emplace_back("GIT_CONFIG_COUNT", *c.inherited);
        git_set_askpass_env(git, "/r", command);
        EXPECT_EQ(command.env_value("GIT_ASKPASS"), "/opt/it's/quorv");
        EXPECT_EQ(command.env_value("SSH_ASKPASS_REQUIRE"), "force");
        EXPECT_EQ(command.env_value("QUORV_GIT_ASKPASS"), "/run/ask.sock");
        EXPECT_EQ(command.env_value("GIT_CONFIG_COUNT"), std::to_string(std::stoi(c.index) + 1));
        EXPECT_EQ(command.env_value("GIT_CONFIG_KEY_" + c.index), "credential.helper");
        EXPECT_EQ(command.env_value("GIT_CONFIG_VALUE_" + c.index),
                  "!'/opt/it'\\''s/quorv' git-credential");
    }
    backend::RunCommand remote;
    git_set_askpass_env(git, "/dev/null/quorv-remote:h/r", remote);
    EXPECT_EQ(remote.env_value("QUORV_GIT_ASKPASS"), "/run/ask.sock");
    EXPECT_EQ(remote.env_value("GIT_CONFIG_KEY_0"), std::nullopt);
    backend::RunCommand none;
    git_set_askpass_env(GitExecutable{}, "/r", none);
    EXPECT_TRUE(none.env.empty());
}

class LoggedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GitSandbox::git_available())
            GTEST_SKIP() << "git is not installed";
        sandbox.emplace();
        repo = sandbox->make_repo("repo");
        git.shared_cache = std::make_shared<GitSharedCache>();
        git_set_message_formatter([](const Failure& f) -> std::string {
            if (f.id() == "git-output-exit-code")
                return "Exit code: " + *f.find_arg("code")->find_string();
            if (f.id() == "git-output-no-exit-code")
                return "No exit code";
            if (f.id() == "git-list-separator")
                return ", ";
            if (f.id() == "git-trust-required")
                return "Trust first: " + *f.find_arg("commands")->find_string();
            return f.debug_string();
        });
    }
    void TearDown() override { git_set_message_formatter({}); }

    void run(const std::string& command)
    {
        auto [code, out] = sandbox->run(command);
        ASSERT_EQ(code, 0) << command << "\n" << out;
    }

    Result<std::string> logged(std::vector<std::string> args, std::string input = {})
    {
        return git_run_logged_into(log, git, repo, std::move(args), std::move(input));
    }

    std::optional<GitSandbox> sandbox;
    std::filesystem::path repo;
    GitExecutable git;
    GitOutputLog log;
};

TEST_F(LoggedRun, PushToABareRepositoryIsLoggedWithProgressAndExitCode)
{
    run("git init -q --bare bare.git && cd repo"
        " && git config url.\"$PWD/../bare.git\".insteadOf https://me:secret@example.invalid/x.git"
        " && for i in $(seq 1 200); do head -c 2000 /dev/urandom > f$i; done"
        " && git add . && git commit -qm many");
    Result<std::string> pushed =
        logged({"push", "--progress", "https://me:secret@example.invalid/x.git", "main"});
    ASSERT_TRUE(pushed) << pushed.failure().debug_string();
    EXPECT_EQ(*pushed, "Enumerating objects: 205, done.");
    const std::string text = log.snapshot().text;
    EXPECT_TRUE(text.starts_with(
        repo.string() + "\n$ git push --progress https://***@example.invalid/x.git main\n"))
        << text;
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_NE(text.find("\nWriting objects: 100% (205/205), "), std::string::npos) << text;
    // Each carriage-return update of the counter is a line of its own.
    EXPECT_NE(text.find("\nWriting objects:   0% (1/205)\nWriting objects:   1% (3/205)\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("Exit code: 0\n"));

    run("git clone -q bare.git other && cd other && echo x > new && git add new"
        " && git commit -qm other && git push -q origin main");
    run("cd repo && echo y > mine && git add mine && git commit -qm mine");
    Result<std::string> rejected =
        logged({"push", "https://me:secret@example.invalid/x.git", "main"});
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.failure().text(), "! [rejected]        main -> main (fetch first)");
    EXPECT_TRUE(log.snapshot().text.ends_with("Exit code: 1\n"));
    EXPECT_NE(log.snapshot().text.find("Exit code: 0\n\n" + repo.string() + "\n$ git push"),
              std::string::npos);
}

TEST_F(LoggedRun, AnUntrustedRepositoryIsRefusedWithoutStartingGit)
{
    sandbox->dir().write("repo/.git/hooks/pre-push", "#!/bin/sh\ntouch ran\n");
    std::filesystem::permissions(repo / ".git/hooks/pre-push", std::filesystem::perms::owner_all);
    run("cd repo && git config core.pager less");
    Result<std::string> refused = logged({"fetch", "origin"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.failure().id(), "git-trust-required");
    EXPECT_EQ(*refused.failure().find_arg("commands")->find_string(),
              "core.pager = less, hooks/pre-push");
    EXPECT_EQ(log.snapshot().text, repo.string() +
                                       "\n$ git fetch origin\nTrust first: core.pager = less, "
                                       "hooks/pre-push\nNo exit code\n");
}

TEST_F(LoggedRun, GitRunsTheEditorAsCredentialHelperAndAskpass)
{
    // Stands in for the editor's own program: its credential-helper mode knows nothing, so git
    // asks its askpass for the user name and the password.
    const std::filesystem::path stub = sandbox->dir().write(
        "bin/editor",
        "#!/bin/sh\n"
        "if [ \"$1\" = git-credential ]; then echo \"$2\" >> \"$0.helper\"; exit 0; fi\n"
        "echo \"$1\" >> \"$0.asked\"\n"
        "echo \"answer-$QUORV_GIT_ASKPASS\"\n");
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    git.askpass = GitAskpass{stub.string(), "sock-1", true};
    Result<std::string> filled =
        logged({"credential", "fill"}, "protocol=http\nhost=127.0.0.1\n\n");
    ASSERT_TRUE(filled) << filled.failure().debug_string();
    EXPECT_EQ(*filled, "protocol=http");
    const std::string text = log.snapshot().text;
    EXPECT_NE(text.find("username=answer-sock-1\npassword=answer-sock-1\n"), std::string::npos)
        << text;
    std::ifstream helper(stub.string() + ".helper");
    std::string mode;
    std::getline(helper, mode);
    EXPECT_EQ(mode, "get");
    std::ifstream asked(stub.string() + ".asked");
    std::string first_prompt;
    std::getline(asked, first_prompt);
    EXPECT_EQ(first_prompt, "Username for 'http://127.0.0.1': ");
}

TEST_F(LoggedRun, StagingRunsOneAddPerBatchAndStopsAtAFailure)
{
    std::vector<std::filesystem::path> paths;
    for (int k = 0; k < 1200; ++k) {
        const std::string name = "dir/" + std::string(40, 'p') + std::to_string(k);
        sandbox->dir().write("repo/" + name, "x");
        paths.push_back(repo / name);
    }
    Result<std::string> staged = git_stage_paths(git, repo, paths);
    ASSERT_TRUE(staged) << staged.failure().debug_string();
    auto [code, out] = sandbox->run("cd repo && git diff --cached --name-only | wc -l");
    EXPECT_EQ(out, "1200\n");
    EXPECT_EQ(*git_stage_paths(git, repo, {}), "");

    Result<std::string> continued = git_continue_operation(git, repo, GitOperation::CherryPick);
    ASSERT_FALSE(continued);
    EXPECT_NE(git_output_log().snapshot().text.find("$ git cherry-pick --continue\n"),
              std::string::npos);
}

// The repository lies on a "host" served by the server program over pipes: git runs there,
// and its prompts come back to the local askpass program.
TEST_F(LoggedRun, RemoteRepositoriesRunOnTheirHostWithPromptsRelayed)
{
    auto server = backend::testing::ServerConnection::start("gitaccess-host");
    ASSERT_TRUE(server) << server.failure().debug_string();
    const std::filesystem::path remote = (*server)->remote(repo);

    backend::RunCommand head = git_command_for_repo(git, remote);
    EXPECT_EQ(head.program, "git");
    EXPECT_EQ(head.working_directory, remote.string());
    command_push_args(head, {"rev-parse", "--show-toplevel"});
    Result<std::string> top = git_run_capture(head, 30, CancelToken());
    ASSERT_TRUE(top) << top.failure().debug_string();
    EXPECT_EQ(*top, repo.string() + "\n");

    const std::filesystem::path stub = sandbox->dir().write(
        "bin/askpass",
        "#!/bin/sh\necho \"$1\" >> \"$0.asked\"\necho \"remote-$QUORV_GIT_ASKPASS\"\n");
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    git.askpass = GitAskpass{stub.string(), "sock-2", true};
    Result<std::string> filled = git_run_logged_into(log, git, remote, {"credential", "fill"},
                                                     "protocol=http\nhost=127.0.0.1\n\n");
    ASSERT_TRUE(filled) << filled.failure().debug_string();
    EXPECT_NE(log.snapshot().text.find("username=remote-sock-2\npassword=remote-sock-2\n"),
              std::string::npos)
        << log.snapshot().text;

    sandbox->dir().write("repo/.git/hooks/post-merge", "#!/bin/sh\n");
    git.shared_cache = std::make_shared<GitSharedCache>();
    Result<std::string> refused = git_run_logged_into(log, git, remote, {"pull"}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.failure().id(), "git-trust-required");
    EXPECT_EQ(*refused.failure().find_arg("commands")->find_string(), "hooks/post-merge");
}

TEST(ProcessSetProxyEnv, ConfiguredProxyAndBypassList)
{
    proxy_setting_apply_config(ProxyConfig{"http://proxy.example:3128", std::nullopt});
    struct Case {
        const char* name;
        backend::EnvVars inherited;
        std::optional<std::string> no_proxy;
    };
    const Case cases[] = {
        {"nothing inherited", {}, "localhost,127.0.0.1,::1"},
        {"upper case copied", {{"NO_PROXY", ".corp"}}, ".corp"},
        {"empty kept", {{"no_proxy", ""}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend::RunCommand command;
        command.base_env = c.inherited;
        process_set_proxy_env(command);
        for (std::string_view name : proxy_variables)
            EXPECT_EQ(command.env_value(name), "http://proxy.example:3128") << name;
        EXPECT_EQ(command.env_value("no_proxy"), c.no_proxy);
    }
    backend::RunCommand removed;
    removed.base_env = backend::EnvVars{{"no_proxy", "x"}};
    removed.env.push_back(backend::EnvChange{"no_proxy", std::nullopt});
    process_set_proxy_env(removed);
    EXPECT_EQ(removed.env_value("no_proxy"), "localhost,127.0.0.1,::1");

    proxy_setting_apply_config(ProxyConfig{});
    backend::RunCommand inherited;
    inherited.base_env = backend::EnvVars{{"https_proxy", "http://mine:1"}};
    process_set_proxy_env(inherited);
    EXPECT_TRUE(inherited.env.empty());
    EXPECT_EQ(inherited.env_value("https_proxy"), "http://mine:1");
}

} // namespace
} // namespace quorv::editor
