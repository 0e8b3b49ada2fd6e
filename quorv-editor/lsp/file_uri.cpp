#include "quorv-editor/lsp/file_uri.h"

#include "quorv-backend/target.h"

namespace quorv::editor {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The absolute path after "file://" and an optional "localhost", decoded; none otherwise.
std::optional<std::string> uri_path(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.substr(0, scheme.size()) != scheme)
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    if (uri.substr(0, 9) == "localhost")
        uri.remove_prefix(9);
    // Checked before decoding, so a raw '#' or '?' is refused while "%23" still decodes to a name
    // with '#'. Requiring '/' also rejects other hosts and words that merely begin with
    // "localhost".
    if (uri.empty() || uri.front() != '/' || uri.find_first_of("#?") != std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> decoded = percent_decode(uri);
    if (!decoded || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    return decoded;
}

} // namespace

std::filesystem::path remote_host_path(const std::filesystem::path& path)
{
    if (std::optional<backend::RemoteSplit> split = backend::remote_path_split(path))
        return split->host_path;
    return path;
}

std::string percent_encode_path(std::string_view path)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        // Unsigned, because a byte from 0x80 up could be negative as a char and the shift would
        // index before the digits.
        auto byte = static_cast<unsigned char>(c);
        bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                    (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '/' || c == ':' ||
                    c == '_' || c == '~';
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape cut short by the end of the text gives -1 here, as a non-hex digit does: "%4"
        // fails, "%41" is 'A'.
        int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::string> path_to_file_uri(const std::filesystem::path& path)
{
    std::string host_path;
    if (std::optional<backend::RemoteSplit> split = backend::remote_path_split(path)) {
        host_path = split->host_path;
        // Turns "/c:/src" into "/C:/src": the letter sits at index 1, after the leading slash.
        if (host_path.size() >= 3 && host_path[2] == ':' &&
            ((host_path[1] >= 'a' && host_path[1] <= 'z') ||
             (host_path[1] >= 'A' && host_path[1] <= 'Z')))
            host_path[1] =
                static_cast<char>(std::toupper(static_cast<unsigned char>(host_path[1])));
    } else {
        host_path = path.native();
    }
    if (host_path.empty() || host_path.front() != '/')
        return std::nullopt;
    return "file://" + percent_encode_path(host_path);
}

std::optional<std::filesystem::path> file_uri_to_path(const std::filesystem::path& reference,
                                                      std::string_view uri)
{
    std::optional<std::string> decoded = uri_path(uri);
    if (!decoded)
        return std::nullopt;
    if (std::optional<backend::RemoteTarget> target = backend::remote_path_target(reference))
        return backend::remote_path_build(target->text(), *decoded);
    return std::filesystem::path(*decoded);
}

} // namespace quorv::editor
