#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/target.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// One answer per asked name, in order: the path the host printed, or none.
using FoundPrograms = std::vector<std::optional<std::string>>;

/// The script a host's shell runs to find programs; the names are its positional parameters.
inline constexpr std::string_view program_lookup_script =
    "for n do printf 'quorv-found:%s\\n' \"$(command -v -- \"$n\" 2>/dev/null)\"; done";

/// Quotes a word for a POSIX shell: single quotes around it, each ' written as '\''.
std::string shell_single_quote(std::string_view word);

/// The command line that runs the lookup script in `sh` with the names as its parameters, every
/// word single-quoted, for runners that hand one line to the host's shell.
std::string program_lookup_command_line(std::span<const std::string> names);

/// The answers in the lookup's output: every line starting "quorv-found:" gives one (the rest,
/// trimmed; empty means not found). None unless there is exactly one answer per name.
std::optional<FoundPrograms> program_lookup_parse(std::string_view output, std::size_t names);

/// Asks the host of a remote target which of the programs its login shell finds. Fails when
/// the command cannot run on the host.
backend::IoResult<FoundPrograms> remote_find_programs(const backend::RemoteTarget& target,
                                                      std::span<const std::string> names);

} // namespace quorv::editor
