#include "quorv-editor/git/path_ancestors.h"

#include <algorithm>

namespace quorv::editor {

namespace {

bool is_below(const std::filesystem::path& path, const std::filesystem::path& root)
{
    auto mismatch = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return mismatch.first == root.end() && mismatch.second != path.end();
}

} // namespace

std::vector<std::filesystem::path> path_ancestors_within(const std::filesystem::path& start,
                                                         const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> out;
    std::filesystem::path candidate = start;
    while (is_below(candidate, root)) {
        out.push_back(candidate);
        std::filesystem::path parent = candidate.parent_path();
        if (parent == candidate || parent.empty())
            break;
        candidate = parent;
    }
    return out;
}

} // namespace quorv::editor
