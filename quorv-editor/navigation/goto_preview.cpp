/*
 * Computes the view for one step of the go-to-line preview, keeping the starting view in the
 * caller's saved state so that an entry without a position can go back to it.
 */
#include "quorv-editor/navigation/goto_preview.h"

#include <algorithm>

namespace quorv::editor {

std::optional<GotoPreviewView> goto_preview_step(GotoSavedScroll& saved,
                                                 const GotoCurrentView& current,
                                                 std::optional<double> target_row)
{
    if (!saved.present)
        saved = {true, current.document_id, current.scroll_top, current.scroll_x};
    if (!target_row)
        return GotoPreviewView{saved.document_id, saved.scroll_top, saved.scroll_x, true};
    const double row = *target_row;
    // The whole row must fit: with top 10 and 30 rows, row 39 stays put and row 40 scrolls.
    if (row >= current.scroll_top && row + 1.0 <= current.scroll_top + current.view_rows)
        return GotoPreviewView{current.document_id, current.scroll_top, current.scroll_x, false};
    const double top = std::max(0.0, row - current.view_rows / 3.0);
    return GotoPreviewView{current.document_id, top, current.scroll_x, false};
}

} // namespace quorv::editor
