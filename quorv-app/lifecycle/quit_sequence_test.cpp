/*
 * Plays whole quits through `quit_sequence_step` over windows that exist only in a map. Each call
 * stands for one handled event; between calls a test answers a question, edits a document or
 * removes a window, and the next call reacts to the new state. The same `pending` is passed to
 * every step of a quit, because it holds the windows still to visit and the documents recorded at
 * each agreement. The order of visits is read from `asked`, the outcome from the return value, the
 * agreements and `cancelled`.
 */
#include "quorv-app/lifecycle/quit_sequence.h"

#include <map>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// Windows that agree at once unless they hold unsaved documents, which makes them ask.
class FakeQuitHost final : public QuitHost {
public:
    struct Window {
        bool agreed = false;
        /// None: no question open; else whether it belongs to a quit.
        std::optional<bool> question;
        // Compared with the list recorded when the window agreed; a different id or version counts
        // as an edit.
        DocumentVersions unsaved;
    };

    // The map yields ascending numbers and the sequence takes from the end of its list, so the
    // highest number is visited first unless it has the focus.
    std::vector<std::uint32_t> window_numbers() const override
    {
        std::vector<std::uint32_t> numbers;
        for (const auto& [number, window] : windows)
            numbers.push_back(number);
        return numbers;
    }
    std::optional<std::uint32_t> focused_window() const override { return focused; }
    bool window_exists(std::uint32_t number) const override { return windows.contains(number); }
    // `at` throws for a window that is gone, so the sequence has to check `window_exists` before
    // it asks about a number it remembered.
    bool agreed(std::uint32_t number) const override { return windows.at(number).agreed; }
    void clear_agreement(std::uint32_t number) override { windows.at(number).agreed = false; }
    bool question_open(std::uint32_t number) const override
    {
        return windows.at(number).question.has_value();
    }
    bool quit_question(std::uint32_t number) const override
    {
        return windows.at(number).question.value_or(false);
    }
    void quit_continue(std::uint32_t number) override
    {
        // Recorded before the early return, so a visit to a window busy with another question
        // counts too.
        asked.push_back(number);
        Window& window = windows.at(number);
        // An open question is left as it is; the sequence then finds out through `quit_question`
        // whose it is.
        if (window.question)
            return;
        if (window.unsaved.empty())
            window.agreed = true;
        else
            window.question = true;
    }
    DocumentVersions unprotected_documents(std::uint32_t number) const override
    {
        return windows.at(number).unsaved;
    }
    bool stop_services() override { return true; }
    void quit_cancelled() override { ++cancelled; }

    /// The user answers the window's question: saving (or discarding) agrees, cancel doesn't.
    void answer(std::uint32_t number, bool go_on)
    {
        // A refusal only closes the question. With neither a question nor an agreement left, the
        // next step cancels the quit.
        Window& window = windows.at(number);
        window.question.reset();
        if (go_on) {
            window.unsaved.clear();
            window.agreed = true;
        }
    }

    std::map<std::uint32_t, Window> windows;
    std::optional<std::uint32_t> focused;
    std::vector<std::uint32_t> asked;
    int cancelled = 0;
};

TEST(QuitSequence, TheFocusedWindowIsAskedLast)
{
    FakeQuitHost host;
    host.windows = {{1, {}}, {2, {}}, {3, {}}};
    host.focused = 1;
    host.windows[1].unsaved = {{7, 1}};
    host.windows[3].unsaved = {{8, 1}};
    std::optional<PendingQuit> pending;
    EXPECT_FALSE(quit_sequence_step(pending, host)) << "nobody agreed: no quit";
    EXPECT_FALSE(pending);

    host.windows[2].agreed = true; // Quit chosen in window 2
    // Window 2 agreed, so the list is {1, 3}. Window 3 is taken from the end and opens its
    // question, which ends this step.
    EXPECT_FALSE(quit_sequence_step(pending, host));
    EXPECT_EQ(host.asked, std::vector<std::uint32_t>{3}) << "the others first, focused last";
    host.answer(3, true);
    EXPECT_FALSE(quit_sequence_step(pending, host));
    EXPECT_EQ(host.asked, (std::vector<std::uint32_t>{3, 1}));
    EXPECT_FALSE(quit_sequence_step(pending, host)) << "waits while the question is open";
    host.answer(1, true);
    EXPECT_TRUE(quit_sequence_step(pending, host));
    EXPECT_EQ(host.cancelled, 0);
}

TEST(QuitSequence, CancelInAnyWindowAbortsEverywhere)
{
    FakeQuitHost host;
    host.windows = {{1, {}}, {2, {}}, {3, {}}};
    // The list {2, 3} is turned into {3, 2} for the focus, so window 2 is visited first.
    host.focused = 3;
    host.windows[2].unsaved = {{5, 2}};
    host.windows[1].agreed = true;
    std::optional<PendingQuit> pending;
    EXPECT_FALSE(quit_sequence_step(pending, host));
    EXPECT_EQ(host.asked, std::vector<std::uint32_t>{2});
    host.answer(2, false);
    EXPECT_FALSE(quit_sequence_step(pending, host));
    EXPECT_FALSE(pending);
    EXPECT_EQ(host.cancelled, 1);
    // Window 1 had agreed before the quit began; the cancel must clear that too, or the next step
    // would start a new quit.
    for (const auto& [number, window] : host.windows) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(window.agreed);
    }
    EXPECT_EQ(host.asked, std::vector<std::uint32_t>{2}) << "the focused window was never asked";
}

TEST(QuitSequence, EditAfterAgreeingAsksAgainAndOtherClosesWaitTheirTurn)
{
    FakeQuitHost host;
    host.windows = {{1, {}}, {2, {}}};
    host.focused = 2;
    // Window 1 shows the question of an earlier Close Window: it is asked again afterwards.
    host.windows[1].question = false;
    host.windows[2].agreed = true;
    std::optional<PendingQuit> pending;
    EXPECT_FALSE(quit_sequence_step(pending, host));
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->step, PendingQuit::Step::AskingAgain);
    host.windows[1].question.reset(); // declined the window close
    // Meanwhile window 2 was edited after it agreed (its unprotected documents changed).
    host.windows[2].unsaved = {{9, 4}};
    // One step does it all: window 1 is free and agrees when visited again, then window 2's record
    // (empty) differs from {9, 4}, so its agreement is cleared and it is asked.
    EXPECT_FALSE(quit_sequence_step(pending, host));
    EXPECT_EQ(host.asked, (std::vector<std::uint32_t>{1, 1, 2}));
    EXPECT_FALSE(host.windows[2].agreed);
    EXPECT_TRUE(host.windows[2].question);
    host.answer(2, true);
    EXPECT_TRUE(quit_sequence_step(pending, host));
}

TEST(QuitSequence, OneWindowAndVanishedWindows)
{
    FakeQuitHost host;
    host.windows = {{4, {}}};
    host.windows[4].agreed = true;
    std::optional<PendingQuit> pending;
    // With every window agreed and no list to visit, the first step runs through to
    // `stop_services`.
    EXPECT_TRUE(quit_sequence_step(pending, host));

    FakeQuitHost two;
    two.windows = {{1, {}}, {2, {}}};
    two.windows[1].agreed = true;
    two.windows[2].unsaved = {{1, 1}};
    // A finished quit leaves `pending` filled, so it is emptied before the next one.
    pending.reset();
    EXPECT_FALSE(quit_sequence_step(pending, two));
    two.windows.erase(2); // lost while it was asked
    // A window that vanished while asked counts as done, not as a refusal, so the quit goes on.
    EXPECT_TRUE(quit_sequence_step(pending, two));

    // A window that opened after the quit made its list is asked before the program ends.
    FakeQuitHost late;
    late.windows = {{1, {}}, {5, {}}};
    late.windows[1].agreed = true;
    late.windows[5].unsaved = {{3, 3}};
    // An empty list with a quit already under way stands for one made before window 5 opened; only
    // the last look over all windows finds it.
    pending = PendingQuit{};
    EXPECT_FALSE(quit_sequence_step(pending, late));
    EXPECT_EQ(late.asked, std::vector<std::uint32_t>{5});
    late.answer(5, true);
    EXPECT_TRUE(quit_sequence_step(pending, late));
}

} // namespace
} // namespace quorv::app
