#pragma once

#include "quorv-app/app/window_system.h"

#include <cstdint>
#include <string_view>

// Keys, typed text and input-method compositions of one window, offered in a fixed order:
// modifier double taps, the modal dialog, the settings page, the key bindings, then the
// focused area. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Two lone taps of the same modifier at most this far apart run the double-tap binding.
inline constexpr std::uint32_t modifier_double_tap_ms = 500;

/// Restarts the caret blink and repaints: the caret shows at once after a key, a commit or a
/// focus gain.
void caret_activity(WindowState& window);

/// One key press or release with the text it typed; `timestamp_ms` is the window system's
/// time of the event.
void window_key(WindowState& window, const KeyInput& key, std::uint32_t timestamp_ms);

/// Text committed without a key of its own (an input method's commit, or text the window
/// system could not pair with its key): it goes where the focused area takes text.
void window_commit_text(WindowState& window, std::string_view text);

/// A text event of the window system: the text of a key press that arrived without its key,
/// or an input method's commit. Dropped when it belongs to the key just taken by a dialog or
/// binding (same `timestamp_ms`); otherwise committed.
void window_text_event(WindowState& window, std::string_view text, std::uint32_t timestamp_ms);

/// The input method's composition changed: shown in the document or the focused field, with
/// the cursor range when `cursor_length` is not negative.
void window_preedit(WindowState& window, std::string_view text, std::int32_t cursor_start,
                    std::int32_t cursor_length);

/// The held modifiers changed (`modifier` bits).
void window_modifiers_changed(WindowState& window, std::uint16_t modifiers);

/// The window gained or lost the keyboard focus; a gain reports the modifiers held then.
void window_focus_changed(WindowState& window, bool focused, std::uint16_t modifiers);

} // namespace quorv::app
