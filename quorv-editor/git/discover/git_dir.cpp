/*
 * Reads a repository's git folder through the backend, without starting git. git_dir_of finds that
 * folder from a ".git" folder or pointer file; git_common_dir and git_repo_state both start from
 * its answer and return nothing, or an empty state, when it finds none. Relative pointers go
 * through path_join_host, so they are resolved on the host that holds the repository.
 */
#include "quorv-editor/git/discover/git_dir.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/target.h"
#include "quorv-editor/process/output_text.h"

#include <array>

namespace quorv::editor {

backend::IoResult<std::string> path_read_to_string(const std::filesystem::path& path)
{
    QUORV_TRY(std::string bytes, backend::backend_read_file(path));
    // The lossy conversion changes the text only where it is invalid, so any difference means
    // invalid UTF-8.
    if (backend::lossy_utf8(bytes) != bytes)
        return backend::IoError(backend::IoErrorKind::InvalidData).to_failure();
    return bytes;
}

std::filesystem::path path_join_host(const std::filesystem::path& base, std::string_view text)
{
    if (backend::path_is_remote(base)) {
        if (std::optional<std::filesystem::path> resolved =
                backend::remote_path_resolve(base, text))
            return *resolved;
    }
    // With a local base, an absolute text replaces the base altogether. A remote text that could
    // not be resolved also ends up here.
    return base / std::filesystem::path(text);
}

std::optional<std::filesystem::path> git_dir_of(const std::filesystem::path& folder)
{
    const std::filesystem::path dot_git = backend::path_join(folder, ".git");
    backend::IoResult<backend::BackendMetadata> meta = backend::backend_metadata(dot_git);
    if (meta && meta->kind == backend::FileKind::Directory)
        return dot_git;
    // A missing ".git" shows up here as a failed read. The folder a pointer names is not checked
    // for existence.
    backend::IoResult<std::string> text = path_read_to_string(dot_git);
    if (!text)
        return std::nullopt;
    std::string_view content = trim_output(*text);
    constexpr std::string_view marker = "gitdir:";
    if (!content.starts_with(marker))
        return std::nullopt;
    return path_join_host(folder, trim_output(content.substr(marker.size())));
}

std::optional<std::filesystem::path> git_common_dir(const std::filesystem::path& folder)
{
    std::optional<std::filesystem::path> git_dir = git_dir_of(folder);
    if (!git_dir)
        return std::nullopt;
    backend::IoResult<std::string> common =
        path_read_to_string(backend::path_join(*git_dir, "commondir"));
    // The main git folder normally has no "commondir" and is then itself the shared one; any other
    // read failure is treated the same way.
    if (!common)
        return git_dir;
    return path_join_host(*git_dir, trim_output(*common));
}

GitRepoState git_repo_state(const std::filesystem::path& folder)
{
    std::optional<std::filesystem::path> git_dir = git_dir_of(folder);
    if (!git_dir)
        return {};
    struct Marker {
        std::string_view name;
        bool directory;
        GitOperation operation;
    };
    // The order is the priority, as the first match wins. A rebase can leave other markers beside
    // its own folder, so its two folders come first.
    constexpr std::array<Marker, 5> markers = {{
        {"rebase-merge", true, GitOperation::Rebase},
        {"rebase-apply", true, GitOperation::Rebase},
        {"MERGE_HEAD", false, GitOperation::Merge},
        {"CHERRY_PICK_HEAD", false, GitOperation::CherryPick},
        {"REVERT_HEAD", false, GitOperation::Revert},
    }};
    std::vector<std::filesystem::path> paths;
    for (const Marker& marker : markers)
        paths.push_back(backend::path_join(*git_dir, marker.name));
    std::vector<backend::IoResult<backend::BackendMetadata>> found =
        backend::backend_metadata_many(paths);
    GitRepoState state{git_dir, std::nullopt};
    for (std::size_t k = 0; k < markers.size() && k < found.size(); ++k) {
        if (!found[k])
            continue;
        // The kind has to fit as well as the name: a folder called MERGE_HEAD or a plain file
        // called "rebase-merge" is passed over.
        if ((found[k]->kind == backend::FileKind::Directory) == markers[k].directory) {
            state.operation = markers[k].operation;
            break;
        }
    }
    return state;
}

} // namespace quorv::editor
