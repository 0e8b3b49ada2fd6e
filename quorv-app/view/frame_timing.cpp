/*
 * Provides clock arithmetic, percentiles and option parsing, and on top of them a benchmark
 * stepper and a periodic draw-time log. The parsers turn text settings into a BenchChoice and a
 * window size; bench_tick then advances a caller-owned BenchState after a presented frame and
 * answers with the input to apply before the next one. frame_log_record gathers samples in a
 * caller-owned FrameLog in the same way and sorts them only when a period ends. Finished lines go
 * back to the caller; nothing is printed or kept here.
 */
#include "quorv-app/view/frame_timing.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace quorv::app {

namespace {

constexpr std::chrono::seconds k_frame_log_period{5};

// Flattens a time to one count so that sums and comparisons need no carry: {5, 999'999'999}
// becomes 5'999'999'999.
std::uint64_t to_nanos(const core::MonoTime& time)
{
    return time.seconds * 1'000'000'000 + time.nanos;
}

} // namespace

core::MonoTime mono_after(core::MonoTime time, std::chrono::nanoseconds after)
{
    // A negative duration is raised to zero, so the moment returned does not lie before `time`.
    const std::uint64_t nanos =
        to_nanos(time) + std::uint64_t(std::max<std::int64_t>(after.count(), 0));
    return {nanos / 1'000'000'000, std::uint32_t(nanos % 1'000'000'000)};
}

std::chrono::nanoseconds mono_since(core::MonoTime later, core::MonoTime earlier)
{
    const std::uint64_t a = to_nanos(later);
    const std::uint64_t b = to_nanos(earlier);
    return std::chrono::nanoseconds(a > b ? std::int64_t(a - b) : 0);
}

double sorted_percentile(std::span<const double> sorted, double q)
{
    if (sorted.empty())
        return 0;
    // Ten values with q = 0.95 give floor(9 x 0.95) = 8, the ninth value, without interpolation.
    // The empty check above keeps size() - 1 from wrapping.
    const auto index = static_cast<std::size_t>(std::floor(double(sorted.size() - 1) * q));
    return sorted[std::min(index, sorted.size() - 1)];
}

double wall_clock_epoch_ms()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return duration_ms(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch));
}

double duration_ms(std::chrono::nanoseconds duration)
{
    // Seconds and remainder are each small enough to convert to double exactly, which a nanosecond
    // count since the epoch is not. 2500 microseconds give 0 s and 2'500'000 ns, so 2.5.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto nanos = duration - seconds;
    return (double(seconds.count()) + double(nanos.count()) / 1e9) * 1000;
}

BenchChoice bench_choice_from(const char* value)
{
    // Null and invalid UTF-8 yield the default mode None, for which bench_tick does nothing.
    if (value == nullptr || !core::utf8_is_valid(value))
        return {};
    const std::string_view text(value);
    struct Named {
        std::string_view name;
        BenchMode mode;
    };
    static constexpr Named named[] = {
        {"startup", BenchMode::Startup},
        {"scroll", BenchMode::Scroll},
        {"vim", BenchMode::Vim},
        {"typing", BenchMode::Typing},
        {"live-typing", BenchMode::LiveTyping},
        {"live-moves", BenchMode::LiveMoves},
        {"preview", BenchMode::Preview},
        {"wheel", BenchMode::Wheel},
        {"picker", BenchMode::Picker},
        {"highlight", BenchMode::Highlight},
    };
    for (const Named& entry : named) {
        if (text == entry.name)
            return {entry.mode, {}};
    }
    // The colon is part of the name, so "searching" matches no prefix and ends as Timestamps. What
    // follows the colon is copied unchanged: "find:a b" gives "a b".
    static constexpr Named prefixed[] = {
        {"search:", BenchMode::Search},
        {"find:", BenchMode::Find},
        {"terminal:", BenchMode::Terminal},
    };
    for (const Named& entry : prefixed) {
        if (text.starts_with(entry.name))
            return {entry.mode, std::string(text.substr(entry.name.size()))};
    }
    return {BenchMode::Timestamps, {}};
}

std::optional<BenchWindowSize> bench_window_size_from(const char* value)
{
    if (value == nullptr)
        return std::nullopt;
    const std::string_view text(value);
    // from_chars takes no leading plus sign or space and reports overflow. Comparing `end` with
    // the end of the text refuses trailing characters, and the range test refuses negative
    // numbers.
    const auto side = [](std::string_view digits) -> std::optional<double> {
        int number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
            number < 200 || number > 16384)
            return std::nullopt;
        return double(number);
    };
    // Splits at the first lower-case x; a second one stays in the height part, "1080x2", where
    // side() refuses it.
    const std::size_t cross = text.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> width = side(text.substr(0, cross));
    const std::optional<double> height = side(text.substr(cross + 1));
    if (!width || !height)
        return std::nullopt;
    return BenchWindowSize{*width, *height};
}

std::string bench_epoch_line(std::string_view key, double epoch_ms)
{
    return fmt::format("QUORV {}={:.3f}", key, epoch_ms);
}

BenchAction bench_tick(BenchState& bench, std::uint64_t frames_presented, bool active_loading,
                       std::vector<std::string>& out, double draw_ms)
{
    if (bench.choice.mode == BenchMode::None)
        return BenchAction::None;
    // Loading frames are only counted. The window stamp appears only if the document is still
    // loading at the second presented frame.
    if (active_loading) {
        ++bench.loading_frames;
        if (frames_presented == 2)
            out.push_back(bench_epoch_line("first_window_epoch_ms", wall_clock_epoch_ms()));
        return BenchAction::None;
    }
    // The last loading frame counts as frame 1, so the first one after it is frame 2: with 2
    // loading frames, presented frame 3 gives 3 - 2 + 1 = 2.
    const std::uint64_t frame =
        bench.loading_frames == 0 ? frames_presented : frames_presented - bench.loading_frames + 1;
    if (frame == 2) {
        out.push_back(bench_epoch_line("first_present_epoch_ms", wall_clock_epoch_ms()));
        if (bench.choice.mode == BenchMode::Startup)
            return BenchAction::Close;
    }
    const bool timed =
        bench.choice.mode == BenchMode::Typing || bench.choice.mode == BenchMode::Scroll;
    if (frame < 2 || !timed)
        return BenchAction::None;
    // The first frame's sample would time the start, not typing.
    if (frame > 2) {
        // The input was applied after the previous tick and this frame drew its result, so both
        // times make one sample. Zeroing the input time keeps it from being charged to a later
        // frame as well.
        bench.samples_ms.push_back(bench.input_ms + draw_ms);
        bench.input_ms = 0;
    }
    if (bench.samples_ms.size() >= bench_sample_count) {
        std::vector<double>& samples = bench.samples_ms;
        std::sort(samples.begin(), samples.end());
        const char* label = bench.choice.mode == BenchMode::Typing ? "typing" : "scroll";
        out.push_back(fmt::format("QUORV {}_frames={} p50_ms={:.2f} p95_ms={:.2f} max_ms={:.2f}",
                                  label, samples.size(), sorted_percentile(samples, 0.5),
                                  sorted_percentile(samples, 0.95),
                                  sorted_percentile(samples, 1.0)));
        // Without this, a further tick would find the list still full and report again at once.
        samples.clear();
        return BenchAction::Close;
    }
    if (bench.choice.mode == BenchMode::Scroll)
        return BenchAction::Scroll;
    // Frames 39, 79, 119 and so on end the line; the others add text to it.
    return frame % 40 == 39 ? BenchAction::TypeNewline : BenchAction::TypeText;
}

std::optional<std::string> frame_log_record(FrameLog& log, const FrameSample& sample)
{
    if (!log.enabled)
        return std::nullopt;
    // A pending pointer move is charged to the first frame recorded after it and then dropped, so
    // it gives one latency sample.
    if (log.pointer_moved_at) {
        log.pointer_to_frame_ms.push_back(
            duration_ms(mono_since(sample.at, *log.pointer_moved_at)));
        log.pointer_moved_at.reset();
    }
    if (!log.period_start)
        log.period_start = sample.at;
    log.draw_ms.push_back(duration_ms(sample.draw));
    // Slow means longer than the refresh interval; the one-second bound still catches a long draw
    // when the interval itself is longer.
    if (sample.draw >= std::chrono::seconds(1) || sample.draw > sample.frame_interval)
        ++log.slow_frames;
    if (mono_since(sample.at, *log.period_start) < k_frame_log_period)
        return std::nullopt;

    std::sort(log.draw_ms.begin(), log.draw_ms.end());
    std::sort(log.pointer_to_frame_ms.begin(), log.pointer_to_frame_ms.end());
    const std::vector<double>& draw = log.draw_ms;
    const std::vector<double>& pointer = log.pointer_to_frame_ms;
    // The last four fields have nothing that feeds them on this window system.
    std::string line = fmt::format(
        "quorv frame-log: frames={} draw_p50_ms={:.2f} draw_p95_ms={:.2f} draw_max_ms={:.2f} "
        "slow_frames={} refresh_ms={:.2f} size={}x{} pointer_moves={} "
        "pointer_to_frame_p50_ms={:.2f} pointer_to_frame_p95_ms={:.2f} "
        "pointer_to_frame_max_ms={:.2f} window_queries=0 window_query_total_ms=0.00 "
        "skipped_frames=0 reclaimed_surfaces=0",
        draw.size(), sorted_percentile(draw, 0.5), sorted_percentile(draw, 0.95),
        sorted_percentile(draw, 1.0), log.slow_frames, duration_ms(sample.frame_interval),
        sample.width, sample.height, pointer.size(), sorted_percentile(pointer, 0.5),
        sorted_percentile(pointer, 0.95), sorted_percentile(pointer, 1.0));
    // This must come after the formatting, because `draw` and `pointer` refer to the lists cleared
    // here. The next recorded frame, however late, opens the new period.
    log.period_start.reset();
    log.draw_ms.clear();
    log.pointer_to_frame_ms.clear();
    log.slow_frames = 0;
    return line;
}

} // namespace quorv::app
