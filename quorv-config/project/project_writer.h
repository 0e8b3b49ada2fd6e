#pragma once

#include "quorv-core/result.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quorv::config {

/// What is written for one folder of the own project file: the host of a remote folder, the
/// path (relative to the project file for a local folder) and the display name.
struct ProjectFolderRecord {
    std::optional<std::string> host;
    std::string path;
    std::optional<std::string> name;
};

/// The JSON text of the "folders" value, one folder per line.
std::string project_folders_json(std::span<const ProjectFolderRecord> records);

/// True when two paths name one folder: local paths are compared after resolving links, "."
/// and ".." (as written when either cannot be resolved), remote ones as written.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

/// Writes the window's folders into the own project file, replacing only the value of its
/// "folders" member so comments, layout and other members stay byte for byte; creates the file
/// when it is missing. False, writing nothing, when the file already lists the same folders.
/// Display names stored for a folder are kept. Fails without touching the file when it cannot
/// be read, is not UTF-8 or is not a JSON object (kind invalid data), or with the write's
/// failure. Blocks on the disk: never call it on the event-loop thread.
Result<bool> project_folders_save(const std::filesystem::path& project_file,
                                  std::span<const std::filesystem::path> folders);

} // namespace quorv::config
