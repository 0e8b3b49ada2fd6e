/*
 * Carries a renamed path through the saved state. state_rename_places rewrites places by prefix,
 * while state_rename_path follows one folder through its session, the recent list, "last" and two
 * maps. A session, alias or time already held for the new path takes precedence over the moved
 * one. The views passed in must not refer to strings inside the changed data, because those are
 * overwritten while the views are still in use.
 */
#include "quorv-config/state/rename.h"

#include "quorv-config/state/recent.h"

#include <algorithm>

namespace quorv::config {
namespace {

/// Rewrites paths under one folder to another.
class Mover {
public:
    Mover(std::string_view from, std::string_view to)
        : m_from(from)
        , m_to(to)
    {
    }

    // A path outside `m_from` gives no rebased value and stays as it is. The other overloads all
    // end up here.
    void operator()(std::string& path) const
    {
        if (std::optional<std::string> moved = state_path_rebase(path, m_from, m_to))
            path = std::move(*moved);
    }
    void operator()(std::optional<std::string>& path) const
    {
        if (path)
            (*this)(*path);
    }
    void operator()(std::vector<std::string>& paths) const
    {
        for (std::string& path : paths)
            (*this)(path);
    }
    template <typename T>
    void operator()(PathKeyed<T>& entries) const
    {
        for (auto& entry : entries)
            (*this)(entry.first);
    }

private:
    std::string_view m_from;
    std::string_view m_to;
};

void move_session(SessionEntry& session, const Mover& move)
{
    move(session.folder);
    for (SessionFile& file : session.files) {
        // The text of an untitled file is not a path, so it must not be rebased.
        if (file.kind == SessionFileKind::Path)
            move(file.text);
    }
    move(session.bookmarks);
    move(session.outline);
    move(session.folds);
    move(session.languages);
    move(session.encodings);
    move(session.folders);
    move(session.read_only);
    move(session.repositories_added);
    move(session.repositories_removed);
    if (session.terminal)
        move(session.terminal->tabs);
    move(session.run_folder);
    move(session.project);
}

template <typename T>
void move_map_entry(PathMap<T>& map, std::string_view old_path, std::string_view new_path)
{
    auto it = map.find(old_path);
    if (it == map.end())
        return;
    T value = std::move(it->second);
    // The old entry goes even if the new path has a value, which then stays. Erasing before the
    // second lookup lets two spellings that count as equal paths swap places.
    map.erase(it);
    if (map.find(new_path) == map.end())
        map.emplace(std::string(new_path), std::move(value));
}

} // namespace

void state_rename_places(std::vector<Place>& places, std::string_view old_path,
                         std::string_view new_path)
{
    const Mover move(old_path, new_path);
    for (Place& place : places)
        move(place.path);
}

void state_rename_path(StateRecord& record, std::string_view old_path, std::string_view new_path)
{
    // When the new path has a session, the old one is left untouched, neither merged nor removed.
    if (state_find_session(record.sessions, new_path) == nullptr) {
        auto it = std::find_if(record.sessions.begin(), record.sessions.end(),
                               [&](const SessionEntry& session) {
                                   return state_paths_equal(session.folder, old_path);
                               });
        if (it != record.sessions.end())
            move_session(*it, Mover(old_path, new_path));
    }
    auto same = [](std::string_view path) {
        return [path](const std::string& entry) {
            return state_paths_equal(entry, path);
        };
    };
    auto old_entry = std::find_if(record.recent.begin(), record.recent.end(), same(old_path));
    if (old_entry != record.recent.end()) {
        // Overwriting keeps the position in the list. If the new path is listed already, the old
        // entry is removed so that the folder does not appear twice.
        if (std::any_of(record.recent.begin(), record.recent.end(), same(new_path)))
            record.recent.erase(old_entry);
        else
            *old_entry = std::string(new_path);
    }
    if (record.last && state_paths_equal(*record.last, old_path))
        record.last = std::string(new_path);
    move_map_entry(record.recent_aliases, old_path, new_path);
    move_map_entry(record.recent_folder_opened, old_path, new_path);
}

} // namespace quorv::config
