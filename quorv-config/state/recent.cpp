/*
 * Maintains recent files, recent folders and sessions, and answers lookups on them. Paths are
 * compared by components throughout, so another spelling of a path replaces its entry. The maps of
 * times and aliases are separate from the lists; functions that shorten a recent list prune the
 * maps last, when the lists are final. Files are placed by their opening time, whereas folders and
 * sessions go straight to the front.
 */
#include "quorv-config/state/recent.h"

#include "quorv-config/state/bounds.h"
#include "quorv-config/state/document.h"

#include <algorithm>

namespace quorv::config {
namespace {

template <typename List>
void erase_path(List& list, std::string_view path)
{
    std::erase_if(list, [&](const std::string& entry) { return state_paths_equal(entry, path); });
}

// Being under a folder includes the folder itself, so equality is ruled out first.
bool strictly_inside(std::string_view path, std::string_view folder)
{
    return !state_paths_equal(path, folder) && state_path_under(path, folder);
}

} // namespace

void state_note_recent_file(StateRecord& record, std::string_view path, std::uint64_t time)
{
    // A stored time that is newer wins, so updates arriving late change nothing; an equal time
    // goes on and moves the file.
    if (auto it = record.recent_file_opened.find(path);
        it != record.recent_file_opened.end() && it->second > time)
        return;
    record.recent_file_opened.insert_or_assign(std::string(path), time);
    // Must come before the search below. The file's own time has just been set, so its old entry
    // would be found as the insert position.
    erase_path(record.recent_files, path);
    // Finds the first file that is not newer; one without a time counts as older. With times 30
    // and 10 in the list, a file with 20 goes between them.
    auto at = std::find_if(record.recent_files.begin(), record.recent_files.end(),
                           [&](const std::string& entry) {
                               auto it = record.recent_file_opened.find(entry);
                               return it == record.recent_file_opened.end() || it->second <= time;
                           });
    record.recent_files.insert(at, std::string(path));
    if (record.recent_files.size() > recent_limit)
        record.recent_files.resize(recent_limit);
    // Runs after the cut, so that files that fell off the end lose their times too.
    state_prune_recent_maps(record);
}

void state_note_recent_files(StateRecord& record,
                             const std::vector<std::pair<std::string, std::uint64_t>>& opened)
{
    for (const auto& [path, time] : opened)
        state_note_recent_file(record, path, time);
}

// Unlike for files, the time is stored without being compared: the folder goes to the front even
// if its stored time is newer.
void state_note_recent_folder(StateRecord& record, std::string_view folder, std::uint64_t time)
{
    erase_path(record.recent, folder);
    record.recent.insert(record.recent.begin(), std::string(folder));
    if (record.recent.size() > recent_limit)
        record.recent.resize(recent_limit);
    record.recent_folder_opened.insert_or_assign(std::string(folder), time);
    state_prune_recent_maps(record);
}

std::optional<std::uint64_t> state_opened_time(const StateRecord& record, std::string_view path,
                                               RecentKind kind)
{
    const PathMap<std::uint64_t>& times =
        kind == RecentKind::Folder ? record.recent_folder_opened : record.recent_file_opened;
    auto it = times.find(path);
    if (it == times.end())
        return std::nullopt;
    return it->second;
}

// A stored alias comes first. The session's name answers just for a session with extra folders and
// no project.
std::optional<std::string> state_alias_for_path(const StateRecord& record, std::string_view path)
{
    if (auto it = record.recent_aliases.find(path); it != record.recent_aliases.end())
        return it->second;
    const SessionEntry* session = state_find_session(record.sessions, path);
    if (session != nullptr && !session->project && !session->folders.empty() && session->name)
        return session->name;
    return std::nullopt;
}

bool state_path_in_known_folder(const StateRecord& record, std::string_view path)
{
    for (const std::string& folder : record.recent) {
        if (strictly_inside(path, folder))
            return true;
    }
    for (const SessionEntry& session : record.sessions) {
        if (strictly_inside(path, session.folder))
            return true;
        for (const std::string& folder : session.folders) {
            if (strictly_inside(path, folder))
                return true;
        }
    }
    return false;
}

bool state_has_recent_entries(const StateRecord& record)
{
    if (!record.recent.empty())
        return true;
    // Files inside a known folder do not count: with "/b" as a session folder, "/b/x" alone gives
    // false.
    return std::any_of(
        record.recent_files.begin(), record.recent_files.end(),
        [&](const std::string& file) { return !state_path_in_known_folder(record, file); });
}

// Recent files inside the folder stay listed. Pruning comes last because both the list and the
// sessions have to be final by then.
void state_forget_folder(StateRecord& record, std::string_view folder)
{
    erase_path(record.recent, folder);
    std::erase_if(record.sessions, [&](const SessionEntry& session) {
        return state_paths_equal(session.folder, folder);
    });
    if (record.last && state_paths_equal(*record.last, folder))
        record.last.reset();
    state_prune_recent_maps(record);
}

// The result points into the given vector, so it is valid just until that vector changes.
const SessionEntry* state_find_session(const std::vector<SessionEntry>& sessions,
                                       std::string_view folder)
{
    for (const SessionEntry& session : sessions) {
        if (state_paths_equal(session.folder, folder))
            return &session;
    }
    return nullptr;
}

void state_put_session(StateRecord& record, SessionEntry session)
{
    // Reads the folder of the new session, so it has to run before the session is moved into the
    // list.
    std::erase_if(record.sessions, [&](const SessionEntry& kept) {
        return state_paths_equal(kept.folder, session.folder);
    });
    record.sessions.insert(record.sessions.begin(), std::move(session));
    if (record.sessions.size() > sessions_limit)
        record.sessions.resize(sessions_limit);
}

// Returns the first match even if that place has no view part; the caller has to check. The
// pointer is valid until the vector changes.
const Place* state_saved_view_for_path(const std::vector<Place>& places, std::string_view path)
{
    for (const Place& place : places) {
        if (state_paths_equal(place.path, path))
            return &place;
    }
    return nullptr;
}

void state_apply_recent_change(StateRecord& record, const RecentChange& change)
{
    if (const auto* alias = std::get_if<RecentSetAlias>(&change)) {
        state_set_recent_alias(record, alias->path, alias->alias);
        return;
    }
    // Sessions and the last folder are left as they are.
    if (std::holds_alternative<RecentClear>(change)) {
        record.recent.clear();
        record.recent_files.clear();
    } else if (const auto* folder = std::get_if<RecentRemoveFolder>(&change)) {
        // Takes the folder out of the recent list alone; its session stays, unlike in
        // state_forget_folder.
        erase_path(record.recent, folder->path);
    } else if (const auto* file = std::get_if<RecentRemoveFile>(&change)) {
        erase_path(record.recent_files, file->path);
    }
    state_prune_recent_maps(record);
}

} // namespace quorv::config
