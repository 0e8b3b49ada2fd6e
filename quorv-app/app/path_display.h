#pragma once

#include <string>
#include <string_view>

namespace quorv::app {

/// The name a path is shown by: its last component ("/" for the root).
std::string path_display_name(std::string_view path);

} // namespace quorv::app
