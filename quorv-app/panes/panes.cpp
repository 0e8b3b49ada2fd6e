/*
 * Paints the editor panes of a window and answers which inactive pane lies under the pointer.
 * paint_panes takes the rectangles from pane_rects, turns each into a PaneView with pane_view and
 * hands that to the painters of the top bar, content and breadcrumbs. The views hold pointers into
 * the document set and the rectangle list, so both must stay unchanged while a view is in use.
 * Hover state goes to one pane at a time, chosen by hit_test_other_pane, and the painters leave
 * hit records in the window's frame state for later pointer events.
 */
#include "quorv-app/panes/panes.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/breadcrumbs/breadcrumbs.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/panes/input_frames.h"
#include "quorv-app/app/pane_split_layout.h"
#include "quorv-editor/panes/panes.h"

#include <algorithm>
#include <span>

namespace quorv::app {

namespace {

/// Floating elements of the window that cover the panes.
bool over_floating_element(const WindowState& window, float x, float y)
{
    // A hidden overlay slot keeps its rectangle from counting, and the picker's rectangle counts
    // only while the picker is open.
    const FrameState& frame = window.frame;
    for (const OverlaySlot& slot : frame.overlays) {
        if (slot.shown && rect_contains(slot.rect, x, y))
            return true;
    }
    if (frame.hits.hover_card && rect_contains(*frame.hits.hover_card, x, y))
        return true;
    for (const CardRegion& card : frame.hits.cards) {
        if (rect_contains(card.rect, x, y))
            return true;
    }
    return window.layout_inputs.picker.open && rect_contains(window.layout.picker, x, y);
}

void paint_one_pane(WindowState& window, vorn::render::Canvas& canvas, const PaneView& view)
{
    // The pane-local records start empty for each pane, so after paint_panes they hold what the
    // last painted pane left there.
    window.frame.hits.pane_local.clear();
    paint_pane_top_bar(window, canvas, view);
    if (view.rect == nullptr) {
        paint_pane_content(window, canvas, view);
        return;
    }
    // The breadcrumbs bar takes the top of every pane's content, so text does not move when
    // the focus does; only the active pane's crumbs take clicks.
    PaneRect carved = *view.rect;
    // The bar is taken from a copy, so the rectangle in the caller's list keeps its full content
    // area. The content painter gets the reduced copy, while the breadcrumbs painter gets the
    // caller's view and the bar, or an empty rectangle when there is none.
    const std::optional<Rect> bar = breadcrumb_take_bar(window, view, carved.content);
    PaneView shown = view;
    shown.rect = &carved;
    paint_pane_content(window, canvas, shown);
    paint_breadcrumbs(window, canvas, view, bar.value_or(Rect{}), view.active);
}

void paint_splitters(WindowState& window, vorn::render::Canvas& canvas)
{
    FrameState& frame = window.frame;
    const Theme& theme = *window.theme;
    for (const PaneSplitter& splitter : frame.panes.splitters) {
        const UiTarget target = ui_target_words(UiTag::PaneSplitter, splitter.id);
        // A pressed splitter stays in the accent colour even when the pointer has run ahead of it
        // and hovers something else.
        const bool pressed =
            frame.press.kind == PressState::Kind::PaneSplitter && frame.press.value == splitter.id;
        const bool hot = pressed || ui_target_eq(frame.pointer.hovered, target);
        fill_rounded(canvas, splitter.rect, hot ? theme.accent : divider_shade(theme), 0);
        record_hit(frame.hits, frame.hits.targets, pane_splitter_grab_rect(splitter),
                   window.layout.window, target);
    }
}

void paint_transition_picture(WindowState& window, vorn::render::Canvas& canvas)
{
    PaneFrame& panes = window.frame.panes;
    if (!panes.transition_snapshot || !panes.transition.start)
        return;
    const AnimationContext& animation = window.frame.animation;
    if (anim_is_settled(animation, panes.transition))
        return;
    // A picture taken at another scale no longer fits the device pixels.
    if (panes.transition_snapshot->scale != canvas.scale)
        return;
    // The old picture is drawn with 1 - v, so it gives way as the animation runs: v = 0.25 gives
    // 0.75. The clamp holds a value past the end, such as v = 1.1, at 0.
    const float v = anim_value_now(animation, panes.transition);
    vorn::render::canvas_layer_draw(canvas, *panes.transition_snapshot, 0,
                                    std::clamp(1 - v, 0.0F, 1.0F), 1);
}

/// A later pass of a frame (which keeps the first pass's records) whose clip reaches no pane,
/// while nothing of the panes shows beyond them: a dropdown, a dragged tab, a drop hint or a
/// transition picture.
bool later_pass_misses_panes(const WindowState& window, const vorn::render::Canvas& canvas,
                             std::span<const PaneRect> panes)
{
    const PaneFrame& frame = window.frame.panes;
    if (canvas.pass == 0 || window.frame.breadcrumbs.dropdown || frame.transition_snapshot ||
        frame.tab_drag || frame.drop_hint)
        return false;
    // Rectangles are mapped outward to device pixels, so a pane that covers only part of a pixel
    // inside the clip still counts as reached.
    const auto reached = [&](const Rect& rect) {
        return vorn::render::rect_overlaps(canvas.clip,
                                           vorn::render::canvas_map_outward(canvas, logical(rect)));
    };
    return std::none_of(panes.begin(), panes.end(),
                        [&](const PaneRect& pane) { return reached(pane.area); }) &&
           std::none_of(frame.splitters.begin(), frame.splitters.end(),
                        [&](const PaneSplitter& splitter) { return reached(splitter.rect); });
}

} // namespace

// The list is a copy and never empty. A PaneView made from one of its elements points into it, so
// the caller has to keep the vector while it uses the view.
std::vector<PaneRect> pane_rects(const WindowState& window)
{
    if (!window.frame.panes.panes.empty())
        return window.frame.panes.panes;
    return {
        pane_rect_for(window.layout, window.docs.current_pane, editor_card_rect(window.layout))};
}

std::vector<std::uint32_t> other_pane_ids(std::span<const PaneRect> panes, std::uint32_t active)
{
    std::vector<std::uint32_t> out;
    for (const PaneRect& pane : panes) {
        if (pane.id != active)
            out.push_back(pane.id);
    }
    return out;
}

// The id means a hit only when the flag is true. With panes 1, 2 and 3 and pane 1 active, a point
// in pane 2 gives (true, 2), while a point in pane 1 gives (false, 3).
std::pair<bool, std::uint32_t> hit_test_other_pane(const WindowState& window, float x, float y,
                                                   std::uint32_t fallback)
{
    if (over_floating_element(window, x, y))
        return {false, fallback};
    const std::uint32_t active = window.docs.current_pane;
    std::uint32_t last = fallback;
    for (const PaneRect& pane : pane_rects(window)) {
        if (pane.id == active)
            continue;
        last = pane.id;
        if (rect_contains(pane.top_bar, x, y) || rect_contains(pane.content, x, y))
            return {true, pane.id};
    }
    return {false, last};
}

std::optional<PaneView> pane_view(const WindowState& window, const PaneRect& rect)
{
    const editor::DocumentSet& docs = window.docs;
    PaneView view;
    view.pane = rect.id;
    view.rect = &rect;
    view.active = rect.id == docs.current_pane;
    if (view.active) {
        // The active pane's tabs are the first open_count documents, and documents after those get
        // no tab. Both limits are checked so that a count larger than the list cannot index past
        // its end.
        for (std::size_t i = 0; i < docs.open_count && i < docs.docs.size(); ++i)
            view.tabs.push_back(docs.docs[i].id);
        if (docs.active && *docs.active < docs.open_count && *docs.active < docs.docs.size()) {
            view.document = &docs.docs[*docs.active];
            view.active_document = view.document->id;
            view.live_view = true;
        }
        return view;
    }
    const auto tabs = std::find_if(docs.pane_tabs.begin(), docs.pane_tabs.end(),
                                   [&](const editor::PaneTabs& t) { return t.pane == rect.id; });
    if (tabs == docs.pane_tabs.end())
        return std::nullopt;
    view.tabs = tabs->ids;
    view.active_document = tabs->active;
    if (!tabs->active)
        return view;
    // A pane whose active document is not found still returns its tabs and that id, with no
    // document set.
    const std::optional<std::size_t> index = editor::docs_find_id(docs, *tabs->active);
    if (!index)
        return view;
    const editor::Document& doc = docs.docs[*index];
    view.document = &doc;
    view.live_view = doc.view_pane == rect.id;
    // One document can be shown by several panes, but its live view state belongs to the pane in
    // view_pane. Another pane showing it gets the state saved under its own id, if there is one.
    if (!view.live_view) {
        for (const editor::PaneViewState& saved : editor::doc_pane_views(doc)) {
            if (saved.pane == rect.id)
                view.saved_view = &saved;
        }
    }
    return view;
}

void paint_panes(WindowState& window, vorn::render::Canvas& canvas)
{
    FrameState& frame = window.frame;
    const std::vector<PaneRect> panes = pane_rects(window);
    if (later_pass_misses_panes(window, canvas, panes))
        return;
    const std::uint32_t active = window.docs.current_pane;
    std::pair<bool, std::uint32_t> under{false, active};
    if (frame.pointer.inside)
        under = hit_test_other_pane(window, frame.pointer.x, frame.pointer.y, active);
    // During a tab drag the hover stays with the active pane, whichever pane the pointer is over.
    const bool pointer_in_other = under.first && !frame.panes.tab_drag;

    for (const PaneRect& rect : panes) {
        if (rect.id == active)
            continue;
        std::optional<PaneView> view = pane_view(window, rect);
        if (!view)
            continue;
        // The other panes keep an empty hover, so a target that appears in two panes lights up
        // only in the one under the pointer.
        if (pointer_in_other && under.second == rect.id)
            view->hovered = frame.pointer.hovered;
        paint_one_pane(window, canvas, *view);
    }
    for (const PaneRect& rect : panes) {
        if (rect.id != active)
            continue;
        std::optional<PaneView> view = pane_view(window, rect);
        if (!view)
            continue;
        if (!pointer_in_other)
            view->hovered = frame.pointer.hovered;
        paint_one_pane(window, canvas, *view);
    }

    // The order is the stacking order: splitters lie over the panes, then the breadcrumb dropdown,
    // the transition picture and last the drop hint, which the fading picture would otherwise
    // cover.
    paint_splitters(window, canvas);
    paint_breadcrumb_dropdown(window, canvas);
    paint_transition_picture(window, canvas);
    if (frame.panes.tab_drag && frame.panes.tab_drop)
        paint_drop_hint(window, canvas, *frame.panes.tab_drop);
    else if (frame.panes.drop_hint)
        paint_drop_hint(window, canvas, *frame.panes.drop_hint);
}

void paint_drop_hint(WindowState& window, vorn::render::Canvas& canvas, const DropHint& hint)
{
    const Theme& theme = *window.theme;
    if (hint.kind == 1) {
        fill_rounded(canvas, hint.rect, theme.accent, 0);
        return;
    }
    // A hint narrower than 12 px gets width 0 instead of a negative one.
    const Rect inset{hint.rect.x + 6, hint.rect.y + 6, std::max(hint.rect.width - 12, 0.0F),
                     std::max(hint.rect.height - 12, 0.0F)};
    fill_rounded(canvas, inset, drop_highlight(theme), 6);
}

} // namespace quorv::app
