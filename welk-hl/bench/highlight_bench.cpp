// Whole-file highlighting speed. The C corpus is WELK_BENCH_C when set, else 1.5 MB of C
// sources found on the machine (generated extension modules of an installed Python package).
#include "welk-hl/language.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t corpus_size = 1536 * 1024;

std::string read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string c_corpus()
{
    if (const char* path = std::getenv("WELK_BENCH_C"))
        return read(path);
    std::string text;
    const std::filesystem::path base = "/usr/lib/python3/dist-packages/fontTools";
    for (const char* file :
         {"feaLib/lexer.c", "varLib/iup.c", "cu2qu/cu2qu.c", "pens/momentsPen.c"}) {
        text += read(base / file);
        if (text.size() >= corpus_size)
            break;
    }
    if (text.size() > corpus_size)
        text.resize(text.rfind('\n', corpus_size) + 1);
    return text;
}

class CountingSink : public welk::hl::SpanSink {
public:
    bool spans(std::span<const welk::hl::Span> batch) override
    {
        count += batch.size();
        return false;
    }
    bool checkpoint(std::uint32_t, const welk::hl::ResumeState&) override
    {
        ++checkpoints;
        return true;
    }
    std::size_t count = 0;
    std::size_t checkpoints = 0;
};

void highlight(benchmark::State& state, bool with_checkpoints)
{
    const std::string text = c_corpus();
    const welk::hl::CompiledLanguage* c = welk::hl::find_builtin_language("c");
    if (text.empty() || c == nullptr) {
        state.SkipWithError("no C corpus");
        return;
    }
    for (auto _ : state) {
        CountingSink sink;
        welk::hl::ResumeSlot slot;
        welk::hl::highlight_text(*c, text, sink, with_checkpoints ? &slot : nullptr);
        benchmark::DoNotOptimize(sink.count);
        state.counters["spans"] = static_cast<double>(sink.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void WholeCFile(benchmark::State& state)
{
    highlight(state, false);
}
BENCHMARK(WholeCFile)->Unit(benchmark::kMillisecond);

// The editor's path: a resume state at every line start.
void WholeCFileWithLineStates(benchmark::State& state)
{
    highlight(state, true);
}
BENCHMARK(WholeCFileWithLineStates)->Unit(benchmark::kMillisecond);

// Any built-in language over any file: WELK_BENCH_LANGUAGE names the language and
// WELK_BENCH_FILE the file (skipped when either is missing).
void WholeFileOfLanguage(benchmark::State& state)
{
    const char* name = std::getenv("WELK_BENCH_LANGUAGE");
    const char* path = std::getenv("WELK_BENCH_FILE");
    const welk::hl::CompiledLanguage* language =
        name != nullptr ? welk::hl::find_builtin_language(name) : nullptr;
    const std::string text = path != nullptr ? read(path) : std::string();
    if (language == nullptr || text.empty()) {
        state.SkipWithError("set WELK_BENCH_LANGUAGE and WELK_BENCH_FILE");
        return;
    }
    for (auto _ : state) {
        CountingSink sink;
        welk::hl::ResumeSlot slot;
        welk::hl::highlight_text(*language, text, sink, &slot, &welk::hl::language_registry());
        benchmark::DoNotOptimize(sink.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(WholeFileOfLanguage)->Unit(benchmark::kMillisecond);

} // namespace
