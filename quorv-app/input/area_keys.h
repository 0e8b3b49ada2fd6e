#pragma once

#include "quorv-app/app/window_system.h"

#include <cstdint>
#include <optional>

// The keys of the focused area: what a key does once the dialogs and the key bindings have
// passed it on. The editor area routes to the hex view, Escape, or the editor's own keys; the
// prompt, the picker and the text fields of other areas edit their field. Event-loop thread
// only.
namespace quorv::app {

struct WindowState;

/// Offers a key to the handler of the focused area. True when the area took it.
bool area_key(WindowState& window, const KeyInput& key);

/// The main area's keys: a hex view's cursor keys, Escape (closes the find bar, else collapses
/// the primary selection), then the editor's typing and caret keys. True when taken.
bool main_area_key_dispatch(WindowState& window, const KeyInput& key);

/// Opens the editor's context menu hanging from (x, y); false when none of its commands
/// applies here. Its rows run their commands.
bool editor_context_menu_open(WindowState& window, float x, float y);

/// Where a hex view's cursor goes for a named key, in a file of `size` bytes with `page_rows`
/// rows of 16 bytes a page; none for keys the hex view does not move on.
std::optional<std::uint64_t> hex_key_target(std::uint64_t size, std::uint64_t cursor,
                                            std::int32_t key, bool control,
                                            std::uint64_t page_rows);

/// The first visible row that shows `cursor_row` in a view of `visible_rows` rows: unchanged
/// when the row is in view, else the nearest scroll that brings it in.
double hex_reveal_first_row(double first_row, std::uint64_t cursor_row, std::uint64_t visible_rows);

} // namespace quorv::app
