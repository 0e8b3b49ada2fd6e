#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File lists on the clipboard ("text/uri-list").
namespace quorv::app {

/// The local path a "file:" URI names: an absolute path after "file://" with an empty host or
/// "localhost" (any case), or directly after "file:"; percent escapes decoded, a query or
/// fragment cut off. None for another scheme, another host, a malformed escape, an encoded
/// zero byte or a relative path.
std::optional<std::string> file_uri_local_path(std::string_view uri);

/// The local paths of a uri-list, in order: one URI per line (CRLF or LF), comment lines
/// ("#") and blank lines skipped, and every URI that does not name a local path left out.
std::vector<std::string> uri_list_local_paths(std::string_view list);

} // namespace quorv::app
