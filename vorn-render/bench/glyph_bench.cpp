// A full repaint of a 2560 x 1440 frame full of code text (a real source file of this project)
// in the editor font at 16 px, through the frame renderer with its glyph batch, on the paint
// pool and on the calling thread alone; the glyph cache hit rate after the first frame. With
// pangocairo present, the same text drawn into an image surface of the same size by pangocairo, for
// the ratio.
#include "vorn-render/draw/frame.h"
#include "vorn-render/draw/paint_pool.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/text/font_system.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(VORN_BENCH_PANGO)
#include <pango/pangocairo.h>
#endif

namespace vorn::render {
namespace {

constexpr std::uint32_t frame_width = 2560;
constexpr std::uint32_t frame_height = 1440;
constexpr float font_size = 16;
constexpr float line_height = 19;

std::vector<std::string> source_lines()
{
    // From the repository the build was configured for, whatever the working folder (__FILE__
    // is relative to the build folder under ccache).
    const char* source_dir = std::getenv("QUORV_SOURCE_DIR");
    const std::filesystem::path root =
        source_dir != nullptr && source_dir[0] != '\0' ? source_dir : QUORV_DEFAULT_SOURCE_DIR;
    const std::filesystem::path file = root / "vorn-render" / "text" / "line.cpp";
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line) && lines.size() < std::size_t(frame_height / line_height) + 1) {
        // Tabs as four spaces, as an editor shows them.
        std::string expanded;
        for (char c : line)
            expanded += c == '\t' ? std::string("    ") : std::string(1, c);
        lines.push_back(expanded);
    }
    return lines;
}

FontSystemRef bench_fonts()
{
    FontSystemConfig config;
    config.editor_fonts.push_back(ConfiguredFont{
        ConfiguredFont::File{"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}});
    config.ui_fonts.push_back(
        ConfiguredFont{ConfiguredFont::File{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}});
    auto fonts = font_system_new(config);
    return fonts.ok() ? std::move(fonts).value() : nullptr;
}

/// Paints the lines of code twice side by side so that the frame is full.
class CodePainter : public FrameHost {
public:
    explicit CodePainter(std::vector<std::string> lines)
        : m_lines(std::move(lines))
    {
    }
    void paint_root_frame(Canvas& canvas) override
    {
        FontSpec spec;
        spec.size = font_size;
        spec.family.kind = FamilyKind::Editor;
        const Colour ink{0.86f, 0.87f, 0.9f, 1};
        LogicalRect clip{0, 0, float(frame_width), float(frame_height)};
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            float baseline = 15 + float(i) * line_height;
            for (float x : {4.0f, 1284.0f}) {
                LogicalRect half{x, 0, 1276, float(frame_height)};
                canvas_draw_text_range(canvas, spec, m_lines[i], 0, m_lines[i].size(), x, baseline,
                                       ink, half);
            }
        }
        (void)clip;
    }

private:
    std::vector<std::string> m_lines;
};

/// Repaints with `threads` row bands (0: the automatic budget, the pool and the caller).
void code_frame_repaint(benchmark::State& state, std::uint64_t threads)
{
    std::vector<std::string> lines = source_lines();
    if (lines.empty()) {
        state.SkipWithError("the source file was not found");
        return;
    }
    FontSystemRef fonts = bench_fonts();
    if (!fonts) {
        state.SkipWithError("DejaVu fonts are not installed");
        return;
    }
    CodePainter painter(std::move(lines));
    FrameRenderer renderer = frame_renderer_new(offscreen_ring_new(1, frame_width, frame_height),
                                                fonts.get(), {0.12f, 0.13f, 0.16f, 1}, 1);
    renderer.paint_threads = threads;
    render_and_present(painter, renderer); // first frame: rasterise everything
    std::uint64_t lookups = fonts->glyph_cache.lookups;
    std::uint64_t hits = fonts->glyph_cache.hits;
    for (auto _ : state) {
        renderer.full_redraw = true;
        render_and_present(painter, renderer);
        benchmark::DoNotOptimize(std::get<OffscreenRing>(renderer.presenter).buffers[0].pixels[0]);
    }
    double looked = double(fonts->glyph_cache.lookups - lookups);
    state.counters["glyphs_per_frame"] =
        state.iterations() > 0 ? looked / double(state.iterations()) : 0;
    state.counters["cache_hit_rate"] =
        looked > 0 ? double(fonts->glyph_cache.hits - hits) / looked : 0;
    std::uint64_t used = threads == 0 ? paint_pool_worker_count() + 1 : threads;
    state.SetLabel(std::to_string(used) + (used == 1 ? " thread" : " threads"));
}

void BM_CodeFrameRepaint(benchmark::State& state)
{
    code_frame_repaint(state, 0);
}
BENCHMARK(BM_CodeFrameRepaint)->Unit(benchmark::kMillisecond);

// The same frame on the calling thread alone, to compare per thread with pangocairo.
void BM_CodeFrameRepaintOneThread(benchmark::State& state)
{
    code_frame_repaint(state, 1);
}
BENCHMARK(BM_CodeFrameRepaintOneThread)->Unit(benchmark::kMillisecond);

#if defined(VORN_BENCH_PANGO)
void BM_CodeFramePangoCairo(benchmark::State& state)
{
    std::vector<std::string> lines = source_lines();
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(frame_width), int(frame_height));
    cairo_t* cr = cairo_create(surface);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Mono");
    pango_font_description_set_absolute_size(font, font_size * PANGO_SCALE);
    // Layouts are made once, as a renderer with a line cache would keep them.
    std::vector<PangoLayout*> layouts;
    for (const std::string& line : lines) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, line.c_str(), int(line.size()));
        layouts.push_back(layout);
    }
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0.12, 0.13, 0.16);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.86, 0.87, 0.9);
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            for (double x : {4.0, 1284.0}) {
                cairo_save(cr);
                cairo_rectangle(cr, x, 0, 1276, frame_height);
                cairo_clip(cr);
                cairo_move_to(cr, x, double(i) * line_height);
                pango_cairo_show_layout(cr, layouts[i]);
                cairo_restore(cr);
            }
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
    }
    for (PangoLayout* layout : layouts)
        g_object_unref(layout);
    pango_font_description_free(font);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CodeFramePangoCairo)->Unit(benchmark::kMillisecond);
#endif

} // namespace
} // namespace vorn::render
