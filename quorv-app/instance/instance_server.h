#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-app/instance/open_request.h"
#include "quorv-backend/unique_fd.h"
#include "quorv-core/result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace quorv::app {

/// The bytes a later launch sent, of any protocol version, back as a request; a failure for a
/// header, field or number the protocol does not allow.
Result<OpenRequest> decode_open_request(std::string_view bytes);

/// Carries a forwarded request to the application in its message.
struct ForwardedOpenRequest final : BoxedPayload {
    OpenRequest request;
};

/// Hands a received request on (normally by posting it to the event loop); the reply end is
/// answered with 1 when the request is taken and may be dropped unanswered.
using OpenRequestSink = std::function<void(OpenRequest request, ReplySender reply)>;

/// The serving end of the single instance: a socket in the private runtime folder and the one
/// thread that reads its connections. Stopped, its socket removed and its lock released when
/// destroyed.
class InstanceServer {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    InstanceServer(Passkey, std::filesystem::path socket_path, InstanceLock lock)
        : m_socket_path(std::move(socket_path))
        , m_lock(std::move(lock))
    {
    }
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;
    ~InstanceServer();

    /// Binds "quorv-app.sock" in `dir` (a private folder, see `instance_runtime_dir`) and starts
    /// the listener; `lock` proves that no other process serves the folder.
    static Result<std::unique_ptr<InstanceServer>> start(const std::filesystem::path& dir,
                                                         InstanceLock lock, OpenRequestSink sink);

    const std::filesystem::path& socket_path() const { return m_socket_path; }

private:
    std::filesystem::path m_socket_path;
    InstanceLock m_lock;
    backend::UniqueFd m_listener;
    /// Written once to end the listener: its poll wakes on the read end.
    backend::UniqueFd m_stop_read;
    backend::UniqueFd m_stop_write;
    std::jthread m_thread;
};

} // namespace quorv::app
