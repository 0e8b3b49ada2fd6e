/*
 * Writes one large synthetic log on the first request and returns its path. A shared static string
 * keeps that path for later calls and for the exit handler. The size setting is therefore read
 * only on the first call.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

// A generated log file in /tmp for the editor benchmarks (QUORV_BENCH_LOG_MIB mebibytes, 1024
// by default), with one unique line near its end. Removed when the program exits.
namespace quorv::editor::bench {

inline constexpr const char* k_unique_needle = "quorv-unique-needle-7f3a";

inline std::string& log_path_storage()
{
    static std::string path;
    return path;
}

inline void remove_log()
{
    if (!log_path_storage().empty())
        ::unlink(log_path_storage().c_str());
}

inline const std::string& bench_log_path()
{
    std::string& path = log_path_storage();
    if (!path.empty())
        return path;
    const char* mib = std::getenv("QUORV_BENCH_LOG_MIB");
    // Zero, or text that does not start with a number, parses as 0 and is raised to 1 MiB.
    const std::uint64_t wanted =
        (mib != nullptr ? std::max<std::uint64_t>(std::strtoull(mib, nullptr, 10), 1) : 1024) *
        1024 * 1024;
    char name[] = "/tmp/quorv-editor-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        std::abort();
    path = name;
    // Registered after the path string was constructed, so at exit the handler runs before that
    // string is destroyed.
    std::atexit(remove_log);
    std::FILE* file = ::fdopen(fd, "w");
    // The fixed seed gives the same number sequence on each run.
    std::mt19937 rng(1);
    static const char* const levels[] = {"INFO", "WARN", "DEBUG", "ERROR"};
    static const char* const words[] = {"processed",  "request", "worker",  "cache", "miss",
                                        "connection", "closed",  "timeout", "retry", "user"};
    std::uint64_t written = 0;
    bool needle_written = false;
    std::string line;
    while (written < wanted) {
        line.clear();
        line += "2024-03-0" + std::to_string(1 + rng() % 9) +
                " 12:" + std::to_string(10 + rng() % 50) + ":" + std::to_string(10 + rng() % 50) +
                " ";
        line += levels[rng() % 4];
        const int n = 4 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            line += ' ';
            line += words[rng() % 10];
        }
        line += " id=" + std::to_string(rng());
        // True in the last 1/64: at 1024 MiB, after 1008 MiB. Even at 1 MiB that leaves 16 KiB,
        // far more than one line, so the needle is always written.
        if (!needle_written && written > wanted - wanted / 64) {
            line += ' ';
            line += k_unique_needle;
            needle_written = true;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), file);
        written += line.size();
    }
    std::fclose(file);
    return path;
}

} // namespace quorv::editor::bench
