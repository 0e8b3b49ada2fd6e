#pragma once

#include "quorv-app/app/app_message.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace quorv::app {

struct App;
struct WindowState;

/// Handles one message kind at a window; the message is the handler's to consume.
using WindowHandler = std::function<void(WindowState& window, AppMessage& message)>;
/// Handles one kind on the event loop itself.
using LoopHandler = std::function<void(App& app, AppMessage& message)>;

/// Who handles which kind: filled once at start-up by the features' `register_..._handlers`
/// calls (see `register_app_handlers`) and read-only afterwards. The fixed steps of the routing
/// (refresh, redraw, actions, the loop's shared cells) need no entry.
class HandlerTable {
public:
    /// A feature's handler of a kind routed to the window.
    void set_window_handler(AppMessageKind kind, WindowHandler handler);
    /// A case of the central handler.
    void set_central_handler(AppMessageKind kind, WindowHandler handler);
    /// A kind the event loop handles itself.
    void set_loop_handler(AppMessageKind kind, LoopHandler handler);

    const WindowHandler* find_window_handler(AppMessageKind kind) const;
    const WindowHandler* find_central_handler(AppMessageKind kind) const;
    const LoopHandler* find_loop_handler(AppMessageKind kind) const;

    /// Notes a message that nobody handled. Counted in debug builds only.
    void note_dropped(AppMessageKind kind) const;
    /// How many messages of the kind were dropped unhandled (always 0 in release builds).
    std::uint64_t dropped(AppMessageKind kind) const;

private:
    std::array<WindowHandler, app_message_kind_count> m_window;
    std::array<WindowHandler, app_message_kind_count> m_central;
    std::array<LoopHandler, app_message_kind_count> m_loop;
    mutable std::array<std::atomic<std::uint64_t>, app_message_kind_count> m_dropped{};
};

/// Fills the table with every feature's handlers, one call per feature.
void register_app_handlers(HandlerTable& table);

} // namespace quorv::app
