#include "quorv-lsp/client/client.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-lsp/testing/harness.h"

#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::lsp {
namespace {

using namespace std::chrono_literals;
using quorv::testing::TempDir;
using testing::EventLog;
using testing::fake_server_spec;

// Short limits, so that the kill paths take well under a second.
constexpr LspTimeLimits quick_limits{std::chrono::milliseconds(400),
                                     std::chrono::milliseconds(300),
                                     std::chrono::milliseconds(120)};

class FakeServer : public ::testing::Test {
protected:
    void start(std::vector<std::string> args, LspTimeLimits limits = {})
    {
        auto started = LspClient::start(fake_server_spec(dir.path(), std::move(args)), log.wake(),
                                        settings, limits);
        ASSERT_TRUE(started.ok());
        client = std::move(started).value();
        log.attach(client->shared());
    }

    void wait_initialized()
    {
        ASSERT_TRUE(log.wait_until([](const EventLog& l) { return l.find_capabilities(); }))
            << "no capabilities";
    }

    std::optional<std::uint32_t> server_pid()
    {
        std::lock_guard lock(client->shared()->state_mutex);
        return client->shared()->state.process_id;
    }

    std::string read_file(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir dir;
    std::optional<std::string> settings;
    EventLog log;
    std::unique_ptr<LspClient> client;
};

TEST_F(FakeServer, HoverAnsweredThenCleanStop)
{
    start({});
    wait_initialized();
    auto id = client->send_request("file:///a.txt", 3, LspRequest::hover({1, 2}), 10s);
    ASSERT_EQ(id, 2);
    ASSERT_TRUE(log.wait_response(2));
    const LspResponseEvent* response = log.find_response(2);
    EXPECT_EQ(response->uri, "file:///a.txt");
    EXPECT_EQ(response->version, 3u);
    ASSERT_EQ(response->outcome.kind, LspOutcomeKind::Answered);
    EXPECT_EQ(response->outcome.response->result, R"({"contents":"hover 1:2"})");
    EXPECT_EQ(client->send_request("file:///a.txt", 3, LspRequest::hover({1, 2}), 10s), 3);

    auto pid = server_pid();
    client->stop();
    ASSERT_TRUE(log.wait_exited());
    EXPECT_FALSE(log.find_exited()->error.has_value()) << *log.find_exited()->error;
    EXPECT_TRUE(testing::process_group_gone(static_cast<int>(*pid)));
    EXPECT_EQ(client->send_request("file:///a.txt", 3, LspRequest::hover({1, 2}), 10s),
              std::nullopt);
}

} // namespace
} // namespace quorv::lsp
