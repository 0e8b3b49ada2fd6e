#pragma once

#include "quorv-config/state/state_record.h"

#include <string_view>
#include <vector>

namespace quorv::config {

/// Moves every place under the old path (the old path itself included) to the new path.
void state_rename_places(std::vector<Place>& places, std::string_view old_path,
                         std::string_view new_path);

/// Follows a workspace folder to its new path: its session (unless the new path has one
/// already), its "recent" entry, "last", its alias and its opening time. Recent files and
/// places are left alone.
void state_rename_path(StateRecord& record, std::string_view old_path, std::string_view new_path);

} // namespace quorv::config
