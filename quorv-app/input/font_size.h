#pragma once

#include "quorv-core/editing/history.h"

#include <chrono>
#include <cstdint>
#include <optional>

// The editor font size steps of the font-size commands and of Control with the wheel. The
// window's configuration takes a step at once; config.json is written once the steps pause,
// off the event loop, so that a held key or a spun wheel writes the file once rather than per
// step. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Which way a zoom step goes.
enum class ZoomDirection : std::uint8_t {
    Out = 0,
    In = 1,
    Reset = 2,
};

inline constexpr float font_size_min = 8;
inline constexpr float font_size_max = 32;
/// The size an unset `editor.size` stands for.
inline constexpr float font_size_default = 12;
/// How long the steps must pause before the size is written to config.json.
inline constexpr std::chrono::milliseconds font_size_write_delay{500};

/// The size after one step from `current` (none: unset): one point larger or smaller, rounded
/// to a whole point and kept within 8 to 32; none for a reset.
std::optional<float> font_size_after_step(std::optional<float> current, ZoomDirection direction);

/// One step of the editor font size. The window's configuration holds the new size at once and
/// the write to config.json is put off until `font_size_write_delay` after the last step.
/// False when the size stayed the same (already at a limit).
bool font_size_step(WindowState& window, ZoomDirection direction);

/// The idle step's care of a put-off write: once due, a job merges the size into config.json
/// (a failure shows as a notice); before that, when the step must run again. None without a
/// write waiting.
std::optional<core::MonoTime> font_size_idle(WindowState& window, core::MonoTime now);

} // namespace quorv::app
