#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-backend/target.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace quorv::backend::testing {

/// The quorv-server program of this build.
std::filesystem::path server_program();

/// A quorv-server started as a local child over pipes, checked with the hello request and
/// registered under `target`. Dropping it disconnects the target and waits for the shut-down.
class ServerConnection {
public:
    static IoResult<std::unique_ptr<ServerConnection>> start(std::string_view target = "testhost",
                                                             KeepAliveTiming timing = {});
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    const RemoteTarget& target() const { return m_target; }
    const std::shared_ptr<RemoteConnection>& connection() const { return m_connection; }
    pid_t pid() const { return m_pid; }
    /// The remote-form path of a local path on this "host".
    std::filesystem::path remote(const std::filesystem::path& local) const;

private:
    ServerConnection(RemoteTarget target, std::shared_ptr<RemoteConnection> connection, pid_t pid)
        : m_target(std::move(target))
        , m_connection(std::move(connection))
        , m_pid(pid)
    {
    }

    RemoteTarget m_target;
    std::shared_ptr<RemoteConnection> m_connection;
    pid_t m_pid;
};

} // namespace quorv::backend::testing
