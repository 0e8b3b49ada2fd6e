#pragma once

#include "tests/x11_probe.h"

#include "quorv-app/app/app.h"
#include "quorv-app/shell/event_loop.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/shell/sdl_platform.h"
#include "quorv-app/app/window_placement.h"
#include "quorv-app/shell/window_shell.h"
#include "quorv-core/thread.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::testing {

/// The application, its SDL window system and the shell, run in the test's own process so a
/// test can drive the loop pass by pass and read the windows' records. The shell goes before
/// the application, whose jobs are then stopped.
struct InProcessShell {
    std::unique_ptr<app::SdlWindowSystem> system;
    std::shared_ptr<app::AppEventQueue> queue;
    std::unique_ptr<app::App> application;
    std::unique_ptr<app::Shell> shell;
    app::WindowState* first = nullptr;
    std::optional<unsigned long> first_x_window;
    /// The fonts the windows paint text with, set before the start; none paints no text.
    std::shared_ptr<vorn::render::FontSystem> fonts;

    /// Runs loop passes, each waiting at most a short while for events, until `done` holds;
    /// false when it still does not hold after `timeout`.
    template <typename Done>
    bool pass_until(Done done, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Bounds the pass's wait: the event awaited may never come.
            shell->wake_at = app::mono_after(shell->clock->now(), std::chrono::milliseconds(50));
            if (!app::shell_pass(*shell))
                return done();
        }
        return true;
    }

    /// Ends the shell and stops the jobs; false when a job still ran at the deadline.
    bool finish(std::chrono::milliseconds timeout)
    {
        if (shell != nullptr) {
            app::shell_finish(*shell);
            shell.reset();
        }
        return app::app_stop_jobs(*application, std::chrono::steady_clock::now() + timeout);
    }
};

/// Starts the shell with one focused window at `placement` and waits until the probe sees it
/// mapped (with `managed`, until the window manager lists it). Use with
/// ASSERT_NO_FATAL_FAILURE.
inline void start_in_process_shell(InProcessShell& out, X11Probe& probe,
                                   const app::WindowPlacement& placement,
                                   std::chrono::milliseconds timeout, bool managed = false)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 0);
    mark_event_loop_thread();
    Result<std::unique_ptr<app::SdlWindowSystem>> system = app::SdlWindowSystem::create();
    ASSERT_TRUE(system.ok());
    out.system = std::move(system.value());
    out.queue = std::make_shared<app::AppEventQueue>(out.system->waker());
    out.application = std::make_unique<app::App>(out.queue);
    out.shell =
        std::make_unique<app::Shell>(*out.application, *out.system, app::ShellOptions{}, out.fonts);
    out.shell->color_scheme->store(app::DesktopColorScheme::Answer::Unavailable);
    out.shell->saved_placement = placement;
    out.first = &app::app_add_window(*out.application);
    app::set_focused_window(*out.application, out.first->number);
    app::shell_start(*out.shell);
    out.first_x_window =
        managed ? probe.wait_for_client(getpid(), timeout) : probe.wait_for_map(getpid(), timeout);
    ASSERT_TRUE(out.first_x_window);
}

} // namespace quorv::testing
