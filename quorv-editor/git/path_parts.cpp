#include "quorv-editor/git/path_parts.h"

namespace quorv::editor {

std::optional<std::vector<std::filesystem::path>>
path_components_below(const std::filesystem::path& root, const std::filesystem::path& path)
{
    auto p = path.begin();
    auto skip_empty = [&] {
        while (p != path.end() && p->empty())
            ++p;
    };
    for (const std::filesystem::path& part : root) {
        if (part.empty())
            continue;
        skip_empty();
        if (p == path.end() || *p != part)
            return std::nullopt;
        ++p;
    }
    std::vector<std::filesystem::path> rest;
    for (; p != path.end(); ++p) {
        if (!p->empty())
            rest.push_back(*p);
    }
    return rest;
}

} // namespace quorv::editor
