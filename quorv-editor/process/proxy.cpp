/*
 * Keeps one process-wide proxy setting behind a mutex and applies it to child processes.
 * `proxy_setting_apply_config` replaces the setting as a whole and `proxy_setting` copies it out,
 * so no reader sees half of a change. `process_set_proxy_env` writes that copy into a command,
 * while `http_proxy_env` only answers from the variables it is given or this process's
 * environment.
 */
#include "quorv-editor/process/proxy.h"

#include "quorv-config/config/proxy_check.h"

#include <cstdlib>
#include <mutex>

namespace quorv::editor {

namespace {

struct SharedProxySetting {
    std::mutex mutex;
    ProxySetting setting;
};

SharedProxySetting& shared_setting()
{
    static SharedProxySetting shared;
    return shared;
}

std::optional<std::string> own_variable(const std::optional<EnvVars>& inherited,
                                        std::string_view name)
{
    if (!inherited) {
        // `getenv` needs a terminating NUL, which a string view does not promise.
        std::string key(name);
        if (const char* value = std::getenv(key.c_str()))
            return std::string(value);
        return std::nullopt;
    }
    for (const auto& [key, value] : *inherited) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

} // namespace

void proxy_setting_apply_config(const ProxyConfig& config)
{
    // Built before the lock is taken, so the mutex is held only for the move.
    ProxySetting fresh;
    if (config.proxy)
        fresh.custom_address = config::proxy_url_normalize(*config.proxy);
    fresh.use_system_proxy = config.system_proxy.value_or(true);
    SharedProxySetting& shared = shared_setting();
    std::lock_guard lock(shared.mutex);
    shared.setting = std::move(fresh);
}

ProxySetting proxy_setting()
{
    SharedProxySetting& shared = shared_setting();
    std::lock_guard lock(shared.mutex);
    return shared.setting;
}

bool http_proxy_env(std::span<const EnvChange> command_env, const std::optional<EnvVars>& inherited)
{
    for (std::string_view name : proxy_variables) {
        std::optional<std::string> value;
        bool set_by_command = false;
        // There is no early exit, so the last change to a name wins. A change without a value
        // removes the variable, and `set_by_command` then keeps the inherited value from being
        // used.
        for (const EnvChange& change : command_env) {
            if (change.name == name) {
                value = change.value;
                set_by_command = true;
            }
        }
        if (!set_by_command)
            value = own_variable(inherited, name);
        // An empty value counts as no proxy, and the search moves on to the next name.
        if (value && !value->empty())
            return true;
    }
    return false;
}

void process_set_proxy_env(backend::RunCommand& command)
{
    const ProxySetting setting = proxy_setting();
    if (!setting.custom_address)
        return;
    for (std::string_view name : proxy_variables)
        command.set_env(std::string(name), *setting.custom_address);
    if (command.env_value("no_proxy"))
        return;
    // Programs may read only the lower-case name, so an upper-case list is copied to it rather
    // than replaced by the loopback default.
    if (std::optional<std::string> upper = command.env_value("NO_PROXY"))
        command.set_env("no_proxy", std::move(*upper));
    else
        command.set_env("no_proxy", "localhost,127.0.0.1,::1");
}

} // namespace quorv::editor
