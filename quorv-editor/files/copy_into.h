#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-core/cancel_token.h"
#include "quorv-core/guarded.h"
#include "quorv-editor/files/copy_names.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quorv::editor {

/// What the copy job is doing, for the interface to show.
struct CopyProgressState {
    /// The display name of the item being copied.
    std::string item;
    bool is_file = false;
    /// The item's own size as its metadata gives it.
    std::uint64_t total = 0;
    std::uint64_t done = 0;
};

/// The progress of one copy, shared by the copy job and the interface: the interface reads
/// `state` under its lock and cancels through `cancel`.
struct CopyProgress {
    Guarded<CopyProgressState> state;
    CancelToken cancel;
    /// Called on the copying thread after each chunk, outside the lock, so that the interface
    /// can wake up and repaint; may be empty.
    std::function<void()> changed;
};

/// Copies a file, or a folder with everything below it, to `destination` (which must not
/// exist), locally or on one host, counting bytes into the progress record. A cancelled copy
/// removes what it made and fails with kind interrupted; any other failure leaves what was
/// copied. Blocks: run it on a background thread.
backend::IoResult<void> copy_item_with_progress(const std::filesystem::path& source,
                                                const std::filesystem::path& destination,
                                                CopyProgress& progress);

/// Copies `source` into `folder` under a free name (see `paste_copy_name`) and returns the new
/// path. Refuses, with kind invalid input, a source without a proper name
/// ("editor-paste-cannot-copy") and a folder pasted into itself or a folder below it
/// ("editor-paste-into-itself"). Blocks: run it on a background thread.
backend::IoResult<std::filesystem::path> paste_copy_into_folder(const std::filesystem::path& source,
                                                                const std::filesystem::path& folder,
                                                                const CopyNameTemplate& localised,
                                                                CopyProgress& progress);

} // namespace quorv::editor
