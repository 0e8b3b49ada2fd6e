#pragma once

#include "quorv-backend/metadata.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/guarded.h"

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
/// The most section patterns one file compiles, and the most pattern text they may hold. A
/// section whose pattern would pass either budget never matches.
inline constexpr std::size_t editorconfig_compiled_max = 256;
inline constexpr std::size_t editorconfig_compiled_text_max = 256 * 1024;

/// One section: the regular expression of its glob (compiled only when a path could match it)
/// and the properties it sets.
struct EditorConfigSection {
    /// The anchored expression, matched in linear time.
    std::string regex;
    /// Text that every matching path ends with; paths without it never need the pattern.
    std::string suffix;
    /// (smaller, larger) bounds of each numeric range, in order of appearance.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    std::vector<std::pair<std::string, std::string>> properties;
};

/// The compiled patterns of one file's sections, made on first use and kept. Several threads
/// may match against the same file at once.
class EditorConfigPatterns {
public:
    explicit EditorConfigPatterns(std::size_t sections);

    /// The pattern of section `index`, compiled now if it was not yet; null when it does not
    /// compile or the file's budget is spent.
    std::shared_ptr<const re2::RE2> find_or_compile(std::size_t index,
                                                    const EditorConfigSection& section);
    std::size_t compiled_count() const;

private:
    struct State {
        std::vector<std::shared_ptr<const re2::RE2>> patterns;
        std::vector<bool> tried;
        std::size_t compiled = 0;
        std::size_t text = 0;
    };
    Guarded<State> m_state;
};

/// A parsed .editorconfig. Sections that set no known property are left out: they change
/// nothing.
struct EditorConfigFile {
    std::filesystem::path directory;
    std::vector<EditorConfigSection> sections;
    bool root = false;
    std::unique_ptr<EditorConfigPatterns> patterns;
};

/// Translates a section glob into a regular expression (without anchors) and collects the
/// numeric ranges it holds.
std::string editorconfig_glob_to_regex(std::string_view glob,
                                       std::vector<std::pair<std::int64_t, std::int64_t>>& ranges);

/// Parses the text of one .editorconfig file. Compiles nothing.
EditorConfigFile editorconfig_parse(std::string_view text, std::filesystem::path directory);

/// Whether section `index` of `file` applies to a path relative to the file's folder
/// ("/"-joined). Compiles the section's pattern on first need.
bool editorconfig_section_matches(const EditorConfigFile& file, std::size_t index,
                                  std::string_view relative);

/// Parsed .editorconfig files by path, reused while the file's size, modification time and
/// identity stay the same. Bounded by a number of files and an estimate of their memory; the
/// least recently used file goes first. Thread-safe.
class EditorConfigCache {
public:
    explicit EditorConfigCache(std::size_t max_files = 64, std::size_t max_bytes = 32 << 20);

    std::shared_ptr<const EditorConfigFile> find(const std::filesystem::path& path,
                                                 const backend::BackendMetadata& metadata);
    void insert(const std::filesystem::path& path, const backend::BackendMetadata& metadata,
                std::shared_ptr<const EditorConfigFile> file);
    std::size_t file_count() const;

private:
    struct Entry {
        std::filesystem::path path;
        backend::BackendMetadata metadata;
        std::shared_ptr<const EditorConfigFile> file;
        std::size_t bytes = 0;
        std::uint64_t used = 0;
    };
    struct State {
        std::vector<Entry> entries;
        std::size_t bytes = 0;
        std::uint64_t clock = 0;
    };
    std::size_t m_max_files;
    std::size_t m_max_bytes;
    Guarded<State> m_state;
};

/// The settings for a local or remote file path, from the .editorconfig files in the folders
/// above it (nearest last applied). Never fails: unreadable files are skipped. Blocks on the
/// file system or the host. The first form keeps parsed files in a cache shared by the process.
EditorConfigSettings editorconfig_for_path(const std::filesystem::path& path);
EditorConfigSettings editorconfig_for_path(const std::filesystem::path& path,
                                           EditorConfigCache& cache);

} // namespace quorv::editor
