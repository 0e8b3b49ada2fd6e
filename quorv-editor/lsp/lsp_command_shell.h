#pragma once

#include "quorv-editor/process/local_run.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// One search-path directory and the hashes of the names in it: empty for a directory that
/// does not exist, none when it could not be listed for another reason (then it is always
/// tested directly).
struct PathIndexEntry {
    std::string dir;
    std::optional<std::vector<std::uint64_t>> names;

    friend bool operator==(const PathIndexEntry&, const PathIndexEntry&) = default;
};

/// The directories of a `PATH`, in order, with what each one holds.
using PathIndex = std::vector<PathIndexEntry>;

/// The environment every tool started on this machine gets: the override list given at
/// creation, else the variables of the user's interactive login shell, captured once on first
/// use (a desktop launcher's environment lacks what shell start-up files add). Shared by
/// reference between the window and its background jobs.
class ShellEnvironment {
public:
    explicit ShellEnvironment(std::optional<EnvVars> override_vars);

    /// The override list, or the captured variables; the first caller captures them (running
    /// the login shell for up to 5 s) while later ones wait. Never call it on the event-loop
    /// thread.
    const EnvVars& variables();
    /// The value of one variable of `variables()`.
    std::optional<std::string> variable(std::string_view name);

    /// The executables index, shared: readers search it without holding a lock.
    std::shared_ptr<const PathIndex> path_index() const;
    void set_path_index(std::shared_ptr<const PathIndex> index);

private:
    std::optional<EnvVars> m_override;
    std::once_flag m_capture_once;
    EnvVars m_resolved;
    mutable std::mutex m_index_mutex;
    std::shared_ptr<const PathIndex> m_index;
};

/// A new environment; with an override list its index is built at once and nothing is ever
/// captured.
std::shared_ptr<ShellEnvironment> shell_env_new(std::optional<EnvVars> override_vars);

/// The login-shell variables for an editor whose own environment is `own`: `own` itself when
/// it was started from a terminal (`TERM` set), else what the user's shell prints, else (with
/// one line on standard error) `own` with a `PATH` that also has the usual tool folders.
EnvVars shell_env_capture(const EnvVars& own);

/// The script a shell runs to print its variables between two markers, each ended by a NUL.
inline constexpr std::string_view shell_env_capture_script =
    "printf '__QUORV_ENVIRONMENT__'; command env -0; printf '__QUORV_ENVIRONMENT__'";

/// The variables between the two markers of the capture script's output; none without both
/// markers or without a `PATH`.
std::optional<EnvVars> shell_env_parse(std::string_view output);

/// Indexes the absolute directories of a `PATH` value (relative and repeated ones skipped).
PathIndex path_index_build(const std::optional<std::string>& path_value);

/// SipHash-1-3 (keys zero) of the lower-cased name followed by one 0xFF byte.
std::uint64_t name_hash(std::string_view name);

/// Builds the index again from the environment's `PATH`; the shared index is replaced only
/// when it changed, so readers holding it see no change otherwise.
void path_index_refresh(ShellEnvironment& env);

/// Whether a path names a regular file that can be executed: local paths when this process
/// may execute them by its effective ids, remote-form paths by an execute bit in the
/// backend's metadata. False on any error.
bool is_executable_file(const std::filesystem::path& path);

} // namespace quorv::editor
