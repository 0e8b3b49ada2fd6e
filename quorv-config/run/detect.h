#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::config {

/// A command proposed for a folder from its project files: the label shown to the user and
/// the whole command line. Nothing is run here; the terminal asks before running it.
struct DetectedCommand {
    std::string label;
    std::string command;
    friend bool operator==(const DetectedCommand&, const DetectedCommand&) = default;
};

/// At most this many commands are proposed per folder, and at most this many script or
/// target names per detector.
inline constexpr std::size_t run_max_commands = 12;
inline constexpr std::size_t run_max_names = 6;

/// Script and target names offered before all others, in this order.
inline constexpr std::array<std::string_view, 7> run_preferred_names = {
    "dev", "start", "serve", "run", "build", "test", "lint"};

/// The commands of the folder's build tools and package managers, found from fixed files
/// directly in the folder (and a few fixed subfolders), in detector order, without repeats,
/// at most `run_max_commands`, with repeated labels told apart by their tool. Never fails:
/// unreadable files only remove commands. Reads the disk: call it from a background job.
std::vector<DetectedCommand> run_detect_commands(const std::filesystem::path& folder);

/// True for a name that may go into a command line unquoted: not empty, no leading "-", and
/// only ASCII letters, digits and _ - : . + / @.
bool run_name_is_safe(std::string_view name);

/// The safe names among `candidates`: the preferred names present first, then the others in
/// candidate order, at most `run_max_names`.
std::vector<std::string> run_select_names(const std::vector<std::string>& candidates);

/// The member names of the object `key` in the JSON file `name` of the folder, in byte order;
/// empty when the file, the key or the object is missing or unreadable.
std::vector<std::string> json_file_object_keys(const std::filesystem::path& folder,
                                               std::string_view name, std::string_view key);

/// True when a change to `path` may change the commands detected for `folder`: one of the
/// detection inputs directly inside the folder.
bool is_run_detection_input(const std::filesystem::path& folder, const std::filesystem::path& path);

} // namespace quorv::config
