#include "quorv-app/input/font_size.h"

#include "quorv-app/app/app_message.h"
#include "quorv-app/app/frame_timing.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-config/config/config_files.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>

namespace quorv::app {

namespace {

/// Merges the size into config.json against what the file holds now, so that only
/// `editor.size` is rewritten. Runs off the event loop.
std::optional<Failure> write_font_size(std::optional<float> size)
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
        if (message.id() == "config-read-failed")
            return message;
    }
    config::Config updated = read.config;
    updated.editor_size = size;
    Result<config::ConfigReadResult> written =
        config::config_save(*path, updated, read.config, context);
    if (!written.ok())
        return std::move(written).failure();
    return std::nullopt;
}

} // namespace

std::optional<float> font_size_after_step(std::optional<float> current, ZoomDirection direction)
{
    const float size = current.value_or(font_size_default);
    switch (direction) {
    case ZoomDirection::In:
        return std::clamp(std::floor(size) + 1, font_size_min, font_size_max);
    case ZoomDirection::Out:
        return std::clamp(std::ceil(size) - 1, font_size_min, font_size_max);
    case ZoomDirection::Reset:
        return std::nullopt;
    }
    return current;
}

bool font_size_step(WindowState& window, ZoomDirection direction)
{
    const std::optional<float> current = window.config->editor_size;
    const std::optional<float> next = font_size_after_step(current, direction);
    if (next == current)
        return false;
    auto changed = std::make_shared<config::Config>(*window.config);
    changed->editor_size = next;
    window.config = std::move(changed);
    // Each step moves the write further off: a held key writes once, when it is let go.
    window.input.font_size_write_at = mono_after(window.clock->now(), font_size_write_delay);
    mark_redraw(window);
    return true;
}

std::optional<core::MonoTime> font_size_idle(WindowState& window, core::MonoTime now)
{
    const std::optional<core::MonoTime> due = window.input.font_size_write_at;
    if (!due)
        return std::nullopt;
    if (now < *due)
        return due;
    window.input.font_size_write_at.reset();
    auto failure = std::make_shared<std::optional<Failure>>();
    const std::optional<float> size = window.config->editor_size;
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([failure](WindowState& target) {
                        if (*failure)
                            show_notice(target, i18n::format_failure_current(**failure));
                    })));
    run_window_job(
        window, JobPlace::Pool, [failure, size] { *failure = write_font_size(size); },
        std::move(wake));
    return std::nullopt;
}

} // namespace quorv::app
