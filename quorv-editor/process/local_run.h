#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/process/run.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorv::editor {

using backend::EnvVars;
using backend::own_environment;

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
    /// Empty keeps this process's working folder.
    std::string working_directory;
};

/// Runs the program with no input and standard error discarded, and returns its standard
/// output; the exit status is not looked at. Fails as `backend::process_run_collect` does.
/// Blocks: never call it on the event-loop thread.
backend::IoResult<std::string> local_run_collect(const LocalRun& run);

} // namespace quorv::editor
