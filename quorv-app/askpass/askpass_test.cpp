/*
 * Runs the real client code against a small socket server inside the test. For the exchange tests
 * a thread accepts one connection, collects the request and sends canned reply bytes, while the
 * main thread calls `ask_editor`; joining the thread makes the collected request ready to compare.
 * The peer check needs a server under another user, so that test forks a child which gives up root
 * and reports through its exit status whether it received anything.
 */
#include "quorv-app/askpass/askpass.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::string_literals;

int listen_at(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Answers one question with `reply` and keeps the request's bytes.
std::string serve_once(int listener, const std::string& reply, std::size_t request_size)
{
    // The client holds its connection open while it waits for the reply, so `request_size` must
    // not exceed what it sends: 5 header bytes plus the text. A larger count would leave both
    // sides waiting.
    const int connection = ::accept(listener, nullptr, nullptr);
    std::string request(request_size, '\0');
    std::size_t got = 0;
    while (got < request_size) {
        const ssize_t n = ::read(connection, request.data() + got, request_size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    (void)!::write(connection, reply.data(), reply.size());
    ::close(connection);
    // Cut to the bytes that arrived, so a short request shows up as a mismatch instead of being
    // padded with zeros.
    return request.substr(0, got);
}

class Askpass : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir);
        m_listener = listen_at(path());
        ASSERT_GE(m_listener, 0);
    }
    void TearDown() override
    {
        ::close(m_listener);
        std::filesystem::remove_all(m_dir);
    }
    std::string path() const { return (m_dir / "a.sock").string(); }

    // The process id keeps test programs running at the same time out of each other's folder.
    std::filesystem::path m_dir =
        std::filesystem::temp_directory_path() / ("quorv-askpass-" + std::to_string(::getpid()));
    int m_listener = -1;
};

TEST_F(Askpass, ExchangesKindTextAndAnswer)
{
    struct Case {
        std::string prompt_kind;
        std::string reply;
        std::string request;
        std::optional<std::string> answer;
    };
    // The `s` suffix keeps the zero bytes inside the literals. "\1\3\0\0\0abc" reads as answer
    // present, length 3, "abc"; the request "\0\2\0\0\0pw" as kind Text, length 2, "pw". The lone
    // zero byte is the reply without an answer.
    const Case cases[] = {
        {"", "\1\3\0\0\0abc"s, "\0\2\0\0\0pw"s, "abc"},
        {"confirm", "\1\3\0\0\0yes"s, "\1\2\0\0\0pw"s, "yes"},
        {"", "\0"s, "\0\2\0\0\0pw"s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt_kind + c.reply);
        std::string request;
        std::thread server([&] { request = serve_once(m_listener, c.reply, 7); });
        const Result<std::optional<std::string>> answer =
            ask_editor(path(), c.prompt_kind == "confirm" ? AskKind::Confirm : AskKind::Text, "pw");
        // The thread writes `request`, so it may be read only after the join.
        server.join();
        EXPECT_EQ(request, c.request);
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(answer.value(), c.answer);
    }
}

TEST_F(Askpass, InvalidRepliesAreFailures)
{
    // In order: length bytes 1, 0, 16, 0 give 1 + 16 * 65536 = 1,048,577, one above the limit; a
    // single byte 0xff is not valid UTF-8; five bytes are promised but two come; the connection
    // closes with no reply at all.
    const std::string replies[] = {"\1\1\0\x10\0"s, "\1\1\0\0\0\xff"s, "\1\5\0\0\0ab"s, ""s};
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply.size());
        std::thread server([&] { serve_once(m_listener, reply, 6); });
        const Result<std::optional<std::string>> answer = ask_editor(path(), AskKind::Text, "p");
        server.join();
        EXPECT_FALSE(answer.ok());
    }
    // With nothing listening, askpass reports 1, the kind "none" returns before connecting, and
    // the credential helper still gives 0.
    EXPECT_EQ(run_askpass(path() + ".missing", "p", ""), 1);
    EXPECT_EQ(run_askpass(path() + ".missing", "p", "none"), 0);
    EXPECT_EQ(run_git_credential(path() + ".missing", "get"), 0);
}

TEST(AskpassPeer, ASocketOfAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to serve as another user";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorv-askpeer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The child has dropped root by the time it binds, so the folder must be writable for other
    // users.
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    const std::string path = (dir / "a.sock").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group goes first, because after `setuid` the process no longer has the right to change
    // it.
    if (child == 0) {
        // An unprivileged account serves the socket: the helper must not send it anything.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int listener = listen_at(path);
        (void)!::write(ready[1], "r", 1);
        const int connection = ::accept(listener, nullptr, nullptr);
        char byte = 0;
        // A client that closes without sending makes `read` return 0, which becomes exit status 0;
        // a single received byte gives 1.
        const bool sent_anything = ::read(connection, &byte, 1) > 0;
        ::_exit(sent_anything ? 1 : 0);
    }
    ::close(ready[1]);
    char byte = 0;
    // Waits until the child has tried to listen, so the connection does not come too early. The
    // parent's write end is closed by now, so a child that exits early ends the read with 0 and
    // fails the assertion instead of hanging it.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const Result<std::optional<std::string>> answer = ask_editor(path, AskKind::Text, "p");
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(answer.ok());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
} // namespace quorv::app
