/*
 * Reads the output of real shell scripts page by page and checks the paging, the failures and that
 * no process is left behind. The second half drives a WakeCoalescer with made-up times, so nothing
 * has to sleep, and then through a real process_run_collect. A counting sink shared between test
 * and handle shows how many wakes got out.
 */
#include "quorv-backend/process/stream.h"

#include "quorv-backend/process/wake_coalescer.h"
#include "quorv-core/assert.h"

#include <poll.h>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using namespace std::chrono_literals;

ProcessStream start(std::string script)
{
    RunCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", std::move(script)};
    IoResult<ProcessStream> stream = process_stream_spawn(command);
    QUORV_ASSERT(stream.ok(), "sh starts");
    // The stream can only be moved. The one left in the result holds no child, so its destructor
    // kills nothing.
    return std::move(*stream);
}

// For reads that should succeed, with NUL as the delimiter; `finished` is the expected state of
// the stream after the page.
std::string page_of(ProcessStream& stream, std::size_t records, bool finished)
{
    Result<StreamPage> page = process_stream_read(stream, '\0', records, 10s);
    EXPECT_TRUE(page.ok()) << page.failure().debug_string();
    if (!page)
        return {};
    EXPECT_EQ(page->finished, finished);
    return page->bytes;
}

bool process_has_ended(pid_t pid)
{
    UniqueFd handle = open_child_handle(pid);
    if (!handle.valid())
        return errno == ESRCH;
    pollfd entry{handle.get(), POLLIN, 0};
    return ::poll(&entry, 1, 10000) == 1;
}

TEST(ProcessStream, RecordsComeInPagesAndTheLastOneMayBeIncomplete)
{
    using namespace std::string_literals;
    // The pause splits the output, so the page with `bb` and `c` has to wait for a second write.
    // The doubled backslash leaves the NUL to the shell's printf.
    ProcessStream stream = start("printf 'a\\0bb\\0'; sleep 0.05; printf 'c\\0d'");
    EXPECT_EQ(page_of(stream, 0, false), "");
    EXPECT_EQ(page_of(stream, 1, false), "a\0"s);
    EXPECT_EQ(page_of(stream, 2, false), "bb\0c\0"s);
    EXPECT_EQ(page_of(stream, 5, true), "d");
    EXPECT_EQ(page_of(stream, 5, true), "");
    // Even a maximum of 0 reports the end once an earlier read has reached it.
    EXPECT_EQ(page_of(stream, 0, true), "");
}

TEST(ProcessStream, AFailedExitCarriesStandardErrorOnEveryLaterRead)
{
    // 300000 bytes overfill a pipe, so the script reaches its exit only if standard error is
    // drained meanwhile. With the 5 bytes of `oops` and its newline that makes 300005.
    ProcessStream stream = start(
        "printf 'a\\0b\\0'; head -c 300000 /dev/zero | tr '\\0' e >&2; echo oops >&2; exit 1");
    // Length 2 takes in the literal's closing NUL, which is the record's delimiter.
    EXPECT_EQ(page_of(stream, 1, false), std::string("a", 2));
    // The second round is answered from the stored exit status, as the child is reaped by then.
    for (int read = 0; read < 2; ++read) {
        Result<StreamPage> end = process_stream_read(stream, '\0', 10, 10s);
        ASSERT_FALSE(end.ok());
        EXPECT_EQ(end.failure().kind<StreamFailureKind>(), StreamFailureKind::Failed);
        EXPECT_EQ(end.failure().text().size(), 300005u);
        EXPECT_TRUE(end.failure().text().ends_with("oops\n"));
    }
}

TEST(ProcessStream, ASlowPageKillsTheProgram)
{
    // exec keeps the pid, so the number printed by the shell is also that of the sleep.
    ProcessStream stream = start("echo $$; exec sleep 30");
    Result<StreamPage> first = process_stream_read(stream, '\n', 1, 10s);
    ASSERT_TRUE(first.ok());
    pid_t pid = std::stoi(first->bytes);
    Result<StreamPage> slow = process_stream_read(stream, '\n', 1, 100ms);
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(io_error_kind(slow.failure()), IoErrorKind::TimedOut);
    EXPECT_TRUE(process_has_ended(pid));
}

TEST(ProcessStream, DroppingAStreamKillsItsProcessGroup)
{
    pid_t sleeper = 0;
    {
        // The endless loop keeps the shell from ending by itself, so only the destructor at the
        // end of the block can stop the group, the background sleep included.
        ProcessStream stream = start("sleep 60 & echo $!; while :; do echo y; done");
        Result<StreamPage> first = process_stream_read(stream, '\n', 1, 10s);
        ASSERT_TRUE(first.ok());
        sleeper = std::stoi(first->bytes);
        EXPECT_EQ(page_of(stream, 0, false), "");
    }
    EXPECT_TRUE(process_has_ended(sleeper));
}

TEST(ProcessStream, AMissingProgramFailsToStart)
{
    // The failed start is reported by the spawn itself, not as an exit status on a later read.
    RunCommand command;
    command.program = "/nonexistent/program";
    EXPECT_FALSE(process_stream_spawn(command).ok());
}

class CountingSink : public WakeSink {
public:
    bool post_wake(std::uint32_t, AppMessageKind, std::uint64_t) override
    {
        ++wakes;
        return true;
    }
    int wakes = 0;
};

TEST(WakeCoalescer, AtMostOneWakePerGapAndNoneLost)
{
    auto sink = std::make_shared<CountingSink>();
    WakeCoalescer wakes(WakeHandle(sink, 1, AppMessageKind::WakeOnly));
    auto t0 = WakeCoalescer::Clock::time_point{} + 1h;
    // The first note wakes at once. The 99 that follow, 0.1 to 9.9 ms later, fall into the 50 ms
    // gap and merge into one wake due at its end.
    wakes.note(t0);
    for (int i = 1; i < 100; ++i)
        wakes.note(t0 + std::chrono::microseconds(i * 100));
    EXPECT_EQ(sink->wakes, 1);
    EXPECT_EQ(wakes.due(), t0 + 50ms);
    wakes.fire_due(t0 + 49ms);
    EXPECT_EQ(sink->wakes, 1);
    wakes.fire_due(t0 + 50ms);
    EXPECT_EQ(sink->wakes, 2);
    EXPECT_EQ(wakes.due(), std::nullopt);
    // Only 10 ms after the last wake, so this one is held back until flush posts it. The second
    // flush finds nothing pending.
    wakes.note(t0 + 60ms);
    wakes.flush();
    EXPECT_EQ(sink->wakes, 3);
    wakes.flush();
    EXPECT_EQ(sink->wakes, 3);
}

TEST(WakeCoalescer, ARunWakesForItsOutputAtMostOncePerGap)
{
    auto sink = std::make_shared<CountingSink>();
    RunCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", "for i in $(seq 200); do echo $i; done"};
    RunOptions options;
    int chunks = 0;
    options.on_output = [&](std::string_view) {
        ++chunks;
    };
    options.output_wake = WakeHandle(sink, 1, AppMessageKind::WakeOnly);
    auto started = std::chrono::steady_clock::now();
    IoResult<ProcessOutput> run = process_run_collect(command, {}, options);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(run.ok());
    EXPECT_GE(sink->wakes, 1);
    // At most one wake per chunk, and at most one per full 50 ms plus one at the start and one at
    // the end: a run of 120 ms allows 2 + 2 = 4.
    EXPECT_LE(sink->wakes, std::min<long>(chunks, 2 + took / 50ms));
}

} // namespace
} // namespace quorv::backend
