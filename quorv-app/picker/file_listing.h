#pragma once

#include "quorv-app/picker/picker.h"

#include <cstddef>
#include <memory>
#include <string>

// The list of files quick open searches: a walk of the workspace folder on a background job.
// It stands in for the workspace search index, which is to feed the picker through the same
// record once it exists.
namespace quorv::app {

struct WindowState;

/// At most this many files are listed.
inline constexpr std::size_t picker_file_cap = 200000;

/// Walks `root` for its regular files, without following links and without the version
/// control and dependency folders (".git", ".hg", ".svn", "node_modules"); paths relative to
/// the root in walk order, sorted by the caller's scoring. Blocking: runs on a job.
PickerFileIndex list_workspace_files(const std::string& root, std::size_t cap = picker_file_cap);

/// Starts the listing job of `root`; its result reaches `picker_files_listed` on the event
/// loop. A remote root is not walked: its index is an empty one marked failed.
void start_file_listing(WindowState& window, const std::string& root);

/// A finished listing: kept for the window's root and shown by an open file picker.
void picker_files_listed(WindowState& window, std::shared_ptr<const PickerFileIndex> files);

} // namespace quorv::app
