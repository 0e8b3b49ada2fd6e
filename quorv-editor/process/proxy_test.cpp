#include "quorv-editor/process/proxy.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(Proxy, AddressNormalisation)
{
    struct Case {
        std::string_view text;
        std::optional<std::string_view> result;
    };
    const Case cases[] = {
        {"127.0.0.1:7890", "http://127.0.0.1:7890"},
        {"localhost", std::nullopt},
        {"http://localhost", "http://localhost"},
        {"socks5h://user:p%40ss@proxy.example:1080", "socks5h://user:p%40ss@proxy.example:1080"},
        {"socks5h://user:p@ss@proxy.example:1080", std::nullopt},
        {"http://:pass@host:1", std::nullopt},
        {"HTTP://host:8080", std::nullopt},
        {"ftp://host:21", std::nullopt},
        {"http://host:0", std::nullopt},
        {"http://host:65536", std::nullopt},
        {"http://host:", std::nullopt},
        {"http://[::1]:3128", "http://[::1]:3128"},
        {"http://[::1]", "http://[::1]"},
        {"[::1]", std::nullopt},
        {"[::1]:3128", "http://[::1]:3128"},
        {"http://[zz]:1", std::nullopt},
        {"http://host/", "http://host/"},
        {"http://host/path", std::nullopt},
        {"http://a..b", std::nullopt},
        {"http://host.", "http://host."},
        {"http://ho st:1", std::nullopt},
        {"http://host:1\t", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<std::string> got = proxy_url_normalize(c.text);
        EXPECT_EQ(got.has_value(), c.result.has_value());
        if (got && c.result) {
            EXPECT_EQ(*got, *c.result);
        }
    }
}

TEST(Proxy, SettingFollowsTheConfiguration)
{
    proxy_setting_apply_config({std::string("127.0.0.1:7890"), std::nullopt});
    EXPECT_EQ(proxy_setting(), (ProxySetting{"http://127.0.0.1:7890", true}));
    proxy_setting_apply_config({std::string("not a proxy"), false});
    EXPECT_EQ(proxy_setting(), (ProxySetting{std::nullopt, false}));
    proxy_setting_apply_config({});
    EXPECT_EQ(proxy_setting(), ProxySetting{});
}

TEST(Proxy, ChildProxyVariables)
{
    const EnvVars upper = {{"HTTP_PROXY", "http://p:1"}, {"PATH", "/bin"}};
    // Removing the lower-case variable leaves the inherited upper-case one.
    EXPECT_TRUE(http_proxy_env(std::vector<EnvChange>{{"http_proxy", std::nullopt}}, upper));
    EXPECT_FALSE(http_proxy_env(std::vector<EnvChange>{{"HTTP_PROXY", std::nullopt}}, upper));
    EXPECT_FALSE(http_proxy_env(std::vector<EnvChange>{{"HTTP_PROXY", ""}}, upper));
    EXPECT_TRUE(http_proxy_env(std::vector<EnvChange>{{"all_proxy", "socks5://h:1"}}, EnvVars{}));
    EXPECT_FALSE(http_proxy_env({}, EnvVars{{"http_proxy", ""}}));
}

} // namespace
} // namespace quorv::editor
