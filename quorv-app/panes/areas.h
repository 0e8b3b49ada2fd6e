#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/document/pane_views.h"
#include "vorn-render/draw/canvas.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The painters of the areas that other parts of the program own, called by the root frame
// painter in their places. Each takes what it paints by value or as a read-only view, so that
// painting never changes the window's model. Until an area's own painter lands, its entry here
// paints nothing.
namespace quorv::app {

struct WindowState;
struct PaneRect;

/// One editor pane as its painters see it, whether it is active or not: the pane is never made
/// active for painting.
struct PaneView {
    std::uint32_t pane = 0;
    const PaneRect* rect = nullptr;
    bool active = false;
    /// The pane's tabs (document ids) and the active one.
    std::vector<std::uint64_t> tabs;
    std::optional<std::uint64_t> active_document;
    /// The document shown (null for none) and its view in this pane: the document's live view
    /// when `live_view`, else the saved record (null for a fresh view at the top).
    const editor::Document* document = nullptr;
    bool live_view = false;
    const editor::PaneViewState* saved_view = nullptr;
    /// The hovered element as this pane sees it (none when the pointer is elsewhere).
    UiTarget hovered;
};

/// A terminal group placed in a side panel, as its painter sees it.
struct TerminalGroupView {
    std::size_t group = 0;
    Rect rect;
    bool hovered = false;
};

/// The sidebar's view switcher and its active page (Files, Search or Git).
void paint_sidebar_view(WindowState& window, vorn::render::Canvas& canvas);
/// A pane's tab strip and bar buttons.
void paint_pane_top_bar(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane);
/// A pane's content: the editor text area (the editor view paints it), previews, the merge view
/// and the breadcrumbs.
void paint_pane_content(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane);
/// A terminal group in its side panel rectangle.
void paint_terminal_group(WindowState& window, vorn::render::Canvas& canvas,
                          const TerminalGroupView& group);
/// The places list and the outline when they show in a side panel.
void paint_tool_panel_items(WindowState& window, vorn::render::Canvas& canvas);
/// The git log view shown in the git log panel.
void paint_git_log_view(WindowState& window, vorn::render::Canvas& canvas, std::uint64_t document,
                        const Rect& rect);
/// Hover boxes of cut row labels; whether the file tree's box is shown.
bool paint_label_overflow_boxes(WindowState& window, vorn::render::Canvas& canvas);
void paint_change_popup(WindowState& window, vorn::render::Canvas& canvas);
/// The find bar while it is open, with its elements recorded for the pointer.
void paint_find_bar(WindowState& window, vorn::render::Canvas& canvas);
/// The find-in-files dialog while it is open.
void paint_find_in_files(WindowState& window, vorn::render::Canvas& canvas);
/// The small input dialog.
void paint_input_dialog(WindowState& window, vorn::render::Canvas& canvas);
/// Hover cards, the recent-documents switcher, disk-conflict and merge cards, notices, the
/// completion popup and drag ghosts.
void paint_cards_layer(WindowState& window, vorn::render::Canvas& canvas);
/// Whether a form panel is shown, and painting it.
bool form_panel_shown(const WindowState& window);
void paint_form_panel(WindowState& window, vorn::render::Canvas& canvas);
/// The settings page over the frame, while shown or animating.
void paint_settings_overlay(WindowState& window, vorn::render::Canvas& canvas);
/// Draws the settings page from its cached pictures when they still match; true when the frame
/// is done.
bool paint_settings_from_cache(WindowState& window, vorn::render::Canvas& canvas);
/// The context menu and the modal dialog.
void paint_popups(WindowState& window, vorn::render::Canvas& canvas);

} // namespace quorv::app
