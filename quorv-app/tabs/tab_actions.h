#pragma once

#include <cstddef>
#include <cstdint>

// Activating and closing editor tabs: the one way a click, a command or a middle click makes a
// tab active or closes it. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Makes the tab of `document` in `pane` active: the pane becomes the current one first, the
/// editor takes the focus and the window lays itself out again. False when the pane does not
/// hold the tab (it closed since the press).
bool tab_activate_in_pane(WindowState& window, std::uint64_t document, std::uint32_t pane);

/// Closes the open tab at `index` of the current pane. A tab with unsaved changes asks first:
/// Save closes it once its text is written (a failed or refused save keeps it open), Don't
/// Save closes it, Cancel keeps it. An index past the open tabs does nothing.
void tab_close_at(WindowState& window, std::size_t index);

/// Closes the document's tab in the current pane without asking; nothing when it is not open
/// there.
void tab_close_now(WindowState& window, std::uint64_t document);

/// The save a tab's close waited for has written the document: the tab closes, unless it was
/// edited meanwhile or another save of it runs.
void tab_close_after_save(WindowState& window, std::uint64_t document);

} // namespace quorv::app
