#pragma once

#include "quorv-config/config/config.h"

#include <filesystem>
#include <optional>

namespace quorv::config {

/// Reads the folder's .quorv/config.json: only the "format" and "files" sections, with the
/// keys and messages they have in config.json; any other root member is reported with
/// "config-project-unsupported-key". Nothing for a remote folder or a folder without the
/// file; an unreadable or unparsable file gives an all-unset record with one message. Reads
/// the disk: call it from a background job.
std::optional<ConfigReadResult> project_config_read(const std::filesystem::path& folder,
                                                    const ConfigReadContext& context);

} // namespace quorv::config
