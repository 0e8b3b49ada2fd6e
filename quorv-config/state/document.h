#pragma once

#include "quorv-config/state/state_record.h"
#include "quorv-core/result.h"

#include <string>
#include <string_view>

namespace quorv::config {

/// Reads state.json's text leniently key by key: a wrong type gives the key's default, invalid
/// elements are skipped, over-long lists are cut, and members no field reads are kept in
/// `unknown`. Fails ("config-state-file-damaged") only for text that is not strict JSON or whose
/// top level is not an object.
Result<StateRecord> state_parse_document(std::string_view text);

/// The file text: pretty-printed JSON with keys in byte order at every level, then a line
/// feed. Reading it back gives the same record, except view offsets (four decimals) and paths
/// that are not valid UTF-8.
std::string state_serialize_document(const StateRecord& record);

/// Sets, replaces or removes the display name of a folder: trimmed, at most 128 characters.
/// A multi-folder session without a project takes it as its name; otherwise it is stored only
/// for a folder of "recent" or of a session.
void state_set_recent_alias(StateRecord& record, std::string_view path, std::string_view alias);

/// Drops opening times and aliases that no list refers to any more.
void state_prune_recent_maps(StateRecord& record);

} // namespace quorv::config
