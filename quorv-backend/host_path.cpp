/*
 * Translates absolute drive and share paths between a slash-rooted host notation and the Windows
 * form by text alone, without touching a file system. Both directions cut the path into views of
 * its non-empty pieces and glue them behind a freshly built prefix, so repeated and trailing
 * slashes disappear and drive letters come out in upper case. Input of any other shape gives no
 * value, and dot pieces pass through unresolved.
 */
#include "quorv-backend/host_path.h"

#include "quorv-core/text/utf8.h"

#include <vector>

namespace quorv::backend {

namespace {

std::vector<std::string_view> split_pieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        std::size_t slash = text.find('/');
        std::string_view piece = text.substr(0, slash);
        if (!piece.empty())
            pieces.push_back(piece);
        if (slash == std::string_view::npos)
            break;
        text.remove_prefix(slash + 1);
    }
    return pieces;
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// An empty `separator_first` means the prefix already ends where the first piece belongs: "C:/"
// with pieces a and b gives "C:/a/b". A non-empty one puts a slash before every piece; its content
// is not used.
std::string join_pieces(std::string prefix, const std::vector<std::string_view>& pieces,
                        std::size_t from, std::string_view separator_first)
{
    for (std::size_t i = from; i < pieces.size(); ++i) {
        if (i > from || !separator_first.empty())
            prefix += '/';
        prefix += pieces[i];
    }
    return prefix;
}

} // namespace

std::optional<std::string> host_path_to_windows(std::string_view host_path)
{
    if (host_path.empty() || host_path.front() != '/' || !core::utf8_is_valid(host_path))
        return std::nullopt;
    std::vector<std::string_view> pieces = split_pieces(host_path.substr(1));
    if (pieces.empty())
        return std::nullopt;
    std::string_view root = pieces.front();
    if (root == "UNC") {
        // UNC, server and share make three pieces; with fewer there is no share to name.
        if (pieces.size() < 3)
            return std::nullopt;
        return join_pieces("//", pieces, 1, {});
    }
    if (root.size() == 2 && is_ascii_letter(root[0]) && root[1] == ':') {
        // The slash belongs to the prefix so that a bare drive keeps it: "/c:" becomes "C:/".
        std::string prefix{upper(root[0]), ':', '/'};
        return join_pieces(std::move(prefix), pieces, 1, {});
    }
    return std::nullopt;
}

std::optional<std::string> windows_path_to_host(std::string_view windows_path)
{
    std::string text(windows_path);
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    std::string prefix;
    // A view into `text`, which must stay unchanged until the join below has copied the pieces.
    std::string_view rest;
    std::string_view view = text;
    if (view.starts_with("//")) {
        std::string_view after = view.substr(2);
        std::size_t server_end = after.find('/');
        if (server_end == std::string_view::npos || server_end == 0)
            return std::nullopt;
        std::string_view server = after.substr(0, server_end);
        after.remove_prefix(server_end + 1);
        std::size_t share_end = after.find('/');
        std::string_view share = after.substr(0, share_end);
        if (share.empty())
            return std::nullopt;
        prefix = "/UNC/" + std::string(server) + "/" + std::string(share);
        rest =
            share_end == std::string_view::npos ? std::string_view() : after.substr(share_end + 1);
    } else {
        if (view.size() < 3 || !is_ascii_letter(view[0]) || view[1] != ':' || view[2] != '/')
            return std::nullopt;
        prefix = std::string{'/', upper(view[0]), ':'};
        rest = view.substr(3);
    }
    return join_pieces(std::move(prefix), split_pieces(rest), 0, "/");
}

} // namespace quorv::backend
