#pragma once

#include "quorv-app/app/state_update.h"
#include "quorv-app/shell/window_shell.h"
#include "quorv-app/lifecycle/lifecycle.h"
#include "quorv-config/config/config.h"
#include "quorv-config/state/state_record.h"
#include "quorv-config/state/store.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the program reads and records at start: config.json with its problems, the state
// writer the windows queue their state changes to, and the version record.

namespace quorv::app {

/// The windows' state writer: updates go to the process's "quorv-state" thread; applying at
/// once (when that thread has ended) runs the update on the calling thread.
class ProcessStateWriter final : public StateWriter {
public:
    std::optional<StateUpdate> queue_update(StateUpdate update) override;
    void apply_now(StateUpdate update) override;
};

/// The state store's request for an update of the application.
config::StateUpdateRequest state_request_of(StateUpdate update);

/// config.json as the program starts with it, and its problems formatted for the user (each a
/// line without "quorv: "). Reads the disk.
struct StartConfig {
    config::Config config;
    std::vector<std::string> problems;
};

StartConfig load_start_config();

/// Puts the configured interface language in force: a chosen language wins over the locale
/// variables, "auto" or none detects it from them. True when the language changed.
bool apply_config_ui_language(const config::Config& config);

/// Carries the configuration into the shell's and the lifecycle's options.
void apply_start_config(const config::Config& config, ShellOptions& shell,
                        LifecycleOptions& lifecycle);

/// What the version record changes: none when the state already names the running version.
struct VersionRecord {
    /// The state was the default record in every field: the very first start.
    bool first_run = false;
    /// The version recorded before, when the running one is newer (what changed can be shown).
    std::optional<std::string> upgraded_from;
};
std::optional<VersionRecord> version_record_due(const config::StateRecord& state,
                                                std::string_view running);

/// Records the running version in the window's state file when it names another one (queued
/// to the state writer); returns what the record found.
std::optional<VersionRecord> record_version(WindowState& window, const config::StateRecord& state);

/// Shows a problem of config.json in the window as a warning that stays until dismissed.
void show_config_problem(WindowState& window, std::string text);

/// The change of the version record: the version, and the setup-pending flag on a first run
/// (a flag already set stays set).
void apply_version_record(config::StateRecord& state, std::string_view running, bool first_run);

} // namespace quorv::app
