/*
 * Keeps the process-wide list of forwarding ssh processes, collects the standard error of an ssh
 * process and probes for free loopback ports. remote_stderr_tail fills a StderrTail until the pipe
 * ends; another thread can wait for that and then have remote_ssh_exit_error pick the message.
 * Forwards are registered, found by target and destination, and stopped under one lock. Stopping
 * takes entries out under the lock, kills the processes after releasing it and leaves reaping to a
 * background thread.
 */
#include "quorv-backend/remote/forward.h"

#include "quorv-backend/remote/connection.h"
#include "quorv-backend/target.h"
#include "quorv-core/guarded.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorv::backend {

namespace {

// Built on first use, which the language makes thread-safe, and shared by every function that
// touches the list.
Guarded<std::vector<ForwardProcess>>& forwards()
{
    static Guarded<std::vector<ForwardProcess>> s_forwards;
    return s_forwards;
}

std::string_view trim(std::string_view text)
{
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

IoResult<UniqueFd> bind_listener(int family, std::uint16_t port)
{
    UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return IoError::from_errno(errno);
    int rc = 0;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // listen is skipped when bind failed, and the error is built before fd closes its socket, so
    // errno still belongs to the failed call.
    if (rc != 0 || ::listen(fd.get(), 1) != 0)
        return IoError::from_errno(errno);
    return fd;
}

} // namespace

void StderrTail::append(std::string_view bytes)
{
    m_state.with_lock([bytes](State& state) {
        state.bytes.append(bytes);
        // Trims from the front after appending, so the newest bytes stay: 5000 bytes written at
        // once lose their first 904.
        if (state.bytes.size() > capacity)
            state.bytes.erase(0, state.bytes.size() - capacity);
    });
}

std::string StderrTail::snapshot() const
{
    return m_state.with_lock([](const State& state) { return state.bytes; });
}

void StderrTail::finish()
{
    m_state.update([](State& state) { state.finished = true; });
}

bool StderrTail::wait_finished_until(std::chrono::steady_clock::time_point deadline)
{
    // The second function turns the outcome of the wait into the result, which is false if the
    // deadline came first.
    return m_state.wait_until(
        deadline, [](const State& state) { return state.finished; },
        [](const State&, bool finished) { return finished; });
}

void remote_stderr_tail(const std::shared_ptr<StderrTail>& tail, UniqueFd pipe)
{
    char buffer[1024];
    for (;;) {
        ssize_t got = ::read(pipe.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just like the end of the stream, so finish is reached in both
        // cases and no waiter is left to run into its deadline.
        if (got <= 0)
            break;
        tail->append(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    pipe.reset();
    tail->finish();
}

IoError remote_ssh_exit_error(const StderrTail& tail)
{
    // The tail is cut at a byte count and may begin inside a UTF-8 sequence, hence the lossy
    // conversion. The views below point into this string.
    std::string text = lossy_utf8(tail.snapshot());
    std::string_view rest = text;
    while (!rest.empty()) {
        // Walks backward one line at a time. For "first\n  last line  " the line feed is at 5, and
        // the text behind it gives "last line". A trailing line feed gives an empty line, so the
        // search goes on in front of it. The loop condition keeps size() - 1 from wrapping.
        std::size_t newline = rest.rfind('\n', rest.size() - 1);
        std::string_view line = newline == std::string_view::npos ? rest : rest.substr(newline + 1);
        std::string_view trimmed = trim(line);
        if (!trimmed.empty())
            return IoError(IoErrorKind::Other, std::string(trimmed));
        if (newline == std::string_view::npos)
            break;
        rest = rest.substr(0, newline);
    }
    return IoError(IoErrorKind::Other, "ssh exited");
}

void remote_forward_register(ForwardProcess forward)
{
    forwards().with_lock([&forward](auto& list) { list.push_back(std::move(forward)); });
}

std::optional<std::uint16_t> remote_forward_find(std::string_view target,
                                                 std::string_view destination_host,
                                                 std::uint16_t destination_port)
{
    return forwards().with_lock([&](const auto& list) -> std::optional<std::uint16_t> {
        // The earliest registered match wins. Only the list is consulted, not whether the process
        // still runs.
        for (const ForwardProcess& forward : list) {
            if (forward.target == target && forward.destination_host == destination_host &&
                forward.destination_port == destination_port)
                return forward.local_port;
        }
        return std::nullopt;
    });
}

void remote_forward_stop(std::optional<std::string_view> target)
{
    // Entries are moved here under the lock and dealt with afterwards, so other threads do not
    // wait for the list during the kills. Those that stay keep their order.
    std::vector<ForwardProcess> taken;
    forwards().with_lock([&](std::vector<ForwardProcess>& list) {
        std::vector<ForwardProcess> kept;
        for (ForwardProcess& forward : list) {
            if (!target || forward.target == *target)
                taken.push_back(std::move(forward));
            else
                kept.push_back(std::move(forward));
        }
        list.swap(kept);
    });
    std::vector<pid_t> children;
    for (ForwardProcess& forward : taken) {
        // A forward registered without a process only has to leave the list.
        if (!forward.child)
            continue;
        forward.child->stdin_pipe.reset();
        ::kill(forward.child->pid, SIGKILL);
        children.push_back(forward.child->pid);
    }
    if (children.empty())
        return;
    // waitpid can block, so it runs elsewhere with its own copy of the ids. An id cannot be reused
    // before it is reaped.
    remote_start_background_close([children]() {
        for (pid_t pid : children) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    });
}

IoResult<std::uint16_t> remote_probe_loopback_port(std::uint16_t port)
{
    // This listener stays open during the IPv6 attempt. With port 0 the system picks the number,
    // which getsockname reads back so that both families are tried on the same one.
    QUORV_TRY(UniqueFd first, bind_listener(AF_INET, port));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(first.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return IoError::from_errno(errno);
    std::uint16_t chosen = ntohs(bound.sin_port);
    IoResult<UniqueFd> second = bind_listener(AF_INET6, chosen);
    // Other failures (no IPv6 on this machine) leave [::1] out of the question.
    if (!second.ok() && io_error_kind(second.failure()) == IoErrorKind::AddrInUse)
        return std::move(second).failure();
    return chosen;
}

} // namespace quorv::backend
