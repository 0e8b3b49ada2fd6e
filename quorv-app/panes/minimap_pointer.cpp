/*
 * Reserves room for the minimap beside the text, records it as a pointer target, and turns presses
 * and drags on it into scrolling. A press finds the region the last paint recorded for the
 * document and starts a drag in the minimap cache; moves then scroll from that drag until the
 * release clears it. Presses, moves and highlighting all read the same cache, which exists only
 * once the window has an editor view.
 */
#include "quorv-app/panes/minimap_pointer.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-editor/panes/document_set.h"

namespace quorv::app {

namespace {

editor::MinimapCache* find_minimap_cache(const WindowState& window)
{
    return window.frame.editor_view ? &window.frame.editor_view->minimap : nullptr;
}

// Scrolls the document's live view to `scroll` rows at once: a running scroll animation would
// pull the view away from the slider.
void scroll_to(WindowState& window, std::uint64_t doc_id, double scroll)
{
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, doc_id);
    if (!index)
        return;
    editor::Document& doc = window.docs.docs[*index];
    // The animation is dropped even if the position already matches, since it would still move the
    // view afterwards.
    if (window.frame.editor_scroll && window.frame.editor_scroll->doc_id == doc_id)
        window.frame.editor_scroll.reset();
    if (doc.scroll_top != scroll) {
        doc.scroll_top = scroll;
        mark_redraw(window);
    }
}

} // namespace

void editor_rects_reserve_minimap(editor::TextAreaRects& rects, bool shown)
{
    // At exactly twice the minimap's width it is still shown, and the text keeps half the space.
    if (!shown || rects.text.w < 2 * k_minimap_width)
        return;
    // The text shrinks first, so its new right edge is the minimap's left edge.
    rects.text.w -= k_minimap_width;
    rects.minimap = {rects.text.x + rects.text.w, rects.text.y, k_minimap_width, rects.text.h};
}

void record_text_area_hits(FrameHitLists& hits, std::vector<HitEntry>& list,
                           const editor::EditorPaintOutput& output, std::uint64_t doc_id,
                           const Rect& clip)
{
    if (output.minimap) {
        const vorn::render::LogicalRect& rect = output.minimap->layout.rect;
        // The document id travels in the target and comes back as w1, which the press and the
        // highlight compare.
        record_hit(hits, list, {rect.x, rect.y, rect.w, rect.h}, clip,
                   ui_target_words(UiTag::Minimap, doc_id));
    }
    for (const auto& [rect, line] : output.sticky_headers)
        record_hit(hits, list, {rect.x, rect.y, rect.w, rect.h}, clip,
                   ui_target_words(UiTag::EditorElement, line));
}

bool minimap_lit(const WindowState& window, const UiTarget& hovered, std::uint64_t doc_id)
{
    const editor::MinimapCache* cache = find_minimap_cache(window);
    // A running drag keeps the minimap lit even when the pointer has left it.
    if (cache != nullptr && cache->drag && cache->drag->doc_id == doc_id)
        return true;
    return hovered.tag == UiTag::Minimap && hovered.w1 == doc_id;
}

bool minimap_pointer_press(WindowState& window, const UiTarget& target, float y)
{
    editor::MinimapCache* cache = find_minimap_cache(window);
    if (target.tag != UiTag::Minimap || cache == nullptr ||
        !editor::docs_find_id(window.docs, target.w1))
        return false;
    for (const EditorPaneRecord& record : window.frame.editor_panes) {
        const std::optional<editor::MinimapRegion>& region = record.output.text.minimap;
        // The first pane record whose minimap shows this document is used; panes without one are
        // passed over.
        if (!region || region->doc_id != target.w1)
            continue;
        const auto [drag, scroll] =
            editor::minimap_press(region->layout, region->scale, region->scroll, y);
        // The region is stored with the drag, so later moves do not search the pane records again.
        cache->drag = editor::MinimapDragState{target.w1, record.pane, drag, *region};
        scroll_to(window, target.w1, scroll);
        return true;
    }
    return false;
}

bool minimap_pointer_drag(WindowState& window, float y)
{
    editor::MinimapCache* cache = find_minimap_cache(window);
    if (cache == nullptr || !cache->drag)
        return false;
    const editor::MinimapDragState& drag = *cache->drag;
    scroll_to(window, drag.doc_id,
              editor::minimap_drag_to(drag.drag, drag.region.layout.rect, drag.region.scale,
                                      drag.region.scroll, y));
    // True means a drag is running, even if the document is gone or the position did not change.
    return true;
}

void minimap_pointer_release(WindowState& window)
{
    if (editor::MinimapCache* cache = find_minimap_cache(window); cache && cache->drag) {
        cache->drag.reset();
        // The end of a drag can change the highlight, so another paint is needed.
        mark_redraw(window);
    }
}

} // namespace quorv::app
