/*
 * Passes the root frame's paint calls on to the painters that do the drawing and keeps no state of
 * its own. A pane's top bar goes to the tab row, a pane's content to the editor pane, and the
 * cards layer to the caret hint card and then the notice cards, in that order. The other entries
 * have empty bodies, or return false where a result is expected.
 */
#include "quorv-app/panes/areas.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/cards/caret_hint_painter.h"
#include "quorv-app/panes/editor_pane.h"
#include "quorv-app/cards/notice_cards.h"
#include "quorv-app/tabs/tab_row.h"

namespace quorv::app {

void paint_sidebar_view(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_pane_top_bar(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane)
{
    paint_tab_row(window, canvas, pane);
}

void paint_pane_content(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane)
{
    paint_editor_pane(window, canvas, pane);
}

void paint_terminal_group(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/,
                          const TerminalGroupView& /*group*/)
{
}

void paint_tool_panel_items(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_git_log_view(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/,
                        std::uint64_t /*document*/, const Rect& /*rect*/)
{
}

bool paint_label_overflow_boxes(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
    // False reports that the file tree's box is not on show.
    return false;
}

void paint_change_popup(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_find_in_files(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_cards_layer(WindowState& window, vorn::render::Canvas& canvas)
{
    paint_caret_hint_card(window, canvas);
    paint_notice_cards(window, canvas);
}

bool form_panel_shown(const WindowState& /*window*/)
{
    return false;
}

void paint_form_panel(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_settings_overlay(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

bool paint_settings_from_cache(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
    // False tells the caller that the frame is not done yet, so the usual painting has to go on.
    return false;
}

} // namespace quorv::app
