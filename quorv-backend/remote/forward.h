#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/child.h"
#include "quorv-core/guarded.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::backend {

/// The last 4096 bytes an ssh process wrote to its standard error, filled by its own thread.
class StderrTail {
public:
    static constexpr std::size_t capacity = 4096;

    void append(std::string_view bytes);
    std::string snapshot() const;
    /// Marks the end of the stream and wakes whoever waits for it.
    void finish();
    /// Waits until the stream has ended, at most until `deadline`; true once it has.
    bool wait_finished_until(std::chrono::steady_clock::time_point deadline);

private:
    struct State {
        std::string bytes;
        bool finished = false;
    };
    WaitableGuarded<State> m_state;
};

/// The body of the thread that fills a tail: reads the pipe in pieces of up to 1024 bytes until
/// it ends, then closes it and marks the tail finished.
void remote_stderr_tail(const std::shared_ptr<StderrTail>& tail, UniqueFd pipe);

/// The error that describes an ssh process that ended: the last non-empty line of its
/// standard error, trimmed, or "ssh exited"; kind other.
IoError remote_ssh_exit_error(const StderrTail& tail);

/// An ssh process that forwards a local port to a destination on a host.
struct ForwardProcess {
    std::string target;
    std::string destination_host;
    std::uint16_t destination_port = 0;
    std::uint16_t local_port = 0;
    std::optional<PipedChild> child;
};

/// Adds a started forward to the process-wide list.
void remote_forward_register(ForwardProcess forward);
/// The local port of a registered forward to the destination through `target`.
std::optional<std::uint16_t> remote_forward_find(std::string_view target,
                                                 std::string_view destination_host,
                                                 std::uint16_t destination_port);
/// Stops the forwards of one target, or of all when none is given; their processes are killed
/// and reaped on another thread.
void remote_forward_stop(std::optional<std::string_view> target);

/// A port free on both 127.0.0.1 and [::1] right now (`port` 0 lets the system choose); taken
/// on [::1] fails with kind address in use.
IoResult<std::uint16_t> remote_probe_loopback_port(std::uint16_t port);

} // namespace quorv::backend
