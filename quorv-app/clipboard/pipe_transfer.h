#pragma once

#include "quorv-app/clipboard/clipboard_service.h"
#include "quorv-backend/unique_fd.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

// Clipboard content moving through a pipe between this process and another program, without
// ever waiting on the other side: both ends are non-blocking and a silent peer runs into a
// deadline instead.
namespace quorv::app {

using PipeClock = std::chrono::steady_clock;

/// How far a transfer got.
enum class PipeStep : std::uint8_t {
    /// Waiting for the pipe to become ready again.
    More = 0,
    /// Everything arrived (the writer closed its end) or was written.
    Done = 1,
    /// The content passed the cap.
    TooLarge = 2,
    /// The pipe failed, or the reader closed its end before everything was written.
    Failed = 3,
};

/// Content another program writes into a pipe, read as it comes. Owns the read end.
class PipeReceive {
public:
    /// `fd` is made non-blocking. The first silence deadline starts at `now`.
    PipeReceive(backend::UniqueFd fd, ClipboardLimits limits, PipeClock::time_point now);

    /// Reads what the pipe holds now; a read that brought bytes starts the silence deadline
    /// again.
    PipeStep read_available(PipeClock::time_point now);
    /// The writer stayed silent for the whole time-out.
    bool timed_out(PipeClock::time_point now) const { return now >= m_deadline; }
    PipeClock::time_point deadline() const { return m_deadline; }
    int fd() const { return m_fd.get(); }
    /// The bytes read so far.
    std::string take() { return std::move(m_data); }

private:
    backend::UniqueFd m_fd;
    ClipboardLimits m_limits;
    PipeClock::time_point m_deadline;
    std::string m_data;
};

/// Content written into a pipe another program reads. Owns the write end. The thread that
/// writes should have SIGPIPE blocked: a reader that goes away then shows as `Failed`.
class PipeSend {
public:
    /// `fd` is made non-blocking; the reader may stay silent for `idle` between two pieces.
    PipeSend(backend::UniqueFd fd, std::shared_ptr<const std::string> data,
             std::chrono::milliseconds idle, PipeClock::time_point now);

    /// Writes as much as the pipe takes now. `Done` closes the pipe, which ends the reader's
    /// content.
    PipeStep write_available(PipeClock::time_point now);
    bool timed_out(PipeClock::time_point now) const { return now >= m_deadline; }
    PipeClock::time_point deadline() const { return m_deadline; }
    int fd() const { return m_fd.get(); }

private:
    backend::UniqueFd m_fd;
    std::shared_ptr<const std::string> m_data;
    std::size_t m_offset = 0;
    std::chrono::milliseconds m_idle;
    PipeClock::time_point m_deadline;
};

} // namespace quorv::app
