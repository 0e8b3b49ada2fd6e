/*
 * Times complete offscreen repaints of a window that holds an open tool panel and a log panel with
 * six empty documents, at scales 1 and 2. The fixture's constructor computes the layout, fills the
 * log and paints one frame, so work done only by a first frame stays out of the measured loops.
 * Both benchmarks then repeat the same frame step, one after setting the redraw flag and the other
 * after moving the pointer.
 */
#include "quorv-app/app/window_state.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/app/target_hit.h"
#include "vorn-render/testing/pixel_buffer.h"
#include "vorn-render/testing/text_canvas.h"

#include <benchmark/benchmark.h>

namespace quorv::app {
namespace {

/// A 1280 x 800 window with the sidebar, a side panel and the git log panel, painted offscreen.
struct BenchWindow {
    // The layout stays in unscaled units while the pixel buffer grows: at scale 2 the layout is
    // still 1280 x 800 and the buffer is 2560 x 1600.
    explicit BenchWindow(float scale)
        : fonts(vorn::render::testing::dejavu_font_system())
        , renderer(vorn::render::frame_renderer_new(vorn::render::OffscreenRing{}, fonts.get(),
                                                    window.theme->frame, scale))
        , buffer(static_cast<std::uint32_t>(1280 * scale), static_cast<std::uint32_t>(800 * scale))
    {
        LayoutInputs& in = window.layout_inputs;
        in.width = 1280;
        in.height = 800;
        in.scale = scale;
        in.own_decorations = true;
        in.tool_panels[1].open = true;
        in.git_log_has_content = true;
        in.git_log_shown = true;
        window.layout = compute_window_layout(in);
        LogPanel& log = window.frame.log_panel;
        log.panel_mode = true;
        log.open = true;
        for (std::uint64_t id = 0; id < 6; ++id) {
            editor::Document doc = editor::doc_new(id, core::Rope{});
            doc.custom_name = "history of file " + std::to_string(id);
            log.documents.push_back(std::move(doc));
        }
        frame();
    }

    void frame()
    {
        frame_prepare_renderer(window, renderer);
        RootFrameHost host(window);
        vorn::render::render_frame_into(renderer, host, buffer.target(), true, 1);
    }

    // Declared before the renderer, whose initialiser reads window.theme and fonts; members are
    // built in this order.
    WindowState window;
    vorn::render::FontSystemRef fonts;
    vorn::render::FrameRenderer renderer;
    vorn::render::testing::PixelBuffer buffer;
};

void BM_WholeFrame(benchmark::State& state)
{
    BenchWindow w(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        w.window.redraw = true;
        w.frame();
    }
}
BENCHMARK(BM_WholeFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

/// The frame a hover change alone asks for: the sidebar toggle's box, on and off in turn.
void BM_HoverFrame(benchmark::State& state)
{
    BenchWindow w(static_cast<float>(state.range(0)));
    bool over = false;
    for (auto _ : state) {
        // The first pass goes to (28, 26) and the next to (200, 300), so the position changes on
        // each iteration.
        over = !over;
        frame_pointer_moved(w.window, over ? 28.0F : 200.0F, over ? 26.0F : 300.0F);
        w.frame();
    }
}
BENCHMARK(BM_HoverFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorv::app
