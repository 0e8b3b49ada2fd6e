/*
 * Answers whether a program is installed at a place from what is already known. For this machine
 * it searches the index of PATH folders and confirms each hit on the file system. For WSL and
 * remote places it reads the answers a probe has stored, keyed by place and tool. Where neither
 * source has an answer yet, the status is undecided rather than missing.
 */
#include "quorv-editor/tool_places/tool_place.h"

#include "quorv-core/text/utf8.h"
#include "quorv-editor/lsp/lsp_command_shell.h"

#include <algorithm>

namespace quorv::editor {

bool ToolPlace::same_place(const ToolPlace& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::Local:
        return true;
    case Kind::Wsl:
        return core::ascii_lower(name) == core::ascii_lower(other.name);
    case Kind::Remote:
        return name == other.name;
    }
    return false;
}

std::optional<std::size_t> tool_place_find(const ToolPlaces& places, const ToolPlace& place,
                                           std::string_view tool)
{
    for (std::size_t i = 0; i < places.entries.size(); ++i) {
        const ToolPlaceEntry& entry = places.entries[i];
        if (entry.tool == tool && entry.place.same_place(place))
            return i;
    }
    return std::nullopt;
}

void tool_place_store(ToolPlaces& places, const ToolPlace& place, std::string_view tool,
                      ToolPlaceResult result)
{
    // Overwriting in place keeps one entry per place and tool as long as entries are added through
    // here, so the first hit of the search is the only one.
    if (std::optional<std::size_t> found = tool_place_find(places, place, tool)) {
        places.entries[*found].result = std::move(result);
        return;
    }
    // The entry keeps the spelling it was first stored under: a later store for "ubuntu" updates
    // the entry of "Ubuntu" without renaming it.
    places.entries.push_back(ToolPlaceEntry{place, std::string(tool), std::move(result)});
}

IndexLookup which_in_path_index(ShellEnvironment& env, std::string_view tool)
{
    // The local shared pointer keeps this index alive through the loop even if the environment
    // gets a new one meanwhile.
    std::shared_ptr<const PathIndex> index = env.path_index();
    if (!index)
        return IndexLookup{IndexLookup::Kind::NotReady, {}};
    // An empty name would test the folder itself, and an absolute one would replace the folder
    // when the two are joined.
    if (tool.empty() || tool.find('/') != std::string_view::npos)
        return IndexLookup{IndexLookup::Kind::NotFound, {}};
    std::uint64_t hash = name_hash(tool);
    for (const PathIndexEntry& entry : *index) {
        // The binary search needs each folder's hashes in ascending order. A folder without a list
        // cannot be ruled out and goes on to the file check.
        if (entry.names && !std::binary_search(entry.names->begin(), entry.names->end(), hash))
            continue;
        std::filesystem::path candidate = std::filesystem::path(entry.dir) / std::string(tool);
        if (is_executable_file(candidate))
            return IndexLookup{IndexLookup::Kind::Found, candidate.string()};
    }
    return IndexLookup{IndexLookup::Kind::NotFound, {}};
}

ToolStatus tool_installed(ToolAvailability& availability, const ToolPlace& place,
                          std::string_view tool)
{
    if (place.kind == ToolPlace::Kind::Local) {
        switch (which_in_path_index(availability.shell(), tool).kind) {
        case IndexLookup::Kind::Found:
            return ToolStatus::Installed;
        case IndexLookup::Kind::NotFound:
            return ToolStatus::Missing;
        case IndexLookup::Kind::NotReady:
            return ToolStatus::Undecided;
        }
    }
    return availability.with_places([&](const ToolPlaces& places) {
        std::optional<std::size_t> found = tool_place_find(places, place, tool);
        if (!found)
            return ToolStatus::Undecided;
        switch (places.entries[*found].result.kind) {
        case ToolPlaceResult::Kind::Found:
            return ToolStatus::Installed;
        case ToolPlaceResult::Kind::Missing:
            return ToolStatus::Missing;
        case ToolPlaceResult::Kind::Pending:
            break;
        }
        // Pending ends here too, so a running probe looks the same to the caller as a place nobody
        // has asked.
        return ToolStatus::Undecided;
    });
}

} // namespace quorv::editor
