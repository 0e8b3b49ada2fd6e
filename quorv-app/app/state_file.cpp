/*
 * Carries window placements between the application's own type and the record in the state file,
 * and finds that file. Reading goes straight to the disk, while storing queues an update for the
 * process's state writer and waits for it for a limited time. The completion reports through a
 * shared, locked slot, because it may run after the waiting caller has gone.
 */
#include "quorv-app/app/state_file.h"

#include "quorv-backend/io_error.h"
#include "quorv-config/state/store.h"
#include "quorv-config/state/writer.h"
#include "quorv-core/guarded.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace quorv::app {

namespace {

// Kind None gives no geometry, and storing that clears an earlier one in the record. SizeOnly
// still copies x and y, but has_position is false, so state_file_read_placement turns it back into
// SizeOnly. The two conversions must change together.
std::optional<config::WindowGeometry> geometry_of(const WindowPlacement& placement)
{
    if (placement.kind == PlacementKind::None)
        return std::nullopt;
    return config::WindowGeometry{placement.kind == PlacementKind::SizeAndPosition,
                                  placement.x,
                                  placement.y,
                                  placement.width,
                                  placement.height,
                                  placement.scale,
                                  placement.maximized};
}

} // namespace

std::optional<std::filesystem::path> state_file_path_from(const char* xdg_state_home,
                                                          const char* home)
{
    std::optional<std::filesystem::path> directory = config::state_dir_from(xdg_state_home, home);
    if (!directory)
        return std::nullopt;
    return *directory / "state.json";
}

std::optional<std::filesystem::path> state_file_path()
{
    return state_file_path_from(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

WindowPlacement state_file_read_placement(const std::filesystem::path& state_path)
{
    const std::optional<config::WindowGeometry> geometry =
        config::state_read_or_default(state_path).window;
    if (!geometry)
        return {};
    return WindowPlacement{geometry->has_position ? PlacementKind::SizeAndPosition
                                                  : PlacementKind::SizeOnly,
                           geometry->x,
                           geometry->y,
                           geometry->width,
                           geometry->height,
                           geometry->scale,
                           geometry->maximized};
}

std::optional<float> state_saved_sidebar_width(const config::StateRecord& record)
{
    // The finite check has to come before std::max, which would return a NaN first argument
    // unchanged and let infinity through. A stored 180 becomes 230, while 300 stays 300.
    if (!record.panel_width || !std::isfinite(*record.panel_width))
        return std::nullopt;
    return std::max(*record.panel_width, 230.0F);
}

Result<void> state_file_store_placement(const std::filesystem::path& state_path,
                                        const WindowPlacement& placement,
                                        std::chrono::steady_clock::duration limit)
{
    // The process's state writer does the write, so that a lock held by another process (one
    // that hangs, or is stopped) costs this caller at most `limit`; the write itself stays
    // queued and happens once the lock is free, should the process still run then.
    auto outcome = std::make_shared<Guarded<std::optional<Result<void>>>>();
    config::StateUpdateRequest update;
    update.path = state_path;
    // Only the window member is replaced, so the rest of the record stays as it was read. The
    // geometry is captured by value because the update can outlive `placement`.
    update.apply = [geometry = geometry_of(placement)](config::StateRecord& record) {
        record.window = geometry;
    };
    // The lambda holds its own share of the slot, so a completion that runs after a timeout still
    // writes to live memory.
    update.completion = [outcome](const config::StateRecord&, const Result<void>& written) {
        outcome->with_lock([&](std::optional<Result<void>>& slot) { slot = written; });
    };
    config::state_submit_request(std::move(update));
    // The flush result is not needed: the slot is filled exactly when the completion has run, and
    // that decides below.
    static_cast<void>(config::state_writer_flush(limit));
    std::optional<Result<void>> written =
        outcome->with_lock([](std::optional<Result<void>>& slot) { return std::move(slot); });
    // An empty slot means the completion did not run in time. A write that ran and failed has a
    // filled slot and returns its own error.
    if (!written)
        return backend::IoError(backend::IoErrorKind::TimedOut);
    return std::move(*written);
}

} // namespace quorv::app
