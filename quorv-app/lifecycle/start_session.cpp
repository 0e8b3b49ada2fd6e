/*
 * Picks what the first window of a launch continues. For a launch that names local files, the
 * remembered paths become candidates with their folders, the one holding the first file most
 * deeply wins, and that path is turned into a project, a saved session or a bare folder. When this
 * finds nothing or does not apply, the folderless session and then the last folder are tried. No
 * state is kept between calls, but project files and folders are looked up on disk.
 */
#include "quorv-app/lifecycle/start_session.h"

#include "quorv-app/instance/open_routing.h"
#include "quorv-backend/target.h"
#include "quorv-config/project/project_files.h"
#include "quorv-config/state/recent.h"
#include "quorv-editor/document/document_path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorv::app {

namespace {

std::size_t component_count(const std::string& path)
{
    std::size_t count = 0;
    for (const auto& part : std::filesystem::path(path)) {
        // The root and the empty part left by a trailing slash do not count: "/a/b" and "/a/b/"
        // both give 2, and "/" gives 0.
        if (!part.empty() && part != "/")
            ++count;
    }
    return count;
}

// The folders a project file lists (those of JSON projects; another kind counts as its own
// folder). Project files are small; a bigger one is not read.
std::vector<std::string> project_folders(const std::string& path)
{
    const std::filesystem::path base = std::filesystem::path(path).parent_path();
    // This fallback stands when the size cannot be read, the file is over 4 MiB or no folder list
    // comes back. A returned list replaces it, and an empty one then matches no file.
    std::vector<std::string> out{base.string()};
    std::error_code error;
    if (std::filesystem::file_size(path, error) > 4 * 1024 * 1024 || error)
        return out;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (const auto folders = config::project_folders_from_json(text.str(), base)) {
        out.clear();
        for (const config::ProjectFolder& folder : *folders)
            out.push_back(folder.path.string());
    }
    return out;
}

SessionCandidate candidate_of(const std::string& path, const config::StateRecord& state)
{
    SessionCandidate candidate{path, {}};
    if (path_is_project_file(path)) {
        candidate.folders = project_folders(path);
        return candidate;
    }
    if (const config::SessionEntry* session = config::state_find_session(state.sessions, path))
        candidate.folders = session->folders;
    // Added even without a saved session, so that a remembered folder can match on its own.
    candidate.folders.push_back(path);
    return candidate;
}

// A remembered folder or project found for the launch: its project, its session, or itself.
StartSessionChoice choice_for(const std::string& folder, const config::StateRecord& state,
                              bool folder_alone_allowed)
{
    if (path_is_project_file(folder))
        return {StartSessionChoice::Kind::Project, folder};
    // A session whose folder is no longer a directory falls through to the bare path or to no
    // choice.
    if (const config::SessionEntry* session = config::state_find_session(state.sessions, folder);
        session != nullptr && path_is_dir(session->folder))
        return {StartSessionChoice::Kind::Folder, session->folder};
    if (folder_alone_allowed)
        return {StartSessionChoice::Kind::FolderOnly, folder};
    return {};
}

} // namespace

std::optional<std::size_t> session_folder_depth(const SessionCandidate& candidate,
                                                const std::string& file,
                                                const std::string& resolved)
{
    // Empty means no match, which differs from 0, the depth of a match on "/".
    std::optional<std::size_t> depth;
    for (const std::string& folder : candidate.folders) {
        if (path_inside_folder(folder, file, resolved))
            depth = std::max(depth.value_or(0), component_count(folder));
    }
    return depth;
}

std::optional<std::string> best_session_folder(const std::string& file,
                                               std::span<const SessionCandidate> candidates)
{
    const std::string resolved = resolve_existing_prefix(file);
    std::optional<std::string> best;
    std::size_t best_depth = 0;
    for (const SessionCandidate& candidate : candidates) {
        const std::optional<std::size_t> depth = session_folder_depth(candidate, file, resolved);
        // Because of >=, depths 3, 4, 4 pick the third candidate.
        if (depth && (!best || *depth >= best_depth)) {
            best = candidate.path;
            best_depth = *depth;
        }
    }
    return best;
}

StartSessionChoice choose_start_session(const CommandLine& line, const StartTargets& targets,
                                        const config::StateRecord& state, bool restore_folder)
{
    const bool one_off = line.wait || line.read_stdin || line.add;
    // One folder, project file or remote path among the targets rules out the whole search by
    // file.
    const auto local_file = [](const OpenTarget& target) {
        return !backend::path_is_remote(std::filesystem::path(target.path)) &&
               !path_is_dir(target.path) && !path_is_project_file(target.path);
    };
    // std::all_of is true for an empty list, so the emptiness check is what keeps targets[0] valid
    // below.
    if (!line.targets.empty() && !one_off &&
        std::all_of(line.targets.begin(), line.targets.end(), local_file)) {
        std::vector<SessionCandidate> candidates;
        if (state.last)
            candidates.push_back(candidate_of(*state.last, state));
        for (const std::string& other : state.other_windows)
            candidates.push_back(candidate_of(other, state));
        std::error_code error;
        const std::filesystem::path first = std::filesystem::absolute(line.targets[0].path, error);
        const std::string file =
            editor::path_normalize(error ? line.targets[0].path : first.string());
        if (const std::optional<std::string> found = best_session_folder(file, candidates))
            return choice_for(*found, state, true);
    }
    // Comes before the last folder, so without targets a restorable folderless session wins over
    // state.last. With targets, active_document must be set.
    if (state.standalone && restore_folder && !one_off && line.diffs.empty() &&
        line.merges.empty() && targets.folders.empty() && !targets.project_file &&
        (line.targets.empty() || targets.active_document))
        return {StartSessionChoice::Kind::Folderless, {}};
    // Passing false means a last folder without a usable session is not opened alone, unlike one
    // found through a file.
    if (line.targets.empty() && !line.wait && !line.read_stdin && state.last)
        return choice_for(*state.last, state, false);
    return {};
}

} // namespace quorv::app
