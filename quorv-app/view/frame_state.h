#pragma once

#include "quorv-app/breadcrumbs/breadcrumbs_state.h"
#include "quorv-app/cards/hint_card_state.h"
#include "quorv-app/cards/tooltip_state.h"
#include "quorv-app/layout/window_layout.h"
#include "quorv-app/pointer/drag_state.h"
#include "quorv-app/pointer/press_state.h"
#include "quorv-app/status_bar/status_bar_state.h"
#include "quorv-app/tabs/tab_row_state.h"
#include "quorv-app/view/animation.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/scrollbar.h"
#include "quorv-app/view/status_strip.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/editor_area.h"
#include "quorv-editor/view/scroll.h"
#include "vorn-render/draw/layer.h"
#include "vorn-render/draw/pixel_target.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorv::app {

struct WindowFolds;
struct WindowWrapSync;

/// The hovered element and where the pointer is (window coordinates, logical pixels).
struct PointerState {
    UiTarget hovered;
    float x = 0;
    float y = 0;
    bool inside = false;
    /// When the hovered element last changed (the window's monotonic clock); tooltips and hint
    /// cards count their delays from it.
    core::MonoTime hover_since{};
};

/// The pointer press or drag in progress, as far as painting and hit testing read it.
struct PressState {
    enum class Kind : std::uint8_t {
        None = 0,
        TerminalTabDrag = 24,
        GitSectionSplitter = 26,
        PaneSplitter = 28,
        TerminalGroupSplitter = 30,
        Captured = 34,
        Scrollbar = 37,
    };
    Kind kind = Kind::None;
    /// The splitter id, group index or scrollbar id the press belongs to.
    std::uint64_t value = 0;
};

/// A place a drag would drop into: kind 1 is an insertion bar, 0 and 2 a whole area.
struct DropHint {
    std::uint8_t kind = 0;
    Rect rect;
};

/// One laid-out editor pane: its area, tab strip and content rectangles and its id.
struct PaneRect {
    Rect area;
    Rect top_bar;
    Rect content;
    std::uint32_t id = 0;
};

/// The divider of one split of the editor panes: `rect` is its painted line, `split` the whole
/// area the split divides, `orientation` 0 for panes side by side and 1 for stacked ones.
struct PaneSplitter {
    std::uint64_t id = 0;
    Rect rect;
    std::uint8_t orientation = 0;
    Rect split;
};

/// The window's panes as the workspace laid them out; empty for a single pane.
struct PaneFrame {
    std::vector<PaneRect> panes;
    std::vector<PaneSplitter> splitters;
    /// A picture of the panes before a change, faded out by the spring.
    std::optional<vorn::render::CanvasLayer> transition_snapshot;
    SpringAnim transition;
    /// A tab drag past its threshold, and where it would drop.
    bool tab_drag = false;
    std::optional<DropHint> tab_drop;
    /// Where another kind of drag would drop.
    std::optional<DropHint> drop_hint;
};

/// Where something dragged over the window would land: nothing, a tree entry (the tree paints
/// its own outline), a terminal group's dock, or a part of a pane.
struct DropTarget {
    enum class Axis : std::uint8_t {
        LeftRight = 0,
        TopBottom = 1,
        WholePane = 2,
        EditorArea = 255,
    };
    struct Path {
        std::string path;
    };
    struct TerminalGroup {
        std::size_t index = 0;
    };
    struct PaneSide {
        std::uint32_t pane = 0;
        Axis axis = Axis::WholePane;
        /// The left or top half.
        bool first = false;
    };
    std::variant<std::monostate, Path, TerminalGroup, PaneSide> value;
};

/// One side tool panel: its open flag and width spring, and whether it is moving to the other
/// side.
struct ToolPanelSide {
    bool open = false;
    SpringAnim width;
    bool moving = false;
    std::optional<Transition> transition;
};

/// A terminal group as the frame places it: its side, whether an editor tab holds it instead,
/// and its share of the side's panel.
struct TerminalGroupPlace {
    std::uint8_t side = 0;
    bool bound_to_tab = false;
    float weight = 1;
};

/// The tool panels on both sides of the editor region and what they show.
struct ToolPanels {
    std::array<ToolPanelSide, 2> sides{};
    /// Tool items in the order the user placed them: (item, side).
    std::vector<std::pair<std::uint8_t, std::uint8_t>> placements;
    /// The setting that swaps the panels: every stored side flips.
    bool flip = false;
    std::uint8_t default_side = 0;
    /// The item the tool panel area last showed (253: none).
    std::uint8_t selected_item = 253;
    /// The places view the selected item names is visible in a panel.
    bool places_visible = false;
    /// The outline shows in a tool panel, on this side (before the flip).
    std::optional<std::uint8_t> outline_side;
    bool live_search_view = false;
    std::vector<std::uint8_t> docked_views;

    std::vector<TerminalGroupPlace> terminal_groups;
    std::optional<std::size_t> active_group;
    /// Splitters between stacked terminal groups, by group index.
    std::vector<std::pair<std::size_t, Rect>> group_splitters;
    /// A terminal session being dragged, and where it would drop.
    bool terminal_drag = false;
    std::optional<DropHint> terminal_panel_drop;
    std::optional<DropHint> terminal_editor_drop;
};

/// The panel that hosts git log views as tabs.
struct LogPanel {
    std::vector<editor::Document> documents;
    std::size_t active = 0;
    /// The log documents live here instead of among the editor's tabs.
    bool panel_mode = false;
    bool open = false;
    bool maximised = false;
};

/// One of the five overlay places (0 picker, 1 small input dialog, 2 form panel, 3 unused,
/// 4 find-in-files dialog) with its fade and last picture.
struct OverlaySlot {
    bool shown = false;
    std::optional<Transition> transition;
    SpringAnim scale;
    std::optional<vorn::render::CanvasLayer> cached;
    Rect rect;
};

/// The one text selection the window keeps in selectable card texts.
struct TextSelection {
    std::uint8_t kind = 0;
    std::uint64_t id = 0;
    std::uint64_t anchor = 0;
    std::uint64_t head = 0;
    std::uint8_t clicks = 0;
    bool dragging = false;
    std::string text;
};

/// Per selectable-text kind: the region id seen on the previous frame and a counter that
/// restarts when it changes.
struct SelectableSlot {
    std::uint64_t id = 0;
    std::uint64_t counter = 0;
};

/// What the next frame must repaint: the whole window, or the listed rectangles.
struct FrameDamageRequest {
    bool whole = true;
    std::vector<Rect> rects;
};

/// What one pane's editor area left for pointer input on the last frame.
struct EditorPaneRecord {
    std::uint32_t pane = 0;
    editor::EditorAreaOutput output;
    /// Where the pane's text lay and how large its cells were, for turning points into text
    /// positions; the editor area around it and the document it showed (0 for none).
    editor::PointGeometry geometry;
    Rect area;
    std::uint64_t doc_id = 0;
};

/// Everything the window frame painter keeps in a window between frames.
struct FrameState {
    FrameHitLists hits;
    PointerState pointer;
    PressState press;
    bool tree_drag = false;
    /// The dialog and menu layers take every point while open.
    bool modal_open = false;
    bool context_menu_open = false;

    AnimationContext animation;
    /// The window's keyed springs and timers.
    UiMotion motion;
    /// Scroll areas gliding to their new offsets.
    std::vector<ScrollAnimation> scroll_glides;
    /// Multiple-click counting of pointer presses.
    ClickRecord clicks;
    /// Every scrollbar's fade and the bar the pointer is near.
    ScrollbarFades scrollbar_fades;
    /// The configured UI font size.
    float ui_font_size = 13;

    PaneFrame panes;
    DropTarget drop_target;
    ToolPanels tool_panels;
    LogPanel log_panel;
    std::array<OverlaySlot, 5> overlays{};

    std::optional<TextSelection> selection;
    std::array<SelectableSlot, 5> selectable_slots{};
    /// Scrollbars painted this frame, by id.
    std::array<bool, 29> scrollbars_shown{};
    /// The editor view's width marker and the preview's flag, zeroed at each frame's start.
    float editor_width_marker = 0;
    bool preview_painted = false;
    /// The editor view's caches between frames (ligatures, long-line windows, line buffers).
    std::shared_ptr<editor::EditorViewCache> editor_view;
    /// The editor view's options, made from the configuration `view_options_source` (held, so
    /// a replaced configuration is never mistaken for it) in the language of that time.
    std::shared_ptr<const editor::EditorViewOptions> view_options;
    std::shared_ptr<const void> view_options_source;
    /// The pointer press or drag in progress and what it started with.
    PointerDrag drag;
    /// The tab and window-control presses that their release completes.
    PressRecords press_records;
    /// The running scroll animation of the active document.
    std::optional<editor::EditorScrollAnim> editor_scroll;
    /// What each pane's editor area left for pointer input on the last frame.
    std::vector<EditorPaneRecord> editor_panes;
    /// Soft wrap's per-document state and the results of its layout jobs.
    std::shared_ptr<WindowWrapSync> wrap_sync;
    /// The active pane's fold markers and the running fold slide.
    std::shared_ptr<WindowFolds> folds;
    /// The active pane's breadcrumbs: hits, outlines and an open dropdown.
    BreadcrumbState breadcrumbs;
    /// Each pane's tab row between frames: scroll, tabs opening and closing, header buttons.
    std::vector<TabRowMotion> tab_rows;
    /// The status bar's animated text items, one per kind.
    std::vector<StatusItemRecord> status_items;
    /// The status bar's hits, git head and message box between frames.
    StatusBarState status_bar;
    /// Tooltips: warm period, the last shown and the fading one.
    TooltipState tooltip;
    /// The diagnostic markers of the last frame and the hovered diagnostic's card.
    HintCardState hint_card;

    /// The window system reports the window maximised.
    bool window_maximised = false;
    /// The window's own corner radii (top-left, top-right, bottom-right, bottom-left); 0 for
    /// square corners.
    std::array<float, 4> window_corner_radius{};
    /// The background fills of the last frame, for the region painter to lay again.
    std::vector<vorn::render::PanelRect> background_fills;
    /// Where the input method should place its window; set by the focused field's painter.
    std::optional<Rect> ime_area;
    FrameDamageRequest damage;
};

/// The small UI text size: the UI size minus 1, at least 8.
float small_ui_font_size(const FrameState& frame);

} // namespace quorv::app
