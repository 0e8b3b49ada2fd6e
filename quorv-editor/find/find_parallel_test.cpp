#include "quorv-editor/find/find_parallel.h"

#include "quorv-core/job_executor.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/find/find_step.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

/// Claims several threads but runs every job at once where it is submitted, so that the
/// workers' segments are searched in a known order.
class WideInlineExecutor final : public JobExecutor {
public:
    void submit(std::function<void()> job) override
    {
        ++submitted;
        job();
    }
    unsigned parallelism() const override { return 4; }
    int submitted = 0;
};

/// About 3 MiB of lines: short and long ones (as long as a segment), CR LF endings, multi-byte
/// chars, and more matches of "needle" than are stored.
std::string mixed_text()
{
    std::mt19937 rng(11);
    static const char* const words[] = {"needle",       "Needles", "hay",    "\xC3\xA9t\xC3\xA9",
                                        "\xE6\x97\xA5", " ",       "NEEDLE", "x42y",
                                        "\t",           "stack"};
    std::string text;
    while (text.size() < 3 * 1024 * 1024) {
        std::size_t n = rng() % 16;
        if (rng() % 40'000 == 0)
            n = 250'000; // a line as long as a segment
        for (std::size_t w = 0; w < n; ++w) {
            // Sparse needles, so that some segments hold none.
            const std::size_t word = rng() % std::size(words);
            text += (word == 0 || word == 1 || word == 6) && text.size() / (1 << 20) % 3 == 1
                        ? "hay"
                        : words[word];
        }
        text += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    text += "last needle";
    return text;
}

const core::DocText& mixed_doc()
{
    static const core::DocText text(
        core::large_index_file(std::make_shared<core::MemoryByteSource>(mixed_text())).value());
    return text;
}

FindState run(std::string_view query, search::SearchOptions options, JobExecutor* executor)
{
    FindState state;
    state.matcher = search::build_search_matcher(query, options).value();
    state.executor = executor;
    state.parallel_min_bytes = 1024 * 1024;
    find_state_restart(state);
    for (int slices = 0; state.progress.tag != 2 && slices < 1'000'000; ++slices)
        find_step(state, mixed_doc());
    return state;
}

TEST(FindParallel, WorkersFindWhatTheEventLoopScanFinds)
{
    const std::pair<std::string_view, search::SearchOptions> queries[] = {
        {"needle", {.match_case = true}},
        {"NEEDLE", {}},
        {"needle", {.match_case = true, .whole_word = true}},
        {"Need(le|les) [a-z]+", {.regex = true}},
        {"[0-9]y", {.match_case = true, .regex = true}},
        {"\xC3\xA9t\xC3\xA9 ?\xE6\x97\xA5", {.match_case = true, .regex = true}},
    };
    for (const auto& [query, options] : queries) {
        SCOPED_TRACE(query);
        WideInlineExecutor executor;
        const FindState alone = run(query, options, nullptr);
        const FindState shared = run(query, options, &executor);
        EXPECT_GT(executor.submitted, 0);
        EXPECT_GT(alone.total, 0u);
        EXPECT_EQ(shared.total, alone.total);
        EXPECT_EQ(shared.matches, alone.matches);
        EXPECT_EQ(shared.match_lines, alone.match_lines);
        EXPECT_EQ(shared.checkpoints, alone.checkpoints);
    }
}

TEST(FindParallel, DenseMatchesGoBackToTheEventLoopScan)
{
    // Where the needles gave way to "hay", a segment holds more of it than the workers keep:
    // the event loop counts from that segment on.
    WideInlineExecutor executor;
    const FindState alone = run("hay", {.match_case = true}, nullptr);
    const FindState shared = run("hay", {.match_case = true}, &executor);
    ASSERT_TRUE(shared.parallel);
    EXPECT_EQ(shared.total, alone.total);
    EXPECT_EQ(shared.matches, alone.matches);
    EXPECT_EQ(shared.checkpoints, alone.checkpoints);
}

TEST(FindParallel, OnlyUneditedLargeTextsGoToTheWorkers)
{
    WideInlineExecutor executor;
    FindState state;
    state.matcher = search::build_search_matcher("needle", {.match_case = true}).value();
    state.executor = &executor;
    state.parallel_min_bytes = 1024 * 1024;
    find_state_restart(state);
    const core::LargeText& large = *mixed_doc().find_large();
    EXPECT_TRUE(find_parallel_eligible(state, large, state.progress));
    core::LargeText edited = large;
    edited.apply_change(CharIndex(0), CharIndex(0), "x");
    EXPECT_FALSE(find_parallel_eligible(state, edited, state.progress));
    // Too little left to search.
    const FindProgress near_end{.line = large.line_feeds()};
    EXPECT_FALSE(find_parallel_eligible(state, large, near_end));
    state.executor = nullptr;
    EXPECT_FALSE(find_parallel_eligible(state, large, state.progress));
}

} // namespace
} // namespace quorv::editor
