/*
 * Turns what is stored on disk into the program's starting state and sends changes back to it.
 * `load_start_config` reads the configuration and formats its problems, and
 * `apply_config_ui_language` and `apply_start_config` spread the result over the language and the
 * options. State changes go the other way: `record_version` decides through `version_record_due`
 * what is new and queues an update, which `ProcessStateWriter` converts with `state_request_of`
 * for the state store.
 */
#include "quorv-app/lifecycle/start_config.h"

#include "quorv-app/app/config_read.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/cli/command_line.h"
#include "quorv-config/config/config_files.h"
#include "quorv-config/state/writer.h"
#include "quorv-config/version.h"
#include "quorv-i18n/localization.h"

#include <cstdio>

namespace quorv::app {

// Returns nothing once the writer took the update. An update that comes back was not queued, and
// the caller still has to apply it, for instance with `apply_now`.
std::optional<StateUpdate> ProcessStateWriter::queue_update(StateUpdate update)
{
    // The store hands back its own request; the application's record is rebuilt from it so
    // that the caller can apply it at once.
    auto change = update.change;
    // Both callables are copied before the update is moved away: the request holds the completion
    // in a wrapper of another signature, which can't be turned back.
    auto completion = update.completion;
    std::optional<config::StateRequest> back =
        config::state_writer_send(state_request_of(std::move(update)));
    if (!back)
        return std::nullopt;
    auto* request = std::get_if<config::StateUpdateRequest>(&*back);
    if (request == nullptr)
        return std::nullopt;
    return StateUpdate{request->path.string(), std::move(change), std::move(completion)};
}

// Goes through the same conversion as a queued update, as a batch of one; the outcome reaches the
// caller through the completion.
void ProcessStateWriter::apply_now(StateUpdate update)
{
    std::vector<config::StateRequest> batch;
    batch.emplace_back(state_request_of(std::move(update)));
    static_cast<void>(config::state_apply_updates(std::move(batch)));
}

config::StateUpdateRequest state_request_of(StateUpdate update)
{
    config::StateUpdateRequest request;
    request.path = update.state_path;
    request.apply = std::move(update.change);
    // A missing completion stays missing, because the wrapper would call it without checking. For
    // a present one, success becomes an empty optional and a failure is passed on.
    if (update.completion) {
        request.completion = [completion = std::move(update.completion)](
                                 const config::StateRecord& record, const Result<void>& outcome) {
            completion(record, outcome.ok() ? std::nullopt : std::optional(outcome.failure()));
        };
    }
    return request;
}

StartConfig load_start_config()
{
    const config::ConfigReadContext context = builtin_config_read_context();
    config::ConfigReadResult read = config::config_load(config::config_file_path(), context);
    StartConfig start;
    start.config = std::move(read.config);
    // Problems don't stop the start: the configuration is used beside them. They become plain text
    // here, so a later change of language doesn't alter them.
    for (const Failure& problem : read.messages)
        start.problems.push_back(i18n::format_failure_current(problem));
    return start;
}

bool apply_config_ui_language(const config::Config& config)
{
    // Stays empty for "auto" and for no setting, which also drops a language chosen by an earlier
    // call.
    std::optional<i18n::UiLanguage> choice;
    if (config.language == config::ConfigUiLanguage::SimplifiedChinese)
        choice = i18n::UiLanguage::SimplifiedChinese;
    else if (config.language == config::ConfigUiLanguage::English)
        choice = i18n::UiLanguage::English;
    return i18n::set_ui_language(choice);
}

// Settings read with `value_or` overwrite the option with a default when unset. Those behind an
// `if` leave the option as it was, so a font removed from the configuration stays in options that
// are used again.
void apply_start_config(const config::Config& config, ShellOptions& shell,
                        LifecycleOptions& lifecycle)
{
    // The cast goes by number, so both `ThemeMode` enums must keep the same order of values.
    if (config.theme)
        shell.theme_mode = ThemeMode(std::uint8_t(*config.theme));
    shell.restore_window = config.editor_restore_window.value_or(true);
    shell.light_theme = config.light_theme;
    shell.dark_theme = config.dark_theme;
    shell.new_file_on_startup = config.editor_new_file_on_startup.value_or(false);
    shell.hot_exit = config.editor_hot_exit.value_or(true);
    shell.cursor_blinking = config.editor_cursor_blinking.value_or(true);
    if (config.ui_title_bar_style)
        shell.native_title_bar = *config.ui_title_bar_style == config::TitleBarStyle::Native;
    if (config.editor_font)
        shell.configured_fonts.editor = config.editor_font;
    if (config.ui_font)
        shell.configured_fonts.ui = config.ui_font;
    if (config.terminal_font)
        shell.configured_fonts.terminal = config.terminal_font;
    if (config.markdown_font)
        shell.configured_fonts.markdown = config.markdown_font;

    lifecycle.auto_save = config.editor_auto_save.value_or(config::AutoSaveMode::Off);
    // Taken from the shell's option, set above, so that both sides share one default.
    lifecycle.hot_exit = shell.hot_exit;
    lifecycle.git.enabled = config.git_enabled.value_or(true);
    lifecycle.git.auto_fetch = config.git_auto_fetch.value_or(false);
    lifecycle.git.remember_credentials = config.git_remember_credentials.value_or(false);
    lifecycle.git.trust_all = config.git_trust_all_repositories.value_or(false);
}

std::optional<VersionRecord> version_record_due(const config::StateRecord& state,
                                                std::string_view running)
{
    if (state.version == running)
        return std::nullopt;
    VersionRecord record;
    // The whole record is compared: a state with recent entries but no version is not a first run,
    // and has no `upgraded_from` either.
    record.first_run = state == config::StateRecord{};
    // Only a step up fills `upgraded_from`: 0.0.9 to 0.0.042 does, 0.1.0 to 0.0.042 still gives a
    // record, but without it.
    if (state.version && !record.first_run &&
        config::version_compare(running, *state.version) == std::strong_ordering::greater)
        record.upgraded_from = state.version;
    return record;
}

std::optional<VersionRecord> record_version(WindowState& window, const config::StateRecord& state)
{
    std::optional<VersionRecord> due = version_record_due(state, program_version);
    if (!due)
        return due;
    StateUpdate update;
    // Captures just the flag, by value, since the update may run after this function returned. It
    // edits the record it is handed; the caller's `state` keeps the old version.
    update.change = [first_run = due->first_run](config::StateRecord& record) {
        apply_version_record(record, program_version, first_run);
    };
    // A failure is reported like every state update; the start goes on.
    update.completion = state_write_failure_to_stderr;
    static_cast<void>(window_queue_state_update(window, std::move(update)));
    return due;
}

void show_config_problem(WindowState& window, std::string text)
{
    Notice notice;
    notice.text = std::move(text);
    notice.kind = NoticeKind::Warning;
    push_notice(window, std::move(notice));
}

void apply_version_record(config::StateRecord& state, std::string_view running, bool first_run)
{
    // Once this is stored, `version_record_due` finds nothing for the same version.
    state.version = std::string(running);
    if (first_run)
        state.setup_pending = true;
}

} // namespace quorv::app
