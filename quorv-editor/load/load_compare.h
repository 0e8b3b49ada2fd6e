#pragma once

#include "quorv-core/editing/edit.h"
#include "quorv-core/result.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/load/load.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorv::editor {

/// A file's whole text for a comparison. Files above 16 MiB are refused with
/// "editor-large-cannot-compare" before they are read (and so is a text that turned out
/// large); binary files with "editor-open-binary". Runs on a background thread.
Result<std::string> doc_load_for_compare(const std::filesystem::path& path,
                                         const search::TextEncoding& hint,
                                         const LoadEnvironment& environment = {});

/// An open document's file read again from disk.
struct ReloadRequest {
    std::filesystem::path path;
    /// The document's encoding: the hint of the load.
    search::TextEncoding encoding;
    /// The encoding the user picked, which the file is decoded with instead.
    std::optional<search::TextEncoding> forced;
    /// The document's text when it is a rope: the base of the line diff.
    std::optional<core::Rope> current;
};

struct ReloadResult {
    LoadResult loaded;
    std::filesystem::path path;
    /// Whole-line edits from the current text to the reloaded one (empty when they are
    /// equal); none when the reload is not a rope, is lossy or binary, or had no base.
    std::optional<std::vector<core::Edit>> diff;
};

/// Reloads a document's file, with a line diff against its current rope text so that the
/// reload can be applied as edits. Runs on a background thread.
ReloadResult doc_reload_with_diff(const ReloadRequest& request,
                                  const LoadEnvironment& environment = {});

} // namespace quorv::editor
