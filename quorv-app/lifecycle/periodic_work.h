#pragma once

#include "quorv-core/editing/history.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The window's periodic background work: the git status refresh every 5 s, the background
// fetch every 180 s, and the rest delays after which language-server features ask their
// servers. Only the timing lives here; the work itself is handed to hooks, which the git and
// language-server features fill in.

namespace quorv::app {

/// The git settings the periodic work reads.
struct GitWorkSettings {
    /// git.enabled (unset counts as on).
    bool enabled = true;
    /// git.autoFetch (only an explicit true fetches).
    bool auto_fetch = false;
    /// git.rememberCredentials.
    bool remember_credentials = false;
    /// git.trustAllRepositories: fetch runs repository configuration, so it stays off unless
    /// set explicitly.
    bool trust_all = false;
};

/// What the window's git state says this pass.
struct GitWorkFacts {
    std::optional<std::string> repository_root;
    bool root_is_remote = false;
    bool has_remotes = false;
    /// The git panel, the history view or the active document shows git information.
    bool of_interest = false;
    bool has_focus = false;
    /// Neither occluded nor minimised (or a benchmark runs).
    bool visible = false;
    /// A live watcher of the workspace covers the repository; its changes arrive as events.
    bool watched = false;
    bool refresh_running = false;
    bool operation_in_flight = false;
    bool commit_in_progress = false;
};

/// A background fetch, owned by its job: everything is a copy.
struct FetchJob {
    std::string repository_root;
    /// Answered through the keyring (git.rememberCredentials and a local repository).
    bool use_keyring = false;
    bool trust_all = false;
    /// Set when the job ends, whatever its outcome.
    std::shared_ptr<std::atomic<bool>> done;
};

/// The command a fetch runs: the program's arguments and the variables set last, so that a
/// fetch that would need a typed password fails instead of waiting.
struct FetchCommand {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
};

FetchCommand fetch_command(const std::string& repository_root);

/// Where the git work goes; each hook may be unset.
struct GitWorkHooks {
    /// Refreshes the repository's state in the views.
    std::function<void()> request_refresh;
    /// Whether the repository is trusted (its configuration may run commands).
    std::function<bool(const std::string& repository_root)> trusted;
    /// Runs the fetch command on a job thread and sets `done` at the end; unset: nothing runs.
    std::function<void(const FetchJob& job, const FetchCommand& command)> run_fetch;
};

/// The timers of one window's git work.
struct PeriodicWork {
    std::optional<core::MonoTime> refresh_deadline;
    std::optional<core::MonoTime> fetch_deadline;
    bool fetch_running = false;
    /// The running fetch sets it; read and cleared with one exchange.
    std::shared_ptr<std::atomic<bool>> fetch_done = std::make_shared<std::atomic<bool>>(false);
    bool fetched = false;
};

inline constexpr std::chrono::seconds git_refresh_interval{5};
inline constexpr std::chrono::seconds git_fetch_interval{180};

/// One pass of the git timers: the status refresh every 5 s while the window has the focus and
/// shows git information for a local repository no watcher covers; the fetch at once and then
/// every 180 s while fetching applies, skipping a turn while a fetch or git operation runs or
/// the window cannot be seen. An untrusted repository (and every repository without a trust
/// check) is never fetched: its job ends at once. Returns the earliest deadline left.
std::optional<core::MonoTime> periodic_git_step(PeriodicWork& work, const GitWorkSettings& settings,
                                                const GitWorkFacts& facts, core::MonoTime now,
                                                const GitWorkHooks& hooks);

/// The language-server features that wait for the window's state to rest before they ask.
enum class LspTrigger : std::uint8_t {
    Hover,
    SignatureHelp,
    Completion,
    CompletionResolve,
    CodeActions,
    SemanticTokensRange,
    SemanticTokensFull,
    DocumentSymbols,
    InlayHintsScrolled,
    InlayHintsEdited,
};

inline constexpr std::size_t lsp_trigger_count = 10;

/// How long each feature's input must rest.
std::chrono::milliseconds lsp_trigger_delay(LspTrigger trigger);

/// One deadline per feature.
struct LspTriggerTimers {
    std::array<std::optional<core::MonoTime>, lsp_trigger_count> deadlines{};
};

/// The feature's input changed: its request is due the delay after now (a later change moves
/// it again). With `keep_armed` an armed deadline stays (the inlay hints wait from the first
/// change).
void lsp_trigger_arm(LspTriggerTimers& timers, LspTrigger trigger, core::MonoTime now,
                     bool keep_armed = false);
void lsp_trigger_clear(LspTriggerTimers& timers, LspTrigger trigger);

/// The features whose deadline passed (their deadlines cleared), in enum order; `earliest`
/// gets the first deadline still ahead.
std::vector<LspTrigger> lsp_triggers_due(LspTriggerTimers& timers, core::MonoTime now,
                                         std::optional<core::MonoTime>& earliest);

} // namespace quorv::app
