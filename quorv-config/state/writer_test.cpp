/*
 * Tests the background state writer with state files in a temporary directory. Updates are queued
 * with callbacks that run on the writer's thread, and flush is the barrier before their results
 * are read. One test blocks the writer inside a callback so that a flush runs out of time, one
 * goes through the process-wide writer, and one checks only how the state directory is chosen.
 */
#include "quorv-config/state/writer.h"

#include "quorv-core/testing/temp_dir.h"

#include <atomic>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

std::unique_ptr<StateWriterThread> start_writer()
{
    Result<std::unique_ptr<StateWriterThread>> writer = StateWriterThread::start();
    EXPECT_TRUE(writer.ok());
    return writer.ok() ? std::move(*writer) : nullptr;
}

TEST(StateWriter, FlushWaitsForEverythingSentBefore)
{
    // Declared before the writer, so the directory outlives the writer's thread, which the
    // writer's destructor joins.
    quorv::testing::TempDir dir;
    const std::filesystem::path state = dir.path() / "state.json";
    std::unique_ptr<StateWriterThread> writer = start_writer();
    ASSERT_TRUE(writer);
    // An idle writer must answer a flush too, with no update queued before it.
    EXPECT_TRUE(writer->flush());

    constexpr int threads = 4;
    constexpr int per_thread = 25;
    // Holds the four senders until all have arrived, so that their requests can interleave.
    std::latch start(threads);
    std::vector<std::jthread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < per_thread; ++i) {
                StateUpdateRequest update;
                update.path = state;
                update.apply = [entry = std::to_string(t) + "-" +
                                        std::to_string(i)](StateRecord& record) {
                    record.lsp_approved.push_back(entry);
                };
                EXPECT_FALSE(writer->send(std::move(update)));
            }
        });
    }
    // Destroying the jthreads joins them, so all 100 requests are queued before the flush; an
    // earlier flush could overtake some.
    senders.clear();
    EXPECT_TRUE(writer->flush());
    const StateRecord record = state_read_or_default(state);
    ASSERT_EQ(record.lsp_approved.size(), std::size_t(threads * per_thread));
    // Each sender's requests are applied in the order it sent them.
    for (int t = 0; t < threads; ++t) {
        int next = 0;
        for (const std::string& entry : record.lsp_approved) {
            // Matches the prefix at position 0 only. Sender 2's entries must read 2-0, 2-1 and so
            // on up to 2-24, whatever entries of other senders lie between them.
            if (entry.rfind(std::to_string(t) + "-", 0) == 0) {
                EXPECT_EQ(entry, std::to_string(t) + "-" + std::to_string(next++));
            }
        }
    }
}

TEST(StateWriter, FlushGivesUpAtItsLimit)
{
    quorv::testing::TempDir dir;
    std::unique_ptr<StateWriterThread> writer = start_writer();
    ASSERT_TRUE(writer);
    std::latch entered(1);
    std::latch release(1);
    EXPECT_FALSE(writer->send(StateUpdateRequest{dir.path() / "state.json",
                                                 {},
                                                 [&](StateRecord&) {
                                                     entered.count_down();
                                                     release.wait();
                                                 },
                                                 {}}));
    // From here the writer is stuck in the callback, so the 20 ms flush cannot be answered,
    // however the threads are scheduled.
    entered.wait();
    EXPECT_FALSE(writer->flush(std::chrono::milliseconds(20)));
    release.count_down();
    // Also waits until the callback is done with the two latches, which it uses by reference.
    EXPECT_TRUE(writer->flush());
}

TEST(StateWriter, ProcessWriterStartsOnFirstUseAndRunsRequests)
{
    quorv::testing::TempDir dir;
    const std::filesystem::path state = dir.path() / "state.json";
    state_writer_flush();
    // Atomic because the completion normally runs on the writer's thread while the test reads the
    // count here.
    std::atomic<int> completions = 0;
    StateUpdateRequest update;
    update.path = state;
    update.apply = [](StateRecord& record) {
        record.recent.push_back("/w");
    };
    update.completion = [&](const StateRecord&, const Result<void>& outcome) {
        EXPECT_TRUE(outcome.ok());
        ++completions;
    };
    state_submit_request(std::move(update));
    state_writer_flush();
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(state_read_or_default(state).recent, (std::vector<std::string>{"/w"}));
}

TEST(StateWriter, StateDirFollowsTheEnvironment)
{
    EXPECT_EQ(state_dir_from("/s", "/home/u"), std::filesystem::path("/s/quorv"));
    EXPECT_EQ(state_dir_from("relative", "/home/u"),
              std::filesystem::path("/home/u/.local/state/quorv"));
    EXPECT_EQ(state_dir_from(nullptr, ""), std::nullopt);
}

} // namespace
} // namespace quorv::config
