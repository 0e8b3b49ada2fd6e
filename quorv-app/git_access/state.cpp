/*
 * Ties a new window to git by storing its output log handle and seeding its trust-all switch.
 */
#include "quorv-app/git_access/state.h"

#include "quorv-app/git_access/output_listener.h"
#include "quorv-config/config/config.h"
#include "quorv-editor/git/output/output_log.h"

namespace quorv::app {

void git_access_window_open(GitAccessState& state, const std::optional<WindowEventSender>& sender,
                            const config::Config& config)
{
    if (sender)
        state.output_listener = git_output_listen(editor::git_output_log(), *sender);
    // Done without a sender too; an unset option counts as false.
    state.program->set_trust_all(config.git_trust_all_repositories.value_or(false));
}

} // namespace quorv::app
