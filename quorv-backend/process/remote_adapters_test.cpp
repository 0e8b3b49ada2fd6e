/*
 * Runs small sh scripts through a server connection and checks the handle and the reader that
 * remote_process_adapters makes from one remote child. The fixture starts a connection for each
 * test and gives the scripts a temporary folder as their remote working folder. The tests read
 * output through the reader and take the exit from the handle, in one case on two threads at once.
 */
#include "quorv-backend/process/remote_adapters.h"

#include "quorv-backend/testing/server_child.h"
#include "quorv-core/assert.h"
#include "quorv-core/testing/temp_dir.h"

#include <thread>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

class RemoteAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = testing::ServerConnection::start("adapterhost");
        ASSERT_TRUE(started.ok()) << started.failure().debug_string();
        server = std::move(started).value();
    }

    std::pair<RemoteProcessHandle, RemoteOutputReader> start(std::string script)
    {
        ProcessCommand command;
        command.program = "sh";
        command.args = {"-c", std::move(script)};
        IoResult<RemoteChild> child = remote_spawn_process(server->remote(dir.path()), command);
        QUORV_ASSERT(child.ok(), "the host starts sh");
        return remote_process_adapters(std::move(*child));
    }

    quorv::testing::TempDir dir;
    std::unique_ptr<testing::ServerConnection> server;
};

TEST_F(RemoteAdapters, WaitersLearnTheExitWhenTheOutputEnds)
{
    auto [handle, reader] = start("echo hi; exit 3");
    EXPECT_EQ(handle.pid(), std::nullopt);
    std::optional<RemoteExit> seen;
    std::jthread waiter([&seen, &handle] { seen = handle.wait(); });
    std::string out = "was ";
    ASSERT_TRUE(reader.read_to_text(out).ok());
    EXPECT_EQ(out, "was hi\n");
    // The waiter thread writes `seen`, so it may be looked at only after this join.
    waiter.join();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->code, 3);
    EXPECT_FALSE(seen->success());
    EXPECT_EQ(seen->text(), "exit status: 3");
    EXPECT_EQ(handle.try_wait()->code, 3);
}

TEST_F(RemoteAdapters, AKilledProcessHasNoExitStatus)
{
    // exec puts sleep in the shell's place, and the read below returns once the script has
    // started, so the kill meets a running program.
    auto [handle, reader] = start("echo started; exec sleep 30");
    std::array<char, 8> first{};
    ASSERT_TRUE(reader.read(first).ok());
    handle.kill();
    RemoteExit exit = handle.wait();
    EXPECT_EQ(exit.code, std::nullopt);
    EXPECT_EQ(exit.text(), "no exit status");
}

TEST_F(RemoteAdapters, TextAndExactReadsCheckWhatTheyGet)
{
    // Octal 377 is the byte 0xFF, which UTF-8 never contains; the failed read must leave the
    // caller's text as it was.
    auto [binary_handle, binary] = start("printf 'ok\\377'");
    std::string kept = "kept";
    EXPECT_EQ(io_error_kind(binary.read_to_text(kept).failure()), IoErrorKind::InvalidData);
    EXPECT_EQ(kept, "kept");
    EXPECT_TRUE(binary_handle.wait().success());

    auto [short_handle, short_reader] = start("printf abc");
    std::array<char, 5> five{};
    EXPECT_EQ(io_error_kind(short_reader.read_exact(five).failure()), IoErrorKind::UnexpectedEof);
    // An empty buffer asks for nothing, so it succeeds even after the output has ended.
    std::array<char, 0> none{};
    EXPECT_TRUE(short_reader.read_exact(none).ok());
}

} // namespace
} // namespace quorv::backend
