#include "quorv-editor/document/editorconfig.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Document loads below an .editorconfig of about 1 MiB: every load asks for the settings of its
// file. "suffix": 48,000 sections that each name their own file ending (one matches); "all":
// 40,000 sections that match every path, each with a pattern of its own. Run one case per
// process under /usr/bin/time to see its peak memory.

namespace quorv::editor {
namespace {

std::filesystem::path write_config(bool all_match)
{
    char name[] = "/tmp/quorv-editorconfig-bench-XXXXXX";
    if (::mkdtemp(name) == nullptr)
        std::abort();
    std::filesystem::path folder = name;
    std::string text;
    char section[64];
    for (int i = 0; i < (all_match ? 40000 : 48000); ++i) {
        std::snprintf(section, sizeof section, all_match ? "[*{,%x}]\n" : "[*%05d]\n", i);
        text += section;
        text += "tab_width=4\n";
    }
    std::ofstream(folder / ".editorconfig") << text;
    return folder;
}

void BM_EditorConfigLoad(benchmark::State& state)
{
    bool all_match = state.range(0) == 1;
    std::filesystem::path folder = write_config(all_match);
    std::filesystem::path file = folder / "src" / "file00042";
    for (auto _ : state) {
        EditorConfigSettings settings = editorconfig_for_path(file);
        benchmark::DoNotOptimize(settings);
    }
    state.SetLabel(all_match ? "all" : "suffix");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EditorConfigLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first load after the file changed: read, parse and match with nothing cached.
void BM_EditorConfigFirstLoad(benchmark::State& state)
{
    bool all_match = state.range(0) == 1;
    std::filesystem::path folder = write_config(all_match);
    std::filesystem::path file = folder / "src" / "file00042";
    for (auto _ : state) {
        EditorConfigCache cache;
        EditorConfigSettings settings = editorconfig_for_path(file, cache);
        benchmark::DoNotOptimize(settings);
    }
    state.SetLabel(all_match ? "all" : "suffix");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EditorConfigFirstLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorv::editor
