/*
 * Maps a pane id to its live document or painted record by linear scans, returning pointers into
 * the window's own containers, so no result should be kept across changes to them.
 */
#include "quorv-app/pointer/pane_lookup.h"

#include "quorv-app/app/window_state.h"
#include "quorv-editor/panes/document_set.h"

namespace quorv::app {

const editor::Document* pane_live_document(const WindowState& window, std::uint32_t pane)
{
    const editor::DocumentSet& docs = window.docs;
    if (pane == docs.current_pane) {
        // `active` is an index here, so with two documents a value of 2 yields null.
        if (!docs.active || *docs.active >= docs.docs.size())
            return nullptr;
        return &docs.docs[*docs.active];
    }
    for (const editor::PaneTabs& tabs : docs.pane_tabs) {
        if (tabs.pane != pane || !tabs.active)
            continue;
        const std::optional<std::size_t> index = editor::docs_find_id(docs, *tabs.active);
        // A tab alone is not enough: if pane 3's active tab names a document whose `view_pane` is
        // 1, pane 3 gets null.
        if (index && docs.docs[*index].view_pane == pane)
            return &docs.docs[*index];
    }
    return nullptr;
}

editor::Document* pane_live_document(WindowState& window, std::uint32_t pane)
{
    // The window is the document's owner; the lookup itself changes nothing.
    return const_cast<editor::Document*>(
        pane_live_document(static_cast<const WindowState&>(window), pane));
}

// The record may predate a tab switch, so `text_offset_at` compares its `doc_id` with the live
// document before using its geometry.
const EditorPaneRecord* find_editor_pane_record(const WindowState& window, std::uint32_t pane)
{
    for (const EditorPaneRecord& record : window.frame.editor_panes) {
        if (record.pane == pane)
            return &record;
    }
    return nullptr;
}

} // namespace quorv::app
