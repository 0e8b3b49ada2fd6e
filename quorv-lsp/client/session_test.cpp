/*
 * Drives LspClient against a fake server process whose command line arguments choose how it
 * behaves or misbehaves. A test starts the client through the fixture, waits until the EventLog
 * holds the event it needs, and then checks the logged responses, messages and exit text. Waiting
 * on the log first matters, because the session runs on other threads and its results arrive later
 * than the calls. The last test needs no process and posts straight into the inbox of an
 * LspShared.
 */
#include "quorv-core/testing/temp_dir.h"
#include "quorv-lsp/client/client.h"
#include "quorv-lsp/testing/harness.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::lsp {
namespace {

using namespace std::chrono_literals;
using quorv::testing::TempDir;
using testing::EventLog;
using testing::fake_server_spec;

// Short limits, so that the kill paths take well under a second.
constexpr LspTimeLimits quick_initialize{
    std::chrono::milliseconds(400), std::chrono::milliseconds(300), std::chrono::milliseconds(120)};
// Initialization keeps its usual 15 seconds, because a test of the stop path must first get past
// it. The stop limit alone drops, from 3000 ms to 300 ms.
constexpr LspTimeLimits quick_stop{std::chrono::milliseconds(15000), std::chrono::milliseconds(300),
                                   std::chrono::milliseconds(120)};

class FakeServer : public ::testing::Test {
protected:
    // Settings are handed over here, so a test that wants them must assign the member before the
    // call. A failed assertion leaves this helper but not the test that called it.
    void start(std::vector<std::string> args, LspTimeLimits limits = {})
    {
        auto started = LspClient::start(fake_server_spec(dir.path(), std::move(args)), log.wake(),
                                        settings, limits);
        ASSERT_TRUE(started.ok());
        client = std::move(started).value();
        log.attach(client->shared());
    }

    // Capabilities in the log mean that the initialize answer has arrived, so tests that depend on
    // what the server offers wait here before sending.
    void wait_initialized()
    {
        ASSERT_TRUE(log.wait_until([](const EventLog& l) { return l.find_capabilities(); }))
            << "no capabilities";
    }

    // The session thread stores the id after the spawn, hence the lock. It is empty until then, so
    // callers dereference it only after waiting for capabilities or for the exit.
    std::optional<std::uint32_t> server_pid()
    {
        std::lock_guard lock(client->shared()->state_mutex);
        return client->shared()->state.process_id;
    }

    // A file that cannot be opened gives an empty string, not an error.
    std::string read_file(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Members are destroyed in reverse order, so the client goes first, while the log that
    // supplied its wake and the directory still exist.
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
    // The first request of a client has id 2 and the next one 3, which other tests rely on when
    // they look for an id in the server's messages.
    ASSERT_EQ(id, 2);
    ASSERT_TRUE(log.wait_response(2));
    const LspResponseEvent* response = log.find_response(2);
    // Uri and version come back as they were sent, so a caller can tell which state of the
    // document an answer belongs to.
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
    // Once the session has exited, a request is refused without an id, so no response is to be
    // expected for it.
    EXPECT_EQ(client->send_request("file:///a.txt", 3, LspRequest::hover({1, 2}), 10s),
              std::nullopt);
}

TEST_F(FakeServer, FramingErrorsEndTheSessionWithTheirText)
{
    struct Case {
        std::string raw;
        std::string error;
    };
    // The doubled backslashes send the escapes as text in the argument. The cases cover a body of
    // 2 bytes where 5 were declared, a header cut off before its blank line, a signed or empty
    // length, and a length given twice. That one fails even though both values are 2, and its
    // different spelling shows that header names are compared without regard to case.
    const std::vector<Case> cases = {
        {"Content-Length: 5\\r\\n\\r\\n{}", "Incomplete language server message"},
        {"Content-Length: 2\\r\\n", "Incomplete language server header"},
        {"Content-Length: +2\\r\\n\\r\\n{}", "Invalid Content-Length"},
        {"Content-Length: \\r\\n\\r\\n", "Invalid Content-Length"},
        {"Content-Length: 2\\r\\ncontent-length: 2\\r\\n\\r\\n{}", "Invalid Content-Length"},
        {"Content-Type: x\\r\\n\\r\\n", "Missing Content-Length"},
        {"Content-Length: 2\\n\\r\\n{}", "Invalid language server header"},
        {"NoColon\\r\\n\\r\\n", "Invalid language server header"},
        {"X-\\xe4: 1\\r\\n\\r\\n", "Invalid language server header"},
        {"X: " + std::string(9000, 'a') + "\\r\\n\\r\\n", "Invalid language server header"},
        // A whole message in lower case with an extra header, then the end of the output.
        {"content-length: 2\\r\\nContent-Type: x\\r\\n\\r\\n{}",
         "Language server closed its output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error + " for " + c.raw.substr(0, 60));
        // An exit left in the log by the previous case would satisfy wait_exited at once, so each
        // case gets a new log. The client is reset at the end of the round, before its log is
        // replaced.
        log = EventLog();
        start({"--raw-after-init", c.raw}, quick_stop);
        ASSERT_TRUE(log.wait_exited());
        EXPECT_EQ(log.find_exited()->error, c.error);
        client.reset();
    }
}

TEST_F(FakeServer, OversizedBodyIsSkippedAndTheSessionGoesOn)
{
    start({"--big-after-init"});
    wait_initialized();
    // The message that follows the big one arrives only if the reader skipped exactly the declared
    // body and found the next header.
    ASSERT_TRUE(log.wait_until(
        [](const EventLog& l) { return !l.messages_starting("after big").empty(); }));
    // 67108865 is 64 MiB (67108864) plus one byte.
    EXPECT_EQ(log.messages_starting("Ignored a language server message of ").at(0),
              "Ignored a language server message of 67108865 bytes");
    auto id = client->send_request("file:///a", 1, LspRequest::hover({0, 0}), 10s);
    ASSERT_TRUE(log.wait_response(*id));
    EXPECT_EQ(log.find_response(*id)->outcome.kind, LspOutcomeKind::Answered);
}

TEST_F(FakeServer, LateAnswerGivesTimedOutAndIsCancelled)
{
    start({"--hover-delay", "1"});
    wait_initialized();
    // The deadline passes after 200 ms while the server answers after a second. The request
    // therefore ends as TimedOut, and the answer that comes later must not produce a second
    // response.
    auto id = client->send_request("file:///a", 1, LspRequest::hover({0, 0}), 200ms);
    // The server reads the cancel only after it answered, so the late answer has arrived too.
    ASSERT_TRUE(log.wait_until([](const EventLog& l) {
        return !l.messages_starting("got $/cancelRequest {\"id\":2}").empty();
    }));
    EXPECT_EQ(log.responses_for(*id), 1u);
    EXPECT_EQ(log.find_response(*id)->outcome.kind, LspOutcomeKind::TimedOut);
}

TEST_F(FakeServer, RequestTheServerCannotTakeIsNotSent)
{
    start({"--caps", R"({"textDocumentSync":2})"});
    wait_initialized();
    // The capabilities name no hover provider. The request still gets an id and a response, so
    // callers handle this case like other outcomes and need no separate path.
    auto id = client->send_request("file:///a", 1, LspRequest::hover({0, 0}), 10s);
    ASSERT_TRUE(log.wait_response(*id));
    EXPECT_EQ(log.find_response(*id)->outcome.kind, LspOutcomeKind::NotSent);
}

TEST_F(FakeServer, ServerThatNeverInitializesIsKilled)
{
    start({"--init", "never"}, quick_initialize);
    ASSERT_TRUE(log.wait_exited());
    // The 400 ms initialize limit ends this session. The process id stays readable in the shared
    // state after the exit, which the group check below needs.
    EXPECT_EQ(log.find_exited()->error, "Language server lifecycle timed out");
    EXPECT_TRUE(testing::process_group_gone(static_cast<int>(*server_pid())));
}

TEST_F(FakeServer, ServerIgnoringExitIsKilledWithItsGroup)
{
    std::filesystem::path child_file = dir.path() / "child";
    start({"--ignore-exit", "--fork-child", child_file.string()}, quick_stop);
    wait_initialized();
    auto pid = server_pid();
    int child = std::stoi(read_file(child_file));
    // The server leads its own process group and its child belongs to it, so a kill of the group
    // reaches both. A kill of the server's pid alone would leave the child running.
    EXPECT_EQ(::getpgid(child), static_cast<pid_t>(*pid));
    client->stop();
    ASSERT_TRUE(log.wait_exited());
    // Stopped by the user: the kill is the expected end, not a failure.
    EXPECT_FALSE(log.find_exited()->error.has_value());
    EXPECT_TRUE(testing::process_group_gone(static_cast<int>(*pid)));
}

TEST_F(FakeServer, StderrKeepsTheNewestBytes)
{
    start({"--stderr-bytes", "70000"});
    wait_initialized();
    client->stop();
    ASSERT_TRUE(log.wait_exited());
    std::string block;
    for (int c = 32; c < 127; ++c)
        block.push_back(static_cast<char>(c));
    // The expected output repeats the 95 printable characters: 737 blocks make 70015 bytes, cut to
    // 70000. The tail holds 65536, so the first 4464 bytes are gone. That is 46 whole blocks and
    // 94 characters, so the kept text begins with the last character of a block, '~'.
    std::string written;
    while (written.size() < 70000)
        written += block;
    written.resize(70000);
    EXPECT_EQ(client->stderr_text(), written.substr(70000 - 65536));
}

TEST_F(FakeServer, ServerPickingUtf32GetsUtf32Positions)
{
    start({"--encoding", "utf-32"});
    wait_initialized();
    const ServerCapabilities* caps = log.find_capabilities();
    ASSERT_EQ(caps->position_encoding, PositionEncoding::Utf32);
    core::Rope text("x\U0001F600y");
    // Offset 2 lies just after the emoji. In UTF-32 that is column 2, whereas UTF-16 would count
    // the emoji as two units and give 3, so the echoed position shows which encoding was used.
    auto position = offset_to_lsp_position(text, CharIndex(2), caps->position_encoding);
    auto id = client->send_request("file:///a", 1, LspRequest::hover(*position), 10s);
    ASSERT_TRUE(log.wait_response(*id));
    EXPECT_EQ(log.find_response(*id)->outcome.response->result, R"({"contents":"hover 0:2"})");
}

TEST_F(FakeServer, ServerInheritsOnlyItsThreeStreams)
{
    // A descriptor of ours without close-on-exec must not reach the server.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    start({});
    wait_initialized();
    // The entries under /proc name the descriptors open in the server. The directory gives them in
    // no fixed order, so they are sorted before the comparison.
    std::vector<std::string> fds;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(*server_pid()) + "/fd"))
        fds.push_back(entry.path().filename().string());
    std::sort(fds.begin(), fds.end());
    ::close(leaked);
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(FakeServer, MissingProgramEndsWithTheStartError)
{
    LspLaunchSpec spec = fake_server_spec(dir.path());
    spec.command.program = (dir.path() / "no-such-server").string();
    // Starting succeeds although the program does not exist, because the spawn happens later on
    // the session thread. The failure reaches the caller as the text of the exit event.
    auto started = LspClient::start(spec, log.wake());
    ASSERT_TRUE(started.ok());
    client = std::move(started).value();
    log.attach(client->shared());
    ASSERT_TRUE(log.wait_exited());
    EXPECT_EQ(log.find_exited()->error, "No such file or directory (os error 2)");
}

TEST_F(FakeServer, KilledServerEndsWithItsSignalAndPendingRequestsEnd)
{
    start({"--hover-delay", "60"});
    wait_initialized();
    // With a delay and deadlines of 60 seconds, both requests are still unanswered when the server
    // is killed.
    auto id = client->send_request("file:///a", 1, LspRequest::hover({0, 0}), 60s);
    auto queued = client->send_request("file:///a", 1, LspRequest::hover({0, 0}), 60s);
    ASSERT_TRUE(log.wait_until([](const EventLog&) { return true; }));
    ::kill(static_cast<pid_t>(*server_pid()), SIGKILL);
    ASSERT_TRUE(log.wait_exited());
    EXPECT_EQ(log.find_exited()->error, "Language server exited with signal: 9 (SIGKILL)");
    // No wait is needed here: the session posts the ServerEnded responses ahead of the exit event.
    for (auto request : {id, queued}) {
        ASSERT_NE(log.find_response(*request), nullptr);
        EXPECT_EQ(log.find_response(*request)->outcome.kind, LspOutcomeKind::ServerEnded);
    }
}

TEST_F(FakeServer, FullTextBurstReachesTheServerAsOneChange)
{
    start({"--caps", R"({"hoverProvider":true,"textDocumentSync":1})"});
    wait_initialized();
    // Sync kind 1 means full text, so a newer version replaces the one being held back. The 50
    // changes follow one another well within the 120 ms quiet time, and version 50 alone is sent.
    for (int version = 1; version <= 50; ++version)
        client->change_document("file:///a", version,
                                core::Rope("text " + std::to_string(version)));
    ASSERT_TRUE(log.wait_until(
        [](const EventLog& l) { return !l.messages_starting("got didChange").empty(); }));
    // A request afterwards shows that nothing else was held back.
    auto id = client->send_request("file:///a", 50, LspRequest::hover({0, 0}), 10s);
    ASSERT_TRUE(log.wait_response(*id));
    EXPECT_EQ(log.messages_starting("got didChange"),
              std::vector<std::string>{R"(got didChange 50 [{"text":"text 50"}])"});
}

TEST_F(FakeServer, HeldChangeGoesOutBeforeTheCloseAndSettingsFollowInitialized)
{
    settings = R"({"x":1})";
    start({"--caps", R"({"textDocumentSync":{"openClose":true,"change":1}})"});
    wait_initialized();
    // The close arrives while this change is still held back. The change has to be flushed first,
    // since a server may not accept changes to a document that is already closed.
    client->change_document("file:///a", 2, core::Rope("new"));
    client->close_document("file:///a");
    ASSERT_TRUE(log.wait_until([](const EventLog& l) {
        return !l.messages_starting("got textDocument/didClose").empty();
    }));
    EXPECT_EQ(
        log.messages_starting("got "),
        (std::vector<std::string>{
            "got initialized {}", R"(got workspace/didChangeConfiguration {"settings":{"x":1}})",
            R"(got didChange 2 [{"text":"new"}])",
            R"(got textDocument/didClose {"textDocument":{"uri":"file:///a"}})"}));
}

TEST_F(FakeServer, IncrementalServerGetsEveryChange)
{
    start({});
    wait_initialized();
    // Version n inserts an "x" at column n - 1, so version 50 lands at column 49. Each edit builds
    // on the text left by the one before, so dropping or merging them as with full text would put
    // the server's copy out of step.
    for (int version = 1; version <= 50; ++version) {
        auto column = static_cast<std::uint64_t>(version - 1);
        client->change_document("file:///a", version,
                                std::vector<LspChangeEdit>{{{{0, column}, {0, column}}, "x"}});
    }
    ASSERT_TRUE(log.wait_until(
        [](const EventLog& l) { return l.messages_starting("got didChange").size() == 50; }));
    EXPECT_EQ(log.messages_starting("got didChange").back(),
              R"(got didChange 50 [{"range":{"start":{"line":0,"character":49},)"
              R"("end":{"line":0,"character":49}},"text":"x"}])");
}

TEST_F(FakeServer, EveryRequestEndsOnceUnderRacingCancelsAndDeadlines)
{
    start({"--hover-jitter", "0.02"});
    wait_initialized();
    constexpr int threads = 4;
    constexpr int per_thread = 50;
    std::mutex mutex;
    std::vector<std::int32_t> kept;
    std::vector<std::int32_t> cancelled;
    std::vector<std::jthread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            // Seeding with the thread's number repeats the same timeouts and cancel choices in
            // each run, while the interleaving of the threads still varies.
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < per_thread; ++i) {
                // The timeouts run from 1 to 40 ms, so that deadlines, answers and cancels fall
                // close together.
                auto timeout = std::chrono::milliseconds(1 + random() % 40);
                auto id = client->send_request("file:///a", 1, LspRequest::hover({0, 0}), timeout);
                if (!id)
                    continue;
                bool cancel = random() % 3 == 0;
                if (cancel)
                    client->cancel_request(*id);
                std::lock_guard lock(mutex);
                (cancel ? cancelled : kept).push_back(*id);
            }
        });
    }
    // Destroying the jthreads joins them, so both vectors are complete and can be read without the
    // mutex from here on.
    senders.clear();
    // A refused request is skipped in the loop and would leave the sum below 200, so this also
    // proves that none was refused.
    ASSERT_EQ(kept.size() + cancelled.size(), static_cast<std::size_t>(threads * per_thread));
    ASSERT_TRUE(log.wait_until([&](const EventLog& l) {
        for (std::int32_t id : kept) {
            if (l.find_response(id) == nullptr)
                return false;
        }
        return true;
    }));
    // The responses are counted after the session has exited, so that a late second one would
    // already be in the log.
    client->stop();
    ASSERT_TRUE(log.wait_exited());
    for (std::int32_t id : kept)
        EXPECT_EQ(log.responses_for(id), 1u) << id;
    // A cancel races with the answer and the deadline, so a cancelled request may end with one
    // response or with none.
    for (std::int32_t id : cancelled)
        EXPECT_LE(log.responses_for(id), 1u) << id;
}

TEST_F(FakeServer, ManyEventsBetweenDrainsWakeOnce)
{
    auto shared = std::make_shared<LspShared>(log.wake(), LspTimeLimits{});
    log.attach(shared);
    // The five diagnostics share one uri, so each replaces the one before and version 4 remains.
    // With the progress event that makes six posts but a single wake. The drain arms the wake
    // again, and the next post brings the count to 2.
    for (int i = 0; i < 5; ++i)
        shared->inbox.post(PublishedDiagnostics{"file:///a", {}, i});
    shared->inbox.post(ProgressReport{std::int32_t{1}, ProgressKind::End, {}, {}, {}});
    EXPECT_EQ(log.wakes(), 1u);
    LspInboxBatch batch = shared->inbox.drain();
    ASSERT_EQ(batch.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ProgressReport>(batch.events[0]));
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics.at("file:///a").version, 4);
    shared->inbox.post(LspSemanticTokensRefresh{});
    EXPECT_EQ(log.wakes(), 2u);
}

} // namespace
} // namespace quorv::lsp
