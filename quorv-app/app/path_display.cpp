/*
 * Cuts a path to its last component by its text alone.
 */
#include "quorv-app/app/path_display.h"

namespace quorv::app {

std::string path_display_name(std::string_view path)
{
    // Keeps the last character, so "//" gives "/" and "/a/b/" gives "b".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1)
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

} // namespace quorv::app
