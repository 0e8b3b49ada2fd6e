/*
 * Drives both transfer directions over a socket pair, with the test playing the other program.
 * Most time points are made up and passed in, so deadlines are checked without sleeping. The cases
 * cover content in pieces, silence, the cap, a reader that is slow and one that has gone.
 */
#include "quorv-app/clipboard/pipe_transfer.h"

#include <array>
#include <csignal>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;

/// Two connected ends: the test writes or reads one, the transfer owns the other.
struct Ends {
    Ends()
    {
        std::array<int, 2> fds{-1, -1};
        // The two ends have separate file status flags, so the transfer making its own end
        // non-blocking leaves the test's end blocking.
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()), 0);
        ours.reset(fds[0]);
        theirs.reset(fds[1]);
    }
    backend::UniqueFd ours;
    backend::UniqueFd theirs;
};

// Expects the whole string to go in with one write, so it suits pieces small enough for the socket
// buffer.
void put(const backend::UniqueFd& fd, const std::string& bytes)
{
    ASSERT_EQ(write(fd.get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

TEST(PipeReceive, CollectsPiecesUntilTheWriterCloses)
{
    Ends ends;
    const PipeClock::time_point start{};
    PipeReceive receive(std::move(ends.theirs), ClipboardLimits{1s, 1024}, start);
    EXPECT_EQ(receive.read_available(start), PipeStep::More) << "nothing written yet";
    // The two bytes of one character are split over two writes: pieces are joined as bytes, with
    // no decoding in between.
    put(ends.ours, "caf\xC3");
    EXPECT_EQ(receive.read_available(start + 800ms), PipeStep::More);
    EXPECT_EQ(receive.deadline(), start + 1800ms) << "bytes start the silence time again";
    put(ends.ours, "\xA9");
    // Closing gives the end of content. The next call reads the last byte and the end in one go,
    // hence Done and not More.
    ends.ours.reset();
    EXPECT_EQ(receive.read_available(start + 900ms), PipeStep::Done);
    EXPECT_EQ(receive.take(), "caf\xC3\xA9");
}

TEST(PipeReceive, SilenceRunsIntoTheDeadline)
{
    Ends ends;
    const PipeClock::time_point start{};
    PipeReceive receive(std::move(ends.theirs), ClipboardLimits{2s, 1024}, start);
    put(ends.ours, "x");
    EXPECT_EQ(receive.read_available(start + 1s), PipeStep::More);
    // The byte read at 1 s moves the deadline to 1 s + 2 s = 3 s, and the deadline itself already
    // counts as timed out.
    EXPECT_FALSE(receive.timed_out(start + 2999ms));
    EXPECT_TRUE(receive.timed_out(start + 3s));
}

TEST(PipeReceive, StopsAtTheCap)
{
    struct Case {
        const char* name;
        std::size_t size;
        PipeStep step;
    };
    for (const Case& c : {Case{"exactly the cap", 4096, PipeStep::Done},
                          Case{"one byte above", 4097, PipeStep::TooLarge}}) {
        SCOPED_TRACE(c.name);
        Ends ends;
        PipeReceive receive(std::move(ends.theirs), ClipboardLimits{1s, 4096}, PipeClock::now());
        put(ends.ours, std::string(c.size, 'a'));
        ends.ours.reset();
        EXPECT_EQ(receive.read_available(PipeClock::now()), c.step);
        // Content above the cap is discarded as a whole, so nothing is left to take.
        EXPECT_EQ(receive.take().size(), c.step == PipeStep::Done ? c.size : 0);
    }
}

TEST(PipeSend, AStalledReaderNeverBlocksTheWriter)
{
    Ends ends;
    const PipeClock::time_point start{};
    // More than the socket buffers hold: the reader has to take some before the rest fits.
    const auto data = std::make_shared<const std::string>(std::size_t(4) << 20, 'q');
    PipeSend send(std::move(ends.theirs), data, 5s, start);
    EXPECT_EQ(send.write_available(start), PipeStep::More);
    EXPECT_FALSE(send.timed_out(start + 4s));
    EXPECT_TRUE(send.timed_out(start + 5s)) << "a reader that takes nothing is given up";

    std::string got;
    std::array<char, 65536> buffer{};
    PipeStep step = PipeStep::More;
    // Each pass frees some buffer space and lets the writer go on. Its last write may still lie in
    // the buffer when Done comes back.
    while (step == PipeStep::More) {
        const ssize_t n = read(ends.ours.get(), buffer.data(), buffer.size());
        // Stops the test on an error or an early end, where the loop could otherwise go on without
        // progress.
        ASSERT_GT(n, 0);
        got.append(buffer.data(), std::size_t(n));
        step = send.write_available(start + 1s);
    }
    EXPECT_EQ(step, PipeStep::Done);
    // Drains what is left until read returns 0, which happens because Done closed the writing end.
    for (ssize_t n = 1; n > 0;) {
        n = read(ends.ours.get(), buffer.data(), buffer.size());
        if (n > 0)
            got.append(buffer.data(), std::size_t(n));
    }
    EXPECT_EQ(got, *data) << "everything arrived and the end was closed";
}

TEST(PipeSend, AReaderThatLeftFailsTheWrite)
{
    // As on the clipboard's thread: the write reports the closed end instead of a signal.
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    Ends ends;
    ends.ours.reset();
    PipeSend send(std::move(ends.theirs), std::make_shared<const std::string>("text"), 5s,
                  PipeClock::now());
    EXPECT_EQ(send.write_available(PipeClock::now()), PipeStep::Failed);
    // Takes the pending SIGPIPE off the thread with a zero time-out. Left pending, it would be
    // delivered once the old mask is back and end the test process.
    timespec zero{};
    (void)sigtimedwait(&pipe_only, nullptr, &zero);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace
} // namespace quorv::app
