/*
 * Tests how the summary is chosen, how application text is inherited and when events are queued.
 * The first two tests work on a bare map; the others go through a small terminal and inspect its
 * event list, clearing it between steps so that counts cover one action.
 */
#include "quorv-pty/term/status.h"

#include "quorv-pty/term/terminal.h"

#include <gtest/gtest.h>

namespace quorv::pty {
namespace {

// The title is built from the sequence, so a test can tell by "t9" which entry won.
StatusEntry entry(StatusState state, std::uint64_t sequence, const char* app = nullptr)
{
    StatusEntry e;
    e.state = state;
    e.sequence = sequence;
    if (app != nullptr) {
        e.app = app;
    }
    e.title = "t" + std::to_string(sequence);
    return e;
}

// Counts just the status events, so other kinds in the list would not disturb the result.
std::size_t status_events(const Terminal& t)
{
    return static_cast<std::size_t>(std::count_if(t.events.begin(), t.events.end(), [](auto& e) {
        return std::holds_alternative<StatusChanged>(e);
    }));
}

TEST(StatusMap, SummaryPicksHighestStateThenNewest)
{
    StatusMap map;
    EXPECT_FALSE(status_summary(map).has_value());
    map["a"] = entry(StatusState::Error, 5);
    map["b"] = entry(StatusState::Error, 9);
    map["c"] = entry(StatusState::Working, 20);
    // State outranks sequence: Working with 20 loses to Error, and among the errors 9 beats 5.
    EXPECT_EQ(status_summary(map)->title, "t9");
    // "d" now ties with "b" in state and sequence, and even in title, so the winner shows once its
    // title is changed below.
    map["d"] = entry(StatusState::Error, 9);
    EXPECT_EQ(status_summary(map)->title, "t9");
    map["d"].title = "later id wins a tie";
    EXPECT_EQ(status_summary(map)->title, "later id wins a tie");
}

TEST(StatusMap, ApplicationTextIsInherited)
{
    StatusMap map;
    // The step is the summary's source because Working outranks the two Idle entries, which serve
    // just as ancestors.
    map["build/step1"] = entry(StatusState::Working, 1);
    map["build"] = entry(StatusState::Idle, 0, "maker");
    map[""] = entry(StatusState::Idle, 0, "root");
    EXPECT_EQ(status_summary(map)->app, "maker");
    // The "build" entry remains but has no app, so the search must go on to the empty id.
    map["build"].app.reset();
    EXPECT_EQ(status_summary(map)->app, "root");
    map.erase("");
    EXPECT_FALSE(status_summary(map)->app.has_value());
}

TEST(StatusMap, EventsOnlyWhenTheSummaryChanges)
{
    auto t = term_new(10, 2, 0);
    status_set(t, "w", entry(StatusState::Working, 1));
    status_set(t, "b", entry(StatusState::Blocked, 2));
    // Each of the two reports became the summary in turn, hence two events.
    EXPECT_EQ(status_events(t), 2U);
    // A lower entry that does not win changes nothing.
    status_set(t, "i", entry(StatusState::Idle, 3));
    EXPECT_EQ(status_events(t), 2U);
    t.events.clear();

    // Removes "w" and "b" together; the idle "i" takes over as the summary.
    status_drop_active(t);
    ASSERT_EQ(status_events(t), 1U);
    const auto& summary = std::get<StatusChanged>(t.events.back()).summary;
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->state, StatusState::Idle);

    t.events.clear();
    // No active entry is left, so the summary stays equal and no event follows.
    status_drop_active(t);
    EXPECT_EQ(status_events(t), 0U);

    // Removing the last entry is a change too: the event carries an empty summary.
    status_set(t, "i", std::nullopt);
    ASSERT_EQ(status_events(t), 1U);
    EXPECT_FALSE(std::get<StatusChanged>(t.events.back()).summary.has_value());
}

TEST(StatusMap, DroppingLeavesNoSummaryWhenOnlyActiveEntriesWereHeld)
{
    auto t = term_new(10, 2, 0);
    status_set(t, "w", entry(StatusState::Working, 1));
    status_set(t, "b", entry(StatusState::Blocked, 2));
    EXPECT_EQ(status_summary(t.status)->state, StatusState::Blocked);
    t.events.clear();
    status_drop_active(t);
    // Two entries are dropped but one event is queued, for the step from Blocked to no summary.
    ASSERT_EQ(t.events.size(), 1U);
    EXPECT_FALSE(std::get<StatusChanged>(t.events[0]).summary.has_value());
}

} // namespace
} // namespace quorv::pty
