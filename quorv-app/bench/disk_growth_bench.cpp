// A 100 MB log that another program grows by 10 lines every 100 ms while the editor shows its
// end, against the same file kept still. The window runs as the event loop would: the disk is
// looked at every 100 ms (as the folder watcher will), results are applied as they arrive, and
// a key (caret up, then down again) is pressed every 20 ms and timed until its frame is painted.
// Reported: the median key-to-pixels time and the longest event-loop step (applying the disk
// results), for both runs.

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/disk_sync/disk_sync.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-core/thread.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/panes/document_set.h"
#include "vorn-render/testing/pixel_buffer.h"
#include "vorn-render/testing/text_canvas.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this; `Grower` passes it on so that the shell gets the
// same environment, PATH included.
extern char** environ;

namespace quorv::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class SilentWaker final : public LoopWaker {
public:
    // Nothing sleeps waiting for events here: the loop in `run` drains the queue on each pass, so
    // a wake has nothing to do and reports success.
    bool wake() override { return true; }
};

/// The 100 MB log, written once per run of the program and removed with its folder at exit.
struct LogFile {
    LogFile()
        : folder(fs::temp_directory_path() / ("quorv-disk-growth-" + std::to_string(::getpid())))
        , file(folder / "growing.log")
    {
        fs::create_directories(folder);
        std::ofstream out(file, std::ios::binary);
        const std::string line = "2026-12-18 12:00:00.000 INFO worker: a line of the log\n";
        // The line is 55 bytes, so the loop writes 1,906,502 of them and ends 10 bytes above
        // 104,857,600.
        for (std::uint64_t written = 0; written < 100ULL * 1024 * 1024; written += line.size())
            out << line;
    }
    ~LogFile()
    {
        // The overload with an error code does not throw on a failed removal, which would end the
        // program from inside a destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Must stay declared before `file`, which is built from it; members are initialised in
    // declaration order.
    fs::path folder;
    fs::path file;
};

fs::path log_file()
{
    // Built on the first call and shared by later runs, so lines appended by a growing run stay in
    // the file for any run after it.
    static const LogFile log;
    return log.file;
}

/// Appends `seq` output in a shell loop, 10 lines per 100 ms, until stopped.
class Grower {
public:
    explicit Grower(const fs::path& file)
    {
        // The first pass appends 1 to 10, the next 11 to 20, and so on. The pause comes on top of
        // the time `seq` takes, so the rate is slightly below 10 lines per 100 ms.
        const std::string script = "i=1; while :; do seq $i $((i+9)) >> '" + file.string() +
                                   "'; i=$((i+10)); sleep 0.1; done";
        const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
        if (::posix_spawnp(&m_pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = 0;
    }
    ~Grower()
    {
        // The test matters beyond a failed start: `kill` with process id 0 would signal the
        // benchmark's own process group. The wait afterwards reaps the shell.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Grower(const Grower&) = delete;
    Grower& operator=(const Grower&) = delete;

private:
    pid_t m_pid = 0;
};

struct Figures {
    std::vector<double> keys_us;
    double longest_step_us = 0;
    std::uint64_t lines_at_end = 0;
};

// Sets up a window without a screen, loads the log into it and then plays the event loop on the
// calling thread for `length`. If the load fails, the figures stay empty and all counters come out
// as 0.
Figures run(bool growing, std::chrono::seconds length)
{
    mark_event_loop_thread();
    const fs::path file = log_file();
    auto queue = std::make_shared<AppEventQueue>(std::make_shared<SilentWaker>());
    App app(queue);
    WindowState& window = app_add_window(app);
    LayoutInputs& in = window.layout_inputs;
    in.width = 1280;
    in.height = 800;
    in.scale = 1;
    window.layout = compute_window_layout(in);
    window.has_renderer = true;

    editor::LoadEnvironment environment;
    environment.executor = &app.pool;
    window.load_environment = environment;
    editor::LoadResult loaded = editor::doc_load_text(file, editor::AllowBinary::No,
                                                      search::TextEncoding::utf8(), nullptr,
                                                      environment);
    if (!loaded.ok())
        return {};
    editor::Document doc = editor::doc_new(1, core::Rope{});
    doc.text = std::move(loaded->text);
    doc.path = file.string();
    doc.disk_mtime = loaded->modified;
    doc.disk_size = loaded->file_size;
    // The caret starts behind the last character, so the key presses work at the end of the log,
    // where new lines arrive.
    doc.selection = core::SelRange::caret(core::text_len_chars(doc.text));
    window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));

    vorn::render::FontSystemRef fonts = vorn::render::testing::dejavu_font_system();
    vorn::render::FrameRenderer renderer =
        vorn::render::frame_renderer_new(vorn::render::OffscreenRing{}, fonts.get(),
                                         window.theme->frame, 1);
    vorn::render::testing::PixelBuffer buffer(1280, 800);
    auto paint = [&] {
        frame_prepare_renderer(window, renderer);
        RootFrameHost host(window);
        vorn::render::render_frame_into(renderer, host, buffer.target(), true, 1);
    };
    // The first frame is painted outside the timed loop, so its one-time cost is not in the
    // figures.
    paint();

    // Empty in the still run. It starts after loading and the first frame, so the file begins to
    // grow just before the measuring does.
    std::optional<Grower> grower;
    if (growing)
        grower.emplace(file);
    Figures figures;
    const Clock::time_point end = Clock::now() + length;
    Clock::time_point next_check = Clock::now();
    bool up = true;
    while (Clock::now() < end) {
        if (Clock::now() >= next_check) {
            const Clock::time_point start = Clock::now();
            disk_check_paths(window, {file.string()});
            figures.longest_step_us = std::max(
                figures.longest_step_us,
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            // Counted from the planned time, not from now, so one late check does not shift the
            // rest. If the check due at 100 ms runs at 350, those planned for 100, 200 and 300 are
            // made on three passes in a row.
            next_check += std::chrono::milliseconds(100);
        }
        // This step covers applying the events and the repaint they ask for. The disk check above
        // is timed as a step of its own; the longest of either kind is kept.
        const Clock::time_point start = Clock::now();
        app_drain_events(app);
        if (window.redraw) {
            window.redraw = false;
            paint();
        }
        figures.longest_step_us = std::max(
            figures.longest_step_us,
            std::chrono::duration<double, std::micro>(Clock::now() - start).count());

        const Clock::time_point key = Clock::now();
        (void)editor_command(window, up ? CommandId::CursorUp : CommandId::CursorDown);
        // Alternating directions keep the caret near the end instead of walking up through the
        // log.
        up = !up;
        window.redraw = true;
        paint();
        // The frame was painted just above, so the next pass should paint again only if new events
        // ask for it.
        window.redraw = false;
        figures.keys_us.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - key).count());
        // Outside the timed part, so keys come every 20 ms plus the work of a pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The writer is stopped first so that the file no longer grows while the remaining jobs are
    // being stopped.
    grower.reset();
    (void)app_stop_jobs(app, Clock::now() + std::chrono::seconds(10));
    // Shows whether the growth reached the document: 8 seconds can add roughly 800 lines, while
    // the still run keeps the number it loaded.
    figures.lines_at_end = core::text_len_lines(window.docs.docs[0].text);
    return figures;
}

// Takes a copy because `nth_element` reorders the values. An even count gives the upper of the two
// middle values: 1, 2, 3, 4 yields 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_GrowingLog(benchmark::State& state)
{
    const bool growing = state.range(0) != 0;
    Figures figures;
    for (auto _ : state)
        figures = run(growing, std::chrono::seconds(8));
    state.counters["key_to_pixels_median_us"] = median(figures.keys_us);
    state.counters["longest_step_us"] = figures.longest_step_us;
    state.counters["keys"] = static_cast<double>(figures.keys_us.size());
    state.counters["lines"] = static_cast<double>(figures.lines_at_end);
}
// One iteration per case, as each already lasts 8 seconds and would otherwise be repeated to
// steady the library's own timing. That time is mostly the fixed run length; the counters hold the
// result.
BENCHMARK(BM_GrowingLog)
    ->ArgName("growing")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorv::app
