#pragma once

#include "quorv-app/app/background_pool.h"
#include "quorv-app/app/blocking_threads.h"
#include "quorv-app/app/event_queue.h"
#include "quorv-app/app/handler_table.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorv::app {

/// The application object the event loop drives: the windows, the message queue and handler
/// table, the job threads and the values every window reads.
struct App {
    /// `queue` is the event loop's; none for an application without a loop, whose windows
    /// then run their jobs inline.
    explicit App(std::shared_ptr<AppEventQueue> queue, PoolHooks pool_hooks = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    std::shared_ptr<AppEventQueue> queue;
    HandlerTable handlers;
    /// The command dispatcher's key bindings, read by every window.
    KeyBindings key_bindings;
    /// config.json as the program runs with it; every window reads it. Never null.
    std::shared_ptr<const config::Config> config = std::make_shared<const config::Config>();
    // The job threads outlive the windows, which point at the runner.
    BackgroundPool pool;
    BlockingThreads blocking;
    AppJobRunner runner;

    /// In order of creation.
    std::vector<std::unique_ptr<WindowState>> windows;
    std::optional<std::uint32_t> focused;
    /// Grows by one with every focus change; the window focused gets the new value.
    std::uint64_t focus_serial = 0;
    /// Window numbers are never reused while the program runs.
    std::uint32_t next_window = 1;
    std::shared_ptr<WindowRequests> requests = std::make_shared<WindowRequests>();
    /// A quit asked for by Restart is under way: once the loop has ended, the program is started
    /// again. A cancelled quit clears it.
    bool restart_after_exit = false;

    /// The application-wide values replaced by `SharedTextChanged` and `SharedRecordChanged`.
    std::optional<std::string> shared_text;
    std::unique_ptr<BoxedPayload> shared_record;
};

/// The next window number and, when the application has an event loop, a sender for it.
std::pair<std::uint32_t, std::optional<WindowEventSender>> new_window_event_sender(App& app);

/// Adds a window wired to the application (number, sender, handlers, job runner, requests).
WindowState& app_add_window(App& app);

/// Closes a window: drops it and everything it holds. Messages still on their way to it are
/// dropped when they arrive.
void app_close_window(App& app, std::uint32_t number);

WindowState* find_window(App& app, std::uint32_t number);

/// Stops the job threads, waiting for running jobs until the deadline. False when a job still
/// ran: the process must then end without destroying the application.
bool app_stop_jobs(App& app, std::chrono::steady_clock::time_point deadline);

} // namespace quorv::app
