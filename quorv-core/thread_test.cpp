/*
 * Checks how names are shortened, what a spawned thread sees of its own name, how a stop request
 * ends it, and that the event-loop mark belongs to one thread. The thread tests send their
 * findings through a Channel and close an inner scope to join the thread before they read the
 * result.
 */
#include "quorv-core/thread.h"

#include "quorv-core/channel.h"

#include <chrono>
#include <pthread.h>
#include <string>

#include <gtest/gtest.h>

namespace quorv {
namespace {

// In the Greek case "q-" plus six two-byte letters makes 14 bytes; a seventh letter would make 16,
// so it is dropped whole.
TEST(Thread, OsNamesFitTheKernelLimit)
{
    struct Case {
        const char* full;
        const char* os;
    };
    const Case cases[] = {
        {"quorv-blocking", "quorv-blocking"},
        {"quorv-background", "q-background"},
        {"quorv-lsp-rust-analyzer-reader", "q-lsp-rust-anal"},
        {"exactly-fifteen", "exactly-fifteen"},
        {"sixteen-chars-xx", "sixteen-chars-x"},
        // A cut never splits a multi-byte character.
        {"quorv-αβγδεζηθ", "q-αβγδεζ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(os_thread_name(c.full), c.os);
        EXPECT_LE(os_thread_name(c.full).size(), os_thread_name_max);
    }
}

TEST(Thread, SpawnedThreadKeepsItsFullNameAndGivesTheOsTheShortOne)
{
    Channel<std::pair<std::string, std::string>> names;
    {
        Result<std::jthread> thread = spawn_thread("quorv-background", [names] {
            char os_name[32] = {};
            pthread_getname_np(pthread_self(), os_name, sizeof os_name);
            names.send({current_thread_name(), os_name});
        });
        ASSERT_TRUE(thread.ok());
    }
    auto seen = names.receive_for(std::chrono::seconds(10));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->first, "quorv-background");
    EXPECT_EQ(seen->second, "q-background");
}

TEST(Thread, StopTokenEndsALoopingThread)
{
    Channel<int> done;
    {
        // Nothing here calls request_stop: the jthread's destructor does it at the end of the
        // scope, then joins.
        Result<std::jthread> thread = spawn_thread("quorv-test", [done](std::stop_token stop) {
            while (!stop.stop_requested())
                std::this_thread::yield();
            done.send(1);
        });
        ASSERT_TRUE(thread.ok());
    }
    // The join has already happened, so the value must be there without waiting.
    EXPECT_EQ(done.try_receive(), 1);
}

TEST(Thread, EventLoopMarkIsPerThread)
{
    EXPECT_FALSE(on_event_loop_thread());
    Channel<bool> other;
    {
        Result<std::jthread> thread = spawn_thread("quorv-test", [other] {
            mark_event_loop_thread();
            other.send(on_event_loop_thread());
        });
        ASSERT_TRUE(thread.ok());
    }
    EXPECT_EQ(other.try_receive(), true);
    EXPECT_FALSE(on_event_loop_thread());
}

} // namespace
} // namespace quorv
