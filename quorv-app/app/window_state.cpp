/*
 * Gives the active tab's index only while it is below both the open count and the document count.
 */
#include "quorv-app/app/window_state.h"

namespace quorv::app {

std::optional<std::size_t> active_tab_index(const WindowState& window)
{
    const std::optional<std::size_t>& active = window.docs.active;
    if (!active || *active >= window.docs.open_count || *active >= window.docs.docs.size())
        return std::nullopt;
    return active;
}

} // namespace quorv::app
