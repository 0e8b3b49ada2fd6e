/*
 * Exercises the standard error tail, the forward list and the loopback probe with real pipes,
 * sockets and a real child process. The forward tests work on the process-wide list, so each one
 * removes what it registered before it ends.
 */
#include "quorv-backend/remote/forward.h"

#include "quorv-backend/remote/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

TEST(StderrTail, KeepsTheLastBytesAndFindsTheMessage)
{
    struct Case {
        std::string written;
        std::string message;
    };
    // Covers a trailing CRLF, no output, nothing but white space, and a last line without a line
    // feed.
    for (const Case& c :
         {Case{"warning\nPermission denied (publickey).\r\n", "Permission denied (publickey)."},
          Case{"", "ssh exited"}, Case{" \n\t\r\n  ", "ssh exited"},
          Case{"first\n  last line  ", "last line"}}) {
        SCOPED_TRACE(c.written);
        StderrTail tail;
        tail.append(c.written);
        EXPECT_EQ(remote_ssh_exit_error(tail), IoError(IoErrorKind::Other, c.message));
    }
    auto tail = std::make_shared<StderrTail>();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string written(5000, 'x');
    // Index 904 is 5000 - 4096, the first byte that must survive, so the marker exposes a cut that
    // is off by one in either direction.
    written[904] = 'y';
    // The text fits into a pipe's usual buffer, so it can be written in full before the reader
    // starts on the same thread.
    ASSERT_EQ(::write(ends[1], written.data(), written.size()), 5000);
    ::close(ends[1]);
    remote_stderr_tail(tail, UniqueFd(ends[0]));
    EXPECT_EQ(tail->snapshot(), written.substr(904));
}

TEST(Forwards, StopByTargetKeepsTheOthersInOrder)
{
    // Without a child there is nothing to kill. The local port is the destination port plus one,
    // so a lookup that returned the wrong field would show: 20 must give 21.
    auto forward = [](std::string target, std::uint16_t port) {
        return ForwardProcess{std::move(target), "localhost", port,
                              static_cast<std::uint16_t>(port + 1), std::nullopt};
    };
    remote_forward_register(forward("a", 10));
    remote_forward_register(forward("b", 20));
    remote_forward_register(forward("a", 30));
    remote_forward_register(forward("c", 40));
    // Takes the first and third entries, so the ones that stay come from between and behind the
    // removed ones.
    remote_forward_stop("a");
    EXPECT_EQ(remote_forward_find("a", "localhost", 10), std::nullopt);
    EXPECT_EQ(remote_forward_find("b", "localhost", 20), 21);
    EXPECT_EQ(remote_forward_find("c", "localhost", 40), 41);
    remote_forward_stop(std::nullopt);
    EXPECT_EQ(remote_forward_find("b", "localhost", 20), std::nullopt);
}

TEST(Forwards, StoppingKillsAndReapsTheProcess)
{
    // Sleeps far longer than the test needs, so an early end can only come from the kill.
    auto child = spawn_piped_child({"sleep", "30"});
    ASSERT_TRUE(child.ok());
    // The id is copied because the child is moved into the list next.
    pid_t pid = child->pid;
    remote_forward_register(ForwardProcess{"reap", "localhost", 1, 2, std::move(child).value()});
    remote_forward_stop("reap");
    // Reaping happens on a background thread; without this wait the check below could run before
    // it.
    remote_wait_shutdowns();
    // Reaped: the process id no longer names a child of ours.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
}

TEST(LoopbackPorts, ProbesFreePortsAndRefusesOnesTakenOnIpv6)
{
    IoResult<std::uint16_t> free_port = remote_probe_loopback_port(0);
    ASSERT_TRUE(free_port.ok()) << free_port.failure().debug_string();
    EXPECT_NE(*free_port, 0);

    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    // The port stays 0, so the system chooses one and getsockname reports it further down.
    address.sin6_addr = in6addr_loopback;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    // Ownership passes to UniqueFd only here, which is why the skip branch above closes the
    // descriptor by hand.
    UniqueFd taken(fd);
    ASSERT_EQ(::listen(taken.get(), 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(taken.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The test holds the port on IPv6 only, so the refusal expected here is that of the probe's
    // second listener.
    IoResult<std::uint16_t> probed = remote_probe_loopback_port(ntohs(address.sin6_port));
    ASSERT_FALSE(probed.ok());
    EXPECT_EQ(probed.failure().kind<IoErrorKind>(), IoErrorKind::AddrInUse);
}

} // namespace
} // namespace quorv::backend
