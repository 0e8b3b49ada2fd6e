#include "quorv-app/view/areas.h"

#include "quorv-app/app/plain_painter.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/view/frame_state.h"
#include "quorv-app/view/shapes.h"

namespace quorv::app {

void paint_sidebar_view(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_pane_top_bar(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/,
                        const PaneView& /*pane*/)
{
}

void paint_pane_content(WindowState& window, vorn::render::Canvas& canvas, const PaneView& pane)
{
    // Until the editor view paints the text area, the active pane shows its document's first
    // lines as the window did before the frame existed.
    if (!pane.active || pane.rect == nullptr || !rect_has_area(pane.rect->content))
        return;
    const vorn::render::LogicalRect old_viewport = canvas.viewport;
    const vorn::render::DeviceRect old_clip = canvas.clip;
    canvas.viewport = logical(pane.rect->content);
    canvas.clip = vorn::render::canvas_to_device_rect(canvas, canvas.viewport);
    const Theme& theme = *window.theme;
    paint_plain_window(window, PlainTheme{theme.dark, theme.card, theme.text}, canvas);
    canvas.viewport = old_viewport;
    canvas.clip = old_clip;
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

void paint_status_bar(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

bool paint_label_overflow_boxes(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
    return false;
}

void paint_change_popup(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_find_bar(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_find_in_files(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_input_dialog(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_picker(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_cards_layer(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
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
    return false;
}

void paint_popups(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

void paint_tooltips(WindowState& /*window*/, vorn::render::Canvas& /*canvas*/)
{
}

} // namespace quorv::app
