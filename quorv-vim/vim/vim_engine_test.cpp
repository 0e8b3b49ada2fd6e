#include "quorv-vim/vim/vim_engine.h"

#include "quorv-vim/vim/vim_motion.h"

#include <gtest/gtest.h>

namespace quorv::vim {
namespace {

struct Harness {
    VimStringDocument doc;
    VimEngine engine;
    VimShared shared;
    VimOutput out;
    VimContext context{doc, out, 0, 23};

    explicit Harness(std::string_view text, std::size_t cursor = 0) : doc(text)
    {
        doc.set_selection({cursor, cursor});
    }
    // Each key as typed: the flags cleared, the key fed, whatever it queued replayed.
    void keys(std::string_view notation)
    {
        for (const VimKey& key : vim_key_notation_parse(notation)) {
            vim_begin_typed_key(engine, shared);
            vim_feed_key(engine, shared, context, key);
            vim_run_queued_keys(engine, shared, context);
        }
    }
    void queue(std::string_view notation, VimQueuedKind kind = VimQueuedKind::Plain)
    {
        for (const VimKey& key : vim_key_notation_parse(notation))
            engine.queue.push_back({key, kind});
    }
    std::size_t cursor() const { return vim_cursor(engine, context); }
};

TEST(VimEngine, ModesFollowTheirKeys)
{
    Harness run("abc def\nxyz\n");
    run.keys("w");
    EXPECT_EQ(run.cursor(), 4u);
    EXPECT_EQ(run.doc.selection(), (VimSelection{4, 4}));

    run.keys("v");
    EXPECT_EQ(run.engine.mode, VimMode::Visual);
    run.keys("l");
    EXPECT_EQ(run.doc.selection(), (VimSelection{4, 6})) << "the char under the head is selected";
    run.keys("o");
    EXPECT_EQ(run.doc.selection(), (VimSelection{6, 4}));
    run.keys("V");
    EXPECT_EQ(run.doc.selection(), (VimSelection{8, 0})) << "whole line, running backwards";
    run.keys("<Esc>");
    EXPECT_EQ(run.engine.mode, VimMode::Normal);
    EXPECT_EQ(run.doc.selection(), (VimSelection{4, 4}));

    run.keys("A!<Esc>");
    EXPECT_EQ(run.doc.text(), "abc def!\nxyz\n");
    EXPECT_EQ(run.engine.mode, VimMode::Normal);
    EXPECT_EQ(run.cursor(), 7u) << "leaving insert steps back onto the last typed character";
    run.keys("jIq<CR><BS><Esc>");
    EXPECT_EQ(run.doc.text(), "abc def!\nqxyz\n");
}

TEST(VimEngine, OutsideSelectionIsAdopted)
{
    Harness run("hello world\n");
    run.doc.set_selection({2, 5});
    run.keys("l");
    EXPECT_EQ(run.engine.mode, VimMode::Visual);
    EXPECT_EQ(run.doc.selection(), (VimSelection{2, 6}));
    run.doc.set_selection({8, 8});
    run.keys("h");
    EXPECT_EQ(run.engine.mode, VimMode::Normal);
    EXPECT_EQ(run.cursor(), 7u);
}

TEST(VimEngine, FailuresAndUnsupportedCommands)
{
    Harness run("ab\n");
    run.keys("k");
    EXPECT_TRUE(run.engine.failed);
    EXPECT_TRUE(run.out.messages.empty()) << "a motion that cannot move only fails";
    run.keys("l");
    EXPECT_FALSE(run.engine.failed) << "every typed key clears the flag";
    run.keys("p");
    EXPECT_TRUE(run.engine.failed);
    ASSERT_NE(run.out.shown(), nullptr);
    EXPECT_EQ(run.out.shown()->kind, VimMessageKind::Unsupported);

    // A Ctrl key the parser does not know is left to the window; a plain one is swallowed.
    vim_begin_typed_key(run.engine, run.shared);
    EXPECT_FALSE(vim_feed_key(run.engine, run.shared, run.context, vim_char_key(U'y', vim_modifier::alt)));
    EXPECT_TRUE(run.engine.failed);
}

TEST(VimEngine, ReadOnlyDocumentRefusesTyping)
{
    struct ReadOnly : VimStringDocument {
        using VimStringDocument::VimStringDocument;
        std::optional<std::string> read_only_reason() const override { return "locked"; }
    };
    ReadOnly doc("abc\n");
    VimEngine engine;
    VimShared shared;
    VimOutput out;
    VimContext context{doc, out};
    for (const VimKey& key : vim_key_notation_parse("ix"))
        vim_feed_key(engine, shared, context, key);
    EXPECT_EQ(doc.text(), "abc\n");
    ASSERT_NE(out.shown(), nullptr);
    EXPECT_EQ(out.shown()->kind, VimMessageKind::ReadOnly);
}

TEST(VimEngine, CommandLineCollectsTextUntilEnter)
{
    Harness run("1\n2\n3\n4\n");
    run.keys(":3");
    EXPECT_EQ(run.engine.command_line_kind, VimCommandLineKind::Ex);
    EXPECT_EQ(run.engine.command_line, "3");
    run.keys("<CR>");
    EXPECT_EQ(run.engine.command_line_kind, VimCommandLineKind::None);
    EXPECT_EQ(run.cursor(), 4u);
    EXPECT_EQ(run.shared.last_ex_line, "3");

    run.keys(":é<BS>x<BS><BS>");
    EXPECT_EQ(run.engine.command_line_kind, VimCommandLineKind::None) << "Backspace on empty closes";
    run.keys(":ab<Esc>j");
    EXPECT_EQ(run.cursor(), 6u);

    // Literal next puts a carriage return into the line instead of running it.
    run.keys(":<C-v><CR>");
    EXPECT_EQ(run.engine.command_line, "\r");
    EXPECT_EQ(run.engine.command_line_kind, VimCommandLineKind::Ex);
}

TEST(VimEngine, ReplayStopsAtFailureAndIsOneUndoStep)
{
    Harness run("ab\ncd\n");
    run.queue("Ax<Esc>jAy<Esc>jAz<Esc>");
    run.queue("0", VimQueuedKind::Mapped);
    run.keys("");
    vim_run_queued_keys(run.engine, run.shared, run.context);
    EXPECT_EQ(run.doc.text(), "abx\ncdy\n") << "the failing j drops the rest";
    EXPECT_TRUE(run.engine.failed);
    EXPECT_TRUE(run.engine.queue.empty());
    EXPECT_EQ(run.doc.undo_steps(), 1u);
    EXPECT_FALSE(run.engine.budget.started.has_value());

    // A stop marker ends one replay and leaves the rest queued.
    Harness stop("abc\n");
    stop.queue("l");
    stop.engine.queue.push_back({{}, VimQueuedKind::Stop});
    stop.queue("l");
    vim_replay_keys(stop.engine, stop.shared, stop.context, 0);
    EXPECT_EQ(stop.cursor(), 1u);
    EXPECT_EQ(stop.engine.queue.size(), 1u);
}

TEST(VimEngine, BudgetStopsRunawayReplay)
{
    // Out of keys: the run stops in insert mode, which it leaves as Escape would.
    Harness keys("\n");
    keys.queue("iaaaaaaaa");
    keys.engine.budget = {4, std::chrono::steady_clock::now()};
    vim_run_queued_keys(keys.engine, keys.shared, keys.context);
    EXPECT_EQ(keys.doc.text(), "aa\n");
    EXPECT_EQ(keys.engine.mode, VimMode::Normal);
    EXPECT_TRUE(keys.engine.aborted);
    EXPECT_TRUE(keys.engine.queue.empty());
    ASSERT_NE(keys.out.shown(), nullptr);
    EXPECT_EQ(keys.out.shown()->kind, VimMessageKind::Interrupted);
    EXPECT_FALSE(vim_step_budget(keys.engine, keys.context)) << "nothing runs until a typed key";
    keys.keys("x");
    EXPECT_FALSE(keys.engine.aborted);

    // Out of time: looked at whenever the allowance left is a multiple of 64.
    Harness time("abc\n");
    time.queue("lh");
    time.engine.budget = {64, std::chrono::steady_clock::now() - std::chrono::seconds(3)};
    vim_run_queued_keys(time.engine, time.shared, time.context);
    EXPECT_EQ(time.cursor(), 0u);
    EXPECT_TRUE(time.engine.aborted);
}

TEST(VimEngine, SharedStateLock)
{
    VimShared* first = nullptr;
    {
        auto lock = vim_global_state_lock(first);
        first->last_ex_line = "w";
    }
    VimShared* second = nullptr;
    auto lock = vim_global_state_lock(second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->last_ex_line, "w");
    second->last_ex_line.reset();
}

} // namespace
} // namespace quorv::vim
