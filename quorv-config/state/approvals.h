#pragma once

#include "quorv-config/state/state_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::config {

/// A command as run configurations and the terminal pass it.
struct RunCommand {
    std::string name;
    std::string command;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<std::string> working_folder;
};

/// The text approvals compare: every piece length-prefixed ("4:make"), so no choice of
/// characters can make two commands share a key. The name is not part of it, and an empty
/// working folder counts as none.
std::string run_command_key(const RunCommand& command);

/// True when an entry has an equal path and exactly this key.
bool state_command_approved(const std::vector<ApprovedCommand>& approved, std::string_view path,
                            std::string_view key);
/// Puts (path, key) at the front, once; other keys of the path stay. At most 50 entries.
void state_approve_command(StateRecord& record, std::string_view path, std::string_view key);
/// Like `state_approve_command`, but the path keeps only the new key: a changed command needs
/// a new approval.
void state_set_approved_command(StateRecord& record, std::string_view path, std::string_view key);

std::optional<bool> state_tool_choice(const std::vector<ToolChoice>& choices,
                                      std::string_view folder);
void state_set_tool_choice(StateRecord& record, std::string_view folder, bool run);

std::optional<std::uint64_t> state_trusted_fingerprint(const std::vector<TrustedRepo>& repos,
                                                       std::string_view path);
void state_trust_repository(StateRecord& record, std::string_view path, std::uint64_t fingerprint);

std::optional<std::string>
state_remote_key(const std::vector<std::pair<std::string, std::string>>& keys,
                 std::string_view key);
/// Sets the key's value, keeping the list sorted by key bytes; an empty value removes the key.
void state_set_remote_key(StateRecord& record, std::string_view key, std::string_view value);

/// Remembers a non-empty commit message at the front, once; at most 50.
void state_note_commit_message(StateRecord& record, std::string_view message);
/// Remembers a chosen language at the front, once; at most 5.
void state_note_language(StateRecord& record, std::string_view language);

} // namespace quorv::config
