#pragma once

#include "quorv-core/result.h"
#include "quorv-editor/git/git_command.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorv::editor {
class ShellEnvironment;
}

namespace quorv::app {

/// Why the git program could not be resolved: a `Failure` carrying this kind and the message
/// of the error's own text ("git-unavailable-not-installed", or "git-unavailable-not-found"
/// with the configured `program`).
enum class GitProgramError : std::uint8_t {
    NotInstalled,
    NotFound,
};

/// The git program a window resolved, kept so that the search happens once per window; shared
/// by the window and the jobs that run git. Its trust-all switch is the window's setting, set
/// only on the event loop, so that a job started before a change cannot bring an old value
/// back.
class GitProgramCache {
public:
    /// A copy of the cached program, none before the first successful resolution.
    std::optional<editor::GitExecutable> cached() const;
    /// Forgets the program (and with it the window's trust caches); the next job resolves
    /// again.
    void clear();
    /// Applies `git.trustAllRepositories` to the cached program and to every later one.
    void set_trust_all(bool trust_all);

private:
    friend Result<editor::GitExecutable>
    git_executable_get(GitProgramCache& cache, const std::shared_ptr<editor::ShellEnvironment>& env,
                       const std::optional<std::string>& configured);

    mutable std::mutex m_mutex;
    std::optional<editor::GitExecutable> m_program;
    bool m_trust_all = false;
};

/// The window's git program: the cached one, else `git.path` resolved (a bare name on the
/// environment's PATH, a path with "~/" taken under HOME, an empty value "git" on PATH) and
/// cached with a new, empty set of trust caches. A failure is not cached. Searches the file
/// system and may capture the login environment: run it on the job's thread.
Result<editor::GitExecutable>
git_executable_get(GitProgramCache& cache, const std::shared_ptr<editor::ShellEnvironment>& env,
                   const std::optional<std::string>& configured);

/// "git-unusable" around a resolution failure, for jobs that report through notices.
Failure git_unusable_message(const Failure& error);

} // namespace quorv::app
