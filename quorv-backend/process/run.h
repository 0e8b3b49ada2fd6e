#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/child.h"
#include "quorv-backend/remote/process_command.h"
#include "quorv-core/cancel_token.h"
#include "quorv-core/wake_handle.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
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
    /// The variables the child starts from instead of this process's own (the user's
    /// login-shell variables). A run on a remote host never sends them there.
    std::optional<EnvVars> base_env;
    /// The variables the caller sets, applied in order on top of the base; a later change of
    /// the same name wins. A remote run forwards these.
    std::vector<EnvChange> env;
    /// Empty keeps this process's working folder; a remote-form path runs the program on
    /// that host.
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
    /// Woken after chunks reach `on_output`, at most once per 50 ms, and once more at the end
    /// of the run when a wake-up was held back; for consumers on the event loop.
    WakeHandle output_wake;
};

/// Starts the program in a process group of its own, writes `input` to it (none: standard
/// input is the null device), and collects its output until it ends. Fails with the errno of
/// a failed start, kind timed out when the time limit passes or a process left behind keeps
/// the output open past a short grace after the program ended, kind file too large, or kind
/// interrupted when cancelled. A failed run has killed the whole group. With a remote-form
/// working folder the host runs the program (`remote_command_from_local`); the limit then
/// covers both outputs together, `on_output` is not called, and a program that ended without
/// an exit code reads as killed by SIGKILL. Blocks: never call it on the event-loop thread.
IoResult<ProcessOutput> process_run_collect(const RunCommand& command, std::string input,
                                            const RunOptions& options);

/// Drops the entries of a `WSLENV` the command sets that would hand the WSL launcher a variable
/// the command does not set (those marked "w", which travel the other way, stay). A `WSLENV`
/// the command does not set is left alone. Local starts apply it.
void process_prune_wslenv(RunCommand& command);

/// Starts a local command the way the runner does, for callers that read its output
/// themselves: standard input from the null device, standard output a pipe, standard error as
/// the command says, a process group of its own, a bare program name found in the absolute
/// folders of the child's PATH. A program file still open for writing (just written by another
/// process) is tried again four times, 10 to 40 ms apart. The caller owns the child.
IoResult<SpawnedChild> process_spawn_retry_busy(const RunCommand& command);

/// The command a host runs for `command`: its program and arguments, the input, the limit,
/// and of the variables only those the caller set (without the askpass ones, which name
/// programs of this machine) plus `NO_COLOR` and `LC_ALL` from the base. The base environment
/// (the local login shell's: keys, agent sockets, the local PATH) never leaves this machine.
ProcessCommand remote_command_from_local(const RunCommand& command, std::string input,
                                         std::optional<std::uint64_t> output_limit);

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
