#pragma once

#include "quorv-app/app/event_queue.h"

#include <memory>

namespace quorv::editor {
class GitOutputLog;
}

namespace quorv::app {

/// Registers the window with the git output log: while the returned handle lives, the window
/// gets `GitOutputChanged` after every append; once the window drops it, the next append finds
/// the window gone and forgets it.
std::shared_ptr<const void> git_output_listen(editor::GitOutputLog& log,
                                              const WindowEventSender& sender);

} // namespace quorv::app
