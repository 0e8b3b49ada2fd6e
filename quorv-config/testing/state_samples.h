#pragma once

#include "quorv-config/state/state_record.h"

#include <string>
#include <string_view>

namespace quorv::config::testing {

/// A session with everything set: several files (one untitled), bookmarks, folds, outline,
/// extra folders, a nested split of three panes, two terminal groups (one bound to an editor
/// tab) and both tool panels with search and bookmarks state.
SessionEntry full_session(std::string_view folder);

/// A record holding two such windows' sessions, a standalone window, places, approvals and
/// some of every kind of top-level value.
StateRecord full_record();

/// The value of a strict JSON text; fails the test and gives null when it does not parse.
JsonValue parse_json(std::string_view text);

/// The record parsed from `text`; fails the test when it does not parse.
StateRecord parse_record(std::string_view text);

} // namespace quorv::config::testing
