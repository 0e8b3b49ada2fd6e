#pragma once

#include "quorv-backend/io_error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::backend {

/// One SSH host as the user wrote it: optional user, host (name, address or bracketed IPv6
/// address) and optional port. Validated once by `parse_remote_target`; two targets are the
/// same only when their texts are equal byte for byte.
class RemoteTarget {
public:
    const std::string& text() const { return m_text; }

    friend bool operator==(const RemoteTarget&, const RemoteTarget&) = default;
    friend auto operator<=>(const RemoteTarget&, const RemoteTarget&) = default;

private:
    friend std::optional<RemoteTarget> parse_remote_target(std::string_view text);
    explicit RemoteTarget(std::string text)
        : m_text(std::move(text))
    {
    }

    std::string m_text;
};

/// The longest target text accepted.
inline constexpr std::size_t remote_target_max_bytes = 200;

/// The prefix of the fourth component of a remote-form path.
inline constexpr std::string_view remote_path_prefix = "quorv-remote:";

std::optional<RemoteTarget> parse_remote_target(std::string_view text);

/// Builds a target from a host text as typed (optional "user@", then the host) and an optional
/// port. A bare IPv6 host gets its brackets; a port can only come through `port`.
std::optional<RemoteTarget> format_remote_target(std::string_view host,
                                                 std::optional<std::uint16_t> port);

struct TargetParts {
    std::string_view host;
    std::optional<std::string_view> port;
};

/// Splits a target text at the first ":" after the last "]".
TargetParts remote_target_split(std::string_view text);

/// The host argument of ssh command lines: the host part without brackets.
std::string remote_target_host(const RemoteTarget& target);

std::optional<std::uint16_t> remote_target_port(const RemoteTarget& target);

/// True for an IPv6 address in text form, optionally followed by "%" and a zone.
bool is_ipv6_with_zone(std::string_view text);

/// A remote-form path taken apart: the host's target and the absolute path on the host (bytes,
/// "/" alone or "/" and non-empty components, never "." or "..").
struct RemoteSplit {
    RemoteTarget target;
    std::string host_path;
};

std::optional<RemoteTarget> remote_path_target(const std::filesystem::path& path);
bool path_is_remote(const std::filesystem::path& path);
/// None for a local path; the target and the normalised host path for a remote-form one.
std::optional<RemoteSplit> remote_path_split(const std::filesystem::path& path);
/// The remote-form path of `host_path` on `target` (a valid target text; not checked).
std::filesystem::path remote_path_build(std::string_view target, std::string_view host_path);
/// Joins a name to a local or remote base; a remote base keeps an absolute name below it.
std::filesystem::path path_join(const std::filesystem::path& base, std::string_view name);
/// The remote-form path that `text`, typed for the host, denotes relative to a remote base.
std::optional<std::filesystem::path> remote_path_resolve(const std::filesystem::path& base,
                                                         std::string_view text);
/// The text of `path` relative to `base` when both are on one host and `path` lies at or below
/// `base`.
std::optional<std::string> path_relative_to(const std::filesystem::path& path,
                                            const std::filesystem::path& base);
/// "target:host-path" for a remote-form path (the form shown to users), none for a local one.
std::optional<std::string> remote_path_label(const std::filesystem::path& path);
/// The path as its own host sees it (lossy UTF-8).
std::string path_text_on_host(const std::filesystem::path& path);
/// Fails with kind unsupported (no text) for a remote-form path.
IoResult<void> ensure_local_path(const std::filesystem::path& path);

/// True when the text starts with two separators ("/" or "\" in any mix).
bool path_has_double_separator(std::string_view text);

/// `text` with invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

} // namespace quorv::backend

template <>
struct std::hash<quorv::backend::RemoteTarget> {
    std::size_t operator()(const quorv::backend::RemoteTarget& target) const noexcept
    {
        return std::hash<std::string>()(target.text());
    }
};
