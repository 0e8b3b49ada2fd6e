/*
 * Converts between target texts, such as "user@host:22", and remote-form paths, such as
 * "/dev/null/quorv-remote:host/srv". Every target goes through parse_remote_target, which splits
 * off the port and checks the two halves. Paths are cut into components, the first four decide
 * whether a path is remote, and remote_path_split normalises the rest into an absolute host path.
 * Joining, resolving, relating and labelling all start from that split, and the first two put
 * their result back together with remote_path_build. The work is purely textual, so neither the
 * local disk nor the host is consulted.
 */
#include "quorv-backend/target.h"

#include "quorv-core/text/utf8.h"

#include <arpa/inet.h>
#include <charconv>
#include <vector>

namespace quorv::backend {

namespace {

bool is_plain_host_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '@' || c == '_';
}

bool is_zone_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Accepts two shapes: plain characters alone, or an optional user ending in "@" followed by a
// bracketed IPv6 address that runs to the end of the text.
bool host_part_valid(std::string_view host)
{
    std::size_t bracket = host.find('[');
    if (bracket == std::string_view::npos) {
        // A leading "-" is refused because the host becomes an argument of the ssh command line,
        // where it would read as an option.
        if (host.empty() || host.front() == '-')
            return false;
        for (char c : host) {
            if (!is_plain_host_char(c))
                return false;
        }
        return true;
    }
    // Text before the bracket has to end in "@", so "user@[::1]" passes and "a[::1]" does not.
    if (bracket > 0) {
        if (host[bracket - 1] != '@' || host.front() == '-')
            return false;
        for (char c : host.substr(0, bracket)) {
            if (!is_plain_host_char(c))
                return false;
        }
    }
    // The size test comes first and keeps the subtraction below from wrapping around: "[" has size
    // 1, less than 0 + 2, and is refused here.
    if (host.size() < bracket + 2 || host.back() != ']')
        return false;
    return is_ipv6_with_zone(host.substr(bracket + 1, host.size() - bracket - 2));
}

bool port_text_valid(std::string_view port)
{
    std::string_view digits = port;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text, as in "22x". Empty text and numbers too large for
    // unsigned already come back as an error code.
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
        return false;
    // Printing the number again admits a single spelling per port: "022" and "+22" both read as
    // 22, which prints as "22" and differs from the text. Targets are compared byte for byte, so
    // two spellings would count as two targets.
    return std::to_string(value) == port;
}

enum class ComponentType {
    Root,
    CurDir,
    ParentDir,
    Normal,
};

struct Component {
    ComponentType type;
    // A view into the path given to path_components, so that path must outlive the component.
    std::string_view text;
};

// The component walk of a path: repeated separators collapse and "." is dropped except as the
// first component of a relative path.
std::vector<Component> path_components(std::string_view path)
{
    std::vector<Component> out;
    std::size_t pos = 0;
    if (path.starts_with('/')) {
        out.push_back({ComponentType::Root, path.substr(0, 1)});
        pos = 1;
    }
    bool first = true;
    // The bound is inclusive so that an empty path or a trailing "/" ends with one empty piece,
    // which is ignored. "/a//b/" gives Root, "a", "b".
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view piece = path.substr(pos, end - pos);
        if (!piece.empty()) {
            if (piece == ".") {
                // "./a" keeps its CurDir, while "/./a" and "a/./b" lose theirs. Without it, "./a"
                // and "a" would have equal components.
                if (first && out.empty())
                    out.push_back({ComponentType::CurDir, piece});
            } else if (piece == "..") {
                out.push_back({ComponentType::ParentDir, piece});
            } else {
                out.push_back({ComponentType::Normal, piece});
            }
            first = false;
        }
        pos = end + 1;
    }
    return out;
}

// Wants exactly Root, "dev", "null" and a prefixed fourth component; later components are not
// looked at. Since it works on components, "/dev//null/./quorv-remote:host" is recognised too,
// while a relative "dev/null/..." is not.
std::optional<RemoteTarget> target_of_components(const std::vector<Component>& parts)
{
    if (parts.size() < 4 || parts[0].type != ComponentType::Root)
        return std::nullopt;
    if (parts[1].type != ComponentType::Normal || parts[1].text != "dev")
        return std::nullopt;
    if (parts[2].type != ComponentType::Normal || parts[2].text != "null")
        return std::nullopt;
    const Component& fourth = parts[3];
    if (fourth.type != ComponentType::Normal || !fourth.text.starts_with(remote_path_prefix) ||
        !core::utf8_is_valid(fourth.text))
        return std::nullopt;
    return parse_remote_target(fourth.text.substr(remote_path_prefix.size()));
}

std::string host_path_of(const std::vector<std::string_view>& kept)
{
    std::string out;
    for (std::string_view piece : kept) {
        out += '/';
        out += piece;
    }
    // With no components left the host path is the root, which keeps the rule that a host path is
    // never empty.
    return out.empty() ? std::string("/") : out;
}

} // namespace

// The one place where a RemoteTarget is constructed, as its constructor is private and this
// function is the friend. Holding a target therefore means its text passed these checks.
std::optional<RemoteTarget> parse_remote_target(std::string_view text)
{
    TargetParts parts = remote_target_split(text);
    if (!host_part_valid(parts.host))
        return std::nullopt;
    // The limit covers the whole text, user and port included.
    if (text.size() > remote_target_max_bytes)
        return std::nullopt;
    if (parts.port && !port_text_valid(*parts.port))
        return std::nullopt;
    return RemoteTarget(std::string(text));
}

std::optional<RemoteTarget> format_remote_target(std::string_view host,
                                                 std::optional<std::uint16_t> port)
{
    // The last "@" separates the user, so "a@b@::1" gives the user "a@b@" and the name "::1", and
    // becomes "a@b@[::1]".
    std::size_t at = host.rfind('@');
    std::string_view user =
        at == std::string_view::npos ? std::string_view() : host.substr(0, at + 1);
    std::string_view name = at == std::string_view::npos ? host : host.substr(at + 1);
    std::string candidate = is_ipv6_with_zone(name)
                                ? std::string(user) + "[" + std::string(name) + "]"
                                : std::string(host);
    if (port) {
        if (*port == 0)
            return std::nullopt;
        // A host that already carries a port fails here: "host:22" with port 2222 becomes
        // "host:22:2222", whose port text "22:2222" is not a number.
        return parse_remote_target(candidate + ":" + std::to_string(*port));
    }
    std::optional<RemoteTarget> target = parse_remote_target(candidate);
    // Without `port`, a typed "host:22" would parse as a valid target, so the result is split
    // again to refuse a port that came in with the host text.
    if (target && remote_target_split(target->text()).port)
        return std::nullopt;
    return target;
}

// Both views point into `text`. Starting after the last "]" skips the colons of an IPv6 address:
// in "[::1]:22" the search begins at index 5 and finds the port's colon there. An unbracketed
// "::1" splits at index 0 and leaves an empty host, which validation refuses.
TargetParts remote_target_split(std::string_view text)
{
    std::size_t bracket = text.rfind(']');
    std::size_t from = bracket == std::string_view::npos ? 0 : bracket + 1;
    std::size_t colon = text.find(':', from);
    if (colon == std::string_view::npos)
        return {text, std::nullopt};
    // "host:" yields a port that is present but empty, not an absent one, so parse_remote_target
    // refuses it.
    return {text.substr(0, colon), text.substr(colon + 1)};
}

std::string remote_target_host(const RemoteTarget& target)
{
    std::string_view host = remote_target_split(target.text()).host;
    if (host.find('[') == std::string_view::npos)
        return std::string(host);
    std::string out;
    // A validated host has brackets only around its IPv6 address, so dropping each bracket leaves
    // user, address and zone intact.
    for (char c : host) {
        if (c != '[' && c != ']')
            out += c;
    }
    return out;
}

std::optional<std::uint16_t> remote_target_port(const RemoteTarget& target)
{
    std::optional<std::string_view> port = remote_target_split(target.text()).port;
    if (!port)
        return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (ec != std::errc() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool is_ipv6_with_zone(std::string_view text)
{
    std::size_t percent = text.find('%');
    // inet_pton reads a null-terminated address without a zone, hence the copy of the part before
    // "%". With no "%", substr takes the whole text.
    std::string address(text.substr(0, percent));
    if (percent != std::string_view::npos) {
        std::string_view zone = text.substr(percent + 1);
        if (zone.empty())
            return false;
        for (char c : zone) {
            if (!is_zone_char(c))
                return false;
        }
    }
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

std::optional<RemoteTarget> remote_path_target(const std::filesystem::path& path)
{
    return target_of_components(path_components(path.native()));
}

bool path_is_remote(const std::filesystem::path& path)
{
    return remote_path_target(path).has_value();
}

std::optional<RemoteSplit> remote_path_split(const std::filesystem::path& path)
{
    std::vector<Component> parts = path_components(path.native());
    std::optional<RemoteTarget> target = target_of_components(parts);
    if (!target)
        return std::nullopt;
    std::vector<std::string_view> kept;
    // The first four components are the root, "dev", "null" and the target; the host path starts
    // at index 4. For "/a/./b/../c/" `kept` goes a, then a b, then a, then a c, giving "/a/c".
    for (std::size_t i = 4; i < parts.size(); ++i) {
        if (parts[i].type == ComponentType::ParentDir) {
            // ".." at the host's root stays at the root, so the host path cannot climb into the
            // target component.
            if (!kept.empty())
                kept.pop_back();
        } else if (parts[i].type == ComponentType::Normal) {
            kept.push_back(parts[i].text);
        }
    }
    return RemoteSplit{std::move(*target), host_path_of(kept)};
}

// Drops empty and "." pieces but leaves ".." in the path; remote_path_split resolves those when it
// reads the path back.
std::filesystem::path remote_path_build(std::string_view target, std::string_view host_path)
{
    std::string out = "/dev/null/";
    out += remote_path_prefix;
    out += target;
    std::size_t pos = 0;
    while (pos <= host_path.size()) {
        std::size_t end = host_path.find('/', pos);
        if (end == std::string_view::npos)
            end = host_path.size();
        std::string_view piece = host_path.substr(pos, end - pos);
        if (!piece.empty() && piece != ".") {
            out += '/';
            out += piece;
        }
        pos = end + 1;
    }
    return std::filesystem::path(std::move(out));
}

// For a local base the standard "/" operator lets an absolute name replace the base: "/home" with
// "/etc" gives "/etc". For a remote base the same name gives "/home/etc", because a replaced base
// would lose the target.
std::filesystem::path path_join(const std::filesystem::path& base, std::string_view name)
{
    std::optional<RemoteSplit> split = remote_path_split(base);
    if (!split)
        return base / std::filesystem::path(std::string(name));
    return remote_path_build(split->target.text(), split->host_path + "/" + std::string(name));
}

std::optional<std::filesystem::path> remote_path_resolve(const std::filesystem::path& base,
                                                         std::string_view text)
{
    std::optional<RemoteSplit> split = remote_path_split(base);
    if (!split)
        return std::nullopt;
    std::vector<std::string> list;
    // Appends the pieces of `from` to the shared list. With `resolve` set, ".." removes the last
    // piece, and on an empty list it does nothing.
    auto walk = [&list](std::string_view from, bool resolve) {
        std::size_t pos = 0;
        while (pos <= from.size()) {
            std::size_t end = from.find('/', pos);
            if (end == std::string_view::npos)
                end = from.size();
            std::string_view piece = from.substr(pos, end - pos);
            if (piece.empty() || piece == ".") {
            } else if (resolve && piece == "..") {
                if (!list.empty())
                    list.pop_back();
            } else {
                list.emplace_back(piece);
            }
            pos = end + 1;
        }
    };
    // Relative text starts from the base, whose path is already free of "..". Absolute text starts
    // from the host's root. With the base "/home/u", "../x" gives "/home/x".
    if (!text.starts_with('/'))
        walk(split->host_path, false);
    walk(text, true);
    std::string joined;
    for (const std::string& piece : list)
        joined += "/" + piece;
    return remote_path_build(split->target.text(), joined);
}

std::optional<std::string> path_relative_to(const std::filesystem::path& path,
                                            const std::filesystem::path& base)
{
    std::optional<RemoteSplit> p = remote_path_split(path);
    std::optional<RemoteSplit> b = remote_path_split(base);
    if (p.has_value() != b.has_value())
        return std::nullopt;
    // Two local paths are compared component by component, so "/a/bc" is not below "/a/b". A ".."
    // is compared as it stands and not resolved.
    if (!p) {
        std::vector<Component> pc = path_components(path.native());
        std::vector<Component> bc = path_components(base.native());
        if (bc.size() > pc.size())
            return std::nullopt;
        for (std::size_t i = 0; i < bc.size(); ++i) {
            if (bc[i].type != pc[i].type || bc[i].text != pc[i].text)
                return std::nullopt;
        }
        std::string rest;
        for (std::size_t i = bc.size(); i < pc.size(); ++i) {
            if (!rest.empty())
                rest += '/';
            rest += pc[i].text;
        }
        return lossy_utf8(rest);
    }
    // Targets compare as text, so "h" and "h:22" count as different hosts.
    if (p->target != b->target)
        return std::nullopt;
    const std::string& ph = p->host_path;
    const std::string& bh = b->host_path;
    // A common text prefix is necessary but not enough: "/a/bc" starts with "/a/b", and the
    // character after the prefix has to decide.
    if (!ph.starts_with(bh))
        return std::nullopt;
    if (ph.size() == bh.size())
        return std::string();
    if (ph[bh.size()] == '/')
        return lossy_utf8(std::string_view(ph).substr(bh.size() + 1));
    // The root is the one base that ends in "/", so no further separator follows it: for "/a" just
    // the first character is cut.
    if (bh == "/")
        return lossy_utf8(std::string_view(ph).substr(1));
    return std::nullopt;
}

std::optional<std::string> remote_path_label(const std::filesystem::path& path)
{
    std::optional<RemoteSplit> split = remote_path_split(path);
    if (!split)
        return std::nullopt;
    return split->target.text() + ":" + lossy_utf8(split->host_path);
}

std::string path_text_on_host(const std::filesystem::path& path)
{
    std::optional<RemoteSplit> split = remote_path_split(path);
    // The view into `split` is converted to a new string before `split` goes out of scope.
    return lossy_utf8(split ? std::string_view(split->host_path) : std::string_view(path.native()));
}

IoResult<void> ensure_local_path(const std::filesystem::path& path)
{
    if (path_is_remote(path))
        return IoError(IoErrorKind::Unsupported);
    return {};
}

bool path_has_double_separator(std::string_view text)
{
    auto separator = [](char c) {
        return c == '/' || c == '\\';
    };
    return text.size() >= 2 && separator(text[0]) && separator(text[1]);
}

std::string lossy_utf8(std::string_view text)
{
    std::string out;
    core::utf8_decode_lossy(text, out);
    return out;
}

} // namespace quorv::backend
