/*
 * Brings local paths to canonical form and compares paths part by part, so doubled slashes do not
 * matter. Comparing and stripping a prefix work on the text alone, while normalizing asks the file
 * system and falls back to the parent folder, then to the path as given.
 */
#include "quorv-editor/document/document_path.h"

#include "quorv-backend/target.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quorv::editor {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> canonical_of(const fs::path& path)
{
    std::error_code error;
    fs::path out = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return out.string();
}

// A leading slash is a part of its own, and empty and dot parts are dropped: "/a//./b/" gives "/",
// "a", "b". Two dots stay, so "a/../b" does not equal "b".
std::vector<std::string> components(std::string_view path)
{
    std::vector<std::string> out;
    if (path.starts_with('/'))
        out.emplace_back("/");
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".")
            out.emplace_back(part);
        pos = end + 1;
    }
    return out;
}

} // namespace

bool path_equal(std::string_view a, std::string_view b)
{
    return components(a) == components(b);
}

std::optional<std::string> path_strip_prefix(std::string_view path, std::string_view folder)
{
    const std::vector<std::string> whole = components(path);
    const std::vector<std::string> lead = components(folder);
    // Whole parts are compared, so /ab is not below /a. Equal paths give an empty rest, not none.
    if (lead.size() > whole.size() || !std::equal(lead.begin(), lead.end(), whole.begin()))
        return std::nullopt;
    std::string rest;
    for (std::size_t k = lead.size(); k < whole.size(); ++k) {
        if (!rest.empty())
            rest += '/';
        rest += whole[k];
    }
    return rest;
}

std::string path_normalize(const std::string& path)
{
    const fs::path given(path);
    if (backend::remote_path_target(given))
        return path;
    if (std::optional<std::string> canonical = canonical_of(given))
        return *canonical;
    const fs::path name = given.filename();
    const fs::path parent = given.parent_path();
    // Without a real file name or a parent there is nothing to join, so the path stays as given.
    if (name.empty() || name == "." || name == ".." || parent.empty())
        return path;
    if (backend::remote_path_target(parent))
        return (parent / name).string();
    if (std::optional<std::string> canonical = canonical_of(parent))
        return (fs::path(*canonical) / name).string();
    return path;
}

} // namespace quorv::editor
