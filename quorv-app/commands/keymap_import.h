#pragma once

#include "quorv-app/commands/keymap.h"
#include "quorv-config/config/config.h"
#include "quorv-core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::app {

enum class ImportSourceKind : std::uint8_t {
    JetBrains = 0,
    VsCode = 1,
};

/// Another editor's configuration found on this computer: a JetBrains product folder
/// ("IntelliJ IDEA 2024.3") or a VS Code variant's "User" folder.
struct ImportSource {
    std::string display_name;
    std::filesystem::path folder;
    ImportSourceKind kind = ImportSourceKind::VsCode;
};

/// Keymap files larger than this are not read.
inline constexpr std::uint64_t keymap_import_max_bytes = std::uint64_t{4} << 20;
/// At most this many files of a JetBrains "keymaps" folder are read.
inline constexpr std::size_t keymap_import_max_files = 256;

/// The sources below `config_home` (the folder that holds the program's own configuration
/// folder): the newest version of each JetBrains product, then the VS Code variants.
/// Blocks on the disk.
std::vector<ImportSource> keymap_import_sources_in(const std::filesystem::path& config_home);

/// The sources below the configuration home of this user; none without one.
std::vector<ImportSource> keymap_import_sources();

/// What an import read: the user shortcuts to write, how many entries had no match, and the
/// preset they apply to.
struct ImportResult {
    std::vector<UserShortcut> shortcuts;
    std::size_t skipped = 0;
    KeymapPreset preset = KeymapPreset::Idea;
};

/// Reads a source with the importer of its kind. Fails with "keymap-import-read-failed",
/// "keymap-import-invalid", "keymap-import-unsupported" or "keymap-import-missing"; entries
/// that cannot be mapped are only counted. Blocks on the disk.
Result<ImportResult> keymap_import_read(const ImportSource& source);

/// Reads `keybindings.json` of a VS Code "User" folder against the vscode preset; a missing
/// file imports nothing.
Result<ImportResult> keymap_import_vscode(const std::filesystem::path& user_folder);

/// Reads the active keymap of a JetBrains product folder with its chain of custom parents
/// (at most 16) down to a built-in keymap, which gives the preset.
Result<ImportResult> keymap_import_jetbrains(const std::filesystem::path& product_folder);

/// A JetBrains keystroke ("ctrl shift pressed K", "button4"); none when invalid.
std::optional<KeyChord> jetbrains_keystroke_parse(std::string_view text);

/// The message of the notice that reports a successful import ("settings-keys-imported", or
/// "settings-keys-imported-skipped" with the count).
Failure keymap_import_notice(const ImportSource& source, const ImportResult& result);

/// What applying an import wrote: the configuration read back from the new config.json, the
/// copy of the old file when it held shortcuts of its own, and the notice to show.
struct ImportApplied {
    config::ConfigReadResult read;
    std::optional<std::filesystem::path> backup;
    Failure notice;
};

/// Writes an import into config.json through the merging writer: `keymap` becomes the
/// result's preset and `keyboard.shortcuts` its shortcuts. When the file already had
/// shortcuts, the old file is first copied to config.json.bak so they are not lost. The
/// caller applies the configuration read back (which rebuilds the keymap). Blocks on the disk:
/// run it as a job.
Result<ImportApplied> keymap_import_apply(const ImportSource& source, const ImportResult& result,
                                          const std::filesystem::path& config_file,
                                          const config::ConfigReadContext& context);

/// Reads the source and applies it; on failure nothing is written.
Result<ImportApplied> keymap_import(const ImportSource& source,
                                    const std::filesystem::path& config_file,
                                    const config::ConfigReadContext& context);

} // namespace quorv::app
