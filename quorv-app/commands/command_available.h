#pragma once

#include "quorv-app/app/window_state.h"
#include "quorv-app/command_id.h"

#include <cstddef>
#include <optional>
#include <string>

// Whether a command can run in a window's present state: the dispatcher refuses the others
// and the menus and the command picker show them disabled. Event-loop thread only.
namespace quorv::app {

/// The window configuration's feature switches.
FeatureSwitches feature_switches(const config::Config& config);

/// The terminal area as availability sees it.
struct TerminalFacts {
    /// Terminal tabs are placed on the tool panel's second side.
    bool second_side_has_tab = false;
    /// Whether the active terminal group is hosted in an editor tab; none without an active
    /// group.
    std::optional<bool> active_group_in_editor = std::nullopt;
    bool active_session_valid = false;
    /// The active session is split into panes.
    bool active_session_split = false;
    /// A move of the terminal area is pending, or one of its tabs is being dragged.
    bool move_pending = false;
    bool tab_dragged = false;
};

/// Everything the availability rules read, gathered from the window once per decision. Parts
/// of the window that do not exist yet read as absent.
struct AvailabilityFacts {
    FocusArea focus = FocusArea::Editor;
    FeatureSwitches features;

    bool active_tab = false;
    bool active_has_path = false;
    bool active_is_terminal_tab = false;
    bool active_is_special = false;
    /// The active document offers a rendered preview.
    bool active_preview_available = false;
    /// The active tab's text is shown for editing (not a hex, media or other view).
    bool active_shows_text = false;
    bool active_has_diff_view = false;
    bool active_diff_read_only = false;
    std::string active_language_id;
    /// The active document is shown as rendered Markdown (live or preview), or its live
    /// editable preview fills the editor area, or its LaTeX preview is shown.
    bool markdown_preview_active = false;
    bool live_preview_editable = false;
    bool markdown_preview_shown = false;
    bool latex_preview_shown = false;

    std::size_t current_pane_tabs = 0;
    bool panes_split = false;

    bool workspace_open = false;
    bool workspace_remote = false;
    bool repository_open = false;
    bool tree_has_selection = false;

    /// A native window handle that is not a Wayland surface.
    bool native_window_not_wayland = false;
    bool combined_view_active = false;
    bool git_log_view_active = false;
    /// The git log list is shown in the tool panel rather than in the editor area.
    bool git_log_in_panel = false;
    bool lsp_code_actions_offered = false;
    TerminalFacts terminal;
    bool active_file_runnable = false;
    bool run_configuration_running = false;
    bool http_request_running = false;
    bool shell_command_location_known = false;
};

/// Reads the facts from the window.
AvailabilityFacts availability_facts(const WindowState& window);

/// The availability rules over gathered facts.
bool command_available_with(const AvailabilityFacts& facts, CommandId id);

/// `command_available_with` on the window's own facts, for a command with a handler in this
/// build; a command without one is unavailable.
bool command_available(const WindowState& window, CommandId id);

} // namespace quorv::app
