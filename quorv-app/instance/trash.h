#pragma once

#include "quorv-core/result.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quorv::app {

/// The home trash: "Trash" in $XDG_DATA_HOME when it is absolute, else in ~/.local/share. None
/// without either: there is no shared fallback that other users could read.
std::optional<std::filesystem::path> home_trash_dir(const char* xdg_data_home, const char* home);

/// Moves a local file or folder into the trash folder `trash` (its "files" and "info"
/// folders), named "a 2.txt" and so on when the name is taken, with its .trashinfo record.
/// The trash folders must be private folders of the user, not symbolic links. Returns the
/// entry's new path.
Result<std::filesystem::path> trash_into(const std::filesystem::path& trash,
                                         const std::filesystem::path& path);

/// Moves `path` into the home trash when it lies on the same device, else into the volume's
/// ".Trash-<uid>" folder. Blocks on the disk.
Result<std::filesystem::path> move_to_trash(const std::filesystem::path& path);

} // namespace quorv::app
