/*
 * Runs the program's windows on the event loop's thread. Each pass waits for events, handles them,
 * paints the windows that asked for a frame, and keeps the earliest deadline of the windows as the
 * limit of the next wait. Closing goes through marks on the window records: handlers set them, and
 * `process_window_requests` turns them into removed windows or the end of the program. It
 * therefore runs after each event, and again after painting. Once `exit_requested` is set the
 * passes stop, and `shell_finish` stores placements and releases the windows.
 */
#include "quorv-app/app/event_loop.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/state_file.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-core/thread.h"
#include "quorv-editor/document/document_set.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <limits>

namespace quorv::app {

namespace {

using Kind = ShellEvent::Kind;

/// The application window whose OS window the event names.
WindowState* window_for_os(Shell& shell, OsWindowId id)
{
    // A record can outlast its application window until `forget_closed_windows` runs, so the
    // result may be null even when a record matches.
    for (const std::unique_ptr<ShellWindow>& record : shell.windows) {
        if (record->os_window == id)
            return find_window(shell.app, record->number);
    }
    return nullptr;
}

/// The window manager's close button: the last window ends the program, any other one is
/// taken down.
void window_close_requested(Shell& shell, ShellWindow& record)
{
    // A window already being taken down does not count as another one. With two windows, closing
    // the first takes it down; if the second is closed before the first is removed, `others` stays
    // false and the program ends.
    bool others = false;
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        const ShellWindow* other = find_shell_window(shell, window->number);
        others |=
            window->number != record.number && (other == nullptr || !other->close_in_progress);
    }
    if (others)
        window_take_down(shell, record);
    else
        record.close_requested = true;
}

/// Keeps the remembered placement in step with the window while it is not maximized.
void note_placement(Shell& shell, ShellWindow& record)
{
    // Leaving these states out keeps the last normal placement, which `focused_position` falls
    // back on while the window is maximized.
    if (!record.os_window || record.maximized || record.minimized)
        return;
    record.placement = window_placement_snapshot(shell, record);
}

void window_event(Shell& shell, WindowState& window, ShellWindow& record, const ShellEvent& event)
{
    switch (event.kind) {
    case Kind::Shown:
        record.occluded = false;
        break;
    case Kind::Hidden:
        record.occluded = true;
        break;
    case Kind::Exposed:
        window_exposed(shell, window);
        break;
    case Kind::Moved:
        note_placement(shell, record);
        break;
    case Kind::Resized:
        // Raised to at least 1 before the cast: a size of 0 would be an empty surface, and a
        // negative one would turn into a huge unsigned number.
        window_resized(shell, window, std::uint32_t(std::max(event.x, 1)),
                       std::uint32_t(std::max(event.y, 1)));
        note_placement(shell, record);
        break;
    case Kind::Minimized:
        record.minimized = true;
        break;
    case Kind::Maximized:
        // A window can go from minimized straight to maximized, so the older mark is cleared here
        // as well.
        record.minimized = false;
        record.maximized = true;
        mark_redraw(window);
        break;
    case Kind::Restored:
        record.minimized = false;
        record.maximized = false;
        mark_redraw(window);
        break;
    case Kind::CloseRequested:
        window_close_requested(shell, record);
        break;
    case Kind::Key:
    case Kind::Text:
    case Kind::PointerMoved:
    case Kind::PointerButton:
    case Kind::Wheel:
    case Kind::PointerEntered:
    case Kind::PointerLeft:
        // Input goes nowhere else, so without a hook it is dropped.
        if (shell.hooks.input)
            shell.hooks.input(window, event);
        break;
    default:
        break;
    }
}

void handle_app_event(Shell& shell, AppEvent event)
{
    // Opening a window needs the shell and its window system, so this message is handled here; the
    // others are routed within the application.
    if (event.message.kind() == AppMessageKind::NewWindow) {
        if (std::optional<std::uint32_t> number = open_one_off(shell, true)) {
            // A number does not promise an OS window, so both the record and its window are
            // checked before raising.
            if (ShellWindow* record = find_shell_window(shell, *number);
                record != nullptr && record->os_window)
                shell.system.raise_window(*record->os_window);
        }
        return;
    }
    route_app_event(shell.app, std::move(event));
}

/// The position a window opened from the focused one starts from: its outer position, or
/// while it is maximized the remembered one; none when unknown.
std::optional<WindowPlacement> focused_position(Shell& shell)
{
    const std::optional<std::uint32_t> focused = default_target_window(shell.app);
    const ShellWindow* record = focused ? find_shell_window(shell, *focused) : nullptr;
    // A window on its way out gives no position; the new window is then placed without a request.
    if (record == nullptr || !record->os_window || record->close_in_progress)
        return std::nullopt;
    WindowPlacement position;
    if (record->maximized) {
        // The remembered placement may hold no position, and a maximized window's own corner would
        // be a poor start for a cascade.
        if (record->placement.kind != PlacementKind::SizeAndPosition)
            return std::nullopt;
        position = record->placement;
    } else {
        // Only the position and scale are filled in here, which is all `open_one_off` reads from
        // the result.
        const OsWindowGeometry geometry = shell.system.geometry(*record->os_window);
        if (!geometry.position)
            return std::nullopt;
        position.x = geometry.position->x;
        position.y = geometry.position->y;
        position.scale = geometry.scale;
    }
    return position;
}

/// Drops the shell records of windows the application no longer has.
void forget_closed_windows(Shell& shell)
{
    // The predicate releases resources as well as choosing records. That works because
    // `std::erase_if` on a vector applies it exactly once to each element.
    std::erase_if(shell.windows, [&](const std::unique_ptr<ShellWindow>& record) {
        if (find_window(shell.app, record->number) != nullptr)
            return false;
        // The frame holds the presenter for the OS window, so it goes before that window is
        // destroyed.
        record->frame.reset();
        if (record->os_window)
            shell.system.destroy_window(*record->os_window);
        return true;
    });
}

/// Removes the windows taken down, as long as one window stays.
void remove_taken_down(Shell& shell)
{
    // Numbers are gathered first because closing a window changes the list being walked. A window
    // without a record counts as live.
    std::vector<std::uint32_t> taken_down;
    bool any_live = false;
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        const ShellWindow* record = find_shell_window(shell, window->number);
        if (record != nullptr && record->close_in_progress)
            taken_down.push_back(window->number);
        else
            any_live = true;
    }
    // With every window taken down, none is removed, so the application is not left without one.
    if (!any_live)
        return;
    for (std::uint32_t number : taken_down)
        app_close_window(shell.app, number);
}

/// One step of quitting: once a window agreed, every other window agrees too (they have no
/// questions of their own to ask yet) and the program is ready to end.
bool quit_ready(Shell& shell)
{
    // One agreeing window is enough: the mark set by the last window's close button or by a quit
    // event is spread to all records.
    const bool any = std::any_of(shell.windows.begin(), shell.windows.end(),
                                 [](const auto& record) { return record->close_requested; });
    if (!any)
        return false;
    for (const std::unique_ptr<ShellWindow>& record : shell.windows)
        record->close_requested = true;
    return true;
}

void apply_window_request(Shell& shell, WindowRequest& request)
{
    using RequestKind = WindowRequest::Kind;
    switch (request.kind) {
    case RequestKind::OpenFolder:
    case RequestKind::OpenFolderAtStart:
        // `OpenFolder` cascades from the focused window, `OpenFolderAtStart` does not.
        open_one_off(shell, request.kind == RequestKind::OpenFolder);
        break;
    case RequestKind::OpenFile: {
        const std::optional<std::uint32_t> number = open_one_off(shell, true);
        // No number comes back when this instance may not open windows; the request then ends with
        // the notice shown there.
        WindowState* window = number ? find_window(shell.app, *number) : nullptr;
        if (window != nullptr && !request.paths.empty()) {
            editor::docs_open_path(window->docs, editor::path_normalize(request.paths.front()));
            // The tab was added after the window was created, so the state derived from its
            // documents is brought up to date before the redraw.
            refresh_window_state(*window);
            mark_redraw(*window);
        }
        break;
    }
    case RequestKind::Raise: {
        ShellWindow* record = find_shell_window(shell, request.window);
        if (record != nullptr && record->os_window)
            shell.system.raise_window(*record->os_window);
        set_focused_window(shell.app, request.window);
        break;
    }
    default:
        // Moving documents, state changes, path moves and drops have no handler yet.
        break;
    }
}

} // namespace

// No deadline gives no timeout, so the wait lasts until an event arrives.
std::optional<std::chrono::milliseconds> wait_timeout(const std::optional<core::MonoTime>& deadline,
                                                      core::MonoTime now)
{
    if (!deadline)
        return std::nullopt;
    const std::chrono::nanoseconds left = mono_since(*deadline, now);
    // A deadline that has passed polls instead of handing a negative time to the wait.
    if (left.count() <= 0)
        return std::chrono::milliseconds(0);
    // Whole milliseconds, rounded up: waking early would only spin until the deadline.
    const std::int64_t millis = (left.count() + 999'999) / 1'000'000;
    // Capped so that the count fits an `int`. A deadline further away only wakes the loop early,
    // and the next pass works out the rest.
    return std::chrono::milliseconds(
        std::min<std::int64_t>(millis, std::numeric_limits<int>::max()));
}

void set_focused_window(App& app, std::uint32_t number)
{
    app.focused = number;
}

// Brings back a window being taken down if there is one, else adds a new one, and returns its
// number. When windows may not be opened, it shows a notice in the target window, if any, and
// returns nothing.
std::optional<std::uint32_t> open_one_off(Shell& shell, bool cascade)
{
    assert_on_event_loop();
    if (!shell.options.can_open_windows) {
        if (std::optional<std::uint32_t> focused = default_target_window(shell.app)) {
            show_notice(*find_window(shell.app, *focused),
                        i18n::format_localized_message_current("cmd-one-off-no-new-window"));
        }
        return std::nullopt;
    }
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        ShellWindow* record = find_shell_window(shell, window->number);
        if (record == nullptr || !record->close_in_progress)
            continue;
        // A window taken down comes back instead of a second one.
        record->close_in_progress = false;
        record->occluded = false;
        refresh_window_state(*window);
        mark_redraw(*window);
        set_focused_window(shell.app, window->number);
        // The record may have no OS window, and then one is created. An existing one is painted
        // before it is raised, so it does not come up with old content.
        if (!record->os_window) {
            create_window(shell, *window);
        } else {
            paint_window_frame(shell, *window);
            shell.system.raise_window(*record->os_window);
        }
        return window->number;
    }

    std::optional<WindowPlacement> request;
    if (cascade) {
        if (std::optional<WindowPlacement> from = focused_position(shell)) {
            // From (110, 100) at scale 2, a step of 28 logical pixels gives (166, 156).
            const auto [x, y] = cascade_position(from->x, from->y, from->scale);
            request =
                WindowPlacement{PlacementKind::SizeAndPosition, x, y, 0, 0, from->scale, false};
        }
    }
    WindowState& window = app_add_window(shell.app);
    // Set before `create_window`, since the position is part of the attributes the OS window is
    // created with.
    shell_window_of(shell, window.number).position_request = request;
    set_focused_window(shell.app, window.number);
    create_window(shell, window);
    return window.number;
}

void process_window_requests(Shell& shell)
{
    assert_on_event_loop();
    // A nested call returns at once; the requests it was meant for are picked up by the outer
    // loop's next round.
    if (shell.applying_requests)
        return;
    shell.applying_requests = true;
    // Applying a request can queue more or mark windows for closing, so rounds go on until none
    // are left.
    for (;;) {
        // This order matters: the first step removes application windows, and the second drops the
        // records left without one.
        remove_taken_down(shell);
        forget_closed_windows(shell);
        const bool ready_to_end = quit_ready(shell);
        // Taken even when the program is about to end; those requests are then dropped unapplied.
        std::vector<WindowRequest> requests = take_window_requests(*shell.app.requests);
        if (ready_to_end) {
            shell.exit_requested = true;
            break;
        }
        if (requests.empty())
            break;
        for (WindowRequest& request : requests)
            apply_window_request(shell, request);
    }
    shell.applying_requests = false;
}

void shell_handle_event(Shell& shell, const ShellEvent& event)
{
    assert_on_event_loop();
    switch (event.kind) {
    case Kind::Wake:
        if (shell.app.queue == nullptr)
            return;
        // Requests are settled after each message, so the next one meets the windows as the
        // previous one left them.
        for (AppEvent& app_event : shell.app.queue->take_all()) {
            handle_app_event(shell, std::move(app_event));
            process_window_requests(shell);
        }
        return;
    case Kind::Quit:
        // An interrupt or termination signal: the program ends as if the user quit.
        if (!shell.windows.empty())
            shell.windows.front()->close_requested = true;
        else
            shell.exit_requested = true;
        process_window_requests(shell);
        return;
    default:
        break;
    }
    WindowState* window = window_for_os(shell, event.window);
    // Events can still arrive for a window that is already gone.
    if (window == nullptr)
        return;
    const std::uint32_t number = window->number;
    // Focus moves before the event is handled, so a press already acts on the focused window. A
    // press counts as well as the focus event itself.
    if (event.kind == Kind::FocusGained || (event.kind == Kind::PointerButton && event.pressed))
        set_focused_window(shell.app, number);
    window_event(shell, *window, shell_window_of(shell, number), event);
    process_window_requests(shell);
}

void shell_start(Shell& shell)
{
    assert_on_event_loop();
    for (std::size_t i = 0; i < shell.app.windows.size(); ++i)
        create_window(shell, *shell.app.windows[i]);
    // A window that could not be created may have left a mark; with a single window this can end
    // the program before the first pass.
    process_window_requests(shell);
}

bool shell_pass(Shell& shell)
{
    assert_on_event_loop();
    if (shell.exit_requested)
        return false;
    // A waiting frame turns the wait into a poll: events that are ready are taken first, then the
    // frame is painted without sleeping.
    const bool frame_waiting = std::any_of(shell.windows.begin(), shell.windows.end(),
                                           [](const auto& record) { return record->redraw_asked; });
    const std::optional<std::chrono::milliseconds> timeout =
        frame_waiting ? std::chrono::milliseconds(0)
                      : wait_timeout(shell.wake_at, shell.clock->now());
    std::vector<ShellEvent> events = shell.system.wait_events(timeout);
    // Works on the whole batch before any event is handled, so a key press already carries its
    // text when it reaches the input hook.
    pair_key_text(events);
    for (const ShellEvent& event : events) {
        shell_handle_event(shell, event);
        // The rest of the batch is dropped once the program is to end.
        if (shell.exit_requested)
            return false;
    }

    for (std::size_t i = 0; i < shell.app.windows.size(); ++i) {
        WindowState& window = *shell.app.windows[i];
        ShellWindow* record = find_shell_window(shell, window.number);
        if (record != nullptr && record->redraw_asked)
            paint_window_frame(shell, window);
    }
    // A benchmark may have ended in its frame.
    process_window_requests(shell);
    if (shell.exit_requested)
        return false;

    // Idle work comes after painting, so it does not hold up a frame.
    app_idle_step(shell.app);
    std::optional<core::MonoTime> earliest;
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        const std::optional<core::MonoTime> deadline = about_to_wait(shell, *window);
        if (deadline && (!earliest || *deadline < *earliest))
            earliest = deadline;
    }
    // Replaced in each full pass, also by nothing, so an old deadline cannot wake the loop again.
    shell.wake_at = earliest;
    return true;
}

void shell_finish(Shell& shell)
{
    assert_on_event_loop();
    // The focused window goes last: the placement remembered is the one the user used last.
    const std::optional<std::uint32_t> focused = default_target_window(shell.app);
    // Without a focused window the comparison holds for each record and the order stays as it was.
    // Each store goes to the same file, so the last one wins.
    std::stable_partition(shell.windows.begin(), shell.windows.end(),
                          [&](const auto& record) { return record->number != focused; });
    for (const std::unique_ptr<ShellWindow>& record : shell.windows) {
        if (!shell.options.state_path || !shell.options.restore_window || !record->shown ||
            record->close_in_progress)
            continue;
        // Read from the live window, so this must come before the windows are destroyed below.
        const WindowPlacement placement = window_placement_snapshot(shell, *record);
        const Result<void> stored =
            state_file_store_placement(*shell.options.state_path, placement);
        // A failed store is reported and the shutdown goes on.
        if (!stored.ok())
            write_failure_line("cmd-window-place-not-stored", stored.failure());
    }
    if (shell.app.queue != nullptr) {
        // Whatever was still queued goes unhandled; dropped here, outside the queue's lock.
        std::vector<AppEvent> unhandled = shell.app.queue->close();
    }
    for (const std::unique_ptr<ShellWindow>& record : shell.windows) {
        record->frame.reset();
        if (record->os_window)
            shell.system.destroy_window(*record->os_window);
        // The records stay in the list, so the id is cleared to keep it from naming a destroyed
        // window.
        record->os_window.reset();
    }
}

void shell_run(Shell& shell)
{
    shell_start(shell);
    while (shell_pass(shell)) {
    }
    shell_finish(shell);
}

} // namespace quorv::app
