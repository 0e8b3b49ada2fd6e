#pragma once

#include "quorv-app/app/state_update.h"
#include "quorv-app/instance/open_request.h"
#include "quorv-app/lifecycle/auto_save.h"
#include "quorv-app/lifecycle/hot_exit.h"
#include "quorv-app/instance/open_routing.h"
#include "quorv-app/lifecycle/periodic_work.h"
#include "quorv-app/lifecycle/quit_sequence.h"
#include "quorv-config/config/config.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What keeps the application going between the user's actions: requests handed over by later
// launches, quitting with several windows, hot-exit backups, auto-save and the periodic
// background work. Its state sits beside the windows (by window number), owned by the program
// and touched on the event-loop thread only.

namespace quorv::app {

struct App;
struct Shell;
struct WindowState;

/// What a close asks for.
enum class CloseKind : std::uint8_t {
    /// End the program.
    Quit = 1,
    /// Close this window.
    Window = 2,
};

/// The question a window asks before it closes with documents whose changes exist only in
/// memory: save them, close without saving, or cancel.
struct ClosePrompt {
    CloseKind kind = CloseKind::Quit;
    /// The documents concerned (id, version).
    DocumentVersions documents;
    /// "Save" was answered: the saves run, and the close follows once they all succeeded.
    bool saving = false;
};

/// The answers of a close prompt, in the order of its buttons.
enum class ClosePromptAnswer : std::uint8_t {
    Save = 0,
    DontSave = 1,
    Cancel = 2,
};

/// The lifecycle's side of one window.
struct WindowLife {
    /// Folders added to the window's workspace beside its root (`--add`), in order.
    std::vector<std::string> added_folders;
    AutoSaveState auto_save;
    WindowBackups backups;
    PeriodicWork periodic;
    std::optional<ClosePrompt> prompt;
    /// The close went on without asking (no way to show the prompt): every unsaved document
    /// is kept in a backup at exit, even with hot exit off.
    bool keep_all_unsaved = false;
};

/// The settings the lifecycle reads, taken from the configuration at start.
struct LifecycleOptions {
    config::AutoSaveMode auto_save = config::AutoSaveMode::Off;
    /// editor.hotExit (unset counts as on).
    bool hot_exit = true;
    /// The folder of the hot-exit backups; none turns them off (benchmarks, no state folder).
    std::optional<std::filesystem::path> backups_root;
    GitWorkSettings git;
};

/// The lifecycle state of the whole program.
struct Lifecycle {
    explicit Lifecycle(Shell& shell_ref)
        : shell(shell_ref)
    {
    }
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    Shell& shell;
    LifecycleOptions options;
    /// Shows a window's close prompt (the window's modal dialog); unset: nobody can be asked,
    /// and the close goes on with the unsaved text kept in backups.
    std::function<void(WindowState& window, const ClosePrompt& prompt)> show_prompt;
    /// Whether the window still shows its prompt; a prompt that went away unanswered counts
    /// as cancelled. Unset: prompts stay until answered.
    std::function<bool(const WindowState& window)> prompt_shown;
    std::optional<PendingQuit> pending_quit;
    /// The state file and writer every window gets (none in a benchmark).
    std::optional<std::string> state_path;
    StateWriter* state_writer = nullptr;
    /// Set while a quit runs: the single-instance listener then turns requests away at once.
    std::shared_ptr<std::atomic<bool>> refusing_opens = std::make_shared<std::atomic<bool>>(false);
    std::map<std::uint32_t, WindowLife> windows;
};

/// The window's lifecycle record, made on first use.
WindowLife& window_life(Lifecycle& life, std::uint32_t number);

/// Drops the records of windows the application no longer has.
void lifecycle_forget_closed(Lifecycle& life);

/// The windows as the request routing sees them (windows taken down left out).
RoutingView routing_view(Lifecycle& life);

/// Carries out a request handed over by a later launch: `--add` folders join the workspace of
/// the last used local window (or open in a window of their own), files open in the window
/// whose folder holds them most deeply, folders in the window that has them (or an empty or a
/// new one), comparisons beside the files; a request without anything opens or raises a
/// window. The chosen window becomes the focused one and is raised with the launch's token.
void lifecycle_open_request(Lifecycle& life, OpenRequest request);

/// Plugs the lifecycle into the shell's hooks: the idle timers, the quit step, the close
/// button and the unsaved text at exit.
void lifecycle_install(Lifecycle& life);

/// Restores the hot-exit backups of the window's workspace into it (at start-up, before the
/// loop: reads the disk).
void lifecycle_restore_backups(Lifecycle& life, WindowState& window);

/// The window's timers: auto-save, hot-exit backups and the periodic work. Returns the earliest
/// deadline left.
std::optional<core::MonoTime> lifecycle_idle(Lifecycle& life, WindowState& window,
                                             core::MonoTime now);

/// The documents of the window whose changes exist only in memory: modified, and not kept by
/// a hot-exit backup (hot exit off, not eligible, or not backed up yet).
DocumentVersions unprotected_documents(const Lifecycle& life, const WindowState& window);

/// The Quit command in a window: it asks its questions, or agrees at once; the other windows
/// are asked by the quit step.
void lifecycle_quit(Lifecycle& life, WindowState& window);

/// The window manager's close button: the last window quits; another window asks about its
/// unsaved documents, keeps the backups of the rest, and is taken down.
void lifecycle_close_window(Lifecycle& life, WindowState& window);

/// The user answered the window's close prompt.
void lifecycle_answer_prompt(Lifecycle& life, std::uint32_t window, ClosePromptAnswer answer);

/// One step of the quit sequence; true when the loop may end.
bool lifecycle_quit_step(Lifecycle& life);

/// The window's unsaved text at exit: a running backup job is waited for (bounded), then every
/// document that needs it is written at once (with hot exit off, only those whose save did not
/// finish), and files that no longer belong to a document are removed.
void lifecycle_keep_unsaved(Lifecycle& life, WindowState& window);

} // namespace quorv::app
