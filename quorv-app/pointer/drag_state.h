#pragma once

#include "quorv-core/editing/history.h"

#include <cstdint>
#include <optional>

namespace quorv::app {

/// What a pointer press started, from the press until the release. The numbers are stable;
/// kinds whose owners are not built yet are absent.
enum class DragKind : std::uint8_t {
    None = 0,
    /// Text selection by character (granularity 0) or by word (1) from an anchor unit.
    EditorSelect = 4,
    /// Whole lines from an anchor line.
    EditorLines = 5,
    /// A column block from an anchor line and display column.
    EditorBlock = 6,
    /// A column block pressed but not moved past the drag threshold yet.
    EditorBlockPending = 7,
    /// Selected text pressed and moved (or about to be) to another place.
    TextMove = 9,
    /// The sidebar's width.
    SidebarWidth = 10,
    /// A tool panel's size.
    ToolPanelSize = 22,
    /// The divider of a split between editor panes.
    PaneDivider = 28,
    /// A scrollbar's thumb.
    ScrollbarThumb = 37,
};

/// The window's single pointer press or drag and the values it started with. Which fields
/// count depends on the kind:
/// - `EditorSelect`: `b1` granularity, `w1` and `w2` the pressed unit's start and end, `w3`
///   the document;
/// - `EditorLines`: `w1` the anchor line, `w3` the document;
/// - `EditorBlock` and `EditorBlockPending`: `w1` the anchor line, `w2` its display column, `a`
///   and `b` the press point, `w3` the document;
/// - `TextMove`: `b1` 0 while the press has not moved past the drag threshold and 1 once the
///   text moves, `a` and `b` the press point, `w1` the pressed offset, `w2` the drop offset
///   under the pointer, `w3` the document;
/// - `SidebarWidth`: `a` the press x, `b` the width at the press;
/// - `ToolPanelSize`: `b1` the panel, `a` the press coordinate along the axis it is sized on,
///   `b` its size at the press;
/// - `PaneDivider`: `w1` the split's number;
/// - `ScrollbarThumb`: `b1` the bar, `a` the grab offset along the track, `w1` the pane.
struct PointerDrag {
    DragKind kind = DragKind::None;
    std::uint8_t b1 = 0;
    float a = 0;
    float b = 0;
    std::uint64_t w1 = 0;
    std::uint64_t w2 = 0;
    std::uint64_t w3 = 0;
    /// The last autoscroll step of a text drag while the pointer is past the text's edge.
    std::optional<core::MonoTime> autoscroll_at;
};

} // namespace quorv::app
