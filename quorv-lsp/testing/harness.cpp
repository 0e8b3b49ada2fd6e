/*
 * Supports tests of language server sessions: it gathers the events a session posts, waits for
 * chosen ones, and helps to launch a fake server, check a process group and find programs. The
 * callback from `EventLog::wake` counts wakes in shared state; `wait_until` sleeps on that count
 * and drains the session's inbox into the log before each test of its condition. `attach` has to
 * come first, since without a session `drain` collects nothing. The find methods search only what
 * has been drained.
 */
#include "quorv-lsp/testing/harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace quorv::lsp::testing {

EventLog::EventLog()
    : m_state(std::make_shared<WakeState>())
{
}

LspWake EventLog::wake()
{
    // The callback holds its own share of the wake state, so it can still be called after the log
    // is gone.
    return [state = m_state] {
        {
            // Raising the count under the mutex keeps a wake from slipping between a waiter's
            // check and its sleep.
            std::lock_guard lock(state->mutex);
            ++state->wakes;
        }
        state->changed.notify_all();
    };
}

void EventLog::attach(std::shared_ptr<LspShared> shared)
{
    m_shared = std::move(shared);
}

void EventLog::drain()
{
    if (!m_shared)
        return;
    // Diagnostics come apart from the other events and go to their own list, so their order
    // relative to events is not kept.
    LspInboxBatch batch = m_shared->inbox.drain();
    for (LspEvent& event : batch.events)
        m_events.push_back(std::move(event));
    for (auto& [uri, diagnostics] : batch.diagnostics)
        m_diagnostics.push_back(std::move(diagnostics));
}

bool EventLog::wait_until(const std::function<bool(const EventLog&)>& done,
                          std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drain();
        if (done(*this))
            return true;
        std::unique_lock lock(m_state->mutex);
        // A wake that came after the drain has already changed the count, so the loop goes round
        // without sleeping: with 3 seen and 4 counted, it records 4 and drains again.
        if (m_state->wakes == m_seen_wakes && !m_state->changed.wait_until(lock, deadline, [&] {
                return m_state->wakes != m_seen_wakes;
            })) {
            lock.unlock();
            // A last look after the deadline, so an event that arrived just at the end still
            // counts.
            drain();
            return done(*this);
        }
        m_seen_wakes = m_state->wakes;
    }
}

const LspResponseEvent* EventLog::find_response(std::int32_t id) const
{
    for (const LspEvent& event : m_events) {
        if (const auto* response = std::get_if<LspResponseEvent>(&event);
            response != nullptr && response->id == id)
            return response;
    }
    return nullptr;
}

// Shows a request answered twice, which `find_response` hides by stopping at the first match.
std::size_t EventLog::responses_for(std::int32_t id) const
{
    std::size_t count = 0;
    for (const LspEvent& event : m_events) {
        if (const auto* response = std::get_if<LspResponseEvent>(&event);
            response != nullptr && response->id == id)
            ++count;
    }
    return count;
}

const LspExitedEvent* EventLog::find_exited() const
{
    for (const LspEvent& event : m_events) {
        if (const auto* exited = std::get_if<LspExitedEvent>(&event))
            return exited;
    }
    return nullptr;
}

const ServerCapabilities* EventLog::find_capabilities() const
{
    for (const LspEvent& event : m_events) {
        if (const auto* caps = std::get_if<ServerCapabilities>(&event))
            return caps;
    }
    return nullptr;
}

const PublishedDiagnostics* EventLog::find_diagnostics(const std::string& uri) const
{
    // Searched from the newest, so a later publication for the same URI wins.
    for (auto it = m_diagnostics.rbegin(); it != m_diagnostics.rend(); ++it) {
        if (it->uri == uri)
            return &*it;
    }
    return nullptr;
}

std::vector<std::string> EventLog::messages_starting(std::string_view prefix) const
{
    std::vector<std::string> out;
    for (const LspEvent& event : m_events) {
        if (const auto* message = std::get_if<ServerMessage>(&event);
            message != nullptr && message->text.starts_with(prefix))
            out.push_back(message->text);
    }
    return out;
}

bool EventLog::wait_exited(std::chrono::milliseconds timeout)
{
    return wait_until([](const EventLog& log) { return log.find_exited() != nullptr; }, timeout);
}

bool EventLog::wait_response(std::int32_t id, std::chrono::milliseconds timeout)
{
    return wait_until([id](const EventLog& log) { return log.find_response(id) != nullptr; },
                      timeout);
}

LspLaunchSpec fake_server_spec(const std::filesystem::path& root, std::vector<std::string> args)
{
    LspLaunchSpec spec;
    spec.root_path = root.string();
    spec.root_uri = file_uri(root);
    spec.command.program = "python3";
    // The script comes first, so that `python3` passes what follows to the script.
    spec.command.args.push_back(std::string(QUORV_LSP_TESTDATA) + "/fake_server.py");
    for (std::string& arg : args)
        spec.command.args.push_back(std::move(arg));
    spec.command.working_directory = root.string();
    return spec;
}

std::string file_uri(const std::filesystem::path& path)
{
    return "file://" + path.string();
}

bool process_group_gone(int group)
{
    // Orphans whose new parent does not reap them linger as zombies: those are gone too.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        // In `/proc` only the names made of digits are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The program name stands in parentheses and may itself hold spaces or a `)`, so the last
        // one is taken. For `42 (a) b) S 1 42` the fields start at `S`, giving parent 1 and group
        // 42. A process that has vanished leaves no text and is skipped.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        int parent = 0;
        int process_group = 0;
        fields >> state >> parent >> process_group;
        if (process_group == group && state != 'Z' && state != 'X')
            return false;
    }
    return true;
}

std::filesystem::path npm_server_dir()
{
    // A variable that is set but empty counts as unset. Without `HOME` the fallback path starts at
    // the root.
    if (const char* dir = std::getenv("QUORV_LSP_NPM_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".cache/quorv/lsp-npm";
}

std::optional<std::filesystem::path> find_program(std::string_view name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return std::nullopt;
    std::string_view rest(path);
    while (!rest.empty()) {
        // With `/a:/b`, the first pass tries `/a` and leaves `/b`; that one has no colon, so the
        // whole rest is tried and the loop ends. The first executable match wins.
        std::size_t colon = rest.find(':');
        std::filesystem::path candidate =
            std::filesystem::path(rest.substr(0, colon)) / std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

} // namespace quorv::lsp::testing
