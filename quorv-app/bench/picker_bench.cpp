#include "quorv-app/app/window_state.h"
#include "quorv-app/picker/picker.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-core/text/rope.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"
#include "vorn-render/testing/pixel_buffer.h"
#include "vorn-render/testing/text_canvas.h"

#include <benchmark/benchmark.h>

namespace quorv::app {
namespace {

/// A 1280 x 800 window with one text tab, painted offscreen.
struct BenchWindow {
    BenchWindow()
        : fonts(vorn::render::testing::dejavu_font_system())
        , renderer(vorn::render::frame_renderer_new(vorn::render::OffscreenRing{}, fonts.get(),
                                                    window.theme->frame, 1))
        , buffer(1280, 800)
    {
        mark_event_loop_thread();
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "fn function_" + std::to_string(i) + "() {}\n";
        editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope(text));
        doc.language.id = "rust";
        window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
        window.has_renderer = true;
        window.layout_inputs.width = 1280;
        window.layout_inputs.height = 800;
        window.layout = compute_window_layout(window.layout_inputs);
        frame();
    }

    void frame()
    {
        frame_prepare_renderer(window, renderer);
        RootFrameHost host(window);
        vorn::render::render_frame_into(renderer, host, buffer.target(), true, 1);
    }

    KeyInput press(std::int32_t symbol, std::string text) const
    {
        KeyInput key;
        key.key = symbol;
        key.pressed = true;
        key.text = std::move(text);
        return key;
    }

    WindowState window;
    vorn::render::FontSystemRef fonts;
    vorn::render::FrameRenderer renderer;
    vorn::render::testing::PixelBuffer buffer;
};

/// A key typed into the command picker (all 355 commands searched) up to the frame that shows
/// the filtered list: a letter and Backspace in turn, so the query stays short.
void BM_CommandPickerKeyToFrame(benchmark::State& state)
{
    BenchWindow w;
    picker_open(w.window, PickerKind::QuickOpen, ">spli");
    w.frame();
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        (void)picker_key(w.window, typed ? w.press('t', "t") : w.press(key::backspace, {}));
        w.frame();
    }
    state.counters["rows"] = static_cast<double>(w.window.picker->items.size());
}
BENCHMARK(BM_CommandPickerKeyToFrame)->Unit(benchmark::kMicrosecond);

/// The same keys with only the filtering, no frame.
void BM_CommandPickerFilter(benchmark::State& state)
{
    BenchWindow w;
    picker_open(w.window, PickerKind::QuickOpen, ">spli");
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        (void)picker_key(w.window, typed ? w.press('t', "t") : w.press(key::backspace, {}));
    }
}
BENCHMARK(BM_CommandPickerFilter)->Unit(benchmark::kMicrosecond);

/// The peer: a whole frame of the same window with no picker open.
void BM_FrameWithoutPicker(benchmark::State& state)
{
    BenchWindow w;
    for (auto _ : state) {
        w.window.redraw = true;
        w.frame();
    }
}
BENCHMARK(BM_FrameWithoutPicker)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorv::app
