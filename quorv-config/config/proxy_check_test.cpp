#include "quorv-config/config/proxy_check.h"

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

TEST(ProxyCheck, AddressesAreAcceptedRewrittenOrRejected)
{
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"127.0.0.1:7890", "http://127.0.0.1:7890"},
        {"localhost", std::nullopt},
        {"http://localhost", "http://localhost"},
        {"socks5h://user:p%40ss@proxy.example:1080", "socks5h://user:p%40ss@proxy.example:1080"},
        {"socks5://user:p@ss@host:1080", std::nullopt},
        {"http://:pw@host:1", std::nullopt},
        {"http://us%4@host:1", std::nullopt},
        {"HTTP://host:8080", std::nullopt},
        {"ftp://host:21", std::nullopt},
        {"http://host:0", std::nullopt},
        {"http://host:65536", std::nullopt},
        {"http://host:", std::nullopt},
        {"http://host:65535", "http://host:65535"},
        {"http://[::1]:3128", "http://[::1]:3128"},
        {"http://[::1]", "http://[::1]"},
        {"http://[::ffff:10.0.0.1]:8", "http://[::ffff:10.0.0.1]:8"},
        {"http://[fe80::1%eth0]:8", std::nullopt},
        {"[::1]", std::nullopt},
        {"[::1]:3128", "http://[::1]:3128"},
        {"http://[zz]:1", std::nullopt},
        {"http://host/", "http://host/"},
        {"http://host/path", std::nullopt},
        {"http://a..b", std::nullopt},
        {"http://host.", "http://host."},
        {"http://my_host-1.example:80", "http://my_host-1.example:80"},
        {"http://ho st:80", std::nullopt},
        {"http://host:80\t", std::nullopt},
        {"http://host:80\xC2\xA0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(proxy_url_normalize(c.text), c.expected);
    }
}

TEST(ProxyCheck, HeaderNamesAreTokensAndValuesHoldText)
{
    EXPECT_TRUE(http_header_valid("X-Trace", "abc"));
    EXPECT_TRUE(http_header_valid("x!#$%&'*+-.^_`|~9", "a b"));
    EXPECT_FALSE(http_header_valid("X Trace", "abc"));
    EXPECT_FALSE(http_header_valid("X:Trace", "abc"));
    EXPECT_FALSE(http_header_valid("", "abc"));
    EXPECT_FALSE(http_header_valid("X", " \t "));
    EXPECT_FALSE(http_header_valid("X", "a\tb"));
    EXPECT_FALSE(http_header_valid("X", "a\xC2\x85"));
}

} // namespace
} // namespace quorv::config
