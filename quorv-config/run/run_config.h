#pragma once

#include "quorv-config/config/config.h"
#include "quorv-config/json.h"
#include "quorv-config/run/detect.h"
#include "quorv-core/result.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::config {

/// One command the integrated terminal can run for a folder. Name and command are kept as
/// written, blanks included; env is in byte order of the variable names.
struct RunConfiguration {
    std::string name;
    std::string command;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<std::string> cwd;
    friend bool operator==(const RunConfiguration&, const RunConfiguration&) = default;
};

/// The configurations read from a run.json and the problems found, in the order found.
struct RunJsonRead {
    std::vector<RunConfiguration> configurations;
    ConfigMessages messages;
};

/// The run configurations of one folder: from its run.json, or detected from its project
/// files when it has none (`detected` true).
struct FolderRunConfigs {
    std::vector<RunConfiguration> configurations;
    ConfigMessages messages;
    bool detected = false;
};

/// .quorv/run.json in the folder.
std::filesystem::path project_run_json_path(const std::filesystem::path& folder);

/// Reads and checks the folder's run.json. Never fails as a whole: a missing file gives
/// nothing, every other problem a message ("config-run-..."), and a bad entry never hides the
/// good ones. Reads the disk: call it from a background job.
RunJsonRead run_json_read(const std::filesystem::path& folder);

/// The folder's configurations: none for a remote folder; those of run.json when the file
/// exists (even an empty or broken one); otherwise the detected commands. Reads the disk.
FolderRunConfigs run_configs_for_folder(const std::filesystem::path& folder);

/// A copy of a string value without NUL characters; nothing for other values.
std::optional<std::string> json_text_without_nul(const JsonValue& value);

/// The text of a new run.json listing `commands` (one example entry when there are none),
/// headed by `note`, the translated "config-run-template-note" line. It reads back without
/// a message.
std::string run_json_template(std::span<const DetectedCommand> commands, std::string_view note);

/// Creates the folder's run.json (and .quorv) from its detected commands. False, writing
/// nothing, when the file exists or cannot be looked up; fails with the write's failure.
Result<bool> run_json_create(const std::filesystem::path& folder, std::string_view note);

} // namespace quorv::config
