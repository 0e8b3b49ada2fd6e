/*
 * Sets up the application object, hands out numbered windows wired to it, and stops the job
 * threads. A window made by app_add_window keeps raw pointers into the App (handler table, key
 * bindings, runner, pool), so the App has to stay in place while windows exist. Closing erases the
 * window by its number, after which find_window gives null for it.
 */
#include "quorv-app/app/app.h"

#include <algorithm>

namespace quorv::app {

// Members are built in declaration order, so the pool exists before the blocking threads and the
// runner that are handed it.
App::App(std::shared_ptr<AppEventQueue> event_queue, PoolHooks pool_hooks)
    : queue(std::move(event_queue))
    , pool(std::move(pool_hooks))
    , blocking(pool)
    , runner(pool, blocking)
{
    register_app_handlers(handlers);
}

App::~App()
{
    // Windows first: they hold channels the job threads may still send into, which is fine,
    // and pointers to the runner, which is not once it is gone.
    windows.clear();
}

std::pair<std::uint32_t, std::optional<WindowEventSender>> new_window_event_sender(App& app)
{
    const std::uint32_t number = app.next_window++;
    if (app.queue == nullptr)
        return {number, std::nullopt};
    return {number, WindowEventSender(app.queue, number)};
}

WindowState& app_add_window(App& app)
{
    auto window = std::make_unique<WindowState>();
    auto [number, sender] = new_window_event_sender(app);
    window->number = number;
    window->sender = std::move(sender);
    window->handlers = &app.handlers;
    window->bindings = &app.key_bindings;
    window->config = app.config;
    window->jobs = &app.runner;
    window->requests = app.requests;
    window->load_environment.executor = &app.pool;
    git_access_window_open(window->git_access, window->sender, *window->config);
    app.windows.push_back(std::move(window));
    // The window sits behind a unique_ptr, so this reference survives growth of the vector and
    // lasts until the window is closed.
    return *app.windows.back();
}

void app_close_window(App& app, std::uint32_t number)
{
    std::erase_if(app.windows, [number](const std::unique_ptr<WindowState>& window) {
        return window->number == number;
    });
    if (app.focused == number)
        app.focused.reset();
}

WindowState* find_window(App& app, std::uint32_t number)
{
    auto found = std::find_if(
        app.windows.begin(), app.windows.end(),
        [number](const std::unique_ptr<WindowState>& window) { return window->number == number; });
    return found == app.windows.end() ? nullptr : found->get();
}

bool app_stop_jobs(App& app, std::chrono::steady_clock::time_point deadline)
{
    // Blocking threads first: their jobs may still submit to the pool.
    const bool blocking_ended = app.blocking.shutdown(deadline);
    // Runs even when the blocking threads missed the deadline, and shares that deadline rather
    // than getting a fresh one.
    const bool pool_ended = app.pool.shutdown(deadline);
    return blocking_ended && pool_ended;
}

} // namespace quorv::app
