#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::config {

class JsonValue;

/// The project files a workspace can be opened from, told apart by extension.
enum class ProjectFileKind : std::uint8_t {
    OwnProject,
    CodeWorkspace,
    SublimeProject,
    IntellijProject,
};

/// Whether a listed folder needs the user's consent before it is opened: a project file is
/// often downloaded, so it must not pick an SSH host or a folder elsewhere on the disk unseen.
enum class ProjectFolderReach : std::uint8_t {
    Inside,
    Outside,
    Remote,
};

/// One folder listed by a project file: a local path or the local form of a remote path, an
/// optional display name, and where it lies relative to the project file's directory.
struct ProjectFolder {
    std::filesystem::path path;
    std::optional<std::string> name;
    ProjectFolderReach reach = ProjectFolderReach::Inside;
    friend bool operator==(const ProjectFolder&, const ProjectFolder&) = default;
};

/// The kind of a project file by its extension (any ASCII case); none for other files.
std::optional<ProjectFileKind> project_file_kind(const std::filesystem::path& path);

/// The most folders taken from one project file; a window of more is of no use to anyone, and
/// each costs file-system work.
inline constexpr std::size_t project_folders_max = 1000;

/// The folders of a JSON project file (own project, code workspace, sublime project) whose
/// directory is `base`, the first `project_folders_max` usable ones; none when the text is
/// unusable or lists no usable folder.
std::optional<std::vector<ProjectFolder>>
project_folders_from_json(std::string_view text, const std::filesystem::path& base);

/// One element of "folders"; none when it is skipped.
std::optional<ProjectFolder> project_folder_from_entry(const JsonValue& entry,
                                                       const std::filesystem::path& base);

/// Decodes %XX escapes; none for a bad escape, an escaped control character (NUL included) or
/// a result that is not UTF-8.
std::optional<std::string> uri_percent_decode(std::string_view text);

/// The content roots outside `project` named by the module files of an IntelliJ modules list
/// (.idea/modules.xml or an .ipr file), each once, all marked outside. Module files are read
/// only inside the project folder and up to 4 MiB; XML with a document type is refused.
/// Reads the disk: call it from a background job.
std::vector<ProjectFolder> idea_module_roots(std::string_view modules_text,
                                             const std::filesystem::path& project);

/// The values of `attribute` on every `element` of an XML text, in document order; none when
/// the text is not well-formed, has a document type declaration or exceeds 4 MiB.
std::optional<std::vector<std::string>>
xml_attribute_values(std::string_view text, std::string_view element, std::string_view attribute);

/// Replaces $PROJECT_DIR$ and then $MODULE_DIR$ with the two directories.
std::string idea_expand_macros(std::string_view text, const std::filesystem::path& project,
                               const std::filesystem::path& module);

/// Drops "." components and resolves ".." against the preceding name, without the disk.
std::filesystem::path path_normalize(const std::filesystem::path& path);

/// True when `path` is `folder` or lies below it, component by component.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace quorv::config
