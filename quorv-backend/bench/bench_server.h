#pragma once

#include "quorv-backend/remote/child.h"
#include "quorv-backend/remote/connection.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

} // namespace quorv::backend::bench
