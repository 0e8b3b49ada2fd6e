/*
 * Finds a path that nothing occupies by asking the backend about one candidate name after another.
 * For pasted items the name is first split, so that a copy's number can go between stem and
 * extension; for branch folders the number simply goes at the end. Neither search creates or
 * reserves anything, so the answer describes the moment of the check and the caller has to use it
 * promptly.
 */
#include "quorv-editor/files/copy_names.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/target.h"

#include <algorithm>

namespace quorv::editor {

namespace {

bool name_taken(const std::filesystem::path& path)
{
    return backend::backend_symlink_metadata(path).ok();
}

std::string fill_template(std::string_view formatted, const NameParts& parts)
{
    std::string out;
    for (const char c : formatted) {
        // One pass over the template alone, so a NUL or "/" inside an inserted part is not
        // expanded again. NUL + " copy 2/" with "a" and ".txt" gives "a copy 2.txt".
        if (c == '\0')
            out += parts.stem;
        else if (c == '/')
            out += parts.extension;
        else
            out += c;
    }
    return out;
}

} // namespace

NameParts split_copy_name(std::string_view name, ItemKind kind)
{
    const std::size_t slash = name.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return {std::string(name), {}};
    const std::size_t dot = last.rfind('.');
    if (kind == ItemKind::Folder || dot == std::string_view::npos || dot == 0)
        return {std::string(last), {}};
    // The extension keeps its dot, so stem and extension joined give the name back.
    return {std::string(last.substr(0, dot)), std::string(last.substr(dot))};
}

std::filesystem::path paste_copy_name(const std::filesystem::path& folder, std::string_view name,
                                      ItemKind kind, const CopyNameTemplate& localised)
{
    const NameParts parts = split_copy_name(name, kind);
    // Holds only the last name tried. If a template ignores n, "x copy.y" comes first, n = 2
    // repeats it and becomes "x-2.y"; if that is taken too, n = 3 tries "x copy.y" again and n = 4
    // gives "x-4.y".
    std::string previous;
    for (std::uint64_t n = 0;; ++n) {
        std::string candidate;
        if (n == 0)
            candidate = parts.stem + parts.extension;
        else if (localised)
            candidate = fill_template(localised(n), parts);
        // A translation that leaves the number out would give the same name forever.
        if (n > 0 && (!localised || candidate == previous))
            candidate = parts.stem + "-" + std::to_string(n) + parts.extension;
        std::filesystem::path path = backend::path_join(folder, candidate);
        if (!name_taken(path))
            return path;
        previous = std::move(candidate);
    }
}

std::filesystem::path free_folder_for_name(const std::filesystem::path& folder,
                                           std::string_view name)
{
    std::string base(name);
    // A "/" left in the name would be read as a subfolder.
    std::replace(base.begin(), base.end(), '/', '-');
    std::filesystem::path candidate = backend::path_join(folder, base);
    // The bare name counts as the first, so numbering starts at 2.
    for (std::uint64_t n = 2; name_taken(candidate); ++n)
        candidate = backend::path_join(folder, base + "-" + std::to_string(n));
    return candidate;
}

} // namespace quorv::editor
