#pragma once

#include "quorv-backend/metadata.h"
#include "quorv-core/result.h"
#include "quorv-editor/load/load.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorv::editor {

/// Files the editor shows in a view of their own instead of as text; numbered as the open
/// outcome's tags.
enum class PlaceholderFileKind : std::uint8_t {
    Image = 3,
    Workbook = 4,
    Docx = 5,
    Epub = 6,
    Media = 8,
};

/// A file classified by its name as one shown in its own view.
struct PlaceholderFile {
    PlaceholderFileKind kind = PlaceholderFileKind::Image;
    /// Absent when the file's metadata could not be read.
    std::optional<backend::FileTime> modified;
    /// Media files only, when the metadata could be read.
    std::optional<std::uint64_t> size;
};

/// What opening a path gives: text (a rope or a large text, told apart by the text's form),
/// why it is not text, or a file for another view.
using OpenOutcome = std::variant<LoadedText, Failure, PlaceholderFile>;

/// The open outcome's tag: 0 rope, 1 large text, 2 error, 3 to 8 the placeholder kinds.
std::uint8_t open_outcome_tag(const OpenOutcome& outcome);

/// Sorts out files shown in their own views by name, and loads everything else as text.
/// `force_text` loads any file as text (binary allowed); `forced` reopens with that encoding.
/// `metadata_path` gives the modification time of the placeholders. Never fails: load
/// failures are the outcome's `Failure`, as `LoadResult` describes them. Runs on a background
/// thread.
OpenOutcome doc_classify_and_load(bool force_text, const std::filesystem::path& path,
                                  const std::filesystem::path& metadata_path,
                                  const std::optional<search::TextEncoding>& forced,
                                  const std::shared_ptr<LoadProgress>& progress,
                                  const LoadEnvironment& environment = {});

/// The extension of a path's last component: none for "..", for a name without ".", for a
/// name whose only "." is its first character, and for an extension that is not UTF-8.
std::optional<std::string> path_file_extension(const std::filesystem::path& path);

/// What a failed open shows: the I/O error's text (or the loader's own message),
/// "editor-open-binary", or "editor-open-too-large" with `size` in MiB and `limit` 4 (GiB).
Failure open_error_text(const Failure& failure);

/// A byte count for people: "editor-size-bytes" (plural by `count`) below 1,000, else a
/// decimal size with one digit and a unit that is not translated ("1.5 MB").
Failure format_byte_size(std::uint64_t bytes);

} // namespace quorv::editor
