#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace quorv::config {

/// Times `body` in python3 with `text` in `d`, measured inside Python so that interpreter
/// start-up is not counted: the reference the program's own readers and writers are compared
/// with. Skips the benchmark without python3.
inline void python_reference(benchmark::State& state, const std::string& body,
                             const std::string& text)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("quorv-python-bench-" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary) << text;
    const std::string command = "python3 -c 'import json,sys,time\n"
                                "d=open(sys.argv[1]).read()\nt=time.perf_counter()\n" +
                                body + "\nprint(time.perf_counter()-t)' " + file.string();
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = -1;
        if (pipe != nullptr) {
            if (std::fscanf(pipe, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(pipe);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 is not available");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove(file);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace quorv::config
