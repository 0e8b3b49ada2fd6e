#include "quorv-core/guarded.h"

#include <thread>

#include <gtest/gtest.h>

namespace quorv {
namespace {

TEST(WaitableGuarded, WaitEndsAtTheUpdateOrAtTheDeadline)
{
    WaitableGuarded<int> value(1);
    auto is_two = [](int v) {
        return v == 2;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    EXPECT_EQ(value.wait_until(deadline, is_two, [](int v, bool met) { return met ? -v : v; }), 1);

    std::jthread writer([&value] { value.update([](int& v) { v = 2; }); });
    // Generous: the wait ends as soon as the other thread has updated the value.
    auto later = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    EXPECT_EQ(value.wait_until(later, is_two, [](int v, bool met) { return met ? -v : v; }), -2);
    // The condition holds already, so neither wait blocks.
    EXPECT_EQ(value.wait(is_two, [](int& v) { return ++v; }), 3);
    EXPECT_TRUE(value.wait_until(
        deadline, [](int v) { return v == 3; }, [](int, bool met) { return met; }));
}

} // namespace
} // namespace quorv
