/*
 * Keeps the list of requests a window leaves for the event loop and works out what opening a
 * folder should do. Requests are appended by one function and taken out by another, which empties
 * the list and puts changes to existing windows first. The remaining functions keep no state: they
 * rewrite paths after a move, and choose and word the answer to where a folder opens.
 */
#include "quorv-app/app/window_request.h"

#include "quorv-app/app/path_display.h"
#include "quorv-app/app/window_state.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

namespace quorv::app {

WindowRequest make_window_request(WindowRequest::Kind kind, std::vector<std::string> paths,
                                  std::uint32_t window)
{
    WindowRequest request;
    request.kind = kind;
    request.paths = std::move(paths);
    request.window = window;
    return request;
}

void push_window_request(WindowRequests& requests, WindowRequest request)
{
    requests.push_back(std::move(request));
}

std::vector<WindowRequest> take_window_requests(WindowRequests& requests)
{
    // Swapping leaves the caller's list empty at once, so a request pushed while the taken ones
    // are applied lands in the next batch.
    WindowRequests taken;
    taken.swap(requests);
    std::vector<WindowRequest> ordered;
    ordered.reserve(taken.size());
    // State, move, hover and drop requests touch existing windows; they go before the
    // requests that create or raise windows.
    for (bool window_requests : {false, true}) {
        for (WindowRequest& request : taken) {
            // Relies on the enum's numbering: kinds 0 to 4, up to `Raise`, form the second group.
            // A new kind that opens a window must be numbered within that range, or it will run
            // with the first group.
            const bool creates = request.kind <= WindowRequest::Kind::Raise;
            if (creates == window_requests)
                ordered.push_back(std::move(request));
        }
    }
    return ordered;
}

std::vector<OpenEntry> open_request_remap(const std::vector<OpenEntry>& entries,
                                          std::string_view old_base, std::string_view new_base)
{
    std::vector<OpenEntry> out;
    out.reserve(entries.size());
    for (const OpenEntry& entry : entries) {
        OpenEntry mapped = entry;
        // With base `/a/p` moved to `/b`, `/a/p/x.txt` leaves `x.txt` and becomes `/b/x.txt`. The
        // position was copied with the entry and stays.
        if (std::optional<std::string> rest = editor::path_strip_prefix(entry.path, old_base)) {
            mapped.path = std::string(new_base);
            // An entry that is the base itself has no rest and becomes exactly `new_base`, without
            // a trailing slash.
            if (!rest->empty()) {
                // A new base such as `/` already ends in a separator; adding another would give
                // `//x.txt`.
                if (!mapped.path.ends_with('/'))
                    mapped.path += '/';
                mapped.path += *rest;
            }
        }
        out.push_back(std::move(mapped));
    }
    return out;
}

std::vector<std::string> workspace_folder_paths(const WindowState& window)
{
    if (!window.docs.workspace)
        return {};
    return {window.docs.workspace->root};
}

FolderOpenWhere folder_open_where(const FolderOpenFacts& facts)
{
    // These facts outrank the option: with no workspace there is nothing to replace, and a folder
    // that is already open only needs its window activated.
    if (!facts.has_workspace || facts.is_current_root || facts.open_elsewhere)
        return FolderOpenWhere::Here;
    switch (facts.open_folder_in) {
    case 1:
        return FolderOpenWhere::NewWindow;
    case 2:
        // The question needs a window to show its dialog; without one the folder opens here.
        return facts.has_system_window ? FolderOpenWhere::Ask : FolderOpenWhere::Here;
    // Covers 0 and also any number outside the known options.
    default:
        return FolderOpenWhere::Here;
    }
}

FolderOpenQuestion folder_open_question(std::string_view path, std::string_view current_folder,
                                        bool can_attach)
{
    FolderOpenQuestion question;
    question.title = i18n::format_localized_message_current("workspace-open-folder-where",
                                                            {{"name", path_display_name(path)}});
    question.detail = i18n::format_localized_message_current(
        "workspace-open-folder-where-detail", {{"current", path_display_name(current_folder)}});
    question.buttons.push_back(
        i18n::format_localized_message_current("workspace-open-folder-this-window"));
    question.buttons.push_back(
        i18n::format_localized_message_current("workspace-open-folder-new-window"));
    // The optional button goes in before cancel, so cancel has index 2 without it and 3 with it.
    if (can_attach)
        question.buttons.push_back(
            i18n::format_localized_message_current("workspace-open-folder-attach"));
    question.buttons.push_back(i18n::format_localized_message_current("common-cancel"));
    question.checkbox = i18n::format_localized_message_current("common-dont-ask");
    return question;
}

} // namespace quorv::app
