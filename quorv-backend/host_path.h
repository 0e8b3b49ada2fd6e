#pragma once

#include <optional>
#include <string>
#include <string_view>

// Host paths of Windows hosts keep the POSIX shape of every host path: a drive file is
// "/C:/dir/file" and a share file "/UNC/server/share/dir/file". These conversions translate
// between that notation and the form programs on the host understand.

namespace quorv::backend {

/// The Windows form of a host path of a Windows host ("C:/x", "C:/" for a drive root,
/// "//server/share/x" for a share); none when the path is in neither notation or not UTF-8.
std::optional<std::string> host_path_to_windows(std::string_view host_path);

/// The host-path notation of an absolute Windows drive or UNC path (backslashes and slashes in
/// any mix); none for anything else.
std::optional<std::string> windows_path_to_host(std::string_view windows_path);

} // namespace quorv::backend
