/*
 * Carries out the View commands that change settings: the theme mode, white space display and four
 * editor switches. Each reads the value in force, hands settings_change_from_keys the setting's
 * name with a function that stores the new one, and then refreshes the window. The theme mode also
 * posts a window request, since it concerns more than this window.
 */
#include "quorv-app/commands/view_commands.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/settings_write/settings_writer.h"

namespace quorv::app {

namespace {

// Shared last step of the commands here; it must follow the settings change, so that the refresh
// works from the new value.
void after_view_change(WindowState& window)
{
    refresh_window_state(window);
    mark_redraw(window);
    tree_start_pending_scans(window);
}

} // namespace

void theme_mode_set(WindowState& window, ThemeMode mode)
{
    // The cast goes by number, so the two enums must keep equal values for equal modes.
    const auto value = static_cast<config::ThemeMode>(mode);
    settings_change_from_keys(window, "theme",
                              [value](config::Config& config) { config.theme = value; });
    // Without a request queue just the setting and this window change.
    if (window.requests) {
        WindowRequest request =
            make_window_request(WindowRequest::Kind::ThemeMode, {}, window.number);
        request.flag = static_cast<std::uint8_t>(mode);
        push_window_request(*window.requests, std::move(request));
    }
    after_view_change(window);
}

void whitespace_toggle(WindowState& window)
{
    using config::WhitespaceRendering;
    // An unset value counts as Selection, so the first toggle shows all white space.
    const WhitespaceRendering now =
        window.config->editor_render_whitespace.value_or(WhitespaceRendering::Selection);
    const WhitespaceRendering next =
        now == WhitespaceRendering::All ? WhitespaceRendering::None : WhitespaceRendering::All;
    settings_change_from_keys(window, "editor.renderWhitespace", [next](config::Config& config) {
        config.editor_render_whitespace = next;
    });
    after_view_change(window);
}

void view_switch_toggle(WindowState& window, ViewSwitch which)
{
    const config::Config& config = *window.config;
    switch (which) {
    case ViewSwitch::Minimap: {
        // Each default has to match what the editor does when the setting is absent. The minimap
        // is off by default, so its first toggle turns it on.
        const bool on = !config.editor_minimap.value_or(false);
        settings_change_from_keys(window, "editor.minimap",
                                  [on](config::Config& c) { c.editor_minimap = on; });
        break;
    }
    case ViewSwitch::LineNumbers: {
        // Unset means shown here, so the first toggle hides the line numbers; the two switches
        // below work the same way.
        const bool on = !config.editor_line_numbers.value_or(true);
        settings_change_from_keys(window, "editor.lineNumbers",
                                  [on](config::Config& c) { c.editor_line_numbers = on; });
        break;
    }
    case ViewSwitch::StatusBar: {
        const bool on = !config.editor_status_bar.value_or(true);
        settings_change_from_keys(window, "editor.statusBar",
                                  [on](config::Config& c) { c.editor_status_bar = on; });
        break;
    }
    case ViewSwitch::StickyScroll: {
        const bool on = !config.editor_sticky_scroll.value_or(true);
        settings_change_from_keys(window, "editor.stickyScroll",
                                  [on](config::Config& c) { c.editor_sticky_scroll = on; });
        break;
    }
    }
    after_view_change(window);
}

} // namespace quorv::app
