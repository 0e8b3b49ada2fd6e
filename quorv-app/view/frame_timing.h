#pragma once

#include "quorv-core/editing/history.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::app {

/// The moment `after` past `time`.
core::MonoTime mono_after(core::MonoTime time, std::chrono::nanoseconds after);
/// `later` minus `earlier`; zero when `later` is not later.
std::chrono::nanoseconds mono_since(core::MonoTime later, core::MonoTime earlier);

/// The element at floor((n - 1) x q) of a sorted list; 0 for an empty list.
double sorted_percentile(std::span<const double> sorted, double q);

/// Milliseconds since the Unix epoch, with the wall clock's resolution.
double wall_clock_epoch_ms();

double duration_ms(std::chrono::nanoseconds duration);

/// The built-in benchmark chosen with QUORV_BENCH.
enum class BenchMode : std::uint8_t {
    None = 0,
    /// Any value not listed: the time stamps only.
    Timestamps = 1,
    Startup = 2,
    Scroll = 3,
    Vim = 4,
    Typing = 5,
    LiveTyping = 6,
    LiveMoves = 7,
    Preview = 8,
    Terminal = 9,
    Wheel = 10,
    Search = 11,
    Picker = 12,
    Find = 13,
    Highlight = 14,
};

/// A benchmark window's logical size.
struct BenchWindowSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const BenchWindowSize&, const BenchWindowSize&) = default;
};

struct BenchChoice {
    BenchMode mode = BenchMode::None;
    /// The text after "terminal:", "search:" or "find:".
    std::string argument;

    friend bool operator==(const BenchChoice&, const BenchChoice&) = default;
};

/// The mode for a value of QUORV_BENCH (none when unset or not UTF-8): the names compared
/// exactly, then the prefixes "search:", "find:" and "terminal:".
BenchChoice bench_choice_from(const char* value);

/// The size a value of QUORV_BENCH_SIZE names ("1920x1080"); none when unset, malformed or
/// outside 200..16384 on either side.
std::optional<BenchWindowSize> bench_window_size_from(const char* value);

/// "QUORV <key>=<ms with 3 decimals>", the form of the benchmark's time stamp lines.
std::string bench_epoch_line(std::string_view key, double epoch_ms);

/// A window's benchmark progress.
struct BenchState {
    BenchChoice choice;
    /// Frames painted while the active document was still loading.
    std::uint64_t loading_frames = 0;
    /// Per-frame timings of the typing mode: the synthetic input plus the frame's drawing.
    std::vector<double> samples_ms;
    /// Time the last synthetic input took; used by the next frame's sample.
    double input_ms = 0;
};

enum class BenchAction : std::uint8_t {
    None,
    /// The benchmark is over: the window asks to quit.
    Close,
    /// Type "x" into the active document.
    TypeText,
    /// Type a new line into the active document.
    TypeNewline,
    /// Scroll the active document 3 lines down, back to the top past its end.
    Scroll,
};

/// Samples the typing and scroll modes collect before they report and end.
inline constexpr std::size_t bench_sample_count = 300;

/// The benchmark's step after a presented frame that took `draw_ms` to draw: the time stamp
/// and result lines go to `out` (the caller writes them to standard output); the action is the
/// synthetic input the caller applies before the next frame, timing it into `input_ms`. The
/// typing and scroll modes report the percentiles of 300 samples and end; the modes that drive
/// features the window does not have yet (Vim, the previews, the terminal) run as time stamps
/// only.
BenchAction bench_tick(BenchState& bench, std::uint64_t frames_presented, bool active_loading,
                       std::vector<std::string>& out, double draw_ms = 0);

/// The frame-timing log of a window (QUORV_FRAME_LOG): draw times and pointer latencies,
/// reported every 5 s while frames are painted.
struct FrameLog {
    bool enabled = false;
    std::vector<double> draw_ms;
    std::vector<double> pointer_to_frame_ms;
    std::optional<core::MonoTime> period_start;
    std::optional<core::MonoTime> pointer_moved_at;
    std::uint64_t slow_frames = 0;
};

/// What one painted frame adds to the log.
struct FrameSample {
    core::MonoTime at;
    std::chrono::nanoseconds draw;
    std::chrono::nanoseconds frame_interval;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// Records the frame; returns the report line (without line feed) when the period of 5 s is
/// over, and starts a new period.
std::optional<std::string> frame_log_record(FrameLog& log, const FrameSample& sample);

} // namespace quorv::app
