/*
 * Loads up to 50 system headers as tabs and times stepping from one to the next, once alone and
 * once with the offscreen frame that follows. The fixture's constructor opens the files, refreshes
 * the window state, then steps and paints once per open tab, so the loops measure tabs that have
 * been shown before. Results depend on the headers installed on the machine, and the number of
 * tabs is reported with the switch benchmark.
 */
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/workspace/tab_switch.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"
#include "vorn-render/testing/pixel_buffer.h"
#include "vorn-render/testing/text_canvas.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorv::app {
namespace {

/// Headers of 12-120 kB from /usr/include, in name order, at most `count`.
std::vector<std::filesystem::path> bench_headers(std::size_t count)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // The overloads taking an error code keep the walk from throwing; a step that fails ends it
    // with the files found so far.
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/include", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error) || it->path().extension() != ".h")
            continue;
        const std::uintmax_t size = it->file_size(error);
        // Both bounds are exclusive: files of exactly 12,288 or 122,880 bytes are left out.
        if (!error && size > 12 * 1024 && size < 120 * 1024)
            found.push_back(it->path());
    }
    // Directory order is unspecified, so the whole tree is collected and sorted before the cut;
    // otherwise the chosen files could differ between machines with the same headers.
    std::sort(found.begin(), found.end());
    if (found.size() > count)
        found.resize(count);
    return found;
}

/// A 1280 x 800 window with 50 loaded header tabs, painted offscreen.
struct SwitchWindow {
    SwitchWindow()
        : fonts(vorn::render::testing::dejavu_font_system())
        , renderer(vorn::render::frame_renderer_new(vorn::render::OffscreenRing{}, fonts.get(),
                                                    window.theme->frame, 1))
        , buffer(1280, 800)
    {
        mark_event_loop_thread();
        LayoutInputs& in = window.layout_inputs;
        in.width = 1280;
        in.height = 800;
        in.scale = 1;
        window.has_renderer = true;
        for (const std::filesystem::path& path : bench_headers(50)) {
            std::ifstream in_file(path);
            std::stringstream text;
            text << in_file.rdbuf();
            editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope(text.str()));
            editor::doc_set_path(doc, path.string());
            editor::doc_detect_language(doc, path.filename().string());
            window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
        }
        refresh_window_state(window);
        // Every tab painted once, as a user who has looked at each would have.
        for (std::size_t i = 0; i < window.docs.open_count; ++i) {
            (void)tab_step(window, true);
            frame();
        }
    }

    void frame()
    {
        frame_prepare_renderer(window, renderer);
        RootFrameHost host(window);
        vorn::render::render_frame_into(renderer, host, buffer.target(), true, 1);
    }

    // Declared before the renderer, whose initialiser reads window.theme and fonts.
    WindowState window;
    vorn::render::FontSystemRef fonts;
    vorn::render::FrameRenderer renderer;
    vorn::render::testing::PixelBuffer buffer;
};

/// The switch itself: the tab becomes active and the window state follows.
void BM_TabSwitch(benchmark::State& state)
{
    SwitchWindow w;
    for (auto _ : state)
        benchmark::DoNotOptimize(tab_step(w.window, true));
    // Below 50 when fewer headers match, which matters when comparing results between machines.
    state.counters["tabs"] = static_cast<double>(w.window.docs.open_count);
}
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMicrosecond);

/// The switch and the frame that shows the new tab.
void BM_TabSwitchFrame(benchmark::State& state)
{
    SwitchWindow w;
    for (auto _ : state) {
        (void)tab_step(w.window, true);
        w.frame();
    }
}
BENCHMARK(BM_TabSwitchFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorv::app
