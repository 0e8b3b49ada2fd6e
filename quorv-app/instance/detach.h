#pragma once

#include "quorv-core/result.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

// Starting this program again as a separate process: the detached copy of a launch from a
// terminal, and the restart after the editor quits.
namespace quorv::app {

struct CommandLine;

/// What decides whether a launch detaches besides its command line.
struct DetachContext {
    bool benchmark = false;
    bool stdin_is_terminal = false;
    /// The values of DISPLAY and WAYLAND_DISPLAY (empty when unset).
    std::string_view display;
    std::string_view wayland_display;
};

/// A launch from a terminal gives the terminal back: only without --wait, "-" and
/// --new-instance, outside a benchmark, with a terminal on standard input and a display.
bool launch_detaches(const CommandLine& line, const DetachContext& context);

/// The running program's own file, for starting it again.
std::optional<std::string> own_program_path();

/// Starts `program` with `args` in a new session, with standard input, output and error on the
/// null device and the environment of this process plus `put_back` (activation tokens taken out
/// at start). Returns the child's id.
Result<pid_t> start_detached(const std::string& program, std::span<const std::string> args,
                             std::span<const std::pair<std::string, std::string>> put_back);

/// Starts the restart script: /bin/sh waits until process `pid` has ended, then runs `program`.
Result<pid_t> start_restart_script(pid_t pid, const std::string& program);

} // namespace quorv::app
