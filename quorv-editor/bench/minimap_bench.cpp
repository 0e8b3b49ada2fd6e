/*
 * Both benchmarks paint a Window, which bundles the scene, its canvas and the layout rectangles,
 * through paint_editor_text_area. The opening benchmark makes a new window and document per
 * iteration and reports the median; the drag benchmark makes one of each and turns elapsed time
 * into a slider position, then into the document's scroll_top, before each paint. The source
 * string is generated once and shared, outside the timed parts.
 */
#include "quorv-editor/testing/view_scenes.h"
#include "quorv-editor/view/minimap.h"
#include "quorv-editor/view/scroll.h"
#include "quorv-editor/view/text_area.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

// The minimap on a 1,000,000-line C++ text in a 1920 x 1080 window: opening (the rope built
// from the text) to the first complete frame, and a drag of the minimap's slider from the top
// to the bottom over 2 s of wall time, painting frame after frame (frames per second and the
// longest gap between two frames). Argument 1 shows the minimap, 0 leaves it out; the drag
// reports the resident memory the run added and the bytes the minimap's caches hold.

namespace quorv::editor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t k_width = 1920;
constexpr std::uint32_t k_height = 1080;
constexpr float k_minimap_width = 72;

const std::string& million_lines()
{
    static const std::string text = testing::scene_cpp_text(1'000'000);
    return text;
}

// Resident set size in KiB.
double resident_kib()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    double resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// The scene must stay declared before the canvas: members are initialised in declaration order,
// and the canvas constructor dereferences the scene's fonts.
struct Window {
    testing::ViewScene scene;
    vorn::render::testing::TextCanvas canvas;
    TextAreaRects rects;

    explicit Window(bool minimap)
        : canvas(*scene.fonts, k_width, k_height, 1, 5, testing::k_scene_background)
    {
        // With the minimap, the layout gets 1920 - 72 = 1848 pixels and the minimap takes the
        // strip right of the text. The editor area is then set to the full 1920 so that it spans
        // both.
        rects =
            testing::scene_rects(scene, minimap ? k_width - k_minimap_width : k_width, k_height, 7);
        rects.editor_area.w = k_width;
        if (minimap)
            rects.minimap = {rects.text.x + rects.text.w, 0, k_minimap_width, k_height};
    }

    EditorPaintOutput paint(Document& doc, LineColourSource& colours)
    {
        return paint_editor_text_area(canvas.canvas, rects, doc, EditorPaneView{}, scene.options,
                                      scene.colours, scene.metrics, scene.cache, &colours);
    }
};

void BM_MinimapOpenToFirstFrame(benchmark::State& state)
{
    const bool minimap = state.range(0) != 0;
    const std::string& text = million_lines();
    std::vector<double> ms;
    for (auto _ : state) {
        // A new window per iteration starts with caches of its own, and building it before the
        // clock starts keeps fonts and canvas out of the measured time.
        Window window(minimap);
        const auto start = Clock::now();
        Document doc = testing::scene_doc(text);
        testing::WordColours colours(doc);
        // The loop condition does the painting: each test paints one frame, and the loop ends at
        // the first that asks for no repaint. The limit of 100 stops a text that never settles.
        for (int frame = 0; frame < 100 && window.paint(doc, colours).needs_repaint; ++frame) {
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["open_to_frame_ms"] = ms[ms.size() / 2];
}
BENCHMARK(BM_MinimapOpenToFirstFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MinimapSliderDrag(benchmark::State& state)
{
    const bool minimap = state.range(0) != 0;
    Document doc = testing::scene_doc(million_lines());
    testing::WordColours colours(doc);
    // Read after the document is built but before the window, so the reported growth covers the
    // window and its caches rather than the text.
    const double rss_before = resident_kib();
    Window window(minimap);
    const float h = window.scene.metrics.line_height;
    const LogicalRect rect{k_width - k_minimap_width, 0, k_minimap_width, k_height};
    MinimapScroll scroll;
    scroll.total_rows = core::text_len_lines(doc.text);
    scroll.max_scroll_rows = editor_max_scroll(scroll.total_rows, k_height, h);
    scroll.text_height = k_height;
    scroll.line_height = h;
    (void)window.paint(doc, colours);
    // The drag state from this press is handed to each minimap_drag_to call below. It is computed
    // with argument 0 as well, so both variants scroll by the same geometry and differ only in
    // what is painted.
    const auto [drag, pressed] = minimap_press(minimap_layout(rect, 1, scroll), 1, scroll, 1.0F);
    (void)pressed;
    double frames = 0;
    double longest = 0;
    for (auto _ : state) {
        constexpr double k_drag_ms = 2000;
        const auto start = Clock::now();
        auto last = start;
        std::uint64_t count = 0;
        while (true) {
            const auto now = Clock::now();
            const double elapsed = std::chrono::duration<double, std::milli>(now - start).count();
            // Updated before the check that ends the drag, so the time of the last painted frame
            // counts too.
            longest =
                std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            if (elapsed >= k_drag_ms)
                break;
            // The position follows the clock, not the frame count: at 500 ms y is 270 of 1080.
            // Slow frames therefore make larger jumps instead of a longer drag.
            const auto y = static_cast<float>(elapsed / k_drag_ms * k_height);
            scroll.scroll_rows = minimap_drag_to(drag, rect, 1, scroll, y);
            doc.scroll_top = scroll.scroll_rows;
            (void)window.paint(doc, colours);
            ++count;
        }
        frames = static_cast<double>(count) / (k_drag_ms / 1000);
    }
    state.counters["frames_per_s"] = frames;
    state.counters["longest_gap_ms"] = longest;
    state.counters["rss_added_kib"] = resident_kib() - rss_before;
    state.counters["minimap_cache_kib"] =
        static_cast<double>(window.scene.cache.minimap.bytes()) / 1024;
}
BENCHMARK(BM_MinimapSliderDrag)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace quorv::editor
