#pragma once

#include "quorv-core/app_message_kind.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace quorv {

/// Where payload-free wake-ups go. The application's event queue implements it; components
/// below the application see only this interface. Implementations are thread-safe and never
/// block on the event loop.
class WakeSink {
public:
    virtual ~WakeSink() = default;
    /// Posts a message of `kind` to window `window`. `key` names the language-server client for
    /// `LspInboxReady` and is ignored otherwise. False when the event loop has ended.
    virtual bool post_wake(std::uint32_t window, AppMessageKind kind, std::uint64_t key) = 0;
};

/// Wakes one window with one kind of message: what a language-server client, the large-text
/// indexer or the terminal host keeps so that its threads can tell the window that results are
/// waiting. Copies share the sink. An empty handle wakes nothing.
class WakeHandle {
public:
    WakeHandle() = default;
    WakeHandle(std::shared_ptr<WakeSink> sink, std::uint32_t window, AppMessageKind kind,
               std::uint64_t key = 0)
        : m_sink(std::move(sink))
        , m_window(window)
        , m_kind(kind)
        , m_key(key)
    {
    }

    /// Posts the wake-up. False when the handle is empty or the event loop has ended; the
    /// caller then simply stops waking.
    bool wake() const { return m_sink != nullptr && m_sink->post_wake(m_window, m_kind, m_key); }

    bool empty() const { return m_sink == nullptr; }
    std::uint32_t window() const { return m_window; }
    AppMessageKind kind() const { return m_kind; }

private:
    std::shared_ptr<WakeSink> m_sink;
    std::uint32_t m_window = 0;
    AppMessageKind m_kind = AppMessageKind::WakeOnly;
    std::uint64_t m_key = 0;
};

} // namespace quorv
