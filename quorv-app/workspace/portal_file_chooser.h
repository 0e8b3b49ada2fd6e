#pragma once

#include "quorv-app/workspace/file_dialog_state.h"

#include <chrono>

// The desktop's file chooser, asked over the session bus through the desktop portal. The call
// blocks until the user answers, so it runs on a thread of its own, never on the event loop.
namespace quorv::app {

/// Shows the file chooser and waits for the answer, at most `limit`. Blocking.
PortalFileAnswer portal_file_chooser(const PortalFileRequest& request,
                                     std::chrono::milliseconds limit = std::chrono::hours(1));

} // namespace quorv::app
