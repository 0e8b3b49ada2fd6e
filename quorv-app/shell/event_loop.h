#pragma once

#include "quorv-app/shell/window_shell.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

/// The payload of `UserThemesReloaded`: the theme list loaded again, and the errors of the
/// user's themes that could not be loaded.
struct ThemesReloaded final : BoxedPayload {
    std::shared_ptr<const ThemeRegistry> registry;
    std::vector<std::string> errors;
};

/// How long the loop may sleep: no time-out without a deadline, zero once it has passed, else
/// whole milliseconds rounded up, so that the loop never wakes before the deadline.
std::optional<std::chrono::milliseconds> wait_timeout(const std::optional<core::MonoTime>& deadline,
                                                      core::MonoTime now);

/// The loop's start: every window gets its OS window (painted, then shown), then the
/// requests that made are applied.
void shell_start(Shell& shell);

/// One pass of the loop: sleeps until an event arrives or the earliest deadline passes (not
/// at all while a window waits for its frame), handles the events, paints the windows that
/// asked for a frame, then runs every window's idle step. False once the loop must end.
bool shell_pass(Shell& shell);

/// The loop's end, once: saves still in flight get a bounded time to finish (the application's
/// messages are handled meanwhile), then each window keeps its unsaved text in hot-exit
/// backups (always for the documents whose save did not finish) and stores its placement, the
/// focused one last so that its placement is the one remembered; the windows are closed and
/// later posts to the application are handed back to their senders.
void shell_finish(Shell& shell);

/// Start, passes until the end, finish.
void shell_run(Shell& shell);

/// Handles one event of the window system. Window events go to the window they name;
/// `Wake` routes the application's queued messages.
void shell_handle_event(Shell& shell, const ShellEvent& event);

/// The step after every handled event: removes the windows taken down (unless none would be
/// left), ends the loop once a window agreed to quit, and applies the queued window requests,
/// again until none is left. Never re-entered: a window created while requests are applied
/// only gets its OS window.
void process_window_requests(Shell& shell);

/// A window for a request, on `folder` when one is given: the window that has the folder
/// open is raised; otherwise a window taken down comes back, or a new one is made and
/// created at once (28 logical pixels right and down of the focused window with `cascade`).
/// None in an instance that cannot open windows.
std::optional<std::uint32_t> open_one_off(Shell& shell, const std::optional<std::string>& folder,
                                          bool cascade);

/// Makes the window the one that messages without a window go to, and the one used last: the
/// focus serial grows and the window takes it as its focus order. A number without a window
/// still becomes the focused number.
void set_focused_window(App& app, std::uint32_t number);

} // namespace quorv::app
