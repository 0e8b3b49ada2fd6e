/*
 * Runs language servers over a real ssh connection to a test sshd, with the project files written
 * straight to the local disk. The fixture starts the daemon, registers the connection and tears
 * both down again; its start() turns a project directory into a remote launch and ties the
 * client's events to the log. The test goes through two sessions in turn, a scripted server and
 * then clangd. Files must be written before start(), which hands the directory to the ssh user.
 */
#include "quorv-backend/remote/deploy/connect.h"
#include "quorv-backend/remote/ssh.h"
#include "quorv-backend/target.h"
#include "quorv-backend/testing/server_child.h"
#include "quorv-backend/testing/sshd.h"
#include "quorv-lsp/client/client.h"
#include "quorv-lsp/testing/harness.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace quorv::lsp {
namespace {

using namespace std::chrono_literals;
using backend::testing::SshdFixture;
using testing::EventLog;

// Servers of a remote workspace run on its host, reached through ssh and the deployed server
// program.
class RemoteServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::find_program("clangd"))
            GTEST_SKIP() << "clangd is not installed";
        auto started = SshdFixture::start();
        // An environment that can't run the daemon skips the test; any other start failure is a
        // real one and fails at the assertion below.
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
        // Connections are closed and their shutdowns awaited while the daemon still runs;
        // resetting it first would cut them off midway.
        backend::remote_disconnect_all();
        backend::remote_wait_shutdowns();
        sshd.reset();
    }

    void write_on_host(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    std::unique_ptr<LspClient> start(const std::filesystem::path& root, LspCommand command)
    {
        // The files were created by the test's own user, so the tree is handed over before a
        // server is started in it.
        sshd->give_to_user(root);
        LspLaunchSpec spec;
        // The launch path names the host as well as the directory, while the URI below stays a
        // plain file URI, as the server sees the path on its own machine.
        spec.root_path = backend::remote_path_build(sshd->target().text(), root.string()).string();
        spec.root_uri = testing::file_uri(root);
        // Relative arguments such as "fake_server.py" resolve against this directory.
        command.working_directory = spec.root_path;
        // The caller hands over the PATH of the host's login shell.
        command.env.emplace_back("PATH", "/usr/local/bin:/usr/bin:/bin");
        spec.command = std::move(command);
        auto started = LspClient::start(spec, log.wake());
        EXPECT_TRUE(started.ok());
        std::unique_ptr<LspClient> client = std::move(started).value();
        // The shared state exists only once the client has started, so the log is attached here
        // and not before.
        log.attach(client->shared());
        return client;
    }

    std::unique_ptr<SshdFixture> sshd;
    EventLog log;
};

// Covers two things with one connection: what the initialize request says about the process id,
// and a full session with clangd up to a hover answer.
TEST_F(RemoteServer, ClangdOverSshAnswersAHoverWithoutOurProcessId)
{
    // Our process id means nothing on another host: the server is told none.
    const std::filesystem::path scripted = sshd->home() / "scripted";
    std::ifstream script(std::string(QUORV_LSP_TESTDATA) + "/fake_server.py");
    std::stringstream text;
    text << script.rdbuf();
    write_on_host(scripted / "fake_server.py", text.str());
    {
        // The inner scope destroys the first client before its log is replaced.
        std::unique_ptr<LspClient> client =
            start(scripted, LspCommand{"python3", {"fake_server.py"}, {}, {}});
        ASSERT_TRUE(log.wait_until([](const EventLog& l) {
            return !l.messages_starting("initialize processId=").empty();
        }));
        EXPECT_EQ(log.messages_starting("initialize processId=").at(0),
                  "initialize processId=null");
        client->stop();
        ASSERT_TRUE(log.wait_exited());
        EXPECT_FALSE(log.find_exited()->error.has_value()) << *log.find_exited()->error;
    }

    // A fresh log, since the waits below would otherwise be met by events of the first session,
    // such as its exit.
    log = EventLog();
    const std::filesystem::path root = sshd->home() / "proj";
    write_on_host(root / "main.cpp", "int add(int a, int b) { return a + b; }\n"
                                     "int main() { return add(1, 2); }\n");
    // Gives clangd the exact compile arguments for main.cpp, with the absolute root spliced in
    // between the raw string pieces.
    write_on_host(root / "compile_commands.json",
                  R"([{"directory":")" + root.string() + R"(","file":")" +
                      (root / "main.cpp").string() +
                      R"(","arguments":["c++","-std=c++17","-c","main.cpp"]}])");
    std::unique_ptr<LspClient> client =
        start(root, LspCommand{"clangd", {"--log=error", "--background-index=false"}, {}, {}});
    ASSERT_TRUE(log.wait_until([](const EventLog& l) { return l.find_capabilities(); }, 90s))
        << client->stderr_text();
    std::string uri = testing::file_uri(root / "main.cpp");
    // The opened text is the same as the file on the host.
    client->open_document(uri, "cpp", 1,
                          core::Rope("int add(int a, int b) { return a + b; }\n"
                                     "int main() { return add(1, 2); }\n"));
    auto hover = client->send_request(uri, 1, LspRequest::hover({1, 21}), 60s);
    ASSERT_TRUE(log.wait_response(*hover, 90s));
    const LspOutcome& outcome = log.find_response(*hover)->outcome;
    ASSERT_EQ(outcome.kind, LspOutcomeKind::Answered);
    // The answer is searched for the function's name only, as the rest of the wording is clangd's
    // own.
    EXPECT_NE(outcome.response->result.find("add"), std::string::npos);
    client->stop();
    ASSERT_TRUE(log.wait_exited(30s));
    EXPECT_FALSE(log.find_exited()->error.has_value()) << *log.find_exited()->error;
}

} // namespace
} // namespace quorv::lsp
