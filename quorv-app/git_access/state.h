#pragma once

#include "quorv-app/app/event_queue.h"
#include "quorv-app/git_access/git_program.h"

#include <memory>
#include <optional>

namespace quorv::config {
struct Config;
}

namespace quorv::app {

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
