#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/child.h"
#include "quorv-core/cancel_token.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quorv::backend {

/// Variables of a child process, in order.
using EnvVars = std::vector<std::pair<std::string, std::string>>;

/// What a command does to one variable: sets it, or removes it (no value).
struct EnvChange {
    std::string name;
    std::optional<std::string> value;
};

/// A program to start.
struct RunCommand {
    /// A path, or a bare name looked up in the absolute folders of the PATH that the child
    /// gets (relative PATH entries are never searched).
    std::string program;
    std::vector<std::string> args;
    /// The child starts from `env` alone instead of this process's environment.
    bool clear_env = false;
    /// Applied in order; a later change of the same name wins.
    std::vector<EnvChange> env;
    /// Empty keeps this process's working folder.
    std::string working_directory;
    /// Collected when it is a pipe; otherwise the collected standard error is empty.
    StreamSetup stderr_setup = StreamSetup::Null;

    void set_env(std::string name, std::string value);
    /// The value the child gets for a variable, as far as the command decides it.
    std::optional<std::string> env_value(std::string_view name) const;
};

/// A finished run.
struct ProcessOutput {
    std::string out;
    std::string err;
    /// The raw wait status.
    int status = 0;

    bool success() const;
};

struct RunOptions {
    /// Each of standard output and standard error may reach this size; one byte more kills
    /// the run with kind file too large.
    std::size_t output_limit = 64u << 20;
    std::chrono::milliseconds time_limit{5000};
    /// Cancelling it kills the run's process group; the run then fails with kind interrupted.
    std::optional<CancelToken> cancel;
    /// Receives every chunk read, on the calling thread.
    std::function<void(std::string_view)> on_output;
};

/// Starts the program in a process group of its own, writes `input` to it (none: standard
/// input is the null device), and collects its output until it ends. Fails with the errno of
/// a failed start, kind timed out when the time limit passes or a process left behind keeps
/// the output open past a short grace after the program ended, kind file too large, or kind
/// interrupted when cancelled. A failed run has killed the whole group. Blocks: never call it
/// on the event-loop thread.
IoResult<ProcessOutput> process_run_collect(const RunCommand& command, std::string input,
                                            const RunOptions& options);

/// Whether a failure of `process_run_collect` is a cancel.
bool process_was_cancelled(const Failure& failure);

/// Finds a program on a PATH value: the first absolute folder holding a regular file of that
/// name that this process may execute (checked with its effective ids).
std::optional<std::string> find_program_on_path(std::string_view path_value, std::string_view name);

/// Whether `path` is a regular file that this process may execute, by its effective ids.
bool is_executable_file(const std::string& path);

/// This process's environment, in order.
EnvVars own_environment();

} // namespace quorv::backend
