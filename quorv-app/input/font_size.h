#pragma once

#include <cstdint>
#include <optional>

// The editor font size steps of the font-size commands and of Control with the wheel. The
// window's configuration takes a step at once and the editor lays its text out at the new size
// from then on; config.json is written through the writer of settings changed from keys, once
// the steps pause. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Which way a zoom step goes.
enum class ZoomDirection : std::uint8_t {
    Out = 0,
    In = 1,
    Reset = 2,
};

/// The size after one step from `current` (none: unset): one point larger or smaller, rounded
/// to a whole point and kept within 8 to 32; none for a reset.
std::optional<float> font_size_after_step(std::optional<float> current, ZoomDirection direction);

/// One step of the editor font size: the window's configuration holds the new size at once,
/// the text is laid out again (`editor_font_apply`), the write to config.json is put off and a
/// notice says the new size. False when the size stayed the same (already at a limit, which
/// the notice says instead).
bool font_size_step(WindowState& window, ZoomDirection direction);

/// Brings the window in line with the editor font size of its configuration after it changed
/// (a step, or a configuration that came from elsewhere): the gutter, the layout and the
/// active document's scroll range follow the new row height, horizontal scroll offsets keep
/// their column, and the window repaints. Vertical scroll positions are rows, so the top line
/// stays. `previous_char_width` is the column width the text was laid out with.
void editor_font_apply(WindowState& window, float previous_char_width);

} // namespace quorv::app
