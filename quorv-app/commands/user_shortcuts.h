#pragma once

#include "quorv-app/commands/keymap.h"
#include "quorv-config/config/config.h"
#include "quorv-core/result.h"

#include <cstdio>
#include <span>
#include <vector>

namespace quorv::app {

/// The user shortcuts read from `keyboard.shortcuts` and the problems found on the way
/// ("config-shortcut-unknown-command", "config-shortcut-invalid-key"), in the order they arose.
struct ShortcutsParse {
    std::vector<UserShortcut> shortcuts;
    std::vector<Failure> messages;
};

/// Reads the configuration's shortcut map. Unknown names and invalid keys are skipped with a
/// message; everything valid is used. A name whose keys are all invalid still unbinds its
/// command.
ShortcutsParse shortcuts_config_parse(const config::TextListMap& map);

/// Replaces the keys of the command's entry, or adds an entry, keeping the list in command
/// order.
void user_shortcuts_set(std::vector<UserShortcut>& shortcuts, CommandId command,
                        std::vector<KeySequence> keys);

/// The map written to `keyboard.shortcuts`: configuration names to canonical key texts; an
/// entry without keys is written with an empty list.
config::TextListMap shortcuts_to_config(std::span<const UserShortcut> shortcuts);

/// The preset the configuration's `keymap` names.
KeymapPreset keymap_preset_from_config(const config::Config& config);

/// Builds and installs the keymap of a configuration and returns the shortcut problems.
std::vector<Failure> keymap_apply_config(const config::Config& config);

/// Writes each problem as "quorv: " and its text in the current UI language, one per line.
void print_shortcut_messages(std::span<const Failure> messages, std::FILE* out);

} // namespace quorv::app
