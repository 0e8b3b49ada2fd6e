// Whole-text scanning speed of the built-in Cangjie definition over about 1 MB made of the
// test sample repeated, with line states reported as the highlight cache asks for them.
#include "quorv-syntax/definition/compile.h"
#include "quorv-syntax/definition/parse.h"
#include "quorv-syntax/runtime/builtin_definitions.h"
#include "quorv-syntax/runtime/scanner.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace quorv::syntax;

// Reads the sample once, then appends whole copies until the text holds at least 1,048,576 bytes,
// so it overshoots by less than one copy. When the sample cannot be read the result is empty,
// which ScanCangjie checks for.
std::string corpus()
{
    const char* root = std::getenv("QUORV_SOURCE_DIR");
    std::ifstream in(std::string(root != nullptr ? root : ".") +
                     "/quorv-syntax/testdata/sample.cj");
    std::ostringstream sample;
    sample << in.rdbuf();
    std::string text;
    // Without the emptiness test a missing or empty sample would loop forever, since appending
    // nothing never reaches the size.
    while (!sample.str().empty() && text.size() < 1024 * 1024)
        text += sample.str();
    return text;
}

// Does almost nothing per callback, so that the time measured belongs to the scanner and not to
// its receiver.
class CountingSink : public ScanSink {
public:
    void range(std::size_t, std::size_t, TokenKind) override { ++ranges; }
    bool line_state(std::size_t, std::uint32_t, bool) override { return true; }
    std::size_t ranges = 0;
};

void ScanCangjie(benchmark::State& state)
{
    // Reading, parsing and compiling are done before the loop, which leaves the scan itself as the
    // timed work.
    const std::string text = corpus();
    auto def = parse_syntax_definition("cangjie.syntax", builtin_definition_text("cangjie.syntax"));
    if (text.empty() || !def.ok()) {
        state.SkipWithError("no corpus (run from the repository root)");
        return;
    }
    auto compiled = compile_syntax_modes(*def, {});
    if (!compiled.ok()) {
        state.SkipWithError("the definition does not compile");
        return;
    }
    for (auto _ : state) {
        CountingSink sink;
        syntax_scan(**compiled, text, std::nullopt, sink);
        benchmark::DoNotOptimize(sink.ranges);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ScanCangjie)->Unit(benchmark::kMillisecond);

void CompileCangjie(benchmark::State& state)
{
    // Parsed once outside the loop, so each iteration times compilation alone.
    auto def = parse_syntax_definition("cangjie.syntax", builtin_definition_text("cangjie.syntax"));
    for (auto _ : state) {
        auto compiled = compile_syntax_modes(*def, {});
        benchmark::DoNotOptimize(compiled.ok());
    }
}
BENCHMARK(CompileCangjie)->Unit(benchmark::kMillisecond);

} // namespace
