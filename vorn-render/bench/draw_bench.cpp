// Full-frame painting of a 2560 x 1440 frame of panels and cards, on one thread and with the
// paint pool, and presentation through a window surface (needs an X display), whole and with
// three damage rectangles.
#include "vorn-render/draw/frame.h"
#include "vorn-render/draw/paint_pool.h"
#include "vorn-render/present/window_surface.h"
#include "vorn-render/testing/sample_scene.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace vorn::render {
namespace {

constexpr std::uint32_t frame_width = 2560;
constexpr std::uint32_t frame_height = 1440;

// Times painting into a single offscreen buffer, so no display is needed. A `paint_threads` of 1
// keeps the work on the calling thread, and 0 brings in the pool.
void paint_frame(benchmark::State& state, std::uint64_t paint_threads)
{
    testing::SampleScene scene(2);
    FrameRenderer renderer = frame_renderer_new(offscreen_ring_new(1, frame_width, frame_height),
                                                nullptr, {0.08f, 0.09f, 0.11f, 1}, 1);
    renderer.paint_threads = paint_threads;
    for (auto _ : state) {
        renderer.panel_rects =
            testing::sample_panels(std::int32_t(frame_width), std::int32_t(frame_height));
        render_and_present(scene, renderer);
        // Reading a painted pixel keeps the compiler from treating the result as unused.
        benchmark::DoNotOptimize(std::get<OffscreenRing>(renderer.presenter).buffers[0].pixels[0]);
    }
    // The caller paints along with the workers, hence the one added: 7 workers are labelled "8
    // threads".
    state.SetLabel(std::to_string(paint_threads == 1 ? 1 : paint_pool_worker_count() + 1) +
                   " threads");
}

void BM_PaintFrameOneThread(benchmark::State& state)
{
    paint_frame(state, 1);
}
BENCHMARK(BM_PaintFrameOneThread)->Unit(benchmark::kMillisecond);

void BM_PaintFramePool(benchmark::State& state)
{
    paint_frame(state, 0);
}
BENCHMARK(BM_PaintFramePool)->Unit(benchmark::kMillisecond);

// Each missing precondition marks the benchmark as skipped with an error instead of failing the
// program. The timed loop is entered only with a working surface.
void present_frame(benchmark::State& state, bool damaged)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    // SDL picks its video driver during SDL_Init, so the hint must be set before it.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("vorn-draw-bench", 0, 0, int(frame_width),
                                          int(frame_height), SDL_WINDOW_SHOWN);
    // A failed window becomes a failed result, so both cases take the same branch below and still
    // reach the cleanup at the end.
    auto surface = window ? WindowSurface::create(window)
                          : quorv::Result<WindowSurface>(quorv::Failure::text("no window"));
    if (!surface.ok() || !surface->buffer().ok()) {
        state.SkipWithError("no window surface");
    } else {
        const PresentRect rects[3] = {
            {400, 300, 100, 100}, {200, 40, 1500, 200}, {640, 20, 0, 1380}};
        for (auto _ : state) {
            auto buffer = surface->buffer();
            // Changes one pixel so that successive frames differ. Fetching the buffer is part of
            // the measured time.
            buffer->pixels[0] += 1;
            // The empty list is the whole-frame case.
            auto presented = damaged ? surface->present(rects) : surface->present({});
            benchmark::DoNotOptimize(presented.ok());
        }
    }
    if (window != nullptr)
        SDL_DestroyWindow(window);
    SDL_Quit();
}

void BM_PresentWhole(benchmark::State& state)
{
    present_frame(state, false);
}
BENCHMARK(BM_PresentWhole)->Unit(benchmark::kMillisecond);

void BM_PresentThreeDamageRects(benchmark::State& state)
{
    present_frame(state, true);
}
BENCHMARK(BM_PresentThreeDamageRects)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorn::render
