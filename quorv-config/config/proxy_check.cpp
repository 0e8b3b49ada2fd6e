#include "quorv-config/config/proxy_check.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>

namespace quorv::config {
namespace {

constexpr std::array<std::string_view, 6> proxy_schemes = {"http",    "https",  "socks4",
                                                           "socks4a", "socks5", "socks5h"};

bool is_control(char32_t c)
{
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool is_ascii_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool valid_user_info(std::string_view user)
{
    if (user.empty() || user.front() == ':')
        return false;
    constexpr std::string_view allowed = "-._~!$&'()*+,;=:";
    for (std::size_t i = 0; i < user.size(); ++i) {
        const char c = user[i];
        if (is_ascii_alnum(c) || allowed.find(c) != std::string_view::npos)
            continue;
        if (c == '%' && i + 2 < user.size() && is_hex(user[i + 1]) && is_hex(user[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

bool valid_port(std::string_view port)
{
    if (port.empty() || port.size() > 5)
        return false;
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool valid_host_name(std::string_view host)
{
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (host.empty())
        return false;
    std::size_t label = 0;
    for (const char c : host) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        if (!is_ascii_alnum(c) && c != '-' && c != '_')
            return false;
        ++label;
    }
    return label > 0;
}

bool valid_ipv6(std::string_view text)
{
    const std::string address(text);
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

/// Checks the host part; sets `has_port` when it carries one.
bool valid_host_part(std::string_view part, bool& has_port)
{
    has_port = false;
    std::string_view port;
    if (!part.empty() && part.front() == '[') {
        const std::size_t close = part.find(']');
        if (close == std::string_view::npos || !valid_ipv6(part.substr(1, close - 1)))
            return false;
        const std::string_view after = part.substr(close + 1);
        if (after.empty())
            return true;
        if (after.front() != ':')
            return false;
        has_port = true;
        return valid_port(after.substr(1));
    }
    const std::size_t colon = part.find(':');
    if (colon != std::string_view::npos) {
        has_port = true;
        port = part.substr(colon + 1);
        part = part.substr(0, colon);
    }
    return valid_host_name(part) && (!has_port || valid_port(port));
}

} // namespace

std::optional<std::string> proxy_url_normalize(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = core::utf8_decode(text, at);
        if (core::unicode_is_white_space(c) || is_control(c))
            return std::nullopt;
    }
    std::string_view rest = text;
    bool has_scheme = false;
    if (const std::size_t mark = text.find("://"); mark != std::string_view::npos) {
        const std::string_view scheme = text.substr(0, mark);
        bool known = false;
        for (const std::string_view name : proxy_schemes)
            known = known || scheme == name;
        if (!known)
            return std::nullopt;
        has_scheme = true;
        rest = text.substr(mark + 3);
    }
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    if (const std::size_t at = rest.find('@'); at != std::string_view::npos) {
        if (!valid_user_info(rest.substr(0, at)))
            return std::nullopt;
        rest = rest.substr(at + 1);
    }
    bool has_port = false;
    if (!valid_host_part(rest, has_port))
        return std::nullopt;
    if (has_scheme)
        return std::string(text);
    if (!has_port)
        return std::nullopt;
    return "http://" + std::string(text);
}

bool http_header_valid(std::string_view name, std::string_view value)
{
    if (name.empty())
        return false;
    constexpr std::string_view token_marks = "!#$%&'*+-.^_|~`";
    for (const char c : name) {
        if (!is_ascii_alnum(c) && token_marks.find(c) == std::string_view::npos)
            return false;
    }
    bool has_text = false;
    for (std::size_t at = 0; at < value.size();) {
        const char32_t c = core::utf8_decode(value, at);
        if (is_control(c))
            return false;
        has_text = has_text || !core::unicode_is_white_space(c);
    }
    return has_text;
}

} // namespace quorv::config
