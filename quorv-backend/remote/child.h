#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/unique_fd.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace quorv::backend {

/// A started child process with pipes to its standard input and from its standard output.
/// The caller owns the process: it must be waited for once it ends.
struct PipedChild {
    pid_t pid = -1;
    UniqueFd stdin_pipe;
    UniqueFd stdout_pipe;
};

/// Starts `argv[0]` (found on PATH when it has no "/") with the given arguments; its standard
/// error is the caller's. The pipe ends kept here are closed on exec, so later children do not
/// hold them open.
IoResult<PipedChild> spawn_piped_child(const std::vector<std::string>& argv);

} // namespace quorv::backend
