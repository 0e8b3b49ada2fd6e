// Cost of one collected run, and how long a cancel takes to end a running program. The peer of
// a run is a bare posix_spawn and wait of the same program, without pipes, groups or limits.
#include "quorv-backend/process/run.h"
#include "quorv-backend/process/stream.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using namespace quorv;
using namespace quorv::backend;

RunCommand true_command()
{
    RunCommand command;
    command.program = "/bin/true";
    return command;
}

void BM_RunCollect(benchmark::State& state)
{
    // Built outside the loop, so the time covers the run alone.
    RunCommand command = true_command();
    for (auto _ : state) {
        IoResult<ProcessOutput> run = process_run_collect(command, {}, RunOptions{});
        if (!run.ok())
            state.SkipWithError("the run failed");
    }
}
BENCHMARK(BM_RunCollect)->Unit(benchmark::kMicrosecond);

void BM_BareSpawnPeer(benchmark::State& state)
{
    // A writable array, because argv takes pointers to non-const char.
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    // Each child is waited for within its own iteration, so the time covers its whole life and no
    // finished children pile up.
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
            state.SkipWithError("spawn failed");
        ::waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_BareSpawnPeer)->Unit(benchmark::kMicrosecond);

// From the cancel to the runner's return, with `sleep 100` running.
void BM_CancelLatency(benchmark::State& state)
{
    RunCommand command;
    command.program = "/bin/sh";
    // The echo gives the callback a sign that the program runs; exec then puts sleep in the
    // shell's place, so no extra child is left to end.
    command.args = {"-c", "echo ready; exec sleep 100"};
    for (auto _ : state) {
        // A new token each time, since the previous one has been cancelled.
        CancelToken token;
        RunOptions options;
        options.cancel = token;
        // Longer than the sleep, so that the time limit cannot be what ends the run.
        options.time_limit = std::chrono::seconds(200);
        std::chrono::steady_clock::time_point cancelled_at;
        options.on_output = [&](std::string_view) {
            // Taken before the cancel, so the measured time includes the cancel call itself.
            cancelled_at = std::chrono::steady_clock::now();
            token.cancel();
        };
        IoResult<ProcessOutput> run = process_run_collect(command, {}, options);
        auto took = std::chrono::steady_clock::now() - cancelled_at;
        // A cancelled run reports failure, so success here means that the cancel did not take
        // effect.
        if (run.ok())
            state.SkipWithError("the run was not cancelled");
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond);

// 32 concurrent runs from 8 threads; counts runs that ended in a time-out they should not get.
void BM_ConcurrentRuns(benchmark::State& state)
{
    // Atomic because eight threads may add to it at once.
    std::atomic<std::int64_t> spurious = 0;
    for (auto _ : state) {
        // The threads join when this vector is destroyed at the end of the iteration, so the
        // measured time covers all 32 runs.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                RunCommand command;
                command.program = "/bin/sh";
                command.args = {"-c", "echo x"};
                for (int i = 0; i < 4; ++i) {
                    RunOptions options;
                    options.time_limit = std::chrono::seconds(10);
                    IoResult<ProcessOutput> run = process_run_collect(command, {}, options);
                    // Counts a failure of any kind, not time-outs alone.
                    if (!run.ok())
                        ++spurious;
                }
            });
        }
    }
    // A total over all iterations, not a mean per iteration.
    state.counters["failed_runs"] = static_cast<double>(spurious.load());
}
BENCHMARK(BM_ConcurrentRuns)->Unit(benchmark::kMillisecond);

// 200,000 lines read in pages of 1,000 while the program runs; the peer collects the same
// output in one run.
RunCommand counting_command()
{
    RunCommand command;
    command.program = "/usr/bin/seq";
    // Prints 1 to 200000, one number a line: 1,288,895 bytes with the newlines.
    command.args = {"200000"};
    return command;
}

void BM_StreamPages(benchmark::State& state)
{
    for (auto _ : state) {
        // Started inside the loop, so the cost of the spawn is included, as it is for the peer.
        IoResult<ProcessStream> stream = process_stream_spawn(counting_command());
        if (!stream.ok()) {
            state.SkipWithError("the stream did not start");
            // SkipWithError does not leave the loop by itself, and there is no stream to read.
            break;
        }
        std::size_t bytes = 0;
        for (;;) {
            Result<StreamPage> page =
                process_stream_read(*stream, '\n', 1000, std::chrono::seconds(10));
            if (!page.ok()) {
                state.SkipWithError("a page failed");
                break;
            }
            // Added before the finished check, so that the bytes of the last page count too.
            bytes += page->bytes.size();
            if (page->finished)
                break;
        }
        // Keeps the compiler from dropping the sum, which nothing else reads.
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_StreamPages)->Unit(benchmark::kMillisecond);

void BM_StreamCollectPeer(benchmark::State& state)
{
    for (auto _ : state) {
        IoResult<ProcessOutput> run = process_run_collect(counting_command(), {}, RunOptions{});
        if (!run.ok())
            state.SkipWithError("the run failed");
    }
}
BENCHMARK(BM_StreamCollectPeer)->Unit(benchmark::kMillisecond);

} // namespace
