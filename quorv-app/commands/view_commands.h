#pragma once

#include "quorv-app/app/appearance.h"

// The View commands that change how the window shows things: the theme mode and the editor's
// display switches. Each change takes effect at once and is written to config.json with the
// other settings changed from keys, once they pause. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Theme: Automatic / Light / Dark. Every window follows the mode (the event loop repaints
/// them in the theme it picks); nothing is started when the mode is the one applied.
void theme_mode_set(WindowState& window, ThemeMode mode);

/// Toggle Render Whitespace: all white space shown, or none; any other mode goes to all.
void whitespace_toggle(WindowState& window);

/// The editor's on-off display switches with a command each.
enum class ViewSwitch : std::uint8_t {
    Minimap,
    LineNumbers,
    StatusBar,
    StickyScroll,
};

/// Flips the switch and lays the window out again for it.
void view_switch_toggle(WindowState& window, ViewSwitch which);

} // namespace quorv::app
