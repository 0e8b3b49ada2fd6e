#include "quorv-app/instance/open_request.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::string_literals;

TEST(OpenRequest, EncodesInTheLowestVersionThatCarriesIt)
{
    struct Case {
        const char* name;
        OpenRequest request;
        std::string bytes;
    };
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
        EXPECT_EQ(encode_open_request(c.request), c.bytes);
    }
}

TEST(OpenRequest, SendsTheBytesAndReadsTheReply)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorv-instance-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "s.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string received;
    std::thread server([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char buffer[256];
        for (ssize_t n; (n = ::read(connection, buffer, sizeof(buffer))) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
        (void)!::write(connection, "ok\n", 3);
        ::close(connection);
    });
    OpenRequest request;
    request.opens.push_back(OpenTarget{"/w/a.txt", GotoPosition{10, 4, {}, {}}});
    const Result<std::string> reply = send_open_request(path, request);
    server.join();
    ::close(listener);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value(), "ok\n");
    EXPECT_EQ(received, "quorv-open 1\n/w/a.txt\0009\0003\0"s);
}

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
        EXPECT_FALSE(InstanceLock::try_take(path).has_value());
    }
    EXPECT_TRUE(InstanceLock::try_take(path).has_value());
    std::filesystem::remove(path);
}

} // namespace
} // namespace quorv::app
