#include "quorv-editor/git/output/output_log.h"

#include "quorv-editor/git/git_text.h"

#include <atomic>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

class CountingSink : public WakeSink {
public:
    bool post_wake(std::uint32_t, AppMessageKind, std::uint64_t) override
    {
        ++wakes;
        return alive;
    }
    std::atomic<int> wakes{0};
    std::atomic<bool> alive{true};
};

class EnglishTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        git_set_message_formatter([](const Failure& f) -> std::string {
            if (f.id() == "git-output-exit-code")
                return "Exit code: " + *f.find_arg("code")->find_string();
            if (f.id() == "git-output-no-exit-code")
                return "No exit code";
            return f.debug_string();
        });
    }
    void TearDown() override { git_set_message_formatter({}); }
};

TEST(RedactUrlCredentials, OnlyTheUserPartOfEachAuthority)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"push https://user:tok@host/x.git main", "push https://***@host/x.git main"},
        {"https://a@b@host", "https://***@host"},
        {"ssh://git@h:22/r and http://h/p@x", "ssh://***@h:22/r and http://h/p@x"},
        {"no urls here@all", "no urls here@all"},
        {"x://u@h", "x://***@h"},
        {"trailing ://", "trailing ://"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redact_url_credentials(c.text), c.expected) << c.text;
}

TEST(TextFirstNonemptyLine, ProgressCollapsedThenTheFirstVisibleLine)
{
    EXPECT_EQ(text_first_nonempty_line("\n  \r\nTo host\r\n"), "To host");
    EXPECT_EQ(text_first_nonempty_line("Counting 1%\rCounting 100%\ndone"), "Counting 100%");
    EXPECT_EQ(text_first_nonempty_line(" \n\n"), "");
}

TEST_F(EnglishTexts, StreamedLinesBudgetAndExitLine)
{
    GitOutputLog log;
    {
        GitOutputEntry entry(log, "/r", {"push", "https://me:pw@h/x"});
        entry.append("Writing 1");
        entry.append("0%\rWriting 100%");
        EXPECT_EQ(log.snapshot().text, "/r\n$ git push https://***@h/x\nWriting 10%\n");
        entry.append("\nhttps://me:pw@h/x\n");
        entry.finish(true, 0, "ignored: the live output is logged already");
    }
    EXPECT_EQ(log.snapshot().text, "/r\n$ git push https://***@h/x\nWriting 10%\nWriting 100%\n"
                                   "https://***@h/x\nExit code: 0\n");

    GitOutputEntry quiet(log, "/r", {"fetch"});
    quiet.finish(false, 0, "");
    EXPECT_TRUE(log.snapshot().text.ends_with("Exit code: 0\n\n/r\n$ git fetch\nNo exit code\n"));

    GitOutputLog big;
    GitOutputEntry flood(big, "/r", {"x"});
    flood.append(std::string(70'000, 'a') + "\n");
    flood.append("more\n");
    flood.finish(true, 0, "");
    const std::string text = big.snapshot().text;
    const std::string expected_tail = std::string(65'536, 'a') + "\u2026\nExit code: 0\n";
    EXPECT_EQ(text, "/r\n$ git x\n" + expected_tail);
}

TEST_F(EnglishTexts, UnstreamedOutputKeepsItsEnd)
{
    GitOutputLog log;
    GitOutputEntry entry(log, "/r", {"x"});
    entry.finish(true, 1, std::string("\xff") + std::string(70'000, 'b') + "tail \n\n");
    const std::string text = log.snapshot().text;
    EXPECT_TRUE(text.ends_with("btail\nExit code: 1\n"));
    EXPECT_EQ(text.size(), std::string("/r\n$ git x\n").size() + 65'536 + 1 +
                               std::string("Exit code: 1\n").size());
}

TEST(GitOutputLog, TrimsWholeLinesAndReadersFallBackToASnapshot)
{
    GitOutputLog log(100);
    log.append(std::string(60, 'a') + "\n");
    const std::uint64_t inside_first = 10;
    const std::uint64_t after_first = log.snapshot().end;
    log.append(std::string(30, 'b') + "\n");
    EXPECT_EQ(log.read_since(after_first).text, std::string(30, 'b') + "\n");
    EXPECT_FALSE(log.read_since(after_first).full);
    log.append(std::string(30, 'c') + "\n");
    EXPECT_EQ(log.trimmed(), 61u);
    EXPECT_EQ(log.snapshot().text, std::string(30, 'b') + "\n" + std::string(30, 'c') + "\n");
    EXPECT_TRUE(log.read_since(inside_first).full);
    EXPECT_TRUE(log.read_since(0).full);
    EXPECT_EQ(log.read_since(log.snapshot().end).text, "");
    log.append(std::string(150, 'x'));
    EXPECT_EQ(log.snapshot().text, "");
    EXPECT_EQ(log.trimmed(), 61u + 62u + 150u);

    GitOutputLog full;
    const std::string line(1000, 'l');
    for (int k = 0; k < 13'200; ++k)
        full.append(line + "\n");
    EXPECT_LE(full.snapshot().text.size(), GitOutputLog::default_limit);
    EXPECT_EQ(full.trimmed() + full.snapshot().text.size(), 13'200u * 1001u);
    EXPECT_EQ(full.trimmed() % 1001, 0u);
}

TEST(GitOutputLog, WakesEveryListenerAndDropsClosedWindows)
{
    GitOutputLog log;
    auto first = std::make_shared<CountingSink>();
    auto second = std::make_shared<CountingSink>();
    log.add_listener(WakeHandle(first, 1, AppMessageKind::OpenGitOutput));
    log.add_listener(WakeHandle(second, 2, AppMessageKind::OpenGitOutput));
    log.add_listener(WakeHandle());
    log.append("one\n");
    EXPECT_EQ(first->wakes, 1);
    EXPECT_EQ(second->wakes, 1);
    first->alive = false;
    log.append("two\n");
    log.append("three\n");
    EXPECT_EQ(first->wakes, 2);
    EXPECT_EQ(second->wakes, 3);
    EXPECT_EQ(log.listener_count(), 1u);
    log.append("");
    EXPECT_EQ(second->wakes, 3);
}

} // namespace
} // namespace quorv::editor
