/*
 * Carries out a notice's button by its kind, reading the action's text value either as a document
 * id or as a project path. Both kinds end with a redraw and the start of pending tree scans,
 * whether or not the value led to anything.
 */
#include "quorv-app/workspace/notice_actions.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/instance/open_routing.h"
#include "quorv-app/save/save_elevated.h"

#include <charconv>
#include <cstdint>

namespace quorv::app {

void notice_run_action(WindowState& window, NoticeAction action)
{
    switch (action.kind) {
    case NoticeAction::Kind::SaveAsAdministrator: {
        std::uint64_t document = 0;
        const char* end = action.value.data() + action.value.size();
        const auto [stop, error] = std::from_chars(action.value.data(), end, document);
        // The whole value has to be the number: for "12x" from_chars reads 12 without an error but
        // stops at the x, so stop differs from end and no save starts.
        if (error == std::errc() && stop == end)
            (void)save_as_administrator(window, document);
        break;
    }
    case NoticeAction::Kind::OpenProject:
        if (std::optional<std::string> folder = target_folder(action.value);
            folder && window.requests)
            push_window_request(*window.requests,
                                make_window_request(WindowRequest::Kind::OpenFolder, {*folder}));
        break;
    }
    mark_redraw(window);
    tree_start_pending_scans(window);
}

} // namespace quorv::app
