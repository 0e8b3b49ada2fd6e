/*
 * Delivers application messages on the event-loop thread. app_drain_events takes the queued batch
 * and gives each event to route_app_event, which first lets route_on_loop consume the kinds that
 * concern the whole application and otherwise picks one window for apply_background_result. That
 * function splits again: central kinds go to handle_app_message, a few kinds have fixed steps, and
 * the rest run the handler found in the window's table. Messages are moved from step to step, so
 * one that nobody takes is destroyed with its payload.
 */
#include "quorv-app/app/routing.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/theme_import.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-core/thread.h"

namespace quorv::app {

namespace {

using K = AppMessageKind;

void redraw_every_window(App& app)
{
    for (const std::unique_ptr<WindowState>& window : app.windows)
        mark_redraw(*window);
}

/// The kinds the loop handles itself; false for the kinds that go to a window.
bool route_on_loop(App& app, AppMessage& message)
{
    switch (message.kind()) {
    case K::SharedTextChanged:
        app.shared_text = std::move(*message.find<std::optional<std::string>>());
        redraw_every_window(app);
        return true;
    case K::SharedRecordChanged:
        app.shared_record = std::move(message.find<BoxedRecord>()->box);
        redraw_every_window(app);
        return true;
    case K::RefreshAllWindows:
        // Each window gets a fresh message, because apply_background_result consumes its argument.
        // Calling route_app_event here instead would come back to this case without end.
        for (const std::unique_ptr<WindowState>& window : app.windows)
            apply_background_result(*window, AppMessage(K::RefreshAllWindows));
        return true;
    default:
        break;
    }
    if (app_message_kind_info(message.kind()).route != MessageRoute::Loop)
        return false;
    // A loop kind without a handler still counts as handled: it is noted as dropped and does not
    // fall through to a window.
    if (const LoopHandler* handler = app.handlers.find_loop_handler(message.kind()))
        (*handler)(app, message);
    else
        app.handlers.note_dropped(message.kind());
    return true;
}

using FindHandler = const WindowHandler* (HandlerTable::*)(AppMessageKind) const;

/// Runs the handler the table has for the kind, or notes the message as dropped.
void run_or_drop(WindowState& window, AppMessage& message, FindHandler find)
{
    // A window without a table ends the message here without a note, since the drop count lives in
    // the table.
    const HandlerTable* table = window.handlers;
    if (table == nullptr)
        return;
    if (const WindowHandler* handler = (table->*find)(message.kind()))
        (*handler)(window, message);
    else
        table->note_dropped(message.kind());
}

} // namespace

std::optional<std::uint32_t> default_target_window(const App& app)
{
    if (app.focused) {
        // The focused number may outlive its window, so it counts only when a window in the list
        // still carries it.
        for (const std::unique_ptr<WindowState>& window : app.windows) {
            if (window->number == *app.focused)
                return window->number;
        }
    }
    if (app.windows.empty())
        return std::nullopt;
    return app.windows.front()->number;
}

void route_app_event(App& app, AppEvent event)
{
    assert_on_event_loop();
    if (route_on_loop(app, event.message))
        return;
    // The default is used only when the event names no target. A message for a window that has
    // closed is dropped, not redirected to the focused one.
    const std::optional<std::uint32_t> target =
        event.target ? event.target : default_target_window(app);
    WindowState* window = target ? find_window(app, *target) : nullptr;
    if (window == nullptr)
        return;
    apply_background_result(*window, std::move(event.message));
}

std::size_t app_drain_events(App& app)
{
    if (app.queue == nullptr)
        return 0;
    // The batch is detached before routing, so an event that a handler posts meanwhile waits for
    // the next call and cannot prolong this loop.
    std::vector<AppEvent> events = app.queue->take_all();
    for (AppEvent& event : events)
        route_app_event(app, std::move(event));
    return events.size();
}

void apply_background_result(WindowState& window, AppMessage message)
{
    assert_on_event_loop();
    const MessageRoute route = app_message_kind_info(message.kind()).route;
    if (route == MessageRoute::Central) {
        handle_app_message(window, std::move(message));
        return;
    }
    switch (message.kind()) {
    case K::ThemeImportReady:
        theme_import_receive(window);
        return;
    case K::RunOnWindow:
        if (auto* action = message.find<std::unique_ptr<WindowAction>>(); *action != nullptr)
            (*action)->run(window);
        return;
    case K::RefreshWindow:
    case K::RefreshAllWindows:
        refresh_window_state(window);
        mark_redraw(window);
        return;
    case K::Redraw:
    case K::Repaint:
        mark_redraw(window);
        return;
    case K::WindowTextUpdate:
        window.text_value = std::move(*message.find<std::string>());
        mark_redraw(window);
        return;
    case K::InstanceOpenRequest:
        // Only a window that a dialog handed the request to gets here: it is not taken.
        message.find<ReplyRequest>()->reply.send(0);
        return;
    default:
        break;
    }
    // The loop's own kinds reach a window only when a dialog returns one: nothing to do.
    if (route == MessageRoute::Loop && message.kind() != K::LspInboxReady)
        return;
    run_or_drop(window, message, &HandlerTable::find_window_handler);
}

void handle_app_message(WindowState& window, AppMessage message)
{
    assert_on_event_loop();
    // This kind needs no handler table, so it is served before the lookup, which would otherwise
    // note it as dropped.
    if (message.kind() == K::ThemeImportReady) {
        theme_import_receive(window);
        return;
    }
    run_or_drop(window, message, &HandlerTable::find_central_handler);
}

void app_idle_step(App& app)
{
    app.pool.retry_pending();
    app.blocking.join_ended();
}

} // namespace quorv::app
