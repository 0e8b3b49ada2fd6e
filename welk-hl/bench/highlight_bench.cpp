// Whole-file highlighting speed. The C corpus is WELK_BENCH_C when set, else 1.5 MB of C
// sources found on the machine (generated extension modules of an installed Python package).
#include "welk-hl/language.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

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

/// Highlights the text as the editor does (resume states, the registry for embedded languages).
void highlight_as_editor(benchmark::State& state, const welk::hl::CompiledLanguage& language,
                         const std::string& text)
{
    for (auto _ : state) {
        CountingSink sink;
        welk::hl::ResumeSlot slot;
        welk::hl::highlight_text(language, text, sink, &slot, &welk::hl::language_registry());
        benchmark::DoNotOptimize(sink.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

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
    highlight_as_editor(state, *language, text);
}
BENCHMARK(WholeFileOfLanguage)->Unit(benchmark::kMillisecond);

// Highlighting single long lines that made patterns walk the rest of the line from every byte
// (runs of brackets and unterminated constructs), at 60 KB and 120 KB: the time should double,
// not quadruple, with the length. C and JSON over the same kind of line for comparison.
//
// CPU time, 60 KB -> 120 KB, before repeats remembered their runs and lines had a budget, and
// after (Release, one busy 8-core machine):
//   Markdown "["      1,988 -> 8,921 ms    5.1 -> 9.9 ms
//   YAML "a"          1,908 -> 8,091 ms    5.5 -> 10.7 ms
//   CMake "${"        1,862 -> 7,311 ms    3.9 -> 7.8 ms
//   Dockerfile "a"    5,455 -> 27,569 ms   8.6 -> 17.3 ms
//   Mermaid "("       5,926 -> 23,332 ms   9.8 -> 16.9 ms
//   reST "["          1,884 -> 7,460 ms    4.2 -> 9.0 ms
//   regex "["         1,815 -> 8,806 ms    5.8 -> 13.5 ms
//   Tcl "${"            997 -> 4,402 ms    5.4 -> 10.5 ms
//   Typst "`"         1,009 -> 4,014 ms    9.6 -> 16.6 ms
//   C, JSON "["       0.02 -> 0.04 ms      unchanged
//   YAML, 60 lines of "keyN: " and 9,900 "a": 3,641 -> 91 ms

std::string repeated(std::string_view unit, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    return text;
}

void highlight_line(benchmark::State& state, std::string_view language_name, std::string_view unit)
{
    const welk::hl::CompiledLanguage* language = welk::hl::find_builtin_language(language_name);
    if (language == nullptr) {
        state.SkipWithError("no such grammar");
        return;
    }
    highlight_as_editor(state, *language, repeated(unit, static_cast<std::size_t>(state.range(0))));
}

#define LONG_LINE(name, language, unit)                                                            \
    void name(benchmark::State& state)                                                             \
    {                                                                                              \
        highlight_line(state, language, unit);                                                     \
    }                                                                                              \
    BENCHMARK(name)->Arg(60'000)->Arg(120'000)->Unit(benchmark::kMillisecond)

LONG_LINE(MarkdownBrackets, "md", "[");
LONG_LINE(YamlPlainValue, "yaml", "a");
LONG_LINE(CmakeVariableOpens, "cmake", "${");
LONG_LINE(DockerfileWord, "docker", "a");
LONG_LINE(MermaidParens, "mermaid", "(");
LONG_LINE(RestructuredTextBrackets, "rst", "[");
LONG_LINE(RegexSetOpens, "regex", "[");
LONG_LINE(TclVariableOpens, "tcl", "${");
LONG_LINE(TypstBackticks, "typst", "`");
LONG_LINE(CBrackets, "c", "[");
LONG_LINE(JsonBrackets, "json", "[");

// A YAML file of 60 lines of "keyN: " and 9,900 plain bytes each.
void YamlKeysWithLongValues(benchmark::State& state)
{
    const welk::hl::CompiledLanguage* yaml = welk::hl::find_builtin_language("yaml");
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "key" + std::to_string(i) + ": " + std::string(9900, 'a') + "\n";
    highlight_as_editor(state, *yaml, text);
}
BENCHMARK(YamlKeysWithLongValues)->Unit(benchmark::kMillisecond);

} // namespace
