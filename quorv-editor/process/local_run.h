#pragma once

#include "quorv-backend/io_error.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorv::editor {

/// Variables of a child process, in order.
using EnvVars = std::vector<std::pair<std::string, std::string>>;

/// A local program run to its end with its standard output collected.
struct LocalRun {
    std::string program;
    std::vector<std::string> args;
    /// The child's whole environment; none inherits this process's.
    std::optional<EnvVars> env;
    /// Set on top of the environment (inherited or given).
    EnvVars extra_env;
    std::chrono::milliseconds time_limit{5000};
    /// More standard output than this kills the child.
    std::size_t output_limit = 64u << 20;
};

/// Runs the program with no input and standard error discarded, and returns its standard
/// output; the exit status is not looked at. Fails when the program cannot start (its
/// errno), runs past the time limit (kind timed out) or prints more than the limit (kind file
/// too large); the child is killed and reaped in those cases. Blocks: never call it on the
/// event-loop thread.
backend::IoResult<std::string> local_run_collect(const LocalRun& run);

/// This process's environment, in order.
EnvVars own_environment();

} // namespace quorv::editor
