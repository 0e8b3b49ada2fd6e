#pragma once

#include "quorv-lsp/client/client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Drives a client without a window: collects what its inbox receives and waits for it.
namespace quorv::lsp::testing {

/// What a client posted so far, drained from its inbox on every wake-up.
class EventLog {
public:
    EventLog();

    /// The wake to start a client with; counts wake-ups.
    LspWake wake();
    /// Attaches the client whose inbox is drained.
    void attach(std::shared_ptr<LspShared> shared);

    /// Drains until `done` holds or `timeout` passes; false on time-out.
    bool wait_until(const std::function<bool(const EventLog&)>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));

    const std::vector<LspEvent>& events() const { return m_events; }
    std::size_t wakes() const { return m_state->wakes; }

    const LspResponseEvent* find_response(std::int32_t id) const;
    std::size_t responses_for(std::int32_t id) const;
    const LspExitedEvent* find_exited() const;
    const ServerCapabilities* find_capabilities() const;
    /// The latest diagnostics for the URI.
    const PublishedDiagnostics* find_diagnostics(const std::string& uri) const;
    /// Log lines (server messages) that begin with `prefix`.
    std::vector<std::string> messages_starting(std::string_view prefix) const;

    bool wait_exited(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool wait_response(std::int32_t id,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    struct WakeState {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t wakes = 0;
    };
    void drain();

    std::shared_ptr<WakeState> m_state;
    std::shared_ptr<LspShared> m_shared;
    std::vector<LspEvent> m_events;
    std::vector<PublishedDiagnostics> m_diagnostics;
    std::size_t m_seen_wakes = 0;
};

/// The scripted server of the tests, run with python3 and `args`, rooted at `root`.
LspLaunchSpec fake_server_spec(const std::filesystem::path& root,
                               std::vector<std::string> args = {});

/// The `file` URI of a local absolute path (no characters that need escaping).
std::string file_uri(const std::filesystem::path& path);

/// Whether every process of the group has ended.
bool process_group_gone(int group);

/// The folder of the servers installed with npm (QUORV_LSP_NPM_DIR, else ~/.cache/quorv/lsp-npm).
std::filesystem::path npm_server_dir();

/// A program found on PATH, or none.
std::optional<std::filesystem::path> find_program(std::string_view name);

} // namespace quorv::lsp::testing
