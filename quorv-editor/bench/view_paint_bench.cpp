#include "quorv-core/editing/document.h"
#include "quorv-editor/testing/view_scenes.h"
#include "vorn-render/draw/frame.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

// Paint time of the editor text area: frames of a 100,000-line C++ file scrolled three rows per
// frame at 1920 x 1080 (one thread, and with row bands on four), and typing at the end of a
// 5 MB one-line JSON text shown whole (the edit plus the painted frame; with argument 1 the
// line's column index is dropped at every key, as an edit that keeps none of it would). Each
// reports the median and 95th percentile of its frames in milliseconds.

namespace quorv::editor {
namespace {

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, std::vector<double>& ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

// Paints the text area through a frame renderer, as a window's frame does.
class AreaHost final : public vorn::render::FrameHost {
public:
    AreaHost(testing::ViewScene& scene, Document& doc, testing::WordColours* colours)
        : m_scene(scene)
        , m_doc(doc)
        , m_colours(colours)
    {
    }
    void paint_root_frame(vorn::render::Canvas& canvas) override
    {
        const TextAreaRects rects = testing::scene_rects(m_scene, 1920, 1080, 6);
        (void)paint_editor_text_area(canvas, rects, m_doc, EditorPaneView{}, m_scene.options,
                                     m_scene.colours, m_scene.metrics, m_scene.cache, m_colours);
    }

private:
    testing::ViewScene& m_scene;
    Document& m_doc;
    testing::WordColours* m_colours;
};

struct FrameSetup {
    testing::ViewScene scene;
    vorn::render::FrameRenderer renderer;
    std::vector<std::uint32_t> pixels;

    explicit FrameSetup(std::uint64_t threads)
        : renderer(vorn::render::frame_renderer_new(vorn::render::OffscreenRing{},
                                                    scene.fonts.get(), testing::rgb(0x1E1F22), 1))
        , pixels(std::size_t(1920) * 1080, 0)
    {
        renderer.paint_threads = threads;
    }

    void paint(vorn::render::FrameHost& host)
    {
        (void)vorn::render::render_frame_into(
            renderer, host, vorn::render::whole_target(pixels.data(), 1920, 1080), false, 0);
    }
};

void BM_ScrollCppFrames(benchmark::State& state)
{
    FrameSetup setup(static_cast<std::uint64_t>(state.range(0)));
    if (!setup.scene.fonts) {
        state.SkipWithError("DejaVu fonts are missing");
        return;
    }
    static const std::string text = testing::scene_cpp_text(100'000);
    Document doc = testing::scene_doc(text, 1000);
    testing::WordColours colours(doc);
    AreaHost host(setup.scene, doc, &colours);
    std::vector<double> ms;
    for (auto _ : state) {
        doc.scroll_top = doc.scroll_top + 3 > 99'900 ? 1000 : doc.scroll_top + 3;
        const auto start = Clock::now();
        setup.paint(host);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(state, ms);
}
BENCHMARK(BM_ScrollCppFrames)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_TypeAtEndOfLongJsonLine(benchmark::State& state)
{
    FrameSetup setup(1);
    if (!setup.scene.fonts) {
        state.SkipWithError("DejaVu fonts are missing");
        return;
    }
    std::string json = "[";
    while (json.size() < 5'000'000)
        json += "{\"id\":" + std::to_string(json.size()) + ",\"name\":\"item\",\"tags\":[1,2,3]},";
    json += "{}]";
    Document doc = testing::scene_doc(json);
    doc.long_lines.lines = {0};
    AreaHost host(setup.scene, doc, nullptr);
    const float cw = setup.scene.metrics.char_width;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        const CharIndex end = core::text_len_chars(doc.text);
        core::doc_apply_change(doc, end, CharIndex(0), "x");
        if (state.range(0) == 1)
            doc.long_lines.clear_entries();
        core::doc_note_edit(doc, CharIndex(end.value() + 1), LineIndex(0));
        doc.selection = core::SelRange::caret(CharIndex(end.value() + 1));
        // Keep the caret in view, as the caret follow does after a keystroke.
        doc.scroll_x = std::max(0.0F, static_cast<float>(end.value() + 2) * cw - 1400);
        setup.paint(host);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(state, ms);
}
BENCHMARK(BM_TypeAtEndOfLongJsonLine)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

} // namespace
} // namespace quorv::editor
