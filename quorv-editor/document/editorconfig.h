#pragma once

#include "quorv-core/editing/document.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace re2 {
class RE2;
}

namespace quorv::editor {

/// The settings live in the document record, which the text core reads.
using EditorConfigSettings = core::EditorConfigSettings;

/// The longest section glob that is compiled; a longer one never matches.
inline constexpr std::size_t editorconfig_glob_max = 4096;
/// A larger .editorconfig file is skipped.
inline constexpr std::uint64_t editorconfig_file_max = 1024 * 1024;

/// One section's compiled pattern, matched in linear time.
struct EditorConfigSection {
    std::shared_ptr<const re2::RE2> pattern;
    /// (smaller, larger) bounds of each numeric range, in order of appearance.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    std::vector<std::pair<std::string, std::string>> properties;
};

struct EditorConfigFile {
    std::filesystem::path directory;
    std::vector<EditorConfigSection> sections;
    bool root = false;
};

/// Translates a section glob into a regular expression (without anchors) and collects the
/// numeric ranges it holds.
std::string editorconfig_glob_to_regex(std::string_view glob,
                                       std::vector<std::pair<std::int64_t, std::int64_t>>& ranges);

/// Parses the text of one .editorconfig file.
EditorConfigFile editorconfig_parse(std::string_view text, std::filesystem::path directory);

/// Whether a section applies to a path relative to its file's folder ("/"-joined).
bool editorconfig_section_matches(const EditorConfigSection& section, std::string_view relative);

/// The settings for a local or remote file path, from the .editorconfig files in the folders
/// above it (nearest last applied). Never fails: unreadable files are skipped. Blocks on the
/// file system or the host.
EditorConfigSettings editorconfig_for_path(const std::filesystem::path& path);

} // namespace quorv::editor
