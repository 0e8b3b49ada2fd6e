/*
 * Runs the server program as a direct child over pipes and registers the connection under a
 * target, so remote-form paths can be tested without ssh. Starting goes from spawn to connection
 * to version check to registration, and the destructor takes the registration back.
 */
#include "quorv-backend/testing/server_child.h"

#include "quorv-backend/remote/child.h"

namespace quorv::backend::testing {

std::filesystem::path server_program()
{
    return QUORV_SERVER_PATH;
}

IoResult<std::unique_ptr<ServerConnection>> ServerConnection::start(std::string_view target_text,
                                                                    KeepAliveTiming timing)
{
    std::optional<RemoteTarget> target = parse_remote_target(target_text);
    if (!target)
        return IoError(IoErrorKind::InvalidInput, "bad target");
    QUORV_TRY(PipedChild child, spawn_piped_child({server_program().string()}));
    pid_t pid = child.pid;
    QUORV_TRY(auto connection,
              remote_conn_new(child.pid, std::move(child.stdin_pipe),
                              BufferedFdReader(std::move(child.stdout_pipe)), timing));
    // Checked before registering, so a server that fails the version check is never registered
    // under the target.
    QUORV_TRY_VOID(remote_check_version(connection->shared()));
    remote_conn_register(*target, connection);
    return std::unique_ptr<ServerConnection>(
        new ServerConnection(std::move(*target), std::move(connection), pid));
}

ServerConnection::~ServerConnection()
{
    remote_disconnect(m_target);
    // This object's own reference goes before the wait for shut-downs.
    m_connection.reset();
    remote_wait_shutdowns();
}

std::filesystem::path ServerConnection::remote(const std::filesystem::path& local) const
{
    return remote_path_build(m_target.text(), local.native());
}

} // namespace quorv::backend::testing
