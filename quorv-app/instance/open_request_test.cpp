/*
 * Tests the launching side of the instance protocol and the instance lock. Encoded requests are
 * compared byte for byte, and the exchanges run against a small scripted listener, which shows
 * exactly what was sent on each attempt and how a silent or busy server is handled. The lock is
 * tried twice within one process and then by two forked processes at once.
 */
#include "quorv-app/instance/open_request.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::string_literals;

// Compares exact bytes instead of decoding them again, so a change to the wire format that both
// ends follow is noticed too.
TEST(OpenRequest, EncodesInTheLowestVersionThatCarriesIt)
{
    struct Case {
        const char* name;
        OpenRequest request;
        std::string bytes;
    };
    // Versions 1 to 3 write this 0-based, as "9" and "3". In the expected bytes "\0009" is a NUL
    // followed by the digit 9.
    const GotoPosition at_10_4{10, 4, {}, {}};
    const GotoPosition line_10{10, {}, {}, {}};
    const Case cases[] = {
        {"plain files",
         {{{"/a", {}}, {"/b", line_10}}, {}, {}, {}, {}},
         "quorv-open 1\n/a\0\0\0/b\0009\0\0"s},
        {"token",
         {{{"/a.txt", at_10_4}}, {}, {}, {}, "tok"},
         "quorv-open 2\ntok\n/a.txt\0009\0003\0"s},
        {"token with a line feed is not sent",
         {{{"/a", {}}}, {}, {}, {}, "t\nk"},
         "quorv-open 1\n/a\0\0\0"s},
        {"diff",
         {{{"/a", at_10_4}}, {"/d"}, {{"/l", "/r"}}, {}, {}},
         "quorv-open 3\n\nopen\0/a\0009\0003\0add\0/d\0diff\0/l\0/r\0"s},
        {"range",
         {{{"/a", GotoPosition{2, {}, 5, 1}}, {"/b", GotoPosition{-3, {}, {}, {}}}},
          {},
          {},
          {},
          "t"},
         "quorv-open 4\nt\nopen\0/a\0002::5:1\0open\0/b\0-3:::\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_open_request(c.request).value(), c.bytes);
    }
    // Sent as it is, this path would end after "/a" and the rest would read as further fields,
    // with a merge keyword among them. It is tried as a file, a folder, one side of a diff and one
    // file of a merge, and each must be refused.
    const std::string split = "/a\0\0merge\0/b"s;
    for (const OpenRequest& request :
         {OpenRequest{{{split, {}}}, {}, {}, {}, {}}, OpenRequest{{}, {split}, {}, {}, {}},
          OpenRequest{{}, {}, {{"/l", split}}, {}, {}},
          OpenRequest{{}, {}, {}, {{"/c", "/i", split, "/r"}}, {}}})
        EXPECT_FALSE(encode_open_request(request).ok());
}

/// A listener on a private socket that answers each connection in turn with the next reply
/// ("" closes without one) and keeps what it read.
class TestListener {
public:
    // The socket is bound and listening before the constructor returns, so a client can connect at
    // once even if the thread has not reached accept. A failure is kept for ok(), which the test
    // asserts.
    explicit TestListener(std::vector<std::string> replies)
        : m_dir(std::filesystem::temp_directory_path() /
                ("quorv-instance-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_dir);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path().c_str());
        m_ok = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
               ::listen(m_fd, 4) == 0;
        m_thread = std::thread([this, replies = std::move(replies)] {
            // Serves exactly one connection per reply and then ends. A test must make as many
            // connections as it gave replies, or the join waits for ever.
            for (const std::string& reply : replies) {
                const int connection = ::accept(m_fd, nullptr, nullptr);
                std::string received;
                char buffer[256];
                // Reads until end of file, so it relies on the sender shutting down its writing
                // side before it waits for the reply.
                for (ssize_t n; (n = ::read(connection, buffer, sizeof(buffer))) > 0;)
                    received.append(buffer, static_cast<std::size_t>(n));
                m_received.push_back(std::move(received));
                if (!reply.empty())
                    (void)!::write(connection, reply.data(), reply.size());
                ::close(connection);
            }
        });
    }
    ~TestListener()
    {
        // The thread is no longer joinable when received() has already waited for it.
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
        std::filesystem::remove_all(m_dir);
    }
    bool ok() const { return m_ok; }
    std::filesystem::path path() const { return m_dir / "s.sock"; }
    /// Waits for every expected connection and gives what each one sent.
    const std::vector<std::string>& received()
    {
        // The join is what lets the list be read without a lock. It also means a test may call
        // this only once, as joining a second time throws.
        m_thread.join();
        return m_received;
    }

private:
    std::filesystem::path m_dir;
    int m_fd = -1;
    bool m_ok = false;
    std::vector<std::string> m_received;
    std::thread m_thread;
};

TEST(OpenRequest, SendsTheBytesAndReadsTheReply)
{
    TestListener listener({"ok\n"});
    ASSERT_TRUE(listener.ok());
    OpenRequest request;
    request.opens.push_back(OpenTarget{"/w/a.txt", GotoPosition{10, 4, {}, {}}});
    const Result<std::string> reply = send_open_request(listener.path(), request);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value(), "ok\n");
    EXPECT_EQ(listener.received(), std::vector{"quorv-open 1\n/w/a.txt\0009\0003\0"s});
}

TEST(OpenRequest, SilentServersGetOlderVersions)
{
    {
        SCOPED_TRACE("range, then token, then neither");
        // Two silent closes and then an acceptance, one for each form the request is sent in.
        TestListener listener({"", "", "ok\n"});
        OpenRequest request;
        request.opens.push_back(OpenTarget{"/a", GotoPosition{2, {}, 5, {}}});
        request.opens.push_back(OpenTarget{"/b", GotoPosition{0, {}, {}, {}}});
        request.activation_token = "t";
        EXPECT_TRUE(forward_open_request(listener.path(), request));
        const std::vector<std::string> want{
            "quorv-open 4\nt\nopen\0/a\0002::5:\0open\0/b\0000:::\0"s,
            "quorv-open 2\nt\n/a\0001\0\0/b\0\0\0"s, "quorv-open 1\n/a\0001\0\0/b\0\0\0"s};
        EXPECT_EQ(listener.received(), want);
    }
    {
        SCOPED_TRACE("a diff is not retried");
        // A diff needs version 3 even without the token, so the empty reply settles it after one
        // connection.
        TestListener listener({""});
        OpenRequest request;
        request.diffs.push_back(DiffPair{"/l", "/r"});
        request.activation_token = "t";
        EXPECT_FALSE(forward_open_request(listener.path(), request));
        EXPECT_EQ(listener.received().size(), 1U);
    }
    {
        SCOPED_TRACE("busy");
        TestListener listener({"busy\n"});
        EXPECT_FALSE(
            forward_open_request(listener.path(), OpenRequest{{{"/a", {}}}, {}, {}, {}, {}}));
    }
}

// A missing socket file makes connect fail with an error that is not retried, so this returns at
// once instead of using up the deadline.
TEST(OpenRequest, NoListenerIsAFailure)
{
    EXPECT_FALSE(send_open_request("/nonexistent/quorv.sock", OpenRequest{}).ok());
}

TEST(InstanceLock, OnlyOneHolderAtATime)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quorv-lock-" + std::to_string(::getpid()));
    {
        std::optional<InstanceLock> first = InstanceLock::try_take(path);
        ASSERT_TRUE(first.has_value());
        // Both attempts come from one process: each opens the file anew, and the lock tells the
        // two opens apart.
        EXPECT_FALSE(InstanceLock::try_take(path).has_value());
    }
    // The inner block has released the lock by now, while its file still exists; a leftover file
    // must not count as a held lock.
    EXPECT_TRUE(InstanceLock::try_take(path).has_value());
    std::filesystem::remove(path);
}

TEST(InstanceLock, OfTwoRacingProcessesExactlyOneTakesIt)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quorv-race-" + std::to_string(::getpid()));
    // Each child reports its outcome through `results`. Nothing is ever written to `release`:
    // closing it is the signal that lets the children go.
    int results[2];
    int release[2];
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The holder keeps the lock until both have tried.
            ::close(release[1]);
            // The child has closed its own copy of the writing end above, as the read below would
            // otherwise never see the end of file it waits for.
            const std::optional<InstanceLock> lock = InstanceLock::try_take(path);
            const char taken = lock ? '1' : '0';
            (void)!::write(results[1], &taken, 1);
            char byte = 0;
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
    }
    ::close(results[1]);
    // The parent's writing end is closed, so if both children die without reporting, these reads
    // meet the end of file and fail instead of hanging.
    std::string taken(2, ' ');
    ASSERT_EQ(::read(results[0], taken.data(), 1), 1);
    ASSERT_EQ(::read(results[0], taken.data() + 1, 1), 1);
    ::close(release[1]);
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    ::close(results[0]);
    ::close(release[0]);
    std::filesystem::remove(path);
    // Either child may win and either may report first, so "10" and "01" are both right; sorting
    // makes them equal.
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, "01");
}

} // namespace
} // namespace quorv::app
