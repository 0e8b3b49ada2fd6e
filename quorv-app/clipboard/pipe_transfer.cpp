/*
 * Moves bytes through non-blocking descriptors in as many steps as readiness allows. The caller
 * polls the descriptor and calls read_available or write_available when it is ready; More means to
 * poll again, and the other results have already closed the descriptor. Progress pushes the
 * deadline on, while the caller has to check timed_out itself.
 */
#include "quorv-app/clipboard/pipe_transfer.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorv::app {

namespace {

void make_non_blocking(int fd)
{
    // The flags are read first so that setting O_NONBLOCK keeps the others.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

PipeReceive::PipeReceive(backend::UniqueFd fd, ClipboardLimits limits, PipeClock::time_point now)
    : m_fd(std::move(fd))
    , m_limits(limits)
    , m_deadline(now + limits.timeout)
{
    make_non_blocking(m_fd.get());
}

PipeStep PipeReceive::read_available(PipeClock::time_point now)
{
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = read(m_fd.get(), buffer.data(), buffer.size());
        if (got > 0) {
            // Checked before appending, so the collected data stays within the cap; exactly the
            // cap is still accepted.
            if (m_data.size() + std::size_t(got) > m_limits.cap) {
                m_fd.reset();
                m_data.clear();
                return PipeStep::TooLarge;
            }
            m_data.append(buffer.data(), std::size_t(got));
            m_deadline = now + m_limits.timeout;
            continue;
        }
        if (got == 0) {
            m_fd.reset();
            return PipeStep::Done;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return PipeStep::More;
        m_fd.reset();
        return PipeStep::Failed;
    }
}

PipeSend::PipeSend(backend::UniqueFd fd, std::shared_ptr<const std::string> data,
                   std::chrono::milliseconds idle, PipeClock::time_point now)
    : m_fd(std::move(fd))
    , m_data(std::move(data))
    , m_idle(idle)
    , m_deadline(now + idle)
{
    make_non_blocking(m_fd.get());
}

PipeStep PipeSend::write_available(PipeClock::time_point now)
{
    // Empty content skips the loop and is Done at once.
    while (m_offset < m_data->size()) {
        const ssize_t put = write(m_fd.get(), m_data->data() + m_offset, m_data->size() - m_offset);
        if (put > 0) {
            m_offset += std::size_t(put);
            m_deadline = now + m_idle;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return PipeStep::More;
        // Reached on a real error such as EPIPE, and when a write takes nothing without an error.
        m_fd.reset();
        return PipeStep::Failed;
    }
    m_fd.reset();
    return PipeStep::Done;
}

} // namespace quorv::app
