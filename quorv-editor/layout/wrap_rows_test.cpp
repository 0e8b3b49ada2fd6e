/*
 * Checks how text is wrapped into rows: how lines are split into shares, that one thread and
 * several give equal rows, that a job keeps the text it was made with, and that installing a
 * result updates a fold layout. The helpers build large texts in memory from seeded random lines,
 * so the bigger tests compare two runs with each other instead of with written-out rows.
 */
#include "quorv-editor/layout/wrap_rows.h"

#include "quorv-core/editing/rows.h"
#include "quorv-core/text/large_index.h"
#include "quorv-core/thread.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using core::DocText;
using core::LargeText;

LargeText large_from(std::string bytes)
{
    return core::large_index_file(std::make_shared<core::MemoryByteSource>(std::move(bytes)))
        .value();
}

// Mixes tabs, spaces and three- and four-byte UTF-8 characters, so column widths differ from byte
// counts. A line may draw no words and stay empty.
std::string lines_text(std::size_t lines, std::mt19937& rng)
{
    static const char* const words[] = {
        "word ", "\t", "\xE6\xBC\xA2\xE5\xAD\x97", "x", "  ", "\xF0\x9F\x98\x80", "longerword "};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        std::size_t n = rng() % 30;
        if (rng() % 40 == 0)
            n = 2'000;
        for (std::size_t w = 0; w < n; ++w)
            text += words[rng() % std::size(words)];
        text += '\n';
    }
    return text;
}

TEST(WrapRows, SharesFollowLinesAndThreads)
{
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "line\n";
    // Ninety-nine newlines make 100 lines, since the empty line after the last newline counts, and
    // three boundaries enclose two shares. Nine newlines make ten lines, which stay in one share.
    EXPECT_EQ(wrap_share_boundaries(large_from(hundred.substr(0, 99 * 5)), 16).size(), 3u);
    EXPECT_EQ(wrap_share_boundaries(large_from(hundred.substr(0, 9 * 5)), 16),
              (std::vector<std::uint64_t>{0, 10}));
    // One very long line never splits.
    EXPECT_EQ(wrap_share_boundaries(large_from(std::string(100'000, 'a')), 16),
              (std::vector<std::uint64_t>{0, 1}));
}

TEST(WrapRows, AllThreadsGiveWhatOneGives)
{
    std::mt19937 rng(3);
    const std::string bytes = lines_text(3'000, rng);
    LargeText large = large_from(bytes);
    InlineExecutor inline_executor;
    ThreadExecutor threads(4);
    const LargeWrapResult one =
        large_wrap_rows_parallel(LargeWrapJob{large, 40, 4, 7}, inline_executor);
    const LargeWrapResult many = large_wrap_rows_parallel(LargeWrapJob{large, 40, 4, 7}, threads);
    EXPECT_FALSE(one.rows.rows.empty());
    EXPECT_FALSE(one.rows.breaks.empty());
    EXPECT_EQ(one.rows, many.rows);
    EXPECT_EQ(many.version, 7u);
    EXPECT_EQ(many.wrap_width, 40u);
    // The rope form of the same text, without a per-line limit, wraps the same.
    const WrapRows rope = text_wrap_rows_range(DocText(core::Rope(bytes)), 0, ~0ull, 40, 4, {});
    EXPECT_EQ(rope, one.rows);
    // A range is the matching part of the whole.
    const WrapRows part = text_wrap_rows_range(DocText(large), 100, 200, 40, 4, {});
    for (const auto& row : part.rows) {
        EXPECT_GE(row.first, 100u);
        EXPECT_LT(row.first, 200u);
    }
    EXPECT_TRUE(text_wrap_rows_range(DocText(large), 3'001, ~0ull, 40, 4, {}).rows.empty());
}

TEST(WrapRows, SnapshotIsWrappedWhileTheTextIsEdited)
{
    std::mt19937 rng(5);
    LargeText large = large_from(lines_text(2'000, rng));
    large.apply_change(CharIndex(10), CharIndex(3), "an edit before the snapshot\n");
    InlineExecutor inline_executor;
    const LargeWrapResult expected =
        large_wrap_rows_parallel(LargeWrapJob{large, 30, 8, 1}, inline_executor);

    LargeWrapJob job{large, 30, 8, 1};
    std::optional<LargeWrapResult> result;
    {
        // Declared before the worker so that it is destroyed after it, even when the assertion
        // below leaves the block early.
        ThreadExecutor threads(4);
        Result<std::jthread> worker = spawn_thread(
            "quorv-blocking", [&] { result = large_wrap_rows_parallel(std::move(job), threads); });
        ASSERT_TRUE(worker.ok());
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t at = rng() % large.len_chars().value();
            // Near the end fewer than five characters remain, so the length is cut to stay inside
            // the text.
            large.apply_change(
                CharIndex(at),
                CharIndex(std::min<std::uint64_t>(5, large.len_chars().value() - at)),
                "edited text with a\nbreak ");
        }
        // Without this join, reading `result` below would race with the worker's write.
        worker->join();
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->rows, expected.rows);
}

TEST(WrapRows, InstallingReplacesTheLayoutAndRebuildsTheTables)
{
    core::FoldLayout layout;
    layout.wrap_pending = true;
    const DocText text(core::Rope("short\n" + std::string(50, 'a') + "\nend"));
    doc_install_wrap_layout(layout, text, std::pair<std::uint64_t, std::uint64_t>{20, 4}, {},
                            nullptr);
    ASSERT_TRUE(layout.wrap.has_value());
    ASSERT_EQ(layout.wrap->lines.size(), 1u);
    EXPECT_EQ(layout.wrap->lines[0], (core::WrapLine{1, 2}));
    EXPECT_EQ(core::layout_extra_row_total(layout), 2u);
    EXPECT_FALSE(layout.wrap_pending);
    doc_install_wrap_layout(layout, text, std::nullopt, {}, nullptr);
    EXPECT_FALSE(layout.wrap.has_value());
    EXPECT_EQ(core::layout_extra_row_total(layout), 0u);
}

} // namespace
} // namespace quorv::editor
