/*
 * Decides what lies under a window point by trying layers from front to back and returning the
 * first match. Blocking dialogs and the window's own edges come first, then floating cards,
 * overlays, scrollbars and recorded elements, and finally the plain areas of the layout. It reads
 * rectangles from the layout and from records of the frame without changing the window, so the
 * answer is as current as they are. The editor thumb's geometry is also computed here and shared
 * with the thumb drag, so pressing and dragging agree on where the thumb is.
 */
#include "quorv-app/pointer/mouse_target.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/pointer/pane_lookup.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/scrollbar.h"
#include "quorv-core/editing/rows.h"
#include "quorv-editor/view/scroll.h"

#include <algorithm>
#include <array>

namespace quorv::app {

namespace {

// Leaves `w2`, `grab` and `ui` at their defaults; callers that need them fill them in afterwards.
MouseTarget target_of(MouseKind kind, std::uint8_t b1 = 0, std::uint64_t w1 = 0)
{
    MouseTarget target;
    target.kind = kind;
    target.b1 = b1;
    target.w1 = w1;
    return target;
}

MouseTarget recorded(const UiTarget& ui)
{
    MouseTarget target;
    target.kind = MouseKind::Recorded;
    target.ui = ui;
    return target;
}

bool own_border(const WindowState& window)
{
    const LayoutInputs& in = window.layout_inputs;
    // A maximised or fullscreen window has no resize border here, so its edge pixels go to
    // whatever lies there.
    return in.own_decorations && !in.fullscreen && !window.frame.window_maximised;
}

/// The window's resize border: 4 px inside each edge, corners first.
std::optional<ResizeDirection> resize_edge_at(const WindowState& window, float x, float y)
{
    const float width = window.layout_inputs.width;
    const float height = window.layout_inputs.height;
    // Top and bottom are tested before the sides, so a corner gives its diagonal. In a window of
    // 800 by 600, (2, 2) is north-west and (798, 300) is east. A coordinate outside the window,
    // such as x = -1, still counts as the near edge.
    const bool left = x < resize_border_width;
    const bool right = x >= width - resize_border_width;
    if (y < resize_border_width)
        return left ? ResizeDirection::NorthWest
                    : (right ? ResizeDirection::NorthEast : ResizeDirection::North);
    if (y >= height - resize_border_width)
        return left ? ResizeDirection::SouthWest
                    : (right ? ResizeDirection::SouthEast : ResizeDirection::South);
    if (left)
        return ResizeDirection::West;
    if (right)
        return ResizeDirection::East;
    return std::nullopt;
}

/// The three 28-px window buttons at a 30-px pitch in the control strip.
std::optional<std::uint8_t> window_button_at(const WindowLayout& layout, float x, float y)
{
    const Rect& strip = layout.window_buttons;
    if (!rect_has_area(strip))
        return std::nullopt;
    // With the strip at x 700 the buttons start at 700, 730 and 760. A point at 729 lies in the
    // gap and matches none, so the hit test goes on to the layers below.
    for (std::uint8_t i = 0; i < 3; ++i) {
        const Rect button{strip.x + 30 * static_cast<float>(i), strip.y, 28, 28};
        if (rect_contains(button, x, y))
            return i;
    }
    return std::nullopt;
}

/// The recorded elements that float over everything below them: notices, cards and their
/// buttons.
bool floats(UiTag tag)
{
    // Tags listed here are found ahead of the picker and the other overlays. Other recorded
    // elements get that early only when they belong to a card under the point.
    switch (tag) {
    case UiTag::Notice:
    case UiTag::NoticeFirstButton:
    case UiTag::NoticeSecondButton:
    case UiTag::CardButton:
        return true;
    default:
        return false;
    }
}

// Translates a recorded tag into a mouse kind and carries over the values that kind uses. A tag
// without a case of its own stays `Recorded`, so a newly added tag still reaches the handlers
// through its record.
MouseTarget kind_of_record(const UiTarget& ui)
{
    switch (ui.tag) {
    case UiTag::Notice:
        return target_of(MouseKind::NoticeBody, 0, ui.w1);
    case UiTag::NoticeFirstButton:
        return target_of(MouseKind::NoticeAction, 0, ui.w1);
    case UiTag::NoticeSecondButton:
        return target_of(MouseKind::NoticeClose, 0, ui.w1);
    case UiTag::PaneTab: {
        // A tab needs all three values, and `target_of` takes only two of them, so `w2` is copied
        // separately.
        MouseTarget target = target_of(MouseKind::TabStripTab, ui.b1, ui.w1);
        target.w2 = ui.w2;
        return target;
    }
    case UiTag::PreviewModeSegment:
        return target_of(MouseKind::ViewModeSegment, ui.b1);
    case UiTag::OpenInBrowserButton:
        return target_of(MouseKind::OpenInBrowser);
    case UiTag::RunFileButton:
        return target_of(MouseKind::RunFile);
    case UiTag::AllTabsButton:
        return target_of(MouseKind::AllTabsButton, 0, ui.w1);
    case UiTag::SidebarToggle:
        return target_of(MouseKind::SidebarToggle);
    case UiTag::SidebarSwitcher:
        return target_of(MouseKind::SidebarSwitcher, ui.b1);
    case UiTag::WindowButton:
        return target_of(MouseKind::WindowButton, ui.b1);
    case UiTag::StatusItem:
        return target_of(MouseKind::StatusItem, ui.b1);
    case UiTag::Minimap:
        return target_of(MouseKind::Minimap, 0, ui.w1);
    case UiTag::PaneSplitter:
        return target_of(MouseKind::PaneSplitter, 0, ui.w1);
    case UiTag::TerminalGroupSplitter:
        return target_of(MouseKind::TerminalGroupSplitter, 0, ui.w1);
    case UiTag::TreeRow:
        // The 1 in `b1` marks a real row with its value in `w1`. The hit test returns the same
        // kind with `b1` 0 for free space in the sidebar.
        return target_of(MouseKind::FileTreeRow, 1, ui.w1);
    case UiTag::Breadcrumb: {
        MouseTarget target = target_of(MouseKind::BreadcrumbItem, 0, ui.w1);
        target.w2 = ui.w2;
        return target;
    }
    default:
        return recorded(ui);
    }
}

/// A recorded element as its kind of target, or unchanged where no kind of its own applies;
/// the record stays with it for the handlers that read it.
MouseTarget from_record(const UiTarget& ui)
{
    MouseTarget target = kind_of_record(ui);
    // Set for every kind, not just `Recorded`, so that the translation loses nothing from the
    // record.
    target.ui = ui;
    return target;
}

/// The topmost recorded element at the point that passes `keep`, from every list.
template <typename Keep>
const HitEntry* topmost_record(const FrameHitLists& hits, float x, float y, Keep keep)
{
    const HitEntry* best = nullptr;
    // Draw order is compared across the three lists, so `order` must be numbered on a common
    // scale. On equal order the first one found stays. The returned pointer leads into these lists
    // and is valid only while they are unchanged.
    for (const std::vector<HitEntry>* list : {&hits.targets, &hits.pane_local, &hits.log_panel}) {
        for (const HitEntry& entry : *list) {
            if (keep(entry.target.tag) && rect_contains(entry.rect, x, y) &&
                (best == nullptr || entry.order > best->order))
                best = &entry;
        }
    }
    return best;
}

/// Floating cards and notices: their recorded buttons, else the card itself.
std::optional<MouseTarget> floating_layer_at(const FrameHitLists& hits, float x, float y)
{
    // Notices and card buttons win over the hover card, which in turn wins over the other cards.
    if (const HitEntry* entry = topmost_record(hits, x, y, floats))
        return from_record(entry->target);
    if (hits.hover_card && rect_contains(*hits.hover_card, x, y))
        return target_of(MouseKind::HoverCard);
    // The first card in the list that contains the point settles the result. The topmost element
    // there counts as the card's when its own top left corner lies inside the card; otherwise it
    // is taken to be below, and the card covers it.
    for (const CardRegion& card : hits.cards) {
        if (!rect_contains(card.rect, x, y))
            continue;
        // Elements a card records (its rows, markers) react; the rest of it only covers.
        if (const HitEntry* entry =
                topmost_record(hits, x, y, [](UiTag tag) { return tag != UiTag::None; });
            entry != nullptr && rect_contains(card.rect, entry->rect.x, entry->rect.y))
            return from_record(entry->target);
        return target_of(MouseKind::Blocked);
    }
    return std::nullopt;
}

/// The vertical scrollbar strip of a pane's text: the thumb's own offset where it lies under
/// the point, else half the thumb (a press there centres the thumb on the pointer).
std::optional<MouseTarget> editor_scrollbar_at(const WindowState& window, float x, float y)
{
    for (const EditorPaneRecord& record : window.frame.editor_panes) {
        const Rect& area = record.area;
        // The strip lies inside the pane's area, along its right edge, so this test has to come
        // before the one for the text.
        if (!rect_contains(area, x, y) || x < area.right() - scrollbar_strip_width)
            continue;
        const std::optional<EditorThumb> thumb = editor_thumb_of(window, record);
        // With no thumb to grab, the strip is not a scrollbar and later tests may claim the point
        // as text.
        if (!thumb || !thumb->shown)
            return std::nullopt;
        MouseTarget target =
            target_of(MouseKind::Scrollbar, scrollbar_editor_vertical, record.pane);
        const bool on_thumb = y >= thumb->start && y < thumb->start + thumb->length;
        // For a thumb from 100 to 140, a press at 110 gives a grab of 10 and the thumb stays put.
        // A press at 300 gives 20, which places the thumb's middle at the pointer.
        target.grab = on_thumb ? y - thumb->start : thumb->length / 2;
        return target;
    }
    return std::nullopt;
}

/// The editor panes' gutters and texts.
std::optional<MouseTarget> editor_pane_at(const WindowState& window, float x, float y)
{
    for (const EditorPaneRecord& record : window.frame.editor_panes) {
        // A pane whose record has document id 0 is passed over, so the point can fall through to
        // the background.
        if (!rect_contains(record.area, x, y) || record.doc_id == 0)
            continue;
        const editor::LogicalRect& text = record.geometry.text;
        // Left of the text counts as gutter only from the text's top downwards; anything above
        // that in the pane's area is editor area.
        if (x < text.x && y >= text.y)
            return target_of(MouseKind::Gutter, 0, record.pane);
        return target_of(MouseKind::EditorArea, 0, record.pane);
    }
    return std::nullopt;
}

bool sidebar_open(const WindowLayout& layout)
{
    // The sidebar counts as open when its right edge is beyond the window's left edge. Its
    // splitter and body are tested only then.
    return layout.sidebar.right() > 0;
}

} // namespace

// Computes the thumb from the document's current scroll position and the pane's recorded size.
// Gives nothing when the pane now shows a different document from the recorded one or has no area;
// a result may still have `shown` false, so callers check both.
std::optional<EditorThumb> editor_thumb_of(const WindowState& window,
                                           const EditorPaneRecord& record)
{
    const editor::Document* doc = pane_live_document(window, record.pane);
    if (doc == nullptr || doc->id != record.doc_id || !rect_has_area(record.area))
        return std::nullopt;
    const float line_height = record.geometry.line_height;
    EditorThumb thumb;
    thumb.track = record.area;
    // Counted in rows, like `scroll_top`; the thumb drag multiplies its fraction by this.
    thumb.max_scroll = editor::editor_max_scroll(core::doc_layout_row_count(*doc),
                                                 record.area.height, line_height);
    const auto offset = static_cast<float>(doc->scroll_top * line_height);
    // The content height is built from the scroll range, not the row count, so the thumb reaches
    // the track's end exactly at the largest scroll. With a height of 400, 20 px lines and a
    // maximum of 80 rows it is 2000 px; a scroll of 40 rows is then 800 px, half of the 1600 px
    // range.
    const auto content = static_cast<float>(record.area.height + thumb.max_scroll * line_height);
    const ScrollThumb geometry =
        scrollbar_thumb_geometry(record.area.y, record.area.height, offset, content);
    thumb.shown = geometry.shown;
    thumb.start = geometry.start;
    thumb.length = geometry.length;
    return thumb;
}

// The order of the tests is the stacking order, so moving one changes which element wins where two
// overlap. The last return makes sure that a point always has a target.
MouseTarget mouse_target_hit_test(const WindowState& window, float x, float y)
{
    const FrameState& frame = window.frame;
    const WindowLayout& layout = window.layout;
    // While a dialog or context menu is open, even the resize border and window buttons are
    // blocked.
    if (window.modal || frame.modal_open || frame.context_menu_open)
        return target_of(MouseKind::Blocked);
    // The border is tested before the window buttons, so the outermost pixels still resize where a
    // button reaches the edge.
    if (own_border(window)) {
        if (const std::optional<ResizeDirection> edge = resize_edge_at(window, x, y))
            return target_of(MouseKind::ResizeEdge, static_cast<std::uint8_t>(*edge));
    }
    if (const std::optional<std::uint8_t> button = window_button_at(layout, x, y))
        return target_of(MouseKind::WindowButton, *button);
    // Comes before the picker and the other overlays, so a notice shown over one of them can still
    // be pressed.
    if (const std::optional<MouseTarget> floating = floating_layer_at(frame.hits, x, y))
        return *floating;
    if (window.layout_inputs.picker.open && rect_contains(layout.picker, x, y))
        return target_of(MouseKind::Picker);
    // The other overlays (the prompt, the form panel, the find-in-files dialog) cover what
    // lies below them.
    for (std::size_t slot = 1; slot < frame.overlays.size(); ++slot) {
        if (frame.overlays[slot].shown && rect_contains(frame.overlays[slot].rect, x, y))
            return target_of(MouseKind::Blocked);
    }
    // The sidebar's splitter and button, like the scrollbar strip below, are tested before
    // recorded elements and win where those reach into the same space.
    if (sidebar_open(layout) && rect_contains(layout.sidebar_splitter, x, y))
        return target_of(MouseKind::SidebarResize);
    if (rect_contains(layout.sidebar_button, x, y))
        return target_of(MouseKind::SidebarToggle);
    if (const std::optional<MouseTarget> bar = editor_scrollbar_at(window, x, y))
        return *bar;
    // The second search of the records accepts any tag but `None`. Elements covered by a card or
    // an overlay never get this far, because those have already returned.
    if (const HitEntry* entry =
            topmost_record(frame.hits, x, y, [](UiTag tag) { return tag != UiTag::None; }))
        return from_record(entry->target);
    for (std::size_t side = 0; side < layout.tool_splitters.size(); ++side) {
        // The splitter's index becomes `b1`, so the order of `tool_splitters` is part of what
        // handlers rely on.
        if (rect_contains(layout.tool_splitters[side], x, y))
            return target_of(MouseKind::SidePanelResize, static_cast<std::uint8_t>(side));
    }
    // Free space of the top band belongs to the window, whatever lies below.
    if (y < title_band_height)
        return target_of(MouseKind::TitleBar);
    // Recorded rows were matched above, so this is the sidebar's remaining space, told apart by
    // `b1` 0.
    if (sidebar_open(layout) && rect_contains(layout.sidebar_body, x, y))
        return target_of(MouseKind::FileTreeRow);
    if (const std::optional<MouseTarget> pane = editor_pane_at(window, x, y))
        return *pane;
    return target_of(MouseKind::Background);
}

std::string_view mouse_kind_name(MouseKind kind)
{
    // There is no `default`, so compilers that check enum switches can warn when a new kind has no
    // name here. The final return covers values outside the enum. The views refer to string
    // literals and stay valid for the whole run.
    switch (kind) {
    case MouseKind::Recorded:
        return "Recorded";
    case MouseKind::Blocked:
        return "Blocked";
    case MouseKind::NoticeBody:
        return "NoticeBody";
    case MouseKind::NoticeClose:
        return "NoticeClose";
    case MouseKind::NoticeAction:
        return "NoticeAction";
    case MouseKind::Picker:
        return "Picker";
    case MouseKind::Scrollbar:
        return "Scrollbar";
    case MouseKind::SidebarResize:
        return "SidebarResize";
    case MouseKind::SidebarSwitcher:
        return "SidebarSwitcher";
    case MouseKind::SidebarToggle:
        return "SidebarToggle";
    case MouseKind::AllTabsButton:
        return "AllTabsButton";
    case MouseKind::ViewModeSegment:
        return "ViewModeSegment";
    case MouseKind::OpenInBrowser:
        return "OpenInBrowser";
    case MouseKind::RunFile:
        return "RunFile";
    case MouseKind::TabStripTab:
        return "TabStripTab";
    case MouseKind::HintCard:
        return "HintCard";
    case MouseKind::HoverCard:
        return "HoverCard";
    case MouseKind::BreadcrumbItem:
        return "BreadcrumbItem";
    case MouseKind::StatusItem:
        return "StatusItem";
    case MouseKind::TitleBar:
        return "TitleBar";
    case MouseKind::WindowButton:
        return "WindowButton";
    case MouseKind::ResizeEdge:
        return "ResizeEdge";
    case MouseKind::FileTreeRow:
        return "FileTreeRow";
    case MouseKind::Gutter:
        return "Gutter";
    case MouseKind::EditorArea:
        return "EditorArea";
    case MouseKind::SidePanelResize:
        return "SidePanelResize";
    case MouseKind::PaneSplitter:
        return "PaneSplitter";
    case MouseKind::TerminalGroupSplitter:
        return "TerminalGroupSplitter";
    case MouseKind::Minimap:
        return "Minimap";
    case MouseKind::Background:
        return "Background";
    }
    return "?";
}

} // namespace quorv::app
