/*
 * Tests that a Channel keeps every value and each sender's order under concurrent sends, and that
 * `send` reports when the queue was empty.
 */
#include "quorv-core/channel.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorv {
namespace {

TEST(Channel, ManyProducersLoseNothingAndKeepEachProducersOrder)
{
    constexpr int producers = 8;
    constexpr int per_producer = 20'000;
    Channel<std::pair<int, int>> channel;
    {
        std::vector<std::jthread> threads;
        // Each thread captures its own handle to the one queue and sends its number with a rising
        // index.
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([channel, p] {
                for (int i = 0; i < per_producer; ++i)
                    channel.send({p, i});
            });
        }
        // Drain while producers run, as the event loop does.
        std::vector<int> next(producers, 0);
        int received = 0;
        while (received < producers * per_producer) {
            // Blocks for one value, then drains the rest. Ten seconds without a value fails the
            // test.
            auto first = channel.receive_for(std::chrono::seconds(10));
            ASSERT_TRUE(first.has_value()) << "a value was lost";
            std::vector<std::pair<int, int>> batch = channel.drain();
            // The value received first is older than the drained ones, so it goes in front to keep
            // the order.
            batch.insert(batch.begin(), *first);
            for (auto [producer, index] : batch) {
                // `next` holds the index due from each producer, so a gap, a repeat or a swap
                // fails here.
                ASSERT_EQ(index, next[producer]) << "producer " << producer << " out of order";
                ++next[producer];
            }
            received += static_cast<int>(batch.size());
        }
    }
    EXPECT_TRUE(channel.empty());
    EXPECT_FALSE(channel.try_receive().has_value());
}

TEST(Channel, SendReportsTheFirstValueAfterADrain)
{
    Channel<int> channel;
    EXPECT_TRUE(channel.send(1));
    EXPECT_FALSE(channel.send(2));
    EXPECT_EQ(channel.drain(), (std::vector<int>{1, 2}));
    // The drain emptied the queue, so this send reports true again.
    EXPECT_TRUE(channel.send(3));
    EXPECT_EQ(channel.try_receive(), 3);
    EXPECT_FALSE(channel.receive_for(std::chrono::milliseconds(1)).has_value());
}

} // namespace
} // namespace quorv
