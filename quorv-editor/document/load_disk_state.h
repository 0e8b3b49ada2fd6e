#pragma once

#include "quorv-editor/document/save.h"

#include <filesystem>
#include <optional>

namespace quorv::editor {

/// The state of the file at `path` now (following links); none when it cannot be read.
std::optional<DiskState> disk_state_of(const std::filesystem::path& path);

/// The file's new state when it differs from `recorded`: another modification time (two
/// absent times count as equal), or with equal times another size. None when it is unchanged
/// or cannot be read. Blocks on the file system or the host.
std::optional<DiskState> disk_state_changed(const std::filesystem::path& path,
                                            const DiskState& recorded);

} // namespace quorv::editor
