#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Small texts and predicates the status bar and the command dispatcher share: media times, the
// flash of a status item, and whether typed text goes to an editor. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// A media position as "mm:ss", or "h:mm:ss" from one hour on, rounded to whole seconds; zero,
/// negative and non-finite inputs give "00:00".
std::string format_media_time(double seconds);

/// The opacity of a flash `elapsed` seconds into its `duration`: it fades in over its first
/// 0.16 s and out over its last 0.16 s, each at most half the duration.
float flash_envelope(double elapsed, double duration);

/// The tab whose text typing edits: the active tab when it shows no diff. None without an
/// active tab, and for a diff tab.
std::optional<std::size_t> active_editing_tab_index(const WindowState& window);

/// Typed text goes to an editor: the editor area has the focus and the tab that typing edits
/// shows plain editable text.
bool editor_accepts_text_input(const WindowState& window);

} // namespace quorv::app
