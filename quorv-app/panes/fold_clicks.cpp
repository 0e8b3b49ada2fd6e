/*
 * Ties the fold markers in the gutter to pointer presses and to the slide that follows a toggle.
 * Painting stores the marker geometry with its document id, a press is tested against that stored
 * geometry, and a successful toggle stores the change with a spring that is read back while it
 * runs. All of this sits in one WindowFolds owned by the window's frame state.
 */
#include "quorv-app/panes/fold_clicks.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-editor/panes/document_set.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

WindowFolds& folds_of(WindowState& window)
{
    // Made on first use, so a reader that should not create it tests the pointer first, as
    // fold_slide_now does.
    if (!window.frame.folds)
        window.frame.folds = std::make_shared<WindowFolds>();
    return *window.frame.folds;
}

} // namespace

void fold_record_markers(WindowState& window, const editor::Document& doc,
                         const editor::TextAreaRects& rects, const editor::EditorMetrics& metrics,
                         const editor::EditorViewOptions& options)
{
    WindowFolds& folds = folds_of(window);
    editor::FoldMarkerGeometry g;
    g.gutter = rects.gutter;
    g.text_top = rects.text.y;
    g.line_height = metrics.line_height;
    g.scroll_rows = doc.scroll_top;
    g.line_numbers = options.line_numbers != editor::LineNumberMode::Off;
    // The width stays within 1 to 16, so 0 becomes 1 and 40 becomes 16.
    g.tab_width =
        std::clamp<std::uint64_t>(editor::doc_tab_width(doc, options.default_tab_width), 1, 16);
    folds.markers = g;
    folds.markers_doc = doc.id;
    // Only whole rows count: a text height of 105 with rows of 20 gives 5. A line height of zero
    // cannot be divided by and counts as one row.
    folds.visible_rows = metrics.line_height > 0
                             ? static_cast<std::uint64_t>(
                                   std::max(0.0F, std::floor(rects.text.h / metrics.line_height)))
                             : 1;
}

bool fold_marker_press(WindowState& window, float x, float y)
{
    WindowFolds& folds = folds_of(window);
    if (!folds.markers)
        return false;
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, folds.markers_doc);
    // The markers may date from a document since closed or no longer active; the press must not
    // toggle a fold there.
    if (!index || window.docs.active != index)
        return false;
    editor::Document& doc = window.docs.docs[*index];
    const std::optional<std::uint64_t> line =
        editor::fold_marker_at_point(doc, *folds.markers, x, y);
    if (!line)
        return false;
    // The editor takes the keyboard before the window state is refreshed for the change.
    const FocusArea before = window.focus;
    window.focus = FocusArea::Editor;
    if (!fold_toggle_line(window, doc, *line, folds.markers->tab_width, folds.visible_rows)) {
        // Nothing was toggled, so the focus goes back to where it was.
        window.focus = before;
        return false;
    }
    return true;
}

bool fold_toggle_line(WindowState& window, editor::Document& doc, std::uint64_t line,
                      std::uint64_t tab_width, std::uint64_t visible_rows)
{
    std::optional<editor::FoldChange> change =
        editor::toggle_fold_at_line(doc, line, tab_width, visible_rows);
    if (!change)
        return false;
    WindowFolds& folds = folds_of(window);
    // A toggle during a running slide replaces its change, and the spring starts again from 0.
    folds.change = std::move(change);
    folds.change_doc = doc.id;
    folds.spring = anim_spring_start(window.frame.animation, SpringKind::Fast, 0, 1);
    refresh_window_state(window);
    mark_redraw(window);
    return true;
}

std::optional<editor::FoldSlide> fold_slide_now(WindowState& window, std::uint64_t doc_id)
{
    if (!window.frame.folds)
        return std::nullopt;
    WindowFolds& folds = *window.frame.folds;
    if (!folds.change || folds.change_doc != doc_id)
        return std::nullopt;
    const AnimationContext& context = window.frame.animation;
    // Once the change is dropped, later calls return early and this function requests no more
    // frames.
    if (!folds.spring.start || anim_is_settled(context, folds.spring)) {
        folds.change.reset();
        return std::nullopt;
    }
    window.redraw = true;
    return editor::fold_slide_of(*folds.change, anim_value_now(context, folds.spring));
}

} // namespace quorv::app
