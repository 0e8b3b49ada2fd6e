#include "quorv-i18n/fluent.h"

#include <benchmark/benchmark.h>
#include <string>

namespace quorv::i18n {
namespace {

// A resource where every line is a broken entry: each one records an error with its line, so
// the time shows whether finding error lines stays linear in the file size.
void BM_ParseBrokenLines(benchmark::State& state)
{
    std::string source;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        source += "bad = }\n";
    for (auto _ : state) {
        FluentResource resource = parse_fluent_resource(source);
        benchmark::DoNotOptimize(resource.errors.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_ParseBrokenLines)->Arg(20000)->Arg(160000)->Unit(benchmark::kMillisecond);

// A resource of well-formed messages with placeables and a select expression.
void BM_ParseMessages(benchmark::State& state)
{
    std::string source;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        std::string id = "message-" + std::to_string(i);
        source += id + " = Move { $name } to the { trash }?\n";
        source +=
            id + "-items = { $count ->\n    [one] One item\n   *[other] { $count } items\n}\n";
    }
    for (auto _ : state) {
        FluentResource resource = parse_fluent_resource(source);
        benchmark::DoNotOptimize(resource.messages.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_ParseMessages)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorv::i18n
