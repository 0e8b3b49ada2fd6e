/*
 * Drives the program from its first window to its exit: each pass waits for window-system events,
 * hands them on, paints the windows that asked for it and works out when to wake next. Events
 * change the shell's records or reach the input hook, while work that spans windows is queued as
 * requests and carried out by process_window_requests after each event. Closing is done in steps:
 * a window is first marked in its shell record, then leaves the application's list, and then loses
 * its record and its OS window. Quitting sets exit_requested, which ends the passes and leads to
 * shell_finish, where pending saves, unsaved text and window placements are dealt with before the
 * OS windows go. The public functions that handle events, requests and windows assert that they
 * run on the event-loop thread.
 */
#include "quorv-app/shell/event_loop.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/state_file.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-core/thread.h"
#include "quorv-editor/backup/backup.h"
#include "quorv-editor/document/pane_views.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-app/workspace/open_road.h"
#include "quorv-app/workspace/recent_files.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace quorv::app {

namespace {

using Kind = ShellEvent::Kind;

/// The application window whose OS window the event names.
WindowState* window_for_os(Shell& shell, OsWindowId id)
{
    for (const std::unique_ptr<ShellWindow>& record : shell.windows) {
        // A record without an OS window compares unequal to every id, so such a window is never
        // picked here.
        if (record->os_window == id)
            return find_window(shell.app, record->number);
    }
    return nullptr;
}

/// The window manager's close button: the last window ends the program, any other one is
/// taken down.
void window_close_requested(Shell& shell, ShellWindow& record)
{
    // A window already being taken down does not count as another one, while a window without a
    // shell record does. With windows 1 and 2, closing 1 takes it down; closing 2 while 1 still
    // waits for removal finds no others and so asks for the end of the program.
    bool others = false;
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        const ShellWindow* other = find_shell_window(shell, window->number);
        others |=
            window->number != record.number && (other == nullptr || !other->close_in_progress);
    }
    // Taking down leaves the program running. With close_requested set, quit_ready agrees to the
    // exit the next time requests are processed, unless a quit_step hook decides instead.
    if (others)
        window_take_down(shell, record);
    else
        record.close_requested = true;
}

/// Keeps the remembered placement in step with the window while it is not maximized.
void note_placement(Shell& shell, ShellWindow& record)
{
    // A minimized window is skipped as well, so the placement kept is the last one seen in the
    // normal state. focused_position relies on this when it needs a position for a maximized
    // window.
    if (!record.os_window || record.maximized || record.minimized)
        return;
    record.placement = window_placement_snapshot(shell, record);
}

/// Input proves the focus: focus events can come late or not at all, so a key, a composition
/// or a press first asks the window system, and a focus it reports is taken as gained.
void focus_check(Shell& shell, WindowState& window, const ShellWindow& record)
{
    // The window system is asked only while the window believes it has no focus, so ordinary
    // typing costs no extra query.
    if (!record.os_window || window.input.has_focus || !shell.hooks.input)
        return;
    const std::optional<std::uint16_t> held =
        shell.system.keyboard_focus_modifiers(*record.os_window);
    if (!held)
        return;
    // The made-up event reaches the input hook before the key or press that led to it, and carries
    // the modifiers held now, so that a Ctrl pressed before the focus was known still counts.
    ShellEvent gained;
    gained.kind = Kind::FocusGained;
    gained.window = *record.os_window;
    gained.key.modifiers = *held;
    shell.hooks.input(window, gained);
}

// Applies one event to its window: state changes are noted in the shell record, and input goes on
// to the input hook. Kinds not listed are ignored.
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
        // A width or height below 1 is raised to 1. This also keeps the cast from wrapping: -1
        // would otherwise turn into 4294967295.
        window_resized(shell, window, std::uint32_t(std::max(event.x, 1)),
                       std::uint32_t(std::max(event.y, 1)));
        note_placement(shell, record);
        break;
    case Kind::Minimized:
        record.minimized = true;
        break;
    // The remembered placement is left alone here, so it still holds the normal size and position
    // to return to.
    case Kind::Maximized:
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
        // The hook takes over the whole decision when it is set; the built-in rule for the last
        // window applies only without it.
        if (shell.hooks.close_window)
            shell.hooks.close_window(window);
        else
            window_close_requested(shell, record);
        break;
    case Kind::Key:
    case Kind::Text:
    case Kind::Preedit:
    case Kind::PointerButton:
        // A button release is passed on without the check, as only a press is taken as a sign of
        // focus.
        if (event.kind != Kind::PointerButton || event.pressed)
            focus_check(shell, window, record);
        // The event that prompted the check still has to be delivered, now behind any focus event
        // sent for it.
        [[fallthrough]];
    case Kind::FocusGained:
    case Kind::FocusLost:
    case Kind::PointerMoved:
    case Kind::Wheel:
    case Kind::PointerEntered:
    case Kind::PointerLeft:
    case Kind::Touch:
    case Kind::Pinch:
    case Kind::DropBegin:
    case Kind::DropFile:
    case Kind::DropComplete:
        if (shell.hooks.input)
            shell.hooks.input(window, event);
        break;
    default:
        break;
    }
}

/// A reloaded theme list goes to every window; errors not reported before are written to
/// standard error and shown in the focused window.
void themes_reloaded(Shell& shell, ThemesReloaded& reloaded)
{
    // A temporary instance keeps the themes it started with.
    if (!shell.options.can_open_windows)
        return;
    if (reloaded.registry) {
        for (std::size_t i = 0; i < shell.app.windows.size(); ++i) {
            WindowState& window = *shell.app.windows[i];
            // A window that already holds this registry is skipped and spared the work of applying
            // it again.
            if (window.theme_registry != reloaded.registry)
                apply_theme_registry(shell, window, reloaded.registry);
        }
    }
    std::vector<std::string> errors = std::move(reloaded.errors);
    // Sorting and removing repeats makes the comparison below independent of the order of loading:
    // {b, a, b} becomes {a, b} and equals an earlier {a, b}, so nothing is reported twice.
    std::sort(errors.begin(), errors.end());
    errors.erase(std::unique(errors.begin(), errors.end()), errors.end());
    if (!errors.empty() && errors != shell.theme_errors) {
        std::string joined;
        for (const std::string& error : errors) {
            std::fprintf(stderr, "quorv: %s\n", error.c_str());
            joined += joined.empty() ? "" : "\n";
            joined += error;
        }
        // With no window to show the notice in, standard error is the only place the errors
        // appear.
        if (std::optional<std::uint32_t> focused = default_target_window(shell.app)) {
            Notice notice;
            notice.text = std::move(joined);
            notice.kind = NoticeKind::Warning;
            notice.display = std::chrono::seconds(5);
            push_notice(*find_window(shell.app, *focused), std::move(notice));
        }
    }
    // The list is stored even when it is empty. An error that was mended and later comes back
    // therefore differs from the stored list and is reported again.
    shell.theme_errors = std::move(errors);
}

/// Brings a window to the front with its activation token, which it gives up.
void window_raise(Shell& shell, WindowState& window)
{
    // The token is taken out before the record is looked up, so it is spent even when there is no
    // OS window to raise, and a later raise cannot use it a second time.
    std::optional<std::string> token = std::exchange(window.activation_token, std::nullopt);
    if (ShellWindow* record = find_shell_window(shell, window.number);
        record != nullptr && record->os_window)
        shell.system.raise_window(*record->os_window, token);
}

// Handles the messages that concern the shell as a whole and hands every other kind to the
// application's own routing.
void handle_app_event(Shell& shell, AppEvent event)
{
    switch (event.message.kind()) {
    case AppMessageKind::NewWindow:
        // No window may come back, when this instance may not open any; the user has then been
        // told by open_one_off if there was a window to tell.
        if (std::optional<std::uint32_t> number = open_one_off(shell, std::nullopt, true)) {
            if (WindowState* window = find_window(shell.app, *number))
                window_raise(shell, *window);
        }
        return;
    case AppMessageKind::SystemColorSchemeChanged: {
        // A message without the expected byte is dropped, leaving the stored answer and the
        // windows as they were.
        const std::uint8_t* dark = event.message.find<std::uint8_t>();
        if (dark == nullptr)
            return;
        shell.color_scheme->store(*dark != 0 ? DesktopColorScheme::Answer::Dark
                                             : DesktopColorScheme::Answer::Light);
        for (std::size_t i = 0; i < shell.app.windows.size(); ++i)
            apply_system_color_scheme(shell, *shell.app.windows[i], *dark != 0);
        return;
    }
    case AppMessageKind::UserThemesReloaded: {
        // The box is taken out of the message and freed at the end of this case, so
        // themes_reloaded may move the errors out of it.
        std::unique_ptr<ThemesReloaded> reloaded = event.message.take_box<ThemesReloaded>();
        if (reloaded != nullptr)
            themes_reloaded(shell, *reloaded);
        return;
    }
    default:
        route_app_event(shell.app, std::move(event));
        return;
    }
}

/// The position a window opened from the focused one starts from: its outer position, or
/// while it is maximized the remembered one; none when unknown.
std::optional<WindowPlacement> focused_position(Shell& shell)
{
    const std::optional<std::uint32_t> focused = default_target_window(shell.app);
    const ShellWindow* record = focused ? find_shell_window(shell, *focused) : nullptr;
    if (record == nullptr || !record->os_window || record->close_in_progress)
        return std::nullopt;
    WindowPlacement position;
    // The current geometry would be that of the maximized window, so the placement noted before it
    // is used instead, provided that it includes a position.
    if (record->maximized) {
        if (record->placement.kind != PlacementKind::SizeAndPosition)
            return std::nullopt;
        position = record->placement;
    } else {
        const OsWindowGeometry geometry = shell.system.geometry(*record->os_window);
        // A window system may not reveal where a window is. The caller then asks for no position
        // at all.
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
    std::erase_if(shell.windows, [&](const std::unique_ptr<ShellWindow>& record) {
        if (find_window(shell.app, record->number) != nullptr)
            return false;
        // The frame is released while its OS window still exists; shell_finish keeps the same
        // order.
        record->frame.reset();
        if (record->os_window)
            shell.system.destroy_window(*record->os_window);
        return true;
    });
}

/// Removes the windows taken down, as long as one window stays.
void remove_taken_down(Shell& shell)
{
    // The numbers are gathered first so that no window is closed while the list is being walked.
    std::vector<std::uint32_t> taken_down;
    bool any_live = false;
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        const ShellWindow* record = find_shell_window(shell, window->number);
        if (record != nullptr && record->close_in_progress)
            taken_down.push_back(window->number);
        else
            any_live = true;
    }
    // If all windows are marked, none is removed. They stay as candidates for open_one_off to
    // bring back, and the application's list does not become empty here.
    if (!any_live)
        return;
    for (std::uint32_t number : taken_down)
        app_close_window(shell.app, number);
}

/// One step of quitting: once a window agreed, every other window agrees too (they have no
/// questions of their own to ask yet) and the program is ready to end.
bool quit_ready(Shell& shell)
{
    // One agreement is enough: window_close_requested sets it for the last live window, and the
    // quit signal sets it for the first record when there is no quit hook.
    const bool any = std::any_of(shell.windows.begin(), shell.windows.end(),
                                 [](const auto& record) { return record->close_requested; });
    if (!any)
        return false;
    for (const std::unique_ptr<ShellWindow>& record : shell.windows)
        record->close_requested = true;
    return true;
}

/// Moves documents from another window into the target window, as open tabs of its current
/// pane; the last one becomes the active tab.
void receive_documents(WindowState& target, std::vector<editor::Document> documents)
{
    for (editor::Document& document : documents) {
        // Ids are per window; views kept for the other window's panes mean nothing here.
        document.id = ++target.docs.next_id;
        editor::doc_pane_views(document).clear();
        // Each insertion returns the index that becomes active, so after the loop the last
        // document moved is the one shown.
        target.docs.active = editor::docs_insert_open(target.docs, std::move(document));
    }
    target.focus = FocusArea::Editor;
    start_active_load(target);
    refresh_window_state(target);
    mark_redraw(target);
}

/// `path` with the folder `from` replaced by `to` when it lies in it (whole components).
std::optional<std::string> moved_path(const std::string& path, const std::string& from,
                                      const std::string& to)
{
    const std::optional<std::string> rest = editor::path_strip_prefix(path, from);
    if (!rest)
        return std::nullopt;
    // An empty rest means that the path is the moved folder itself; joining an empty part would
    // add a trailing separator. With /a/b moved to /x, /a/b/c.txt becomes /x/c.txt and /a/b
    // becomes /x.
    return rest->empty() ? to : (std::filesystem::path(to) / *rest).string();
}

/// A file or folder was moved: every window follows it in its documents and its folder.
void follow_path_move(WindowState& window, const std::string& from, const std::string& to)
{
    bool changed = false;
    for (editor::Document& document : window.docs.docs) {
        if (!document.path)
            continue;
        // Documents outside the moved path give no value and keep their path and alias.
        if (std::optional<std::string> path = moved_path(*document.path, from, to)) {
            editor::doc_set_path(document, std::move(*path));
            document.alias_path.reset();
            changed = true;
        }
    }
    if (window.docs.workspace) {
        editor::Workspace& workspace = *window.docs.workspace;
        // The root has to change before the tree is dealt with, because the test below measures
        // both paths against it.
        if (std::optional<std::string> root = moved_path(workspace.root, from, to))
            workspace.root = std::move(*root);
        const auto inside = [&](const std::string& path) {
            return editor::path_strip_prefix(path, workspace.root).has_value();
        };
        // The tree shows the folders the move left and entered.
        for (const std::string& path : {from, to}) {
            if (inside(path)) {
                const std::string parent = std::filesystem::path(path).parent_path().string();
                // A parent outside the workspace is replaced by the root. When the root /p itself
                // moves to /q, /p is no longer inside, while /q is; its parent is not, so /q is
                // queued.
                window.tree.queued.push_back(inside(parent) ? parent : workspace.root);
                changed = true;
            }
        }
    }
    if (changed) {
        refresh_window_state(window);
        mark_redraw(window);
    }
}

/// A drag between windows moved: only the window under the pointer shows the dragged paths.
void update_drag_hover(Shell& shell, const WindowRequest& request)
{
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        // Starts out empty for each window, so the window the pointer has left loses its hover in
        // the same pass that gives it to the new one. A flag of 0 clears it everywhere.
        std::optional<std::vector<std::string>> hover;
        if (window->number == request.window && request.flag != 0)
            hover = request.paths;
        // Drag moves come often; only a window whose hover really differs is painted again.
        if (window->drag_hover != hover) {
            window->drag_hover = std::move(hover);
            mark_redraw(*window);
        }
    }
}

/// Paths dropped onto a window from another: the drag ends everywhere, files open in the
/// target window's editor, folders open as workspaces, and the target takes the focus.
void drop_paths(Shell& shell, const WindowRequest& request)
{
    update_drag_hover(shell, make_window_request(WindowRequest::Kind::DragHover));
    WindowState* target = find_window(shell.app, request.window);
    if (target == nullptr)
        return;
    for (const std::string& path : request.paths) {
        std::error_code error;
        const std::string normal = editor::path_normalize(path);
        // The overload with an error code reports failure by returning false rather than throwing,
        // so a path that cannot be examined is treated as a file.
        if (std::filesystem::is_directory(normal, error)) {
            // Queued rather than opened here: the loop in process_window_requests picks the
            // request up in its next round, once the current batch is done.
            push_window_request(*shell.app.requests,
                                make_window_request(WindowRequest::Kind::OpenFolder, {normal}));
            continue;
        }
        workspace_open_file_in_tab(*target, normal, {.as_preview = false, .from_request = true});
        recent_files_add(*target, normal);
    }
    // Queued behind the folder requests, since opening a folder gives the focus to the folder's
    // window and the target should have it in the end.
    push_window_request(*shell.app.requests,
                        make_window_request(WindowRequest::Kind::Raise, {}, request.window));
}

// Carries out one queued request. Windows are named by number and looked up only now, because the
// one meant may have closed since the request was made. Further requests pushed from here wait for
// the next round of process_window_requests.
void apply_window_request(Shell& shell, WindowRequest& request)
{
    using RequestKind = WindowRequest::Kind;
    // A request without a path gives no folder, which open_one_off takes as a window without a
    // workspace.
    const auto folder = [&]() -> std::optional<std::string> {
        if (request.paths.empty())
            return std::nullopt;
        return editor::path_normalize(request.paths.front());
    };
    switch (request.kind) {
    case RequestKind::OpenFolder:
    case RequestKind::OpenFolderAtStart:
        // Only a folder opened while the program is running is offset from the focused window; one
        // opened at the start asks for no position.
        open_one_off(shell, folder(), request.kind == RequestKind::OpenFolder);
        break;
    case RequestKind::OpenFile: {
        const std::optional<std::uint32_t> number = open_one_off(shell, std::nullopt, true);
        WindowState* window = number ? find_window(shell.app, *number) : nullptr;
        // Without a path the window is still opened, just with no file in it.
        if (window != nullptr && !request.paths.empty()) {
            const std::string path = editor::path_normalize(request.paths.front());
            workspace_open_file_in_tab(*window, path, {.as_preview = false, .from_request = true});
            recent_files_add(*window, path);
        }
        break;
    }
    case RequestKind::MoveDocuments: {
        const std::optional<std::uint32_t> number = open_one_off(shell, std::nullopt, true);
        // If no new window may be opened, the documents go to the window named in the request, so
        // they still have a place to land.
        WindowState* target = find_window(shell.app, number.value_or(request.window));
        // The cast gives null for a missing payload as well as for one of another type, and both
        // leave the target untouched.
        auto* moved = dynamic_cast<MovedDocuments*>(request.payload.get());
        if (target != nullptr && moved != nullptr && !moved->documents.empty())
            receive_documents(*target, std::exchange(moved->documents, {}));
        break;
    }
    case RequestKind::Raise: {
        WindowState* window = find_window(shell.app, request.window);
        if (window != nullptr) {
            // A token sent with the request replaces the window's own; without one, a token the
            // window already holds is used for the raise.
            if (request.text)
                window->activation_token = request.text;
            window_raise(shell, *window);
        }
        // The focus is recorded at once instead of waiting for an event from the window system, so
        // requests that follow already see this window as the focused one.
        set_focused_window(shell.app, request.window);
        break;
    }
    case RequestKind::StateChange: {
        const auto* change = dynamic_cast<const SharedWindowChange*>(request.payload.get());
        if (change == nullptr || !change->apply)
            break;
        for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
            // With a flag other than 0 the window named in the request is left out. For window 2
            // out of 1, 2 and 3, the change reaches 1 and 3.
            if (request.flag != 0 && window->number == request.window)
                continue;
            change->apply(*window);
            refresh_window_state(*window);
            mark_redraw(*window);
        }
        break;
    }
    case RequestKind::PathMoved:
        // The first path is the old place and the text is the new one; the request does nothing if
        // either is absent.
        if (!request.paths.empty() && request.text) {
            const std::string from = editor::path_normalize(request.paths.front());
            const std::string to = editor::path_normalize(*request.text);
            for (const std::unique_ptr<WindowState>& window : shell.app.windows)
                follow_path_move(*window, from, to);
        }
        break;
    case RequestKind::DragHover:
        update_drag_hover(shell, request);
        break;
    case RequestKind::Drop:
        drop_paths(shell, request);
        break;
    case RequestKind::Minimise:
    case RequestKind::ToggleMaximised: {
        ShellWindow* record = find_shell_window(shell, request.window);
        WindowState* window = find_window(shell.app, request.window);
        if (record == nullptr || window == nullptr || !record->os_window)
            break;
        if (request.kind == RequestKind::Minimise) {
            shell.system.minimise_window(*record->os_window);
            break;
        }
        // The window system reports no change of its own asking, so the state is read back
        // from it rather than waited for.
        const OsWindowId os = *record->os_window;
        shell.system.set_maximised(os, !shell.system.geometry(os).maximized);
        record->maximized = shell.system.geometry(os).maximized;
        mark_redraw(*window);
        break;
    }
    case RequestKind::ToggleAlwaysOnTop:
        if (WindowState* window = find_window(shell.app, request.window))
            cmd_toggle_always_on_top(shell, *window);
        break;
    case RequestKind::ThemeMode:
        // The flag carries the mode as a number.
        apply_theme_mode(shell, ThemeMode(request.flag));
        break;
    case RequestKind::Quit:
    case RequestKind::Restart:
    case RequestKind::CloseWindow: {
        WindowState* window = find_window(shell.app, request.window);
        ShellWindow* record = find_shell_window(shell, request.window);
        if (window == nullptr || record == nullptr)
            break;
        // Restarting differs from quitting only by this mark; the way out is the same. It is set
        // first so that it already holds when the hook runs.
        if (request.kind == RequestKind::Restart)
            shell.app.restart_after_exit = true;
        // Quit and Restart go to the quit hook and CloseWindow to the close hook. Where the
        // matching hook is not set, the request is treated like a press on the window's close
        // button.
        if (request.kind != RequestKind::CloseWindow && shell.hooks.quit)
            shell.hooks.quit(*window);
        else if (request.kind == RequestKind::CloseWindow && shell.hooks.close_window)
            shell.hooks.close_window(*window);
        else
            window_close_requested(shell, *record);
        break;
    }
    }
}

// True while at least one window still lists a document whose save has not reported back.
bool saves_in_flight(const App& app)
{
    return std::any_of(app.windows.begin(), app.windows.end(),
                       [](const auto& window) { return !window->saving.empty(); });
}

/// Lets saves still in flight finish: the application's messages (their results among them)
/// are handled until no window waits for a save or the deadline passes. A save that hangs on
/// a stuck file system cannot hold the exit longer.
void wait_for_saves(Shell& shell, std::chrono::steady_clock::time_point deadline)
{
    // Results of saves arrive through the queue, so without one there is nothing to wait for.
    if (shell.app.queue == nullptr)
        return;
    for (;;) {
        // Messages are handled before the first check, so saves whose results are already queued
        // cost no waiting, and even a deadline already passed allows one round.
        for (AppEvent& event : shell.app.queue->take_all())
            route_app_event(shell.app, std::move(event));
        if (!saves_in_flight(shell.app))
            return;
        // Rounded up so that 0.4 ms left becomes a wait of 1 ms. Rounded down it would be 0, and
        // the loop would give up before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        // Other events of the window system no longer matter: only the wake-up does.
        std::vector<ShellEvent> ignored = shell.system.wait_events(left);
    }
}

/// The exit's last care for the window's text: every unsaved document goes into a hot-exit
/// backup (with hot exit on), and always those whose save did not finish, so that text that
/// never reached its file is still kept.
void keep_unsaved_text(Shell& shell, WindowState& window)
{
    // Unfinished saves are reported before the check for a backup folder, so the user hears of
    // them even when no backups are kept.
    for (std::uint64_t id : window.saving) {
        // The document may already have left the window while its save was running; the message
        // then has an empty name.
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
        const std::string name = index ? editor::doc_title(window.docs.docs[*index]) : "";
        const std::string text =
            i18n::format_localized_message_current("cmd-exit-save-unfinished", {{"name", name}});
        std::fprintf(stderr, "quorv: %s\n", text.c_str());
    }
    if (!shell.options.backups_root)
        return;
    std::vector<std::size_t> keep;
    for (std::size_t i = 0; i < window.docs.docs.size(); ++i) {
        const editor::Document& document = window.docs.docs[i];
        // A running save alone is not enough: the document must also need a backup. The save
        // matters when hot exit is off, where it is what lets the document in.
        if (editor::doc_needs_backup(document) &&
            (shell.options.hot_exit || window.saving.contains(document.id)))
            keep.push_back(i);
    }
    if (keep.empty())
        return;
    std::optional<std::filesystem::path> workspace;
    if (window.docs.workspace)
        workspace = window.docs.workspace->root;
    const std::filesystem::path folder =
        editor::backup_session_dir(*shell.options.backups_root, workspace);
    // Without the folder's lock (another instance holds it) the text is still written: kept
    // twice is better than lost.
    std::optional<editor::BackupLock> lock = editor::backup_lock_acquire(folder);
    for (std::size_t i : keep) {
        const editor::Document& document = window.docs.docs[i];
        // Documents below open_count are the open tabs, and their index is stored as the tab
        // position. With open_count 2, documents 0 and 1 carry 0 and 1, while document 2 carries
        // no position.
        const editor::BackupHeader header = editor::backup_header_of(
            document, i < window.docs.open_count ? std::optional<std::uint64_t>(i) : std::nullopt);
        const std::filesystem::path file =
            editor::backup_file_path(folder, document.path, editor::backup_untitled_name());
        const Result<void> written = editor::backup_write_file(
            file, editor::backup_header_text(header), *document.text.find_rope());
        // A failed write is reported and the loop goes on, so one bad file does not cost the other
        // documents their backups.
        if (!written.ok()) {
            const std::string text = i18n::format_localized_message_current(
                "cmd-exit-backup-failed",
                {{"name", editor::doc_title(document)},
                 {"error", i18n::format_failure_current(written.failure())}});
            std::fprintf(stderr, "quorv: %s\n", text.c_str());
        }
    }
    // Released only if it was acquired here, and only after the last file is written.
    if (lock)
        editor::lock_file_release(std::move(*lock));
}

} // namespace

// Turns the next deadline into a time to block. No value means waiting until an event arrives, and
// 0 means only collecting what is already there.
std::optional<std::chrono::milliseconds> wait_timeout(const std::optional<core::MonoTime>& deadline,
                                                      core::MonoTime now)
{
    if (!deadline)
        return std::nullopt;
    // The time from now to the deadline; zero or less means that it is due or past.
    const std::chrono::nanoseconds left = mono_since(*deadline, now);
    if (left.count() <= 0)
        return std::chrono::milliseconds(0);
    // Whole milliseconds, rounded up: waking early would only spin until the deadline.
    const std::int64_t millis = (left.count() + 999'999) / 1'000'000;
    // With 1,200,000 ns left the division gives 2 ms, and with exactly 1,000,000 ns it gives 1.
    // The cap keeps the count within an int; waking early after such a long wait does no harm, as
    // the next pass computes the rest.
    return std::chrono::milliseconds(
        std::min<std::int64_t>(millis, std::numeric_limits<int>::max()));
}

// Records the focused window and stamps it with a growing serial, so a higher focus_order means a
// more recent focus. The number is kept even if no such window is found.
void set_focused_window(App& app, std::uint32_t number)
{
    app.focused = number;
    ++app.focus_serial;
    if (WindowState* window = find_window(app, number))
        window->focus_order = app.focus_serial;
}

// Finds or makes a window for `folder`, or one without a folder, and returns its number. It tries
// in order: a live window that has the folder, a window taken down but not yet removed, and a new
// window. `cascade` matters only for the last. None is returned when this instance may not open
// windows.
std::optional<std::uint32_t> open_one_off(Shell& shell, const std::optional<std::string>& folder,
                                          bool cascade)
{
    assert_on_event_loop();
    if (!shell.options.can_open_windows) {
        if (std::optional<std::uint32_t> focused = default_target_window(shell.app)) {
            show_notice(*find_window(shell.app, *focused),
                        i18n::format_localized_message_current("cmd-one-off-no-new-window"));
        }
        return std::nullopt;
    }
    if (folder) {
        // A folder is open in one window only: the window that has it comes forward.
        for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
            // A window being taken down is passed over even if it has the folder, because raising
            // it would not stop its removal. The loop below may bring it back.
            const ShellWindow* record = find_shell_window(shell, window->number);
            if (record != nullptr && record->close_in_progress)
                continue;
            if (window->docs.workspace &&
                editor::path_equal(window->docs.workspace->root, *folder)) {
                window_raise(shell, *window);
                set_focused_window(shell.app, window->number);
                return window->number;
            }
        }
    }
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        ShellWindow* record = find_shell_window(shell, window->number);
        if (record == nullptr || !record->close_in_progress)
            continue;
        // A window taken down comes back instead of a second one.
        record->close_in_progress = false;
        record->occluded = false;
        if (folder)
            window_open_folder(shell, *window, *folder);
        refresh_window_state(*window);
        mark_redraw(*window);
        set_focused_window(shell.app, window->number);
        // A window that lost its OS window needs a new one. Otherwise the old one is painted first
        // and then raised, so it comes forward with its present content.
        if (!record->os_window) {
            create_window(shell, *window);
        } else {
            paint_window_frame(shell, *window);
            window_raise(shell, *window);
        }
        return window->number;
    }

    std::optional<WindowPlacement> request;
    if (cascade) {
        // Read before the new window is added and focused, while the default target is still the
        // window the user came from. With no known position the request stays empty.
        if (std::optional<WindowPlacement> from = focused_position(shell)) {
            const auto [x, y] = cascade_position(from->x, from->y, from->scale);
            request =
                WindowPlacement{PlacementKind::SizeAndPosition, x, y, 0, 0, from->scale, false};
        }
    }
    WindowState& window = app_add_window(shell.app);
    if (folder)
        window_open_folder(shell, window, *folder);
    window_ensure_untitled_tab(window, shell.options.new_file_on_startup);
    // The request has to be in the shell record before create_window runs, which is given only the
    // window.
    shell_window_of(shell, window.number).position_request = request;
    set_focused_window(shell.app, window.number);
    create_window(shell, window);
    return window.number;
}

// Applies queued requests until none are left, removing closed windows and checking for the exit
// in every round. Called after each event, after painting and at the start.
void process_window_requests(Shell& shell)
{
    assert_on_event_loop();
    // Applying a request can lead back here. The inner call returns at once, and the outer loop
    // takes whatever was added in its next round, so batches do not overlap.
    if (shell.applying_requests)
        return;
    shell.applying_requests = true;
    for (;;) {
        // The order matters: records are dropped only for windows the application no longer has,
        // so the windows must leave its list first.
        remove_taken_down(shell);
        forget_closed_windows(shell);
        const bool ready_to_end =
            shell.hooks.quit_step ? shell.hooks.quit_step() : quit_ready(shell);
        // Taken even when the program is about to end; requests still waiting at that point are
        // dropped without being applied.
        std::vector<WindowRequest> requests = take_window_requests(*shell.app.requests);
        if (ready_to_end) {
            shell.exit_requested = true;
            break;
        }
        // Ends only on an empty batch, since a request may push others: a dropped folder, for
        // instance, is opened one round after the drop.
        if (requests.empty())
            break;
        for (WindowRequest& request : requests)
            apply_window_request(shell, request);
    }
    shell.applying_requests = false;
}

// Entry point for a single event. Wake and Quit concern the whole program and are dealt with
// first; the rest goes to one window. Each path that changes something ends by processing
// requests.
void shell_handle_event(Shell& shell, const ShellEvent& event)
{
    assert_on_event_loop();
    switch (event.kind) {
    case Kind::Wake:
        if (shell.app.queue == nullptr)
            return;
        for (AppEvent& app_event : shell.app.queue->take_all()) {
            handle_app_event(shell, std::move(app_event));
            // Done after every message rather than after the batch, so the next message meets the
            // windows as the previous one left them.
            process_window_requests(shell);
        }
        return;
    case Kind::Quit:
        // An interrupt or termination signal: the program ends as if the user quit.
        if (shell.hooks.quit && !shell.app.windows.empty())
            shell.hooks.quit(*shell.app.windows.front());
        else if (!shell.windows.empty())
            shell.windows.front()->close_requested = true;
        else
            shell.exit_requested = true;
        // Needed here so that the marks just set are turned into exit_requested before the event
        // is done with.
        process_window_requests(shell);
        return;
    default:
        break;
    }
    WindowState* window = window_for_os(shell, event.window);
    // Drops and gestures that name no window belong to the focused one.
    const bool any_window = event.kind == Kind::DropBegin || event.kind == Kind::DropFile ||
                            event.kind == Kind::DropComplete || event.kind == Kind::Pinch;
    // An id other than 0 that matches no window is not redirected: its window is gone, and the
    // event is dropped below.
    if (window == nullptr && any_window && event.window.value == 0) {
        if (const std::optional<std::uint32_t> focused = default_target_window(shell.app))
            window = find_window(shell.app, *focused);
    }
    if (window == nullptr)
        return;
    const std::uint32_t number = window->number;
    // The focus is recorded before the event is delivered, so code run by the input hook already
    // finds this window as the focused one.
    if (event.kind == Kind::FocusGained || (event.kind == Kind::PointerButton && event.pressed))
        set_focused_window(shell.app, number);
    window_event(shell, *window, shell_window_of(shell, number), event);
    process_window_requests(shell);
}

// Creates the OS windows for the windows the application already has, then applies requests queued
// before the loop began.
void shell_start(Shell& shell)
{
    assert_on_event_loop();
    for (std::size_t i = 0; i < shell.app.windows.size(); ++i)
        create_window(shell, *shell.app.windows[i]);
    process_window_requests(shell);
}

// One turn of the loop: wait, handle events, paint, do idle work, set the next wake-up. Returns
// false once the exit is requested, and the caller must then stop and call shell_finish.
bool shell_pass(Shell& shell)
{
    assert_on_event_loop();
    if (shell.exit_requested)
        return false;
    const bool frame_waiting = std::any_of(shell.windows.begin(), shell.windows.end(),
                                           [](const auto& record) { return record->redraw_asked; });
    // A window waiting to be painted turns the wait into a poll with a timeout of 0; otherwise the
    // earliest deadline found in the last pass limits it.
    const std::optional<std::chrono::milliseconds> timeout =
        frame_waiting ? std::chrono::milliseconds(0)
                      : wait_timeout(shell.wake_at, shell.clock->now());
    std::vector<ShellEvent> events = shell.system.wait_events(timeout);
    mark_synthetic_keys(events);
    pair_key_text(events);
    for (const ShellEvent& event : events) {
        shell_handle_event(shell, event);
        // Events after the one that ended the program are dropped, as is the painting for this
        // pass.
        if (shell.exit_requested)
            return false;
    }

    for (std::size_t i = 0; i < shell.app.windows.size(); ++i) {
        WindowState& window = *shell.app.windows[i];
        ShellWindow* record = find_shell_window(shell, window.number);
        // Painting comes after all events of the pass, so a burst of pointer moves leads to one
        // frame here rather than one for each move.
        if (record != nullptr && record->redraw_asked)
            paint_window_frame(shell, window);
    }
    // A benchmark may have ended in its frame.
    process_window_requests(shell);
    if (shell.exit_requested)
        return false;

    app_idle_step(shell.app);
    std::optional<core::MonoTime> earliest;
    // The nearest deadline wins: with one window due in 50 ms and another in 20 ms, the loop wakes
    // after 20. If no window has one, wake_at is empty and the next wait lasts until an event
    // comes.
    for (const std::unique_ptr<WindowState>& window : shell.app.windows) {
        const std::optional<core::MonoTime> deadline = about_to_wait(shell, *window);
        if (deadline && (!earliest || *deadline < *earliest))
            earliest = deadline;
    }
    shell.wake_at = earliest;
    return true;
}

// Winds the program down. Saves are given their time first, since a finished save may leave
// nothing to back up; then text and placements are kept, the queue is closed, and the OS windows
// go last because the placements are read from them.
void shell_finish(Shell& shell)
{
    assert_on_event_loop();
    wait_for_saves(shell, std::chrono::steady_clock::now() + shell.options.save_wait);
    // The focused window goes last: the placement remembered is the one the user used last.
    const std::optional<std::uint32_t> focused = default_target_window(shell.app);
    // Windows 1, 2 and 3 with 2 focused become 1, 3, 2, and the placement stored last is the one
    // that stays. With no focused window every record passes the test and the order is unchanged.
    std::stable_partition(shell.windows.begin(), shell.windows.end(),
                          [&](const auto& record) { return record->number != focused; });
    for (const std::unique_ptr<ShellWindow>& record : shell.windows) {
        // Text is kept for every record that still has a window, including those the placement
        // check below skips.
        if (WindowState* window = find_window(shell.app, record->number)) {
            if (shell.hooks.keep_unsaved)
                shell.hooks.keep_unsaved(*window);
            else
                keep_unsaved_text(shell, *window);
        }
        // A window that was never shown, or that is being taken down, does not replace the
        // remembered placement.
        if (!shell.options.state_path || !shell.options.restore_window || !record->shown ||
            record->close_in_progress)
            continue;
        const WindowPlacement placement = window_placement_snapshot(shell, *record);
        const Result<void> stored =
            state_file_store_placement(*shell.options.state_path, placement);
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
        // The id is cleared so that nothing later can use a window that has been destroyed.
        record->os_window.reset();
    }
}

// Runs the program to its end. If the start already requests an exit, the first pass returns false
// without waiting, and shell_finish still does its work.
void shell_run(Shell& shell)
{
    shell_start(shell);
    while (shell_pass(shell)) {
    }
    shell_finish(shell);
}

} // namespace quorv::app
