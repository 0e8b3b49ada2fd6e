#pragma once

#include "quorv-config/json.h"
#include "quorv-config/state/state_record.h"

#include <optional>
#include <string>
#include <vector>

namespace quorv::config {

/// The session's JSON object; keys not set, false or empty are left out, except "files".
JsonValue state_write_session(const SessionEntry& session);

/// Reads a session object. `folder` comes from the caller (the object's "folder", or empty for
/// the window without a folder). Page positions of the older "pdfPlaces" and "bookPlaces"
/// members are appended to `legacy_places`; the session keeps nothing of them. None for a
/// value that is not an object. Invalid fields take their defaults, nothing fails.
std::optional<SessionEntry> state_read_session(const JsonValue& value, std::string folder,
                                               std::vector<LegacyPlace>& legacy_places);

/// A path-keyed map as an object path -> text; none for an empty list.
std::optional<JsonValue> state_write_path_text_map(const PathKeyed<std::string>& entries);

/// The saved pane tree, recursively.
JsonValue state_write_pane_tree(const PaneNode& node);
/// A tree node at `depth` (the root is 0); none when it or a descendant is invalid or the tree
/// is nested deeper than 32.
std::optional<PaneNode> session_read_pane_tree(const JsonValue& value, int depth);

JsonValue state_write_panel(const PanelState& panel);
/// The panel under `key` of an aux object: closed and showing nothing when it is missing.
PanelState session_read_panel(const JsonValue& aux, std::string_view key);

} // namespace quorv::config
