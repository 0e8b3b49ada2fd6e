/*
 * Drives the timing helpers by hand, without a window: the tests supply the frame numbers, input
 * times and draw times that a caller would. Because those are fixed, the percentile reports can be
 * compared as whole lines. The epoch stamps come from the real clock, so only their prefix, number
 * and decimals are checked. Calls within a test build on each other, since the benchmark and log
 * states carry over from one to the next.
 */
#include "quorv-app/view/frame_timing.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Near misses stand beside matches: "Startup" differs in case and "searching" lacks the colon, so
// both fall back to Timestamps, while bytes that are not UTF-8 give None.
TEST(BenchChoice, NamesExactlyThenPrefixes)
{
    struct Case {
        const char* value;
        BenchChoice expected;
    };
    const Case cases[] = {
        {nullptr, {BenchMode::None, ""}},
        {"startup", {BenchMode::Startup, ""}},
        {"Startup", {BenchMode::Timestamps, ""}},
        {"live-moves", {BenchMode::LiveMoves, ""}},
        {"search:", {BenchMode::Search, ""}},
        {"find:a b", {BenchMode::Find, "a b"}},
        {"terminal:ls -l", {BenchMode::Terminal, "ls -l"}},
        {"searching", {BenchMode::Timestamps, ""}},
        {"", {BenchMode::Timestamps, ""}},
        {"\xff\xfe", {BenchMode::None, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        EXPECT_EQ(bench_choice_from(c.value), c.expected);
    }
}

TEST(BenchTick, StartupPrintsTheSecondFrameAfterTheLoadAndCloses)
{
    BenchState bench;
    bench.choice.mode = BenchMode::Startup;
    std::vector<std::string> lines;
    // Two frames while the document still loads: the second one reports the window.
    EXPECT_EQ(bench_tick(bench, 1, true, lines), BenchAction::None);
    EXPECT_EQ(bench_tick(bench, 2, true, lines), BenchAction::None);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("QUORV first_window_epoch_ms=")) << lines[0];
    // Counted from the last frame of the load: frame 3 is the first one after it.
    EXPECT_EQ(bench_tick(bench, 3, false, lines), BenchAction::Close);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("QUORV first_present_epoch_ms=")) << lines[1];
    // The point and the three digits after it are the last 4 characters of the line.
    EXPECT_EQ(lines[1].size() - lines[1].find('.'), 4u) << "three decimals";

    // Presented frame 4 counts as 4 - 2 + 1 = 3. Stamp and close depend on frame 2 exactly, so
    // neither is repeated.
    EXPECT_EQ(bench_tick(bench, 4, false, lines), BenchAction::None);
    EXPECT_EQ(lines.size(), 2u);

    // Without a load the second frame reports; the time stamps mode keeps running.
    BenchState stamps;
    stamps.choice.mode = BenchMode::Timestamps;
    EXPECT_EQ(bench_tick(stamps, 1, false, lines), BenchAction::None);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(bench_tick(stamps, 2, false, lines), BenchAction::None);
    EXPECT_EQ(lines.size(), 3u);
    BenchState none;
    // Mode None returns before any stamp, so the frame number that added a line above adds none
    // here.
    EXPECT_EQ(bench_tick(none, 2, false, lines), BenchAction::None);
    EXPECT_EQ(lines.size(), 3u);
}

TEST(BenchTick, TypingTypesEveryFrameThenReportsItsSamplesAndCloses)
{
    BenchState bench;
    bench.choice.mode = BenchMode::Typing;
    std::vector<std::string> lines;
    EXPECT_EQ(bench_tick(bench, 1, false, lines, 1), BenchAction::None);
    // Frame 2 already asks for text, but its own time is not sampled; frame 3 brings the first
    // sample.
    EXPECT_EQ(bench_tick(bench, 2, false, lines, 1), BenchAction::TypeText);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(bench.samples_ms.empty()) << "the first frame is not a typing sample";
    BenchAction action = BenchAction::None;
    std::uint64_t frame = 3;
    // Stops one sample short so that the call after the loop reports: frames 3 to 301 give 299
    // samples and leave `frame` at 302.
    for (; bench.samples_ms.size() + 1 < bench_sample_count; ++frame) {
        // Each sample sets the input time back to zero, so it has to be supplied again before
        // every tick.
        bench.input_ms = 0.5;
        action = bench_tick(bench, frame, false, lines, double(frame % 10));
        ASSERT_EQ(action, frame % 40 == 39 ? BenchAction::TypeNewline : BenchAction::TypeText)
            << frame;
    }
    // Frame 3 adds 0.5 of input to a draw time of 3.
    EXPECT_EQ(bench.samples_ms.front(), 3.5);
    // No input time is set this time, so the 300th sample is exactly 20 and becomes the maximum.
    EXPECT_EQ(bench_tick(bench, frame, false, lines, 20), BenchAction::Close);
    ASSERT_EQ(lines.size(), 2u);
    // The median is at index floor(299 x 0.5) = 149. The sorted samples hold 149 values from 0.5
    // to 4.5, so that index is the first 5.5. Index 284 for p95 falls among the 9.5 values.
    EXPECT_EQ(lines[1], "QUORV typing_frames=300 p50_ms=5.50 p95_ms=9.50 max_ms=20.00");
}

TEST(BenchTick, ScrollReportsUnderItsOwnLabel)
{
    BenchState bench;
    bench.choice.mode = BenchMode::Scroll;
    std::vector<std::string> lines;
    BenchAction action = BenchAction::None;
    for (std::uint64_t frame = 1; action != BenchAction::Close; ++frame) {
        // Turns a run that does not close into a failure instead of an endless loop; the close is
        // due at frame 302.
        ASSERT_LT(frame, 1000u);
        action = bench_tick(bench, frame, false, lines, 1);
        ASSERT_TRUE(action != BenchAction::TypeText && action != BenchAction::TypeNewline);
    }
    // One line is the stamp of frame 2, the other the report.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "QUORV scroll_frames=300 p50_ms=1.00 p95_ms=1.00 max_ms=1.00");
}

// Both limits are inclusive: 200 and 16384 pass, 199 fails. The longest height overflows int,
// which counts as malformed, and a capital X is no separator.
TEST(BenchWindowSize, ReadsWidthByHeight)
{
    struct Case {
        const char* value;
        std::optional<BenchWindowSize> expected;
    };
    const Case cases[] = {
        {nullptr, std::nullopt},
        {"1920x1080", BenchWindowSize{1920, 1080}},
        {"200x16384", BenchWindowSize{200, 16384}},
        {"", std::nullopt},
        {"1920", std::nullopt},
        {"1920x", std::nullopt},
        {"x1080", std::nullopt},
        {"1920X1080", std::nullopt},
        {"1920x1080x2", std::nullopt},
        {"+1920x1080", std::nullopt},
        {"199x1080", std::nullopt},
        {"1920x99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        EXPECT_EQ(bench_window_size_from(c.value), c.expected);
    }
}

TEST(FrameTiming, PercentilesAndMonotonicArithmetic)
{
    const std::vector<double> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // floor(9 x 0.5) = 4 picks the fifth value; the middle two are not averaged.
    EXPECT_EQ(sorted_percentile(values, 0.5), 5);
    EXPECT_EQ(sorted_percentile(values, 0.95), 9);
    EXPECT_EQ(sorted_percentile(values, 1.0), 10);
    EXPECT_EQ(sorted_percentile({}, 0.5), 0);

    // One nanosecond short of the next second, so adding 2 has to carry into the seconds.
    const core::MonoTime t{5, 999'999'999};
    EXPECT_EQ(mono_after(t, std::chrono::nanoseconds(2)), (core::MonoTime{6, 1}));
    EXPECT_EQ(mono_since(core::MonoTime{6, 1}, t), std::chrono::nanoseconds(2));
    EXPECT_EQ(mono_since(t, core::MonoTime{6, 1}), std::chrono::nanoseconds(0));
    EXPECT_DOUBLE_EQ(duration_ms(std::chrono::microseconds(2500)), 2.5);
}

TEST(FrameLog, ReportsOncePerPeriodAndStartsAnew)
{
    FrameLog log;
    log.enabled = true;
    const auto interval = std::chrono::nanoseconds(16'667'000);
    // Frames fall on whole seconds, which makes the 5 s limit easy to hit exactly.
    auto sample = [&](std::uint64_t seconds, std::chrono::milliseconds draw) {
        return FrameSample{{seconds, 0}, draw, interval, 800, 600};
    };
    // 20 ms is above the 16.667 ms interval, so this is the report's one slow frame.
    EXPECT_FALSE(frame_log_record(log, sample(10, std::chrono::milliseconds(20))));
    const std::optional<std::string> line =
        frame_log_record(log, sample(15, std::chrono::milliseconds(4)));
    ASSERT_TRUE(line);
    // The frame at 15 s closes the period and is part of it. With two samples, floor(1 x 0.95) =
    // 0, so p50 and p95 both take the smaller one and only the maximum shows 20.
    EXPECT_EQ(*line, "quorv frame-log: frames=2 draw_p50_ms=4.00 draw_p95_ms=4.00 "
                     "draw_max_ms=20.00 slow_frames=1 refresh_ms=16.67 size=800x600 "
                     "pointer_moves=0 pointer_to_frame_p50_ms=0.00 pointer_to_frame_p95_ms=0.00 "
                     "pointer_to_frame_max_ms=0.00 window_queries=0 window_query_total_ms=0.00 "
                     "skipped_frames=0 reclaimed_surfaces=0");
    // A new period: one frame gives equal percentiles, and a pointer move counts.
    log.pointer_moved_at = core::MonoTime{16, 0};
    EXPECT_FALSE(frame_log_record(log, sample(16, std::chrono::milliseconds(3))));
    const std::optional<std::string> next =
        frame_log_record(log, sample(21, std::chrono::milliseconds(3)));
    ASSERT_TRUE(next);
    EXPECT_NE(next->find("frames=2 draw_p50_ms=3.00 draw_p95_ms=3.00 draw_max_ms=3.00 "
                         "slow_frames=0"),
              std::string::npos)
        << *next;
    // The move and the frame at 16 s coincide, hence a latency of 0. The frame at 21 s finds no
    // move pending, so the count stays at 1.
    EXPECT_NE(next->find("pointer_moves=1 pointer_to_frame_p50_ms=0.00"), std::string::npos);

    // A log is disabled by default, and then it does not even store the sample.
    FrameLog off;
    EXPECT_FALSE(frame_log_record(off, sample(100, std::chrono::milliseconds(3))));
    EXPECT_TRUE(off.draw_ms.empty());
}

} // namespace
} // namespace quorv::app
