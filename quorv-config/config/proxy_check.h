#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorv::config {

/// The proxy address to use for what a user typed, or none when it is not acceptable: an
/// optional scheme (http, https, socks4, socks4a, socks5, socks5h; lower case), optional user
/// information, a host name or a bracketed IPv6 address, and a port from 1 to 65535, which is
/// required without a scheme. With a scheme the text is used as given; without one it gets
/// "http://" in front. White space and control characters anywhere make it unacceptable.
std::optional<std::string> proxy_url_normalize(std::string_view text);

/// True when a user-supplied HTTP header may be sent: the name is an HTTP token, and the value
/// holds something besides white space and no control character.
bool http_header_valid(std::string_view name, std::string_view value);

} // namespace quorv::config
