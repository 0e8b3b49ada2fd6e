#pragma once

#include <cstdint>
#include <string>

// The Local History command: the stored versions of the active file in a menu, then comparing
// one with the current text (in a compare tab whose hunks copy back), restoring it as one
// undoable edit, or comparing it with another version. Listing, reading and diffing run on
// jobs; every result first checks that the same document is still the active tab.
namespace quorv::app {

struct WindowState;

void cmd_local_history(WindowState& window);

/// The label of a version: its local save time to the millisecond, then its size
/// ("2026-03-01 14:05:09.120  ·  1.5 KB").
std::string history_entry_label(std::uint64_t stamp_nanos, std::uint64_t size);

} // namespace quorv::app
