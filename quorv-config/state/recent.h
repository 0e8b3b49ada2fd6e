#pragma once

#include "quorv-config/state/state_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorv::config {

/// Records that a file outside every known folder was opened at `time` (microseconds since
/// the epoch): "recentFiles" stays ordered newest first, at most 50. A time older than the one
/// stored changes nothing.
void state_note_recent_file(StateRecord& record, std::string_view path, std::uint64_t time);
void state_note_recent_files(StateRecord& record,
                             const std::vector<std::pair<std::string, std::uint64_t>>& opened);

/// Records that a folder was opened as a workspace at `time`: it moves to the front of
/// "recent" (at most 50 kept) and its opening time is stored.
void state_note_recent_folder(StateRecord& record, std::string_view folder, std::uint64_t time);

enum class RecentKind : std::uint8_t {
    Folder,
    File,
};

/// When the folder or file was last opened, if known.
std::optional<std::uint64_t> state_opened_time(const StateRecord& record, std::string_view path,
                                               RecentKind kind);

/// The display name of a folder: its alias, else the name of a multi-folder session without a
/// project file.
std::optional<std::string> state_alias_for_path(const StateRecord& record, std::string_view path);

/// True when the path lies strictly inside a recent folder, a session's folder or one of a
/// session's extra folders (a path equal to such a folder is not inside it).
bool state_path_in_known_folder(const StateRecord& record, std::string_view path);

/// True when there is something for "clear recent" to clear.
bool state_has_recent_entries(const StateRecord& record);

/// Removes the folder from "recent", drops its sessions and "last" when it names the folder.
void state_forget_folder(StateRecord& record, std::string_view folder);

/// The first session of the folder, or null.
const SessionEntry* state_find_session(const std::vector<SessionEntry>& sessions,
                                       std::string_view folder);

/// Stores the session at the front in place of any of the same folder; at most 10 are kept.
void state_put_session(StateRecord& record, SessionEntry session);

/// The saved place of the first entry whose path equals the given one, or null.
const Place* state_saved_view_for_path(const std::vector<Place>& places, std::string_view path);

/// One change of the recent lists that a user makes from a window.
struct RecentClear {};
struct RecentRemoveFolder {
    std::string path;
};
struct RecentRemoveFile {
    std::string path;
};
struct RecentSetAlias {
    std::string path;
    std::string alias;
};
using RecentChange =
    std::variant<RecentClear, RecentRemoveFolder, RecentRemoveFile, RecentSetAlias>;

/// Applies the change; every kind but the alias ends by pruning the time and alias maps.
void state_apply_recent_change(StateRecord& record, const RecentChange& change);

} // namespace quorv::config
