/*
 * Checks how configuration values become the process-wide setting, and how a command's changes
 * combine with inherited proxy variables.
 */
#include "quorv-editor/process/proxy.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(Proxy, SettingFollowsTheConfiguration)
{
    proxy_setting_apply_config({std::string("127.0.0.1:7890"), std::nullopt});
    EXPECT_EQ(proxy_setting(), (ProxySetting{"http://127.0.0.1:7890", true}));
    // An invalid address is dropped, but the other key still takes effect.
    proxy_setting_apply_config({std::string("not a proxy"), false});
    EXPECT_EQ(proxy_setting(), (ProxySetting{std::nullopt, false}));
    // Also puts the shared setting back to its defaults for later tests in this process.
    proxy_setting_apply_config({});
    EXPECT_EQ(proxy_setting(), ProxySetting{});
}

TEST(Proxy, ChildProxyVariables)
{
    const EnvVars upper = {{"HTTP_PROXY", "http://p:1"}, {"PATH", "/bin"}};
    // Removing the lower-case variable leaves the inherited upper-case one.
    EXPECT_TRUE(http_proxy_env(std::vector<EnvChange>{{"http_proxy", std::nullopt}}, upper));
    // Names match by exact case: removing or emptying the upper-case variable hides the inherited
    // one, and no other name supplies a proxy.
    EXPECT_FALSE(http_proxy_env(std::vector<EnvChange>{{"HTTP_PROXY", std::nullopt}}, upper));
    EXPECT_FALSE(http_proxy_env(std::vector<EnvChange>{{"HTTP_PROXY", ""}}, upper));
    EXPECT_TRUE(http_proxy_env(std::vector<EnvChange>{{"all_proxy", "socks5://h:1"}}, EnvVars{}));
    EXPECT_FALSE(http_proxy_env({}, EnvVars{{"http_proxy", ""}}));
}

} // namespace
} // namespace quorv::editor
