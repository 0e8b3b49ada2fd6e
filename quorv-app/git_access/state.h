#pragma once

#include "quorv-app/app/event_queue.h"
#include "quorv-core/result.h"
#include "quorv-editor/git/git_command.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorv::config {
struct Config;
}

namespace quorv::editor {
class ShellEnvironment;
}

namespace quorv::app {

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

/// A window's access to git: its resolved program (shared with its jobs) and its place among
/// the listeners of the git output log.
struct GitAccessState {
    std::shared_ptr<GitProgramCache> program = std::make_shared<GitProgramCache>();
    /// Held while the window is open; see `git_output_listen`.
    std::shared_ptr<const void> output_listener;
};

/// Called when a window is made: listens to the git output log (a window without an event
/// sender runs its jobs inline and is not woken) and takes the trust-all setting.
void git_access_window_open(GitAccessState& state, const std::optional<WindowEventSender>& sender,
                            const config::Config& config);

} // namespace quorv::app
