#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/view/ui_target.h"

#include <cstdint>
#include <optional>
#include <string_view>

// What lies under a point of a window: the one place that knows the stacking order of what the
// window paints, from its resize border down to the empty background. Read-only over the last
// frame's hit records and the window layout; event-loop thread only.
namespace quorv::app {

struct WindowState;

/// The kinds of `MouseTarget`. Values below 75 are not kinds of their own: the target is an
/// element the painters recorded, carried unchanged in `MouseTarget::ui`. Kinds of areas not
/// built yet are absent.
enum class MouseKind : std::uint8_t {
    Recorded = 0,
    /// A surface that hides what lies below it without reacting itself.
    Blocked = 77,
    /// A notice (`w1` its id), its close button and its action button.
    NoticeBody = 78,
    NoticeClose = 79,
    NoticeAction = 80,
    /// Inside the open picker overlay.
    Picker = 84,
    /// A scrollbar strip: `b1` the bar, `grab` where the thumb was taken, `w1` the pane.
    Scrollbar = 86,
    SidebarResize = 97,
    SidebarSwitcher = 98,
    SidebarToggle = 100,
    AllTabsButton = 102,
    /// A segment (`b1`) of the preview mode switch.
    ViewModeSegment = 103,
    OpenInBrowser = 104,
    RunFile = 105,
    /// A tab (`w1` its document, `w2` its pane), `b1` 1 on its close button.
    TabStripTab = 114,
    HintCard = 116,
    HoverCard = 117,
    /// A breadcrumb segment (`w1`, `w2` as the crumb bar recorded them).
    BreadcrumbItem = 118,
    /// A status bar item (`b1`).
    StatusItem = 119,
    /// Free space of the top band: moves the window.
    TitleBar = 121,
    /// A window control button, `b1` 0 minimise, 1 maximise, 2 close.
    WindowButton = 122,
    /// The window's resize border, `b1` a `ResizeDirection`.
    ResizeEdge = 123,
    /// The file tree's body: `b1` 1 on a row, with the row in `w1`.
    FileTreeRow = 124,
    /// The line-number gutter of a pane (`w1`).
    Gutter = 136,
    /// The text of a pane (`w1`) with an open document.
    EditorArea = 138,
    /// A side tool panel's resize handle, `b1` its panel.
    SidePanelResize = 142,
    /// A divider between editor panes (`w1` its id) or terminal groups (`w1` the index).
    PaneSplitter = 147,
    TerminalGroupSplitter = 149,
    /// A pane's minimap (`w1` its document).
    Minimap = 150,
    Background = 155,
};

/// The window system's resize directions, in the order of its resize request.
enum class ResizeDirection : std::uint8_t {
    East = 0,
    North = 1,
    NorthEast = 2,
    NorthWest = 3,
    South = 4,
    SouthEast = 5,
    SouthWest = 6,
    West = 7,
};

/// What lies under a point: a kind and its payload (see `MouseKind`).
struct MouseTarget {
    MouseKind kind = MouseKind::Background;
    /// The recorded element for `MouseKind::Recorded`.
    UiTarget ui;
    std::uint8_t b1 = 0;
    std::uint64_t w1 = 0;
    std::uint64_t w2 = 0;
    float grab = 0;
};

/// Scrollbar ids of the strips the hit test finds.
inline constexpr std::uint8_t scrollbar_editor_vertical = 0;

/// Points within this distance of a scroll area's right edge grab its scrollbar.
inline constexpr float scrollbar_strip_width = 12;
/// The window's own resize border, inside its edges.
inline constexpr float resize_border_width = 4;
/// The band at the window's top where free space moves the window.
inline constexpr float title_band_height = 46;

/// The element under (x, y), logical pixels of the window. Pure: reads what the last frame
/// recorded and the window layout, changes nothing and allocates nothing.
MouseTarget mouse_target_hit_test(const WindowState& window, float x, float y);

/// A short stable name of the kind, for dumps.
std::string_view mouse_kind_name(MouseKind kind);

/// The vertical thumb of a pane's text as its painter drew it: the track (the pane's editor
/// area), the thumb along it (not shown when the text fits) and the largest scroll line.
struct EditorThumb {
    Rect track;
    bool shown = false;
    float start = 0;
    float length = 0;
    double max_scroll = 0;
};

struct EditorPaneRecord;

/// The thumb of a pane that showed its document's live view last frame; none otherwise.
std::optional<EditorThumb> editor_thumb_of(const WindowState& window,
                                           const EditorPaneRecord& record);

} // namespace quorv::app
