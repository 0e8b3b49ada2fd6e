#pragma once

#include "quorv-editor/process/local_run.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::editor {

/// What the configuration says about proxies for child processes (downloads, git).
struct ProxySetting {
    /// A valid, normalised proxy address; none when none (or an invalid one) is configured.
    std::optional<std::string> custom_address;
    /// Use the desktop's system proxy; on when the configuration leaves it unset.
    bool use_system_proxy = true;

    friend bool operator==(const ProxySetting&, const ProxySetting&) = default;
};

/// The network keys of the configuration: `network.proxy` and `network.systemProxy`.
struct ProxyConfig {
    std::optional<std::string> proxy;
    std::optional<bool> system_proxy;
};

/// Replaces the process-wide setting. Called at start-up and whenever a changed configuration
/// is applied.
void proxy_setting_apply_config(const ProxyConfig& config);

/// A copy of the process-wide setting, for whoever prepares a child process.
ProxySetting proxy_setting();

using backend::EnvChange;

/// The proxy variables, in the order they are looked at.
inline constexpr std::string_view proxy_variables[] = {"http_proxy", "https_proxy", "all_proxy",
                                                       "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"};

/// Whether a child started with these changes on top of `inherited` (this process's own
/// environment when none) sees a non-empty proxy variable.
bool http_proxy_env(std::span<const EnvChange> command_env,
                    const std::optional<EnvVars>& inherited = std::nullopt);

/// Gives a child that is about to start the configured proxy: the six proxy variables and, unless
/// the child already gets one, a "no_proxy" list (a copy of its "NO_PROXY", else loopback only).
/// Without a configured proxy the child keeps what it inherits.
void process_set_proxy_env(backend::RunCommand& command);

} // namespace quorv::editor
