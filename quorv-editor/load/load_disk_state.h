#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/load/load.h"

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

/// Whether the document's file differs from the state recorded when it was read or saved;
/// records the new state and sets `disk_conflict` when it does. A document already marked
/// answers yes at once; one without a path, or whose file cannot be read, answers no. Runs on
/// the event-loop thread (a remote file is asked through its connection).
bool doc_disk_changed(Document& doc);

/// Records the file's current state without reporting anything, and clears `disk_conflict`.
void doc_refresh_disk_state(Document& doc);

} // namespace quorv::editor
