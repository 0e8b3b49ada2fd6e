#include "quorv-app/settings_write/settings_writer.h"

#include "quorv-app/app/app_message.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/window_state.h"
#include "quorv-config/config/config_files.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace quorv::app {

namespace {

/// Merges the changes into config.json against what the file holds now, so that only the
/// changed settings are rewritten. Runs off the event loop.
std::optional<Failure> write_settings(const std::vector<SettingApply>& changes)
{
    const std::optional<std::filesystem::path> path = config::config_file_path();
    if (!path)
        return std::nullopt;
    // Names the reader cannot resolve stay as they are in the file: the merge copies every
    // member whose setting did not change, rejected values included.
    const config::ConfigReadContext context{[](std::string_view) -> std::optional<std::string> {
        return std::nullopt;
    }};
    const config::ConfigReadResult read = config::config_load(*path, context);
    for (const Failure& message : read.messages) {
        // A file that could not be read would be replaced by the changes alone.
        if (message.id() == "config-read-failed")
            return message;
    }
    config::Config updated = read.config;
    for (const SettingApply& apply : changes)
        apply(updated);
    Result<config::ConfigReadResult> written =
        config::config_save(*path, updated, read.config, context);
    if (!written.ok())
        return std::move(written).failure();
    return std::nullopt;
}

} // namespace

void settings_change_from_keys(WindowState& window, std::string_view key, SettingApply apply)
{
    auto changed = std::make_shared<config::Config>(*window.config);
    apply(*changed);
    window.config = std::move(changed);
    // Jobs never carry this switch into the shared trust caches; only this step does.
    window.git_access.program->set_trust_all(
        window.config->git_trust_all_repositories.value_or(false));
    PendingSettingsWrite& pending = window.settings_write;
    auto same_key = [key](const auto& entry) {
        return entry.first == key;
    };
    auto found = std::find_if(pending.changes.begin(), pending.changes.end(), same_key);
    if (found != pending.changes.end())
        found->second = std::move(apply);
    else
        pending.changes.emplace_back(std::string(key), std::move(apply));
    // Each change moves the write further off: a held key writes once, when it is let go.
    pending.due = mono_after(window.clock->now(), settings_write_delay);
}

std::optional<core::MonoTime> settings_write_idle(WindowState& window, core::MonoTime now)
{
    PendingSettingsWrite& pending = window.settings_write;
    if (!pending.due || pending.running)
        return std::nullopt;
    if (now < *pending.due)
        return pending.due;
    pending.due.reset();
    std::vector<SettingApply> changes;
    for (auto& [key, apply] : pending.changes)
        changes.push_back(std::move(apply));
    pending.changes.clear();
    pending.running = true;
    auto failure = std::make_shared<std::optional<Failure>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([failure](WindowState& target) {
                        target.settings_write.running = false;
                        if (*failure)
                            show_notice(target, i18n::format_failure_current(**failure));
                    })));
    run_window_job(
        window, JobPlace::Pool,
        [failure, changes = std::move(changes)] { *failure = write_settings(changes); },
        std::move(wake));
    return std::nullopt;
}

void settings_write_flush(WindowState& window)
{
    const core::MonoTime now = window.clock->now();
    if (window.settings_write.due)
        window.settings_write.due = now;
    (void)settings_write_idle(window, now);
}

} // namespace quorv::app
