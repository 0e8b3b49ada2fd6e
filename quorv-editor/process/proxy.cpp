#include "quorv-editor/process/proxy.h"

#include "quorv-core/text/utf8.h"

#include <arpa/inet.h>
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

bool is_space_or_control(char32_t c)
{
    bool space = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                 (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                 c == 0x205F || c == 0x3000;
    return space || c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool is_ascii_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool valid_user_info(std::string_view info)
{
    if (info.empty() || info.front() == ':')
        return false;
    for (std::size_t i = 0; i < info.size(); ++i) {
        char c = info[i];
        if (c == '%') {
            if (i + 2 >= info.size() || !is_hex(info[i + 1]) || !is_hex(info[i + 2]))
                return false;
            i += 2;
        } else if (!is_ascii_alnum(c) &&
                   std::string_view("-._~!$&'()*+,;=:").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool valid_port(std::string_view port)
{
    if (port.empty() || port.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool valid_host_name(std::string_view host)
{
    if (host.ends_with('.'))
        host.remove_suffix(1);
    if (host.empty())
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = host.find('.', start);
        std::string_view label = host.substr(start, dot - start);
        if (label.empty())
            return false;
        for (char c : label) {
            if (!is_ascii_alnum(c) && c != '-' && c != '_')
                return false;
        }
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

// Host part of an address, and whether it carried a port.
std::optional<bool> check_host_part(std::string_view host_part)
{
    if (host_part.starts_with('[')) {
        std::size_t close = host_part.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string address(host_part.substr(1, close - 1));
        in6_addr parsed{};
        if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1)
            return std::nullopt;
        std::string_view after = host_part.substr(close + 1);
        if (after.empty())
            return false;
        if (!after.starts_with(':') || !valid_port(after.substr(1)))
            return std::nullopt;
        return true;
    }
    std::size_t colon = host_part.find(':');
    if (!valid_host_name(host_part.substr(0, colon)))
        return std::nullopt;
    if (colon == std::string_view::npos)
        return false;
    if (!valid_port(host_part.substr(colon + 1)))
        return std::nullopt;
    return true;
}

std::optional<std::string> own_variable(const std::optional<EnvVars>& inherited,
                                        std::string_view name)
{
    if (!inherited) {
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
    ProxySetting fresh;
    if (config.proxy)
        fresh.custom_address = proxy_url_normalize(*config.proxy);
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

std::optional<std::string> proxy_url_normalize(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        if (is_space_or_control(core::utf8_decode(text, at)))
            return std::nullopt;
    }
    std::string_view rest = text;
    bool has_scheme = false;
    if (std::size_t mark = text.find("://"); mark != std::string_view::npos) {
        std::string_view scheme = text.substr(0, mark);
        if (scheme != "http" && scheme != "https" && scheme != "socks4" && scheme != "socks4a" &&
            scheme != "socks5" && scheme != "socks5h")
            return std::nullopt;
        has_scheme = true;
        rest = text.substr(mark + 3);
    }
    if (rest.ends_with('/'))
        rest.remove_suffix(1);
    if (std::size_t at = rest.find('@'); at != std::string_view::npos) {
        if (!valid_user_info(rest.substr(0, at)))
            return std::nullopt;
        rest = rest.substr(at + 1);
    }
    std::optional<bool> has_port = check_host_part(rest);
    if (!has_port)
        return std::nullopt;
    if (has_scheme)
        return std::string(text);
    if (!*has_port)
        return std::nullopt;
    return "http://" + std::string(text);
}

bool http_proxy_env(std::span<const EnvChange> command_env, const std::optional<EnvVars>& inherited)
{
    for (std::string_view name : proxy_variables) {
        std::optional<std::string> value;
        bool set_by_command = false;
        for (const EnvChange& change : command_env) {
            if (change.name == name) {
                value = change.value;
                set_by_command = true;
            }
        }
        if (!set_by_command)
            value = own_variable(inherited, name);
        if (value && !value->empty())
            return true;
    }
    return false;
}

} // namespace quorv::editor
