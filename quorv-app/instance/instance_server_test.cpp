/*
 * Tests the receiving side of the instance protocol, first the decoder alone and then a running
 * server. The decoder is fed the encoder's own output as well as hand-written bytes, so that a
 * mistake shared by both ends still shows. The server tests talk over a real socket in a temporary
 * folder, where each accepted request goes through a sink that records it and sends back a
 * configurable answer. A test changes that answer between exchanges and reads the record after a
 * reply has come in.
 */
#include "quorv-app/instance/instance_server.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::string_literals;

// The four-iterator form of std::equal compares lengths too, so a decoder that lost the last diff
// or merge, or made one up, would not pass as equal.
bool same_request(const OpenRequest& a, const OpenRequest& b)
{
    const auto diffs_equal = [](const DiffPair& x, const DiffPair& y) {
        return x.left == y.left && x.right == y.right;
    };
    const auto merges_equal = [](const MergeFiles& x, const MergeFiles& y) {
        return x.current == y.current && x.incoming == y.incoming && x.base == y.base &&
               x.result == y.result;
    };
    return a.opens == b.opens && a.adds == b.adds &&
           std::equal(a.diffs.begin(), a.diffs.end(), b.diffs.begin(), b.diffs.end(),
                      diffs_equal) &&
           std::equal(a.merges.begin(), a.merges.end(), b.merges.begin(), b.merges.end(),
                      merges_equal) &&
           a.activation_token == b.activation_token;
}

// The four requests need versions 1, 2, 3 and 4 in that order: plain files, a token, folders with
// a diff and a merge, and finally a range with a negative line.
TEST(DecodeOpenRequest, EveryVersionRebuildsWhatWasEncoded)
{
    // The path ending in \xff is not valid UTF-8 and must still come back unchanged, since paths
    // are plain bytes. Only the token has to be UTF-8.
    const OpenRequest requests[] = {
        {{{"/a", {}},
          {"/b\xff", GotoPosition{10, 4, {}, {}}},
          {"/c", GotoPosition{10, {}, {}, {}}}},
         {},
         {},
         {},
         {}},
        {{{"/a.txt", GotoPosition{1, 1, {}, {}}}}, {}, {}, {}, "tok"},
        {{{"/a", GotoPosition{3, 2, {}, {}}}},
         {"/d"},
         {{"/l", "/r"}},
         {{"/c", "/i", "/b", "/r"}},
         {}},
        {{{"/a", GotoPosition{2, {}, 5, 1}}, {"/b", GotoPosition{-3, {}, {}, {}}}, {"/c", {}}},
         {"/d"},
         {},
         {},
         "t"},
    };
    for (const OpenRequest& request : requests) {
        const std::string bytes = encode_open_request(request).value();
        // Twelve characters reach exactly to the version digit, as in "quorv-open 3", so a failure
        // names the version it happened in.
        SCOPED_TRACE(bytes.substr(0, 12));
        const Result<OpenRequest> decoded = decode_open_request(bytes);
        ASSERT_TRUE(decoded.ok());
        EXPECT_TRUE(same_request(decoded.value(), request));
    }
}

TEST(DecodeOpenRequest, FieldsAndNumbers)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<OpenTarget> first; // none: refused
    };
    // Versions 1 to 3 count lines from 0 and version 4 from 1, so "+12" in version 1 and "+13" in
    // version 4 both mean this line.
    const GotoPosition line_13{13, {}, {}, {}};
    // The s suffix keeps the embedded NULs. A NUL before a digit is spelled \000 because an octal
    // escape takes up to three digits: "\00012x" is a NUL and then "12x", while "\012x" would be a
    // line feed. In "line too large" the 0-based number is the highest 64-bit signed value, so its
    // 1-based line would not fit.
    const Case cases[] = {
        {"plus sign", "quorv-open 1\n/a\0+12\0\0"s, OpenTarget{"/a", line_13}},
        {"letter after digits", "quorv-open 1\n/a\00012x\0\0"s, {}},
        {"lone minus", "quorv-open 1\n/a\0-\0\0"s, {}},
        {"column without line", "quorv-open 1\n/a\0\0005\0"s, OpenTarget{"/a", {}}},
        {"malformed column without line", "quorv-open 1\n/a\0\0x\0"s, {}},
        {"line too large", "quorv-open 1\n/a\0009223372036854775807\0\0"s, {}},
        {"one NUL", "quorv-open 1\n\0"s, {}},
        {"two fields", "quorv-open 2\n\n/a\0\0"s, {}},
        {"unknown version", "quorv-open 5\n/a\0\0\0"s, {}},
        {"token not UTF-8", "quorv-open 2\n\xff\n/a\0\0\0"s, {}},
        {"no token line", "quorv-open 2\n"s, {}},
        {"version 3 open with a path only", "quorv-open 3\n\nopen\0/a\0"s, {}},
        {"keyword last", "quorv-open 3\n\nopen\0/a\0\0\0add\0"s, {}},
        {"unknown keyword", "quorv-open 3\n\nshow\0/a\0"s, {}},
        {"version 4 open with a path only", "quorv-open 4\n\nopen\0/a\0"s, OpenTarget{"/a", {}}},
        {"line only", "quorv-open 4\n\nopen\0/a\0+13:::\0"s, OpenTarget{"/a", line_13}},
        {"negative line", "quorv-open 4\n\nopen\0/a\0-3:::\0"s,
         OpenTarget{"/a", GotoPosition{-3, {}, {}, {}}}},
        {"lowest line", "quorv-open 4\n\nopen\0/a\0-9223372036854775808:::\0"s,
         OpenTarget{"/a", GotoPosition{std::numeric_limits<std::int64_t>::min(), {}, {}, {}}}},
        {"below the lowest line", "quorv-open 4\n\nopen\0/a\0-9223372036854775809:::\0"s, {}},
        {"zero column", "quorv-open 4\n\nopen\0/a\0001:0::\0"s, {}},
        {"zero line", "quorv-open 4\n\nopen\0/a\0000:::\0"s, {}},
        {"empty line", "quorv-open 4\n\nopen\0/a\0:1::\0"s, {}},
        {"end column without end line", "quorv-open 4\n\nopen\0/a\0001:::2\0"s, {}},
        {"three parts", "quorv-open 4\n\nopen\0/a\0001::\0"s, {}},
        {"five parts", "quorv-open 4\n\nopen\0/a\0001::::\0"s, {}},
        {"empty path", "quorv-open 1\n\0\0\0"s, {}},
        {"empty path of version 3", "quorv-open 3\n\nopen\0\0\0\0"s, {}},
        {"empty path of version 4", "quorv-open 4\n\nopen\0\0"s, {}},
        {"empty folder", "quorv-open 3\n\nadd\0\0"s, {}},
        {"empty side of a diff", "quorv-open 3\n\ndiff\0/l\0\0"s, {}},
        {"empty merge result", "quorv-open 3\n\nmerge\0/c\0/i\0/b\0\0"s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<OpenRequest> decoded = decode_open_request(c.bytes);
        // Stops at the first case whose outcome differs, because reading the value of a refused
        // request below would make no sense.
        ASSERT_EQ(decoded.ok(), c.first.has_value());
        if (c.first) {
            ASSERT_FALSE(decoded.value().opens.empty());
            EXPECT_EQ(decoded.value().opens.front(), *c.first);
        }
    }
    // A NUL inside the token costs only the token and the request still decodes, whereas the token
    // that is not UTF-8 above refuses the whole request.
    EXPECT_EQ(decode_open_request("quorv-open 2\nt\0k\n"s).value().activation_token, std::nullopt);
}

TEST(DecodeOpenRequest, TargetsPerRequestAreBounded)
{
    std::string most = "quorv-open 1\n";
    // Each round adds one complete record: a path followed by an empty line and an empty column.
    for (int i = 0; i < 4096; ++i)
        most += "/a\0\0\0"s;
    EXPECT_EQ(decode_open_request(most).value().opens.size(), 4096U);
    EXPECT_FALSE(decode_open_request(most + "/a\0\0\0"s).ok());
    std::string adds = "quorv-open 3\n\n";
    // The bound holds for folders as well as for files, here with one record more than the 4096
    // allowed.
    for (int i = 0; i < 4097; ++i)
        adds += "add\0/d\0"s;
    EXPECT_FALSE(decode_open_request(adds).ok());
    // Within the size cap, but nothing but separators.
    EXPECT_FALSE(decode_open_request("quorv-open 1\n" + std::string(16 << 20, '\0')).ok());
}

/// A server in a temporary folder whose sink keeps each request and answers with `answer`
/// (none: drops the reply end unanswered).
class ServerFixture : public ::testing::Test {
protected:
    // The lock is taken first and moved into the server, which then holds it for as long as it
    // lives. A failed step ends the set-up and leaves `server` null.
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folders.
        m_dir =
            std::filesystem::temp_directory_path() / ("quorv-serve-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
        std::optional<InstanceLock> lock = InstanceLock::try_take(lock_path());
        ASSERT_TRUE(lock.has_value());
        Result<std::unique_ptr<InstanceServer>> started = InstanceServer::start(
            m_dir, std::move(*lock), [this](OpenRequest r, ReplySender reply) {
                // The test's own thread is blocked in the exchange while the sink runs, so the
                // sink is on another thread and shares the list under this lock.
                std::lock_guard guard(m_lock);
                m_received.push_back(std::move(r));
                if (answer)
                    reply.send(*answer);
            });
        ASSERT_TRUE(started.ok());
        server = std::move(started.value());
    }
    // The server goes before its folder is deleted. Resetting it again is harmless when a test has
    // already done so.
    void TearDown() override
    {
        server.reset();
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path lock_path() const { return m_dir / "quorv-app.lock"; }
    // Gives a copy made under the lock, so the caller can inspect it while the sink may still be
    // adding requests.
    std::vector<OpenRequest> received()
    {
        std::lock_guard guard(m_lock);
        return m_received;
    }

    // With 1 the client reads "ok\n"; with 0, or with no answer at all, it reads "busy\n".
    std::optional<std::uint8_t> answer = 1;
    std::unique_ptr<InstanceServer> server;
    std::filesystem::path m_dir;

private:
    std::mutex m_lock;
    std::vector<OpenRequest> m_received;
};

TEST_F(ServerFixture, TakesForwardedRequestsAndAnswersWhatTheAppSaid)
{
    struct stat info {};
    ASSERT_EQ(::lstat(server->socket_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    OpenRequest request;
    request.opens.push_back(OpenTarget{"/w/a.txt", GotoPosition{10, 4, {}, {}}});
    request.opens.push_back(OpenTarget{"/w/b.txt", GotoPosition{-2, {}, 7, {}}});
    request.adds.push_back("/w/d");
    request.activation_token = "tok";
    EXPECT_TRUE(forward_open_request(server->socket_path(), request));
    // A dropped reply end must still reach the client as "busy\n". An empty reply would look like
    // a server that does not know the version, and forward_open_request would send the request
    // again in an older one.
    answer.reset();
    EXPECT_EQ(send_open_request(server->socket_path(), request).value(), "busy\n");
    answer = 0;
    EXPECT_EQ(send_open_request(server->socket_path(), request).value(), "busy\n");
    // Requests answered with "busy\n" reached the sink too, so all three exchanges are recorded.
    const std::vector<OpenRequest> got = received();
    ASSERT_EQ(got.size(), 3U);
    EXPECT_TRUE(same_request(got[0], request));

    // Copied because the server that hands out the path is destroyed on the next line; its socket
    // file must vanish and its lock become free.
    const std::filesystem::path socket = server->socket_path();
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_TRUE(InstanceLock::try_take(lock_path()).has_value());
}

TEST_F(ServerFixture, RefusesMalformedAndOversizedRequestsWithoutAReply)
{
    // The largest request the server reads, and one byte more.
    const std::size_t cap = 16 * 1024 * 1024;
    // The header line has 13 bytes and the path, line and column fields end in one NUL each, which
    // makes 16. A path of cap - 16 bytes therefore fills the cap exactly.
    const std::size_t framing = std::string("quorv-open 1\n").size() + 3;
    OpenRequest largest;
    largest.opens.push_back(OpenTarget{std::string(cap - framing, 'p'), {}});
    EXPECT_EQ(send_open_request(server->socket_path(), largest).value(), "ok\n");
    largest.opens.front().path += 'p';
    EXPECT_EQ(send_open_request(server->socket_path(), largest).value(), "");
    OpenRequest zero_column;
    zero_column.opens.push_back(OpenTarget{"/a", GotoPosition{0, 0, {}, {}}});
    EXPECT_EQ(send_open_request(server->socket_path(), zero_column).value(), "");
    EXPECT_EQ(received().size(), 1U);
}

TEST_F(ServerFixture, SilentConnectionsDoNotHoldUpALaunch)
{
    // Holds the connections open until the test ends. None of them sends a byte or closes, yet the
    // real request must be served within its 3 s deadline.
    std::vector<backend::UniqueFd> silent;
    for (int i = 0; i < 40; ++i) {
        backend::UniqueFd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, server->socket_path().c_str());
        ASSERT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
                  0);
        silent.push_back(std::move(fd));
    }
    OpenRequest request;
    request.opens.push_back(OpenTarget{"/w/a.txt", {}});
    EXPECT_TRUE(forward_open_request(server->socket_path(), request));
    EXPECT_EQ(received().size(), 1U);
}

TEST_F(ServerFixture, AConnectionFromAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // Open the folder and socket up, so that only the peer check stands in the way.
    std::filesystem::permissions(m_dir, std::filesystem::perms::all);
    ASSERT_EQ(::chmod(server->socket_path().c_str(), 0666), 0);
    OpenRequest request;
    request.opens.push_back(OpenTarget{"/etc/x", {}});
    // Only the forking thread exists in the child, so the server keeps running in the parent
    // alone. The child reports by exit code: 0 refused, 1 got a reply, 3 could not change user, 5
    // could not connect. It leaves through _exit so that the fixture's clean-up does not run
    // twice.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group changes first, since a process that has given up root may no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        // The connection itself must succeed: the server, not the file mode, refuses it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, server->socket_path().c_str());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(5);
        const std::string bytes = encode_open_request(request).value();
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // One byte of reply is enough to fail; end of file or an error counts as refused.
        char reply = 0;
        ::_exit(::recv(fd, &reply, 1, 0) > 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(received().empty());
    // The same request from the owner is taken.
    EXPECT_TRUE(forward_open_request(server->socket_path(), request));
}

} // namespace
} // namespace quorv::app
