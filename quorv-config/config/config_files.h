#pragma once

#include "quorv-config/config/config.h"
#include "quorv-core/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quorv::config {

/// The product directory below an XDG base: `xdg_value` when it is an absolute path, else
/// `home` joined with `home_parts`, then "quorv". None without either (an empty HOME counts as
/// none, so a relative path never stands for a user directory).
std::optional<std::filesystem::path>
product_dir_from(const char* xdg_value, const char* home,
                 std::initializer_list<const char*> home_parts);

/// The configuration directory: $XDG_CONFIG_HOME/quorv or ~/.config/quorv. Read at every call.
std::optional<std::filesystem::path> config_dir();
/// The cache directory: $XDG_CACHE_HOME/quorv or ~/.cache/quorv.
std::optional<std::filesystem::path> cache_dir();
/// config.json in the configuration directory.
std::optional<std::filesystem::path> config_file_path();
/// The folder of terminal output snapshots beside a state file; none for a path without a parent.
std::optional<std::filesystem::path> terminals_dir(const std::filesystem::path& state_file);
/// .quorv/config.json in a project folder.
std::filesystem::path project_config_path(const std::filesystem::path& folder);
/// The copy kept before config.json is replaced: config.json.bak beside it.
std::filesystem::path config_backup_path(const std::filesystem::path& config_file);

/// Reads config.json at start-up or on reload: a missing file (or no path) gives an all-unset
/// record without messages, an unreadable one the single message "config-read-failed".
/// Blocks on the disk.
ConfigReadResult config_load(const std::optional<std::filesystem::path>& path,
                             const ConfigReadContext& context);

/// Writes `current` into config.json by merging it into the file's present text against
/// `baseline`, the record last read from the file. The old text is first kept in
/// config.json.bak when it was not UTF-8, not JSON, held comments or had a root that is not an
/// object. New files are created readable by the user only (they can hold keys and
/// passwords); existing files keep their mode. Returns the record read back from the written
/// text, the new baseline. Blocks on the disk: never call it on the event-loop thread.
Result<ConfigReadResult> config_save(const std::filesystem::path& path, const Config& current,
                                     const Config& baseline, const ConfigReadContext& context);

/// Copies config.json to a file of the user's choice ("{}" when there is none); the copy is
/// created readable by the user only. Blocks on the disk.
Result<void> config_export(const std::filesystem::path& config_file,
                           const std::filesystem::path& destination);

/// The settings read from an imported file, and the backup made of the old config.json.
struct ConfigImportResult {
    ConfigReadResult read;
    std::optional<std::filesystem::path> backup;
};

/// Replaces config.json with a file of the user's choice after checking that it is a JSON
/// object; a non-blank old config.json is copied to config.json.bak first. Fails with an I/O
/// failure (kind InvalidData for a file that is not a JSON object) and then changes nothing,
/// except a backup written before a failing final write. Blocks on the disk.
Result<ConfigImportResult> config_import(const std::filesystem::path& source,
                                         const std::filesystem::path& config_file,
                                         const ConfigReadContext& context);

} // namespace quorv::config
