#pragma once

#include "quorv-app/command_id.h"
#include "quorv-app/key_chord.h"
#include "quorv-app/input/input_state.h"
#include "quorv-core/editing/history.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

// Key presses offered to the keymap: one-key bindings, two-key sequences with their pending
// first key, and double taps of a modifier. Event-loop thread only.
namespace quorv::app {

struct KeyInput;
struct WindowState;

/// How long the first key of a two-key sequence waits for the second.
inline constexpr std::chrono::seconds chord_wait{5};

/// The chord of a key press: the unshifted key with the chord modifiers held. Kind None for a
/// key no binding can name (a modifier key, a key outside ASCII).
KeyChord key_input_chord(const KeyInput& key);

/// Runs the bindings of a chord on the focused surface: the second key of a pending sequence
/// (an unbound pair shows a notice; Escape cancels), a first key that starts a sequence, or the
/// commands bound to the key, tried in order until one runs. True when the keymap took the key.
bool keymap_dispatch_key(WindowState& window, const KeyChord& chord);

/// Runs the commands in order, each through `command_run`, until one reports handled; Close
/// Tab becomes Close Window in a window without documents. True when one did.
bool keymap_run_command_list(WindowState& window, std::span<const CommandId> commands);

/// The idle step's care of a pending sequence: once its wait is over, or the focus left the
/// area it began in, it is dropped (with a repaint); otherwise its deadline is when the step
/// must run again. None without a sequence.
std::optional<core::MonoTime> pending_chord_idle(WindowState& window, core::MonoTime now);

/// The command dispatcher's bindings, for the application to hand to every window.
KeyBindings command_key_bindings();

} // namespace quorv::app
