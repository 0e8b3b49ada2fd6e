#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/unique_fd.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quorv::backend {

/// The null-terminated pointer array that exec and posix_spawn take for argv or the
/// environment; it points into `texts`, which must outlive it unchanged.
inline std::vector<char*> exec_pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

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

/// What a started child's standard stream is connected to.
enum class StreamSetup : std::uint8_t {
    Inherit,
    Null,
    Pipe,
};

enum class ProcessGroup : std::uint8_t {
    Inherit,
    /// The child leads a group of its own, so that it and everything it starts can be killed
    /// together with the negated process id.
    Own,
};

struct SpawnSpec {
    std::vector<std::string> argv;
    /// Set on top of this process's environment (an entry replaces one of the same name).
    std::vector<std::pair<std::string, std::string>> env;
    /// The child starts from `env` alone instead of this process's environment.
    bool clear_env = false;
    /// Names removed from the environment the child starts with.
    std::vector<std::string> unset_env;
    /// The file run, when it is not `argv[0]` (which then stays the child's own name).
    std::string program;
    /// The child's working folder; empty keeps this process's.
    std::string working_directory;
    StreamSetup stdin_setup = StreamSetup::Pipe;
    StreamSetup stdout_setup = StreamSetup::Pipe;
    StreamSetup stderr_setup = StreamSetup::Inherit;
    ProcessGroup group = ProcessGroup::Inherit;
};

/// A started child with the pipes its spec asked for (the others are invalid).
struct SpawnedChild {
    pid_t pid = -1;
    UniqueFd stdin_pipe;
    UniqueFd stdout_pipe;
    UniqueFd stderr_pipe;
};

/// Starts a child as `spec` says; `argv[0]` without "/" is found on this process's PATH. An
/// argument or environment text holding a NUL byte fails with kind invalid input.
IoResult<SpawnedChild> spawn_child(const SpawnSpec& spec);

/// Waits for a child, retrying when interrupted.
void wait_child_exit(pid_t pid);

/// A descriptor that becomes readable once the child has ended (a pidfd), for waits that
/// also watch other descriptors; invalid where the kernel offers none.
UniqueFd open_child_handle(pid_t pid);

/// How a child ended, as its waiter saw it.
struct ChildEnd {
    /// The wait status; none when the child was no longer ours to wait for.
    std::optional<int> status;
};

/// Waits until the child ends, at most until `deadline`, and reaps it; none when the deadline
/// came first (the child is then still the caller's to reap). The wait blocks on the child's
/// handle rather than looking again and again; where the kernel has no such handle, a child
/// still running counts as past its deadline at once.
std::optional<ChildEnd> wait_child_exit_until(pid_t pid,
                                              std::chrono::steady_clock::time_point deadline);

} // namespace quorv::backend
