/*
 * Turns the text of a URI list into paths on this machine. uri_list_local_paths cuts the list into
 * trimmed lines and passes each one that is neither blank nor a comment to file_uri_local_path,
 * which checks scheme, host and leading slash before decoding. Lines that fail are left out
 * without stopping the rest.
 */
#include "quorv-app/clipboard/uri_list.h"

#include "quorv-core/text/utf8.h"
#include "quorv-editor/lsp/file_uri.h"

namespace quorv::app {

namespace {

// The carriage return is trimmed at the back alone, where splitting a CRLF line at "\n" leaves it.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> file_uri_local_path(std::string_view uri)
{
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || core::ascii_lower(uri.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    if (uri.starts_with("//")) {
        uri.remove_prefix(2);
        const std::size_t slash = uri.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        // Only this machine: a path on another host must never be read as a local one.
        const std::string host = core::ascii_lower(uri.substr(0, slash));
        if (!host.empty() && host != "localhost")
            return std::nullopt;
        uri.remove_prefix(slash);
    }
    // "file:////host/share" names a share on another machine, not a local path.
    if (!uri.starts_with('/') || uri.starts_with("//"))
        return std::nullopt;
    // Cut before decoding, so an escaped mark stays part of the name: "/a%3Fb?q" becomes "/a%3Fb"
    // and then "/a?b".
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::optional<std::string> path = editor::percent_decode(uri);
    if (!path || path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

std::vector<std::string> uri_list_local_paths(std::string_view list)
{
    std::vector<std::string> paths;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        const std::string_view line = trim(list.substr(0, end));
        // A last line without a newline uses up the rest, which ends the loop.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (std::optional<std::string> path = file_uri_local_path(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

} // namespace quorv::app
