#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-backend/remote/deploy/deploy.h"
#include "quorv-backend/remote/forward.h"
#include "quorv-backend/remote/process_command.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <variant>
#include <vector>

// A connect attempt runs ssh with the probe or the PowerShell command line, follows the host
// script's status lines, uploads the server program when asked, and builds the connection once
// the script reports ready. It can be cancelled from any thread at any stage.

namespace quorv::backend {

/// The shared record of one attempt, between the thread that runs it and threads that may
/// cancel it.
class ConnectAttempt {
public:
    /// `watchdog` is how long an upload may make no progress before the attempt gives up.
    explicit ConnectAttempt(std::chrono::milliseconds watchdog = std::chrono::seconds(60))
        : m_watchdog(watchdog)
    {
    }

    std::chrono::milliseconds watchdog() const { return m_watchdog; }

private:
    friend class AttemptAccess;

    std::mutex m_mutex;
    /// The ssh process while the handshake runs; whoever takes it out kills and reaps it.
    std::optional<pid_t> m_child;
    std::shared_ptr<RemoteShared> m_shared;
    bool m_cancelled = false;
    const std::chrono::milliseconds m_watchdog;
};

/// Ends an attempt at whatever stage it is: its ssh process (or the connection already built
/// over it) is killed. Returns at once.
void connect_attempt_cancel(ConnectAttempt& attempt);
bool connect_attempt_is_cancelled(ConnectAttempt& attempt);

/// Stages reported while deploying: the host asked for the program and it is being loaded (0),
/// the upload starts (1), the script reported ready (2).
enum class DeployStage : std::uint8_t {
    Loading = 0,
    Uploading = 1,
    Ready = 2,
};
using DeployProgress = std::function<void(DeployStage)>;

namespace connect_outcome {
struct Connected {
    std::shared_ptr<RemoteConnection> connection;
};
/// No build matches the host; carries the host's system name.
struct Unsupported {
    std::string system;
};
/// A Windows login shell: cmd or PowerShell; run again in PowerShell mode.
struct Windows {
    HostOsKind shell = HostOsKind::WindowsCmd;
};
/// The handshake ended otherwise; carries what ssh wrote to standard error (may be empty).
struct Failed {
    std::string stderr_text;
};
/// The build's loader failed (empty text: it gave bytes of the wrong size).
struct ProgramLoadFailed {
    std::string text;
};
struct TimedOut {};
struct Io {
    IoError error;
};
struct Cancelled {};
} // namespace connect_outcome

using ConnectOutcome =
    std::variant<connect_outcome::Connected, connect_outcome::Unsupported, connect_outcome::Windows,
                 connect_outcome::Failed, connect_outcome::ProgramLoadFailed,
                 connect_outcome::TimedOut, connect_outcome::Io, connect_outcome::Cancelled>;

/// Runs one attempt. `ssh` is the complete command (options, host and the probe or PowerShell
/// command line). `mode` is `HostOsKind::Posix` for the probe, in which the POSIX script is
/// written to ssh's input, or the Windows shell kind for the PowerShell command line. Blocks
/// until the outcome is known; the ssh process never outlives an unsuccessful attempt.
ConnectOutcome remote_connect_attempt(const ProcessCommand& ssh,
                                      const std::vector<ServerBuild>& builds,
                                      const std::shared_ptr<ConnectAttempt>& attempt,
                                      const DeployProgress& progress, HostOsKind mode);

/// The next "quorv:" status text from ssh's output, without the prefix and trailing white
/// space; other lines (banners) are skipped. None at the end of the output or after 65536
/// bytes without a status line.
IoResult<std::optional<std::string>> deploy_read_status_line(BufferedFdReader& reader);

/// Pings an upload watchdog; the first ping starts its thread.
class UploadWatchdog {
public:
    /// `on_timeout` runs on the watchdog's thread when `limit` passes without a ping.
    UploadWatchdog(std::chrono::milliseconds limit, std::function<void()> on_timeout);
    /// Stops the thread and waits for it.
    ~UploadWatchdog();
    UploadWatchdog(const UploadWatchdog&) = delete;
    UploadWatchdog& operator=(const UploadWatchdog&) = delete;

    void ping();
    /// The upload is over: the thread ends without firing.
    void stop();
    bool timed_out() const { return m_timed_out.load(); }

private:
    void run();

    const std::chrono::milliseconds m_limit;
    std::function<void()> m_on_timeout;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::uint64_t m_pings = 0;
    bool m_stopped = false;
    bool m_running = false;
    std::atomic<bool> m_timed_out{false};
    std::jthread m_thread;
};

/// Writes all of `bytes` to ssh's input in pieces of at most 64 KiB, pinging the watchdog
/// after each; kind write zero when a write takes nothing.
IoResult<void> deploy_write_all(int fd, UploadWatchdog* watchdog, std::string_view bytes);

/// The text of an ssh process's standard-error tail once its reader has ended (waiting at
/// most 500 ms), trimmed.
std::string ssh_stderr_text(StderrTail& tail);

} // namespace quorv::backend
