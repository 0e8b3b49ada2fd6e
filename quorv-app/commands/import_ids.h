#pragma once

#include "quorv-app/command_id.h"

#include <optional>
#include <string_view>

namespace quorv::app {

/// The command a JetBrains action id stands for (exact, case-sensitive); none when unknown.
std::optional<CommandId> import_command_for_jetbrains_id(std::string_view id);

/// The command a VS Code command id stands for; none when unknown.
std::optional<CommandId> import_command_for_vscode_id(std::string_view id);

} // namespace quorv::app
