#pragma once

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

/// The .editorconfig settings that apply to one file; every field starts unset.
struct EditorConfigSettings {
    /// `tab`: indent_size = tab.
    struct IndentSize {
        std::optional<std::uint64_t> number;
        bool tab = false;
        friend bool operator==(const IndentSize&, const IndentSize&) = default;
    };
    std::optional<std::uint64_t> tab_width;
    /// Unset when neither field is set.
    IndentSize indent_size;
    /// 0 tab, 1 space, 2 unset.
    std::uint8_t indent_style = 2;
    /// 0 false, 1 true, 2 unset.
    std::uint8_t trim_trailing_whitespace = 2;
    std::uint8_t insert_final_newline = 2;
    /// 0 lf, 1 crlf, 2 cr, 255 unset.
    std::uint8_t end_of_line = 255;

    friend bool operator==(const EditorConfigSettings&, const EditorConfigSettings&) = default;
};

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
