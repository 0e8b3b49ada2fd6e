/*
 * The outline benchmark parses one generated rope again and again, while the search benchmarks go
 * through run_search, which differs between them only in the kind of search. The rg benchmark
 * starts a shell command with the same name, the same tree and the same thread count, so that its
 * time can be set beside theirs. Counters come from the last iteration, since each run overwrites
 * the previous result.
 */
#include "quorv-core/job_executor.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/navigation/workspace_search.h"
#include "quorv-editor/symbols/document_symbols.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

// The outline of a generated 100,000-line C++ file, and the usages and definitions of one name
// across a large source tree (QUORV_BENCH_TREE, /usr/include by default) beside `rg -w` for the
// same name on the same tree.

namespace quorv::editor {
namespace {

/// About 100,000 lines of C++: classes with members declared and defined, free functions with
/// the return type on the line above, typedefs, globals, comments and string literals.
const core::Rope& cpp_text()
{
    // Each of the 4,000 rounds adds 25 lines, which makes 100,000. The number in the names keeps
    // the classes, typedefs, globals and free functions of different rounds distinct, while member
    // names such as area and paint repeat in every class.
    static const core::Rope text = [] {
        std::string out;
        for (int k = 0; k < 4000; ++k) {
            const std::string n = std::to_string(k);
            out += "// Widget number " + n + " draws itself.\n";
            out += "typedef unsigned long size_" + n + ";\n";
            out += "static int counter_" + n + " = 0;\n";
            out += "class Widget" + n + " : public Base {\n";
            out += "public:\n";
            out += "    Widget" + n + "(int w);\n";
            out += "    Widget" + n + "(int w, int h) : width(w), height(h) {}\n";
            out += "    int area() const\n";
            out += "    {\n";
            // Here and in the log call below, a member name appears inside a comment or a string
            // literal, where it declares nothing.
            out += "        return width * height; // \"area\"\n";
            out += "    }\n";
            out += "    virtual void draw() = 0;\n";
            out += "    void paint(int a,\n";
            out += "               int b) {\n";
            out += "        log(\"paint(\" + name + \")\");\n";
            out += "    }\n";
            out += "private:\n";
            out += "    int width = 0;\n";
            out += "    int height = 0;\n";
            out += "};\n";
            out += "/* compute the total\n";
            out += "   of all widgets */\n";
            out += "static int\n";
            out += "compute_" + n + " (int a)\n";
            out += "{\n";
        }
        return core::Rope(out);
    }();
    return text;
}

void BM_CppOutline(benchmark::State& state)
{
    const core::Rope& text = cpp_text();
    const syntax::LanguageDef& cpp = *syntax::syntax_builtin_language_by_id("cpp");
    std::size_t symbols = 0;
    for (auto _ : state) {
        const std::vector<OutlineSymbol> list = document_symbols(text, cpp);
        symbols = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["lines"] = double(text.len_lines());
    state.counters["symbols"] = double(symbols);
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(text.len_bytes().value()));
}
BENCHMARK(BM_CppOutline)->Unit(benchmark::kMillisecond)->Iterations(3);

// Gives run_search its root and the rg command its path, so both read the same tree.
std::string tree()
{
    const char* chosen = std::getenv("QUORV_BENCH_TREE");
    return chosen != nullptr ? chosen : "/usr/include";
}

/// A name used a few thousand times across a C tree.
constexpr const char* k_name = "pthread_mutex_t";

void run_search(benchmark::State& state, WorkspaceSearchKind kind)
{
    // Four matches the -j4 given to rg. The executor is made once, so starting it is not part of
    // the measured time.
    ThreadExecutor executor(4);
    WorkspaceSearchRequest request;
    request.kind = kind;
    request.roots = {tree()};
    request.name = k_name;
    request.language = syntax::syntax_builtin_language_by_id("c");
    WorkspaceSearchResult result;
    for (auto _ : state) {
        // Each run gets a new token that nothing here cancels, so the search is never cut short.
        result = workspace_search_run(request, executor, CancelToken());
        benchmark::DoNotOptimize(result.locations.data());
    }
    state.counters["files"] = double(result.files_read);
    state.counters["hits"] = double(result.locations.size());
}

void BM_WorkspaceUsages(benchmark::State& state)
{
    run_search(state, WorkspaceSearchKind::Usages);
}
// Wall time is used because the search has an executor to spread its work over, and the CPU time
// of the benchmark's own thread would leave out what other threads do.
BENCHMARK(BM_WorkspaceUsages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WorkspaceDefinitions(benchmark::State& state)
{
    run_search(state, WorkspaceSearchKind::Definitions);
}
BENCHMARK(BM_WorkspaceDefinitions)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RipgrepWords(benchmark::State& state)
{
    // The shell's "command -v" exits with a non-zero status when rg is not on the path, and the
    // benchmark is then skipped instead of timing a failing command.
    if (std::system("command -v rg > /dev/null") != 0) {
        state.SkipWithError("rg is not installed");
        return;
    }
    // The options ask for whole-word matches and a count per file, and the output is thrown away
    // so that printing adds little to the time. Tree and name go into the shell line unquoted, so
    // the shell splits them at blanks.
    const std::string line = std::string("rg -j4 -w -c ") + k_name + " " + tree() + " > /dev/null";
    for (auto _ : state) {
        // Only -1, a failure to start the child process, counts as an error. A non-zero exit of rg
        // itself, as when it finds no match, still gives a timing.
        if (std::system(line.c_str()) == -1)
            state.SkipWithError("could not run rg");
    }
}
BENCHMARK(BM_RipgrepWords)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
} // namespace quorv::editor
