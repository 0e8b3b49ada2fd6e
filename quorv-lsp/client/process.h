#pragma once

#include "quorv-core/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The running server process and its three streams, on this machine or on a remote host.

namespace quorv::lsp {

/// How a server process ended.
struct LspExitStatus {
    bool success = false;
    /// "exit status: 1", or "signal: 9 (SIGKILL)" with " (core dumped)" when it dumped core.
    std::string text;
};

/// The status text of a wait status.
LspExitStatus lsp_exit_status_from_wait(int status);

/// The handle of a running server. Only the watch thread uses it once the session runs.
class LspProcess {
public:
    virtual ~LspProcess() = default;
    virtual std::optional<std::uint32_t> pid() const = 0;
    /// None while it runs.
    virtual Result<std::optional<LspExitStatus>> poll() = 0;
    virtual Result<LspExitStatus> wait() = 0;
    /// Waits at most `limit` for the exit; none when it still runs then.
    virtual Result<std::optional<LspExitStatus>> wait_for(std::chrono::milliseconds limit) = 0;
    /// Kills the server and, for a local one, what is left of its process group.
    virtual void kill() = 0;
};

/// The server's output or error stream.
class LspReadStream {
public:
    virtual ~LspReadStream() = default;
    /// Bytes read into `buffer`; 0 at the end. Interrupted reads are retried.
    virtual Result<std::size_t> read(std::span<char> buffer) = 0;
};

/// The server's input.
class LspWriteStream {
public:
    virtual ~LspWriteStream() = default;
    /// Writes `head` then `body` whole.
    virtual Result<void> write(std::string_view head, std::string_view body) = 0;
    virtual void close() = 0;
};

struct LspStartedProcess {
    std::unique_ptr<LspProcess> process;
    std::unique_ptr<LspWriteStream> input;
    std::unique_ptr<LspReadStream> output;
    std::unique_ptr<LspReadStream> error;
};

/// What to run.
struct LspCommand {
    std::string program;
    std::vector<std::string> args;
    /// Set on top of the inherited environment.
    std::vector<std::pair<std::string, std::string>> env;
    /// A local folder, or a remote-form path for a server on a remote host.
    std::string working_directory;
};

/// Starts a local server in a process group of its own with its three standard streams piped
/// and no other descriptor of this process. The failure text is the system's message with
/// " (os error N)".
Result<LspStartedProcess> lsp_spawn_local(const LspCommand& command);

/// Starts a server on the host named by the command's remote working directory.
Result<LspStartedProcess> lsp_spawn_remote(const LspCommand& command);

} // namespace quorv::lsp
