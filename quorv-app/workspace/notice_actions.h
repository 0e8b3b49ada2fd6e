#pragma once

#include "quorv-app/app/notice.h"

namespace quorv::app {

struct WindowState;

/// Runs what a notice's action button stands for: the save as administrator of the document
/// the notice names, or opening the project file the notice names as a workspace (a window on
/// its folder, or the window that has it raised). Event-loop thread.
void notice_run_action(WindowState& window, NoticeAction action);

} // namespace quorv::app
