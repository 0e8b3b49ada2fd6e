#pragma once

#include "quorv-editor/tool_places/tool_place.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// One answer per asked name, in order: the program's path at the place, or none.
using ToolLookup = std::vector<std::optional<std::string>>;

/// Finds programs at a place with one process per place (none on this machine): the PATH
/// search here, the distribution's login PATH in WSL, the host's login PATH over the remote
/// connection. Answers for WSL and remote hosts are stored in the availability unless the
/// environment changed meanwhile. None when the lookup failed as a whole. Blocks for up to
/// 20 s: call it on a background thread.
std::optional<ToolLookup> tool_lookup_at_place(ToolAvailability& availability,
                                               const ToolPlace& place,
                                               std::span<const std::string> names);

/// Finds programs on a remote target: the lookup script under the host's login PATH, or the
/// server program's own "which" on Windows hosts. None when the lookup failed.
std::optional<ToolLookup> remote_command_lookup(const std::string& target,
                                                std::span<const std::string> names);

/// The next answer line of a WSL lookup's output, from `line` on: a path inside the
/// distribution, or none for not found (programs of the Windows side under /mnt count as not
/// found); false at the end of the lines.
bool wsl_found_line(const std::vector<std::string_view>& lines, std::size_t& line,
                    std::optional<std::string>& answer);

} // namespace quorv::editor
