#include "quorv-backend/remote/deploy/connect.h"
#include "quorv-backend/remote/ssh.h"
#include "quorv-backend/testing/server_child.h"
#include "quorv-backend/testing/sshd.h"
#include "quorv-editor/git/output/logged_run.h"
#include "quorv-editor/git/output/output_log.h"
#include "quorv-editor/git/trust.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using backend::testing::SshdFixture;

// git on a host reached through ssh and the deployed server program: the command runs in the
// host's repository, and git's password questions come back to this machine's askpass.
class RemoteGitOverSsh : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("git --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "git is not installed";
        auto started = SshdFixture::start();
        if (!started &&
            started.failure().kind<backend::IoErrorKind>() == backend::IoErrorKind::Unsupported)
            GTEST_SKIP() << started.failure().debug_string();
        ASSERT_TRUE(started) << started.failure().debug_string();
        sshd = std::move(started).value();
        const backend::IoResult<void> connected = backend::testing::sshd_connect_and_register(*sshd);
        ASSERT_TRUE(connected) << connected.failure().debug_string();
    }

    void TearDown() override
    {
        backend::remote_disconnect_all();
        backend::remote_wait_shutdowns();
        sshd.reset();
    }

    std::unique_ptr<SshdFixture> sshd;
};

TEST_F(RemoteGitOverSsh, CapturedAndLoggedRunsWithPromptsRelayed)
{
    const std::filesystem::path repo = sshd->home() / "repo";
    const std::string make = "git init -q '" + repo.string() + "' && git -C '" + repo.string() +
                             "' -c user.name=a -c user.email=a@b commit -q --allow-empty -m one";
    ASSERT_EQ(std::system(make.c_str()), 0);
    sshd->give_to_user(repo);
    const std::filesystem::path remote =
        backend::remote_path_build(sshd->target().text(), repo.string());

    GitExecutable git;
    git.shared_cache = std::make_shared<GitSharedCache>();
    backend::RunCommand count = git_command_for_repo(git, remote);
    command_push_args(count, {"rev-list", "--count", "HEAD"});
    Result<std::string> counted = git_run_capture(count, 30, CancelToken());
    ASSERT_TRUE(counted) << counted.failure().debug_string();
    EXPECT_EQ(*counted, "1\n");

    const std::filesystem::path stub = sshd->scratch() / "askpass";
    std::filesystem::create_directories(stub.parent_path());
    std::ofstream(stub) << "#!/bin/sh\necho \"over-ssh-$QUORV_GIT_ASKPASS\"\n";
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    git.askpass = GitAskpass{stub.string(), "sock-3", true};
    GitOutputLog log;
    Result<std::string> filled = git_run_logged_into(log, git, remote, {"credential", "fill"},
                                                     "protocol=http\nhost=127.0.0.1\n\n");
    ASSERT_TRUE(filled) << filled.failure().debug_string();
    EXPECT_NE(log.snapshot().text.find("username=over-ssh-sock-3\npassword=over-ssh-sock-3\n"),
              std::string::npos)
        << log.snapshot().text;
}

} // namespace
} // namespace quorv::editor
