/*
 * Finds the repositories around a path and converts paths and URLs to and from the text git uses.
 * git_nested_repo_flags is the shared test for "is a repository": git_repositories_in_folder
 * applies it to a folder's children and git_enclosing_repository to a path and its ancestors.
 * git_outer_repository repeats the enclosing search and follows git folders to climb from a
 * submodule to its superproject. File system errors on this path count as "no repository" and are
 * not reported. The remaining functions work on text alone or read the environment, and none keeps
 * state between calls.
 */
#include "quorv-editor/git/discover/discover.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/host_path.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-backend/target.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/git/discover/git_dir.h"
#include "quorv-editor/git/path_parts.h"
#include "quorv-editor/process/output_text.h"

#include <algorithm>
#include <cstdlib>

namespace quorv::editor {

namespace {

// Counts the entries taken from the listing, not the repositories found, so plain files and
// unreadable entries use it up too.
constexpr std::size_t folder_entry_limit = 4096;

// Resolves links and ".." so that two spellings of one folder can be compared. A remote path is
// returned unchanged because std::filesystem would look it up on this machine; a path that cannot
// be resolved also comes back as given.
std::filesystem::path normalized(const std::filesystem::path& path)
{
    if (backend::path_is_remote(path))
        return path;
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical;
}

} // namespace

bool path_is_local(const std::filesystem::path& path)
{
    return !backend::remote_path_target(path).has_value();
}

// A leading "-" could be taken for an option on git's command line, and "." and ".." name folders
// that already exist. Both kinds of slash are refused on every platform.
bool git_clone_folder_name_valid(std::string_view text)
{
    if (text.empty() || text.starts_with('-') || text.find('/') != std::string_view::npos ||
        text.find('\\') != std::string_view::npos)
        return false;
    return text != "." && text != "..";
}

std::optional<std::string> git_clone_folder_name_from_url(std::string_view url)
{
    url = trim_output(url);
    // Trailing separators go first, otherwise the part after the last one would be empty:
    // "C:\src\tool\" has to give "tool".
    while (!url.empty() && (url.back() == '/' || url.back() == '\\'))
        url.remove_suffix(1);
    // The colon counts as a separator for the short form without a slash: "host:project.git" is
    // cut after the colon, leaving "project.git".
    const std::size_t cut = url.find_last_of("/\\:");
    std::string_view name = cut == std::string_view::npos ? url : url.substr(cut + 1);
    // One suffix is removed, so "repo.git.git" gives "repo.git". A bare ".git" becomes empty and
    // is refused by the check below.
    if (name.size() > 3 && name.ends_with(".git"))
        name.remove_suffix(4);
    if (!git_clone_folder_name_valid(name))
        return std::nullopt;
    return std::string(name);
}

std::vector<bool> git_nested_repo_flags(std::span<const std::filesystem::path> folders)
{
    // Folder k owns probes 2k and 2k+1, and the loop below relies on the answers coming back in
    // that order.
    std::vector<std::filesystem::path> probes;
    probes.reserve(folders.size() * 2);
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path dot_git = backend::path_join(folder, ".git");
        probes.push_back(dot_git);
        probes.push_back(backend::path_join(dot_git, "HEAD"));
    }
    const std::vector<backend::IoResult<backend::BackendMetadata>> found =
        backend::backend_metadata_many(probes);
    std::vector<bool> flags;
    for (std::size_t k = 0; k < folders.size(); ++k) {
        const auto& dot_git = found[2 * k];
        const auto& head = found[2 * k + 1];
        // A ".git" that is not a folder counts without being read. A ".git" folder needs a HEAD
        // file, so an empty one does not make a repository.
        flags.push_back((dot_git && dot_git->kind != backend::FileKind::Directory) ||
                        (head && head->kind == backend::FileKind::File));
    }
    return flags;
}

std::vector<std::filesystem::path> git_repositories_in_folder(const std::filesystem::path& folder)
{
    struct Candidate {
        std::filesystem::path path;
        // Lower-cased name used for sorting. Replacing invalid UTF-8 here does no harm, because
        // the path keeps the original name.
        std::string key;
    };
    std::vector<Candidate> candidates;
    // A folder that cannot be listed gives no candidates, but the enclosing repository is still
    // looked up further down.
    if (backend::IoResult<backend::DirEntries> entries = backend::backend_read_dir(folder)) {
        std::size_t seen = 0;
        while (seen < folder_entry_limit) {
            std::optional<backend::IoResult<backend::DirEntry>> entry = entries->next();
            if (!entry)
                break;
            ++seen;
            if (!*entry)
                continue;
            // Links are kept because they may lead to a repository folder; the flags decide that
            // later.
            if ((*entry)->kind == backend::FileKind::Directory ||
                (*entry)->kind == backend::FileKind::Symlink)
                candidates.push_back(
                    Candidate{backend::path_join(folder, (*entry)->name),
                              core::unicode_to_lower(backend::lossy_utf8((*entry)->name))});
        }
    }
    // Has the same order and length as candidates, so flags[k] belongs to candidates[k].
    // Collecting first allows a single batch of look-ups.
    std::vector<std::filesystem::path> paths;
    for (const Candidate& candidate : candidates)
        paths.push_back(candidate.path);
    const std::vector<bool> flags = git_nested_repo_flags(paths);
    std::vector<Candidate> kept;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (flags[k])
            kept.push_back(std::move(candidates[k]));
    }
    // Names that differ only in case have equal keys and stay in listing order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
    std::vector<std::filesystem::path> out;
    // Added outside the sort so that it stays first. It is the folder itself when that is a
    // repository.
    if (std::optional<std::filesystem::path> enclosing = git_enclosing_repository(folder))
        out.push_back(*enclosing);
    for (Candidate& candidate : kept)
        out.push_back(std::move(candidate.path));
    return out;
}

std::optional<std::filesystem::path> git_enclosing_repository(const std::filesystem::path& path)
{
    const bool remote = backend::path_is_remote(path);
    std::vector<std::filesystem::path> chain;
    std::filesystem::path current = path;
    while (true) {
        // Going up from a remote path ends in the local-looking folders of its prefix; stopping
        // here keeps them from being probed on this machine.
        if (remote && !backend::path_is_remote(current))
            break;
        chain.push_back(current);
        std::filesystem::path parent = current.parent_path();
        // A root is its own parent, and a relative path runs out into an empty one; either ends
        // the climb.
        if (parent.empty() || parent == current)
            break;
        current = std::move(parent);
    }
    const std::vector<bool> flags = git_nested_repo_flags(chain);
    // The chain runs from the path upwards, so the first hit is the nearest repository.
    for (std::size_t k = 0; k < chain.size(); ++k) {
        if (flags[k])
            return chain[k];
    }
    return std::nullopt;
}

std::filesystem::path git_outer_repository(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    for (;;) {
        // The search starts at the parent because current is itself a repository and would be
        // found again. Each round therefore moves strictly upwards and the loop ends.
        std::filesystem::path parent = current.parent_path();
        if (parent.empty() || parent == current)
            return current;
        std::optional<std::filesystem::path> enclosing = git_enclosing_repository(parent);
        if (!enclosing)
            return current;
        std::optional<std::filesystem::path> common = git_common_dir(current);
        if (!common)
            return current;
        const std::filesystem::path holder = normalized(backend::path_join(*enclosing, ".git"));
        // For "super/Lib" as a submodule, the git folder is "super/.git/modules/Lib", below
        // "super/.git", so the climb goes on from "super". A separate repository in "super/nested"
        // has its own ".git" there and is returned as it is.
        if (!path_components_below(holder, normalized(*common)))
            return current;
        current = *enclosing;
    }
}

std::string git_path_argument(const std::filesystem::path& repository,
                              const std::filesystem::path& path)
{
    std::optional<backend::RemoteSplit> repo = backend::remote_path_split(repository);
    std::optional<backend::RemoteSplit> file = backend::remote_path_split(path);
    if (repo && file && repo->target == file->target) {
        const backend::HostOsKind os = backend::remote_host_os(file->target);
        // Windows conversion is tried only with a connection, and its result decides. Without one,
        // or when the path has no Windows form, the host path is passed unchanged.
        if (os != backend::HostOsKind::NoConnection) {
            if (std::optional<std::string> windows = backend::host_path_to_windows(file->host_path))
                return *windows;
        }
        return file->host_path;
    }
    return backend::lossy_utf8(path.string());
}

std::optional<std::filesystem::path> env_home_dir()
{
    // A HOME that is set but empty gives an empty path, not none.
    if (const char* home = std::getenv("HOME"))
        return std::filesystem::path(home);
    return std::nullopt;
}

std::optional<WslUncPath> wsl_unc_path_parse(std::string_view text)
{
    // The views in rest and parts point into this copy, so it must outlive them and stay unchanged
    // after the replacement.
    std::string unified(text);
    std::replace(unified.begin(), unified.end(), '/', '\\');
    std::string_view rest = unified;
    std::string prefix;
    // The long prefix is tested first because it also begins with the two backslashes of the short
    // one.
    if (rest.starts_with("\\\\?\\UNC\\"))
        prefix = "\\\\?\\UNC\\";
    else if (rest.starts_with("\\\\"))
        prefix = "\\\\";
    else
        return std::nullopt;
    rest.remove_prefix(prefix.size());
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    // Empty parts are kept for now: "wsl$\Arch\\etc\" splits into "wsl$", "Arch", "", "etc" and
    // "". The loops below skip them.
    while (pos <= rest.size()) {
        std::size_t end = rest.find('\\', pos);
        if (end == std::string_view::npos)
            end = rest.size();
        parts.push_back(rest.substr(pos, end - pos));
        pos = end + 1;
    }
    if (parts.empty() ||
        !(core::ascii_lower(parts[0]) == "wsl$" || core::ascii_lower(parts[0]) == "wsl.localhost"))
        return std::nullopt;
    std::size_t k = 1;
    while (k < parts.size() && parts[k].empty())
        ++k;
    // A server without a distribution, as in "\\wsl$\", is not a usable path.
    if (k == parts.size())
        return std::nullopt;
    WslUncPath out;
    // The server name keeps the case it was written in, although it was compared without regard to
    // case; slashes have already become backslashes.
    out.unc_root = prefix + std::string(parts[0]) + "\\";
    out.distribution = std::string(parts[k]);
    for (++k; k < parts.size(); ++k) {
        if (parts[k].empty())
            continue;
        out.path += "/";
        out.path += parts[k];
    }
    if (out.path.empty())
        out.path = "/";
    return out;
}

} // namespace quorv::editor
