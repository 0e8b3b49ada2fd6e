/*
 * Carries out the file commands on the window's document list. Saving and closing can change that
 * list, so the functions first collect document ids and only then act, looking up a position again
 * where one is needed.
 */
#include "quorv-app/commands/file_commands.h"

#include "quorv-app/app/clipboard.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/save/save_document.h"
#include "quorv-app/tabs/tab_actions.h"
#include "quorv-core/editing/document.h"
#include "quorv-i18n/localization.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorv::app {

void save_all_tabs(WindowState& window)
{
    std::vector<std::uint64_t> ids;
    for (const editor::Document& doc : window.docs.docs) {
        if (doc.path && !doc.terminal_tab && core::doc_is_modified(doc))
            ids.push_back(doc.id);
    }
    // Each save may change the document list (a follow-up closes a tab), so they go by id.
    for (const std::uint64_t id : ids)
        (void)save_document(window, id, SaveRequest{});
}

void tabs_close_others(WindowState& window, bool keep_active)
{
    const std::optional<std::size_t> active = active_tab_index(window);
    // Without an active tab there is nothing to keep, and going on would close every tab.
    if (keep_active && !active)
        return;
    // When all tabs are to close this stays empty, and since no id equals an empty optional, the
    // loop below skips nothing.
    const std::optional<std::uint64_t> kept =
        keep_active ? std::optional(window.docs.docs[*active].id) : std::nullopt;
    std::vector<std::uint64_t> clean;
    std::optional<std::uint64_t> modified;
    const std::size_t open = std::min(window.docs.open_count, window.docs.docs.size());
    for (std::size_t i = 0; i < open; ++i) {
        const editor::Document& doc = window.docs.docs[i];
        if (doc.id == kept)
            continue;
        if (core::doc_is_modified(doc)) {
            // Only the first modified tab is remembered, so one run raises at most one question.
            if (!modified)
                modified = doc.id;
        } else {
            clean.push_back(doc.id);
        }
    }
    for (const std::uint64_t id : clean)
        tab_close_now(window, id);
    if (!modified)
        return;
    // The position is searched afresh because closing the clean tabs moves the others: with a
    // clean tab at 0 and the modified one at 1, the latter is now at 0. If the id is gone, nothing
    // happens.
    for (std::size_t i = 0; i < window.docs.open_count && i < window.docs.docs.size(); ++i) {
        if (window.docs.docs[i].id == *modified) {
            tab_close_at(window, i);
            return;
        }
    }
}

void new_window_request(WindowState& window)
{
    // Without a request queue the command does nothing.
    if (window.requests)
        push_window_request(*window.requests,
                            make_window_request(WindowRequest::Kind::OpenFile, {}, window.number));
}

void copy_path_command(WindowState& window, CommandId id)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    const editor::Document* doc = index ? &window.docs.docs[*index] : nullptr;
    if (doc == nullptr || !doc->path) {
        show_notice(window, i18n::format_localized_message_current("cmd-no-file-for-tab"));
        return;
    }
    const std::filesystem::path path(*doc->path);
    // The full path is the fallback; the branches below replace it only when they have something
    // shorter to offer.
    std::string text = *doc->path;
    if (id == CommandId::CopyFileName) {
        text = path.filename().string();
    } else if (id == CommandId::CopyRelativePath && window.docs.workspace) {
        // This compares the path texts without touching the disk, so symbolic links are not
        // resolved. With root /w, /w/src/a.cpp gives src/a.cpp, while /x/a.cpp gives ../x/a.cpp.
        const std::filesystem::path relative =
            path.lexically_relative(std::filesystem::path(window.docs.workspace->root));
        // An empty result means no relative path exists, and a leading ".." means the file lies
        // outside the workspace; both keep the full path.
        if (!relative.empty() && *relative.begin() != "..")
            text = relative.string();
    }
    (void)clipboard_write_text(window.editing.clipboard, std::move(text), true);
}

} // namespace quorv::app
