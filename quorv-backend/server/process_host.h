#pragma once

#include "quorv-backend/remote/wire.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// The processes the server runs for the editor: started by a process request, fed and
// answered by the frames that follow it under its id, reported through output, prompt and
// exit messages.

namespace quorv::backend {

class ServerProcess;

/// Un-credited output a streamed process may have on its way before the host holds it back.
inline constexpr std::uint64_t server_output_window = 4 << 20;

class ProcessHost {
public:
    using Send = std::function<void(ReplyKind, std::uint32_t, std::string_view)>;

    /// `send` writes one frame to the editor; `self_program` is what "quorv:self" runs.
    ProcessHost(Send send, std::string self_program);
    /// Kills every process still running and waits for their threads.
    ~ProcessHost();
    ProcessHost(const ProcessHost&) = delete;
    ProcessHost& operator=(const ProcessHost&) = delete;

    /// Starts the process of request `id`; a failure is answered with an error reply.
    void start(std::uint32_t id, std::string_view payload);
    /// Kill, prompt answer, credit, standard input and its end for the process of `id`.
    void follow_up(Opcode opcode, std::uint32_t id, std::string payload);

private:
    void reap_finished();

    Send m_send;
    std::string m_self_program;
    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<ServerProcess>> m_processes;
};

} // namespace quorv::backend
