#pragma once

#include "quorv-app/commands/keymap.h"

#include <vector>

namespace quorv::app {

/// The bindings of a preset: its own table (eclipse adds what it keeps of idea's), then the
/// common bindings whose keys the preset does not already use in the same context, sorted
/// stably by context priority with mouse bindings after the keys of the same priority.
std::vector<KeyBinding> keymap_preset_bindings(KeymapPreset preset);

} // namespace quorv::app
