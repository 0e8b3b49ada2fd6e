/*
 * Times pretty-printing and minifying of one generated JSON text in memory, with jq reading the
 * same bytes from a file for comparison. Text and file are built once, on first use, and each
 * benchmark asks for them before its timed loop starts. The two in-process runs call the same scan
 * and differ in whether options are passed.
 */
#include "quorv-core/editing/transform/json.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorv::core {
namespace {

// A 16 MB JSON document of records with strings, numbers, nested arrays and objects.
struct JsonFile {
    std::string text;
    std::filesystem::path path;

    JsonFile()
    {
        text.push_back('[');
        // The size is tested before each record, so the text ends slightly above 16,000,000 bytes
        // and its last record is whole.
        for (int i = 0; text.size() < 16'000'000; ++i) {
            if (i > 0)
                text += ",";
            // The doubled backslash keeps the escape in the JSON itself, so the scan meets an
            // escape sequence in each name.
            text += "{\"id\":" + std::to_string(i) + ",\"name\":\"item \\u00e9 " +
                    std::to_string(i) + "\",\"price\":" + std::to_string(i % 997) +
                    ".25,\"tags\":[\"a\",\"b\",true,null],"
                    "\"dims\":{\"w\":1.5e3,\"h\":-2,\"nested\":[[1,2],[3,[4,{}]]]}}";
        }
        text += "]";
        path = std::filesystem::temp_directory_path() / "quorv-json-bench.json";
        std::ofstream(path, std::ios::binary) << text;
    }
};

const JsonFile& file()
{
    static const JsonFile instance;
    return instance;
}

void json_pretty_16mb(benchmark::State& state)
{
    const JsonFile& f = file();
    const JsonReformatOptions options{"  ", "\n", ""};
    for (auto _ : state) {
        auto result = json_reformat_scan(f.text, &options);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.text.size()));
}
BENCHMARK(json_pretty_16mb)->Unit(benchmark::kMillisecond);

void json_minify_16mb(benchmark::State& state)
{
    const JsonFile& f = file();
    for (auto _ : state) {
        // Null options select the minified form.
        auto result = json_reformat_scan(f.text, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.text.size()));
}
BENCHMARK(json_minify_16mb)->Unit(benchmark::kMillisecond);

// `jq .` on the same file, process start included.
void jq_pretty_16mb(benchmark::State& state)
{
    const std::string command = "jq . '" + file().path.string() + "' > /dev/null";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(jq_pretty_16mb)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quorv::core
