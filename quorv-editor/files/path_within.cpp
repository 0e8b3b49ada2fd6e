/*
 * Decides whether one path lies at or below another by comparing whole components. path_is_within
 * first checks that both paths are local or both on the same host, then resolves each and compares
 * the results. The comparison itself is purely lexical, so other callers must normalise both paths
 * first.
 */
#include "quorv-editor/files/path_within.h"

#include "quorv-backend/target.h"

#include <system_error>

namespace quorv::editor {

namespace {

// Components without the empty one a trailing separator leaves.
std::filesystem::path::const_iterator last_real(const std::filesystem::path& path)
{
    auto end = path.end();
    // "/p/a/" iterates as "/", "p", "a" and an empty component, which is dropped here. "/" has no
    // relative part, so its single component stays.
    if (path.has_relative_path() && !path.has_filename())
        --end;
    return end;
}

} // namespace

std::filesystem::path path_resolved_or_given(const std::filesystem::path& path)
{
    if (const std::optional<backend::RemoteSplit> split = backend::remote_path_split(path))
        return backend::remote_path_build(split->target.text(), split->host_path);
    // The part that exists is resolved, the rest taken as written, so a file about to be made
    // compares like its folder.
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        return path.lexically_normal();
    return resolved;
}

bool path_starts_with_components(const std::filesystem::path& path,
                                 const std::filesystem::path& base)
{
    auto p = path.begin();
    const auto p_end = last_real(path);
    const auto b_end = last_real(base);
    // If `base` runs out first the path matches, so equal paths and an empty `base` give true. If
    // `path` runs out first, as "/p" does against "/p/a", the answer is false.
    for (auto b = base.begin(); b != b_end; ++b, ++p) {
        if (p == p_end || *p != *b)
            return false;
    }
    return true;
}

bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& base)
{
    const std::optional<backend::RemoteTarget> path_target = backend::remote_path_target(path);
    const std::optional<backend::RemoteTarget> base_target = backend::remote_path_target(base);
    if (path_target.has_value() != base_target.has_value())
        return false;
    if (path_target && !(*path_target == *base_target))
        return false;
    return path_starts_with_components(path_resolved_or_given(path), path_resolved_or_given(base));
}

} // namespace quorv::editor
