/*
 * Measures the strict and lenient JSON readers and the compact and pretty writers on one generated
 * document, with Python's json module as a yardstick. document() builds the text on its first call
 * and parsed_document() parses that text once; later calls share the results. The C++ benchmarks
 * fetch their input before the loop, so preparing it is not timed.
 */
#include "quorv-config/bench/python_reference.h"
#include "quorv-config/json.h"

#include <benchmark/benchmark.h>
#include <string>

namespace quorv::config {
namespace {

constexpr std::size_t document_size = 10 * 1024 * 1024;

// About 10 MB of state-file-like JSON: records with paths, numbers, flags, nested lists and
// some non-ASCII and escaped text, pretty printed as the program writes its files.
const std::string& document()
{
    static const std::string text = [] {
        JsonValue::Array records;
        std::string probe;
        // probe only measures: records are written to it until it holds at least 10485760 bytes,
        // while the real text is written afterwards from the collected list.
        for (int i = 0; probe.size() < document_size; ++i) {
            JsonValue::Array cursors;
            // Adds four pairs per record: i = 100 and k = 3 give 703 and 1303 % 997 = 306.
            for (int k = 0; k < 4; ++k)
                cursors.emplace_back(JsonValue::Array{i * 7 + k, (i * 13 + k) % 997});
            JsonValue record = json_object_from_entries({
                {"path", "/home/user/projects/quorv/src/module_" + std::to_string(i) + ".cpp"},
                {"title", "\xE6\x96\x87\xE4\xBB\xB6 " + std::to_string(i) + " \"quoted\"\tname"},
                {"scroll", i * 0.125},
                {"line", i % 5000},
                {"pinned", i % 3 == 0},
                {"language", i % 2 == 0 ? JsonValue("cpp") : JsonValue()},
                {"cursors", std::move(cursors)},
                {"opened", 1.7e9 + i},
            });
            // Must come before the move below, which takes the record's content away.
            json_write_pretty(record, probe, 1);
            records.push_back(std::move(record));
        }
        std::string out;
        json_write_pretty(JsonValue(std::move(records)), out, 0);
        return out;
    }();
    return text;
}

const JsonValue& parsed_document()
{
    // The strict reader has to accept what the pretty writer produced, because its result is
    // dereferenced directly.
    static const JsonValue value = *json_parse_strict(document());
    return value;
}

void BM_JsonParseStrict(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        std::optional<JsonValue> value = json_parse_strict(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseStrict)->Unit(benchmark::kMillisecond);

void BM_JsonParseLenient(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        std::optional<JsonParsed> value = json_parse_bytes(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseLenient)->Unit(benchmark::kMillisecond);

void BM_JsonWriteCompact(benchmark::State& state)
{
    const JsonValue& value = parsed_document();
    // Taken from the output in the loop, since the compact text does not have the length of
    // document().
    std::size_t size = 0;
    for (auto _ : state) {
        std::string out;
        json_write_value(value, out);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_JsonWriteCompact)->Unit(benchmark::kMillisecond);

void BM_JsonWritePretty(benchmark::State& state)
{
    const JsonValue& value = parsed_document();
    std::size_t size = 0;
    // Each round starts with an empty string, so growing it is part of the measured cost.
    for (auto _ : state) {
        std::string out;
        json_write_pretty(value, out, 0);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_JsonWritePretty)->Unit(benchmark::kMillisecond);

// The same document read by Python's json module, timed inside Python so that interpreter
// start-up is not counted: the reference the readers above are compared with.
void BM_PythonJsonLoad(benchmark::State& state)
{
    python_reference(state, "json.loads(d)", document());
}
BENCHMARK(BM_PythonJsonLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorv::config
