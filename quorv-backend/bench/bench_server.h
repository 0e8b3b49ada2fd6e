#pragma once

#include "quorv-backend/fs/open.h"
#include "quorv-backend/remote/child.h"
#include "quorv-backend/remote/connection.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorv::backend::bench {

/// A quorv-server child over pipes, registered under "benchhost".
inline std::shared_ptr<RemoteConnection> start_server()
{
    auto child = spawn_piped_child({QUORV_SERVER_PATH});
    if (!child.ok())
        return nullptr;
    auto connection = remote_conn_new(child->pid, std::move(child->stdin_pipe),
                                      BufferedFdReader(std::move(child->stdout_pipe)));
    if (!connection.ok() || !remote_check_version((*connection)->shared()).ok())
        return nullptr;
    remote_conn_register(*parse_remote_target("benchhost"), *connection);
    return *connection;
}

inline void stop_server()
{
    remote_disconnect_all();
    remote_wait_shutdowns();
}

/// Seconds that a shell command takes.
inline double time_command(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "command failed: %s\n", command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// A file of `size` bytes of varied content under /tmp, made once per run.
inline std::filesystem::path make_file(const std::string& name, std::size_t size)
{
    std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::string command = "head -c " + std::to_string(size) + " /dev/urandom > " + path.string();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cannot make %s\n", path.c_str());
    return path;
}

/// Reads `remote` to its end once per benchmark iteration, 1 MiB per read; returns the mean
/// seconds of one whole read, or 0 when none finished. A failed open or a short read is
/// reported on `state`.
inline double time_reads_to_end(benchmark::State& state, const std::filesystem::path& remote,
                                std::size_t expected_size)
{
    std::vector<char> buffer(1 << 20);
    double total_seconds = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto opened = backend_open_file(remote, 0);
        if (!opened.ok()) {
            state.SkipWithError("open failed");
            break;
        }
        auto reader = open_file_reader(*opened);
        std::size_t read = 0;
        for (;;) {
            auto got = (*reader)->read(buffer);
            if (!got.ok() || *got == 0)
                break;
            read += *got;
        }
        if (read != expected_size)
            state.SkipWithError("short read");
        total_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    return runs > 0 ? total_seconds / static_cast<double>(runs) : 0;
}

} // namespace quorv::backend::bench
