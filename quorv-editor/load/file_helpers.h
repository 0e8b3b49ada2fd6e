#pragma once

#include "quorv-backend/io_error.h"

#include <filesystem>

namespace quorv::editor {

/// Removes a local file (a missing one counts as removed), then its folder when that is left
/// empty; failing to remove the folder is not an error.
backend::IoResult<void> remove_file_and_empty_dir(const std::filesystem::path& path);

/// Whether a local file is larger than 16 MiB (too large for a rope); false for remote paths
/// and for files whose metadata cannot be read.
bool path_is_large_local_file(const std::filesystem::path& path);

} // namespace quorv::editor
