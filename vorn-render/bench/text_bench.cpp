// Font system start-up to the first laid-out screen, family lookup timeouts, and steady-state
// measuring of editor lines.

#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/line.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace vorn::render {
namespace {

// Times two kinds of text work with Google Benchmark: building a font system and laying out 60
// mixed-script lines with it, and measuring or laying out code lines on a system built before
// timing starts. The cold and warm start-up benchmarks share one body and differ in registration:
// the cold one comes first, so by default it runs before anything else here has touched fonts.
// Each benchmark skips itself with an error if no font system can be made.
std::vector<std::string> mixed_screen()
{
    const std::vector<std::string> samples = {
        "Build finished in 2.4 s — 0 errors, 3 warnings",
        "中文字体回退：“引号”与全角标点。",
        "שלום עולם 2024 with Latin inside",
        "مرحبا بالعالم 42",
        "日本語のテキスト、カタカナとひらがな。",
        "Emoji 👨‍👩‍👧 🇫🇷 1️⃣ 👍🏽 done",
        "한국어 문장도 보여 줍니다",
        "Ελληνικά και кириллица рядом",
    };
    std::vector<std::string> screen;
    for (int i = 0; i < 60; ++i)
        screen.push_back(samples[std::size_t(i) % samples.size()] + " #" + std::to_string(i));
    return screen;
}

void lay_out_screen(FontSystem& fonts, const std::vector<std::string>& screen)
{
    StyleKey ui = style_key_make(14, FamilyKind::Ui, 0, 400, 0);
    for (const std::string& line : screen)
        benchmark::DoNotOptimize(
            layout_line(fonts, ui, line, TextContext{line, 0}, TextDirection::Auto));
}

void first_screen(benchmark::State& state)
{
    std::vector<std::string> screen = mixed_screen();
    for (auto _ : state) {
        // Built inside the timed loop, so each iteration pays for creating and destroying the font
        // system as well as for the layout.
        auto fonts = font_system_new(FontSystemConfig{});
        if (!fonts.ok()) {
            state.SkipWithError("no usable font");
            return;
        }
        lay_out_screen(**fonts, screen);
    }
    state.counters["lookup_timeouts"] = double(family_lookup_timeouts());
}

// The first run in the process pays for fontconfig's start-up, the file indexes and the
// mapping of the fallback fonts.
void BM_FirstScreenCold(benchmark::State& state)
{
    first_screen(state);
}
// One fixed iteration keeps later, warmer passes from being averaged into the first.
BENCHMARK(BM_FirstScreenCold)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FirstScreenWarm(benchmark::State& state)
{
    first_screen(state);
}
BENCHMARK(BM_FirstScreenWarm)->Unit(benchmark::kMillisecond);

void BM_MeasureCodeLines(benchmark::State& state)
{
    auto fonts = font_system_new(FontSystemConfig{});
    if (!fonts.ok()) {
        state.SkipWithError("no usable font");
        return;
    }
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        std::string line = "    auto result_" + std::to_string(i) +
                           " = compute_value(input[index + " + std::to_string(i % 17) +
                           "], options.threshold * 2.5, \"label\"); // step";
        // The text is 94 to 97 bytes long here, so this only pads, never cuts.
        line.resize(100, ' ');
        lines.push_back(std::move(line));
    }
    StyleKey editor = style_key_make(14, FamilyKind::Editor, 0, 400, 0);
    // An untimed pass over all lines keeps any first-time work out of the result.
    for (const std::string& line : lines)
        text_measure_range(**fonts, editor, line, line.size());
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& line = lines[i++ % lines.size()];
        benchmark::DoNotOptimize(text_measure_range(**fonts, editor, line, line.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeasureCodeLines);

void BM_LayoutNewCodeLines(benchmark::State& state)
{
    auto fonts = font_system_new(FontSystemConfig{});
    if (!fonts.ok()) {
        state.SkipWithError("no usable font");
        return;
    }
    StyleKey editor = style_key_make(14, FamilyKind::Editor, 0, 400, 0);
    std::size_t i = 0;
    for (auto _ : state) {
        // The growing number makes each iteration's text new; building the string is timed too.
        std::string line = "    let value_" + std::to_string(i++) +
                           " = table.lookup(key).unwrap_or_default(); // edited line";
        line.resize(100, ' ');
        benchmark::DoNotOptimize(layout_line_uncached(**fonts, editor, line, TextContext{line, 0},
                                                      TextDirection::LeftToRight));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayoutNewCodeLines);

} // namespace
} // namespace vorn::render
