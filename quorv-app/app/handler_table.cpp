/*
 * Stores message handlers in three arrays, one per route, each indexed by the number of the
 * message kind. Setting a handler goes through a check of the kind's route, while finding one goes
 * through a lookup that tolerates unknown numbers. Counters for unhandled messages sit beside the
 * arrays under the same index.
 */
#include "quorv-app/app/handler_table.h"

#include "quorv-core/assert.h"

namespace quorv::app {

namespace {

std::size_t slot(AppMessageKind kind, MessageRoute expected)
{
    // Catches a handler put into the wrong table, where a lookup by the kind's real route would
    // not find it.
    QUORV_ASSERT(app_message_kind_info(kind).route == expected,
                 "a handler is set for its kind's route");
    return static_cast<std::size_t>(kind);
}

template <typename Handler>
const Handler* find_in(const std::array<Handler, app_message_kind_count>& table,
                       AppMessageKind kind)
{
    // A number outside the table and an entry never set both give null, so callers need a single
    // test. The pointer refers into the table itself and is valid only as long as the table lives.
    const auto number = static_cast<std::size_t>(kind);
    if (number >= table.size() || !table[number])
        return nullptr;
    return &table[number];
}

} // namespace

void HandlerTable::set_window_handler(AppMessageKind kind, WindowHandler handler)
{
    WindowHandler& entry = m_window[slot(kind, MessageRoute::Window)];
    QUORV_ASSERT(!entry, "one window handler per kind");
    entry = std::move(handler);
}

void HandlerTable::set_central_handler(AppMessageKind kind, WindowHandler handler)
{
    WindowHandler& entry = m_central[slot(kind, MessageRoute::Central)];
    QUORV_ASSERT(!entry, "one central case per kind");
    entry = std::move(handler);
}

void HandlerTable::set_loop_handler(AppMessageKind kind, LoopHandler handler)
{
    LoopHandler& entry = m_loop[slot(kind, MessageRoute::Loop)];
    QUORV_ASSERT(!entry, "one loop handler per kind");
    entry = std::move(handler);
}

const WindowHandler* HandlerTable::find_window_handler(AppMessageKind kind) const
{
    return find_in(m_window, kind);
}

const WindowHandler* HandlerTable::find_central_handler(AppMessageKind kind) const
{
    return find_in(m_central, kind);
}

const LoopHandler* HandlerTable::find_loop_handler(AppMessageKind kind) const
{
    return find_in(m_loop, kind);
}

void HandlerTable::note_dropped([[maybe_unused]] AppMessageKind kind) const
{
#ifndef NDEBUG
    const auto number = static_cast<std::size_t>(kind);
    // Relaxed order is enough: each counter stands alone and no other data is published through
    // it.
    if (number < m_dropped.size())
        m_dropped[number].fetch_add(1, std::memory_order_relaxed);
#endif
}

std::uint64_t HandlerTable::dropped(AppMessageKind kind) const
{
    const auto number = static_cast<std::size_t>(kind);
    return number < m_dropped.size() ? m_dropped[number].load(std::memory_order_relaxed) : 0;
}

} // namespace quorv::app
