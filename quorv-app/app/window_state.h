#pragma once

#include "quorv-app/app/appearance.h"
#include "quorv-app/app/document_load.h"
#include "quorv-app/app/event_queue.h"
#include "quorv-app/app/modal_dialog.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/state_update.h"
#include "quorv-app/app/theme_import.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/compare/compare_state.h"
#include "quorv-app/definitions/choice_menu_state.h"
#include "quorv-app/definitions/definition_state.h"
#include "quorv-app/disk_sync/disk_sync_state.h"
#include "quorv-app/editor_commands/editor_state.h"
#include "quorv-app/git_access/state.h"
#include "quorv-app/input/input_state.h"
#include "quorv-app/key_chord.h"
#include "quorv-app/layout/window_layout.h"
#include "quorv-app/picker/picker_state.h"
#include "quorv-app/save/save_state.h"
#include "quorv-app/settings_write/settings_write_state.h"
#include "quorv-app/text_field/input_prompt.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/frame_state.h"
#include "quorv-app/workspace/file_dialog_state.h"
#include "quorv-app/workspace/open_road_state.h"
#include "quorv-app/workspace/tab_switch_state.h"
#include "quorv-config/config/config.h"
#include "quorv-core/editing/history.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/panes/document_set.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorv::app {

class HandlerTable;
class JobRunner;

/// Which area of the window has the keyboard focus. The numbers are stable: what each area
/// derives (input surface, text field, key handler) is listed in `quorv-app/commands/focus_area`.
enum class FocusArea : std::uint8_t {
    Editor = 0,
    FileTree = 1,
    /// The file tree's type-to-find field.
    TreeFindField = 2,
    FindField = 3,
    ReplaceField = 4,
    /// The one-line input prompt, also while the file tree's inline name editor is open.
    Prompt = 5,
    SearchQueryField = 6,
    SearchReplaceField = 7,
    SearchIncludeField = 8,
    SearchExcludeField = 9,
    SearchResults = 10,
    Terminal = 11,
    TerminalFindField = 12,
    TerminalRenameField = 13,
    PickerQuery = 14,
    /// The two fields of the find-in-files dialog.
    FindInFilesQuery = 15,
    FindInFilesFilter = 16,
    /// A list in a tool panel (the find-in-files results); Escape returns to the editor.
    ToolList = 17,
    SettingsTextField = 18,
    /// The settings page itself: no field and no keys of its own.
    SettingsPage = 19,
    ShortcutSearchField = 20,
    SettingsSearchField = 21,
    /// The commit panel with its message field.
    CommitPanel = 22,
    ChangesList = 23,
    Outline = 24,
    GitLogFilter = 25,
    GitLogSecondFilter = 26,
    GitLogList = 27,
    /// A field of the open form overlay.
    FormField = 28,
};

/// The configuration switches that take whole features away (`git.enabled`,
/// `terminal.enabled`, `lsp.enabled`, `remote.enabled`); an unset key counts as on for git and
/// as off for the others.
struct FeatureSwitches {
    bool git = true;
    bool terminal = false;
    bool lsp = false;
    bool remote = false;
};

/// The first key of a two-key sequence waiting for its second: the area it was pressed in,
/// the chord, and when the wait ends.
struct PendingChord {
    FocusArea area = FocusArea::Editor;
    KeyChord first;
    core::MonoTime deadline{};
};

/// What the gutter width depends on besides the document.
struct GutterMetrics {
    float char_width = 8;
    bool line_numbers = true;
    float marker_columns = 0;
    float change_bar = 0;
};

/// The editor font as the last painted frame measured it; a size of 0 before the first frame.
struct EditorFontMetrics {
    float size = 0;
    float line_height = 0;
    float char_width = 0;
};

/// Everything one window holds. Owned by the `App` and touched only on the event-loop thread;
/// other threads refer to a window by its number.
struct WindowState {
    std::uint32_t number = 0;
    /// None when the application has no event loop (the built-in benchmarks): jobs run inline.
    std::optional<WindowEventSender> sender;
    /// The window's git program and its listening to the git output log.
    GitAccessState git_access;
    /// The application's; they outlive every window.
    const HandlerTable* handlers = nullptr;
    JobRunner* jobs = nullptr;
    /// The application's key bindings; none offers keys only to the dialogs and the focused
    /// area.
    const KeyBindings* bindings = nullptr;
    /// The application's configuration when the window was made (the settings the window's
    /// features read: feature switches, editor view options). Never null.
    std::shared_ptr<const config::Config> config = std::make_shared<const config::Config>();
    const core::MonotonicClock* clock = &core::system_monotonic_clock();

    bool redraw = false;
    /// False until the window exists on screen; there is no geometry before.
    bool has_renderer = false;
    /// The window on screen may ask to stay above the others.
    bool always_on_top_supported = false;

    editor::DocumentSet docs;
    editor::LoadEnvironment load_environment;
    DocumentLoads loads;
    RecentFiles recent;
    /// Documents whose save is in flight.
    std::set<std::uint64_t> saving;
    /// One follow-up save per document asked for while its save ran: (quiet, without cleanup)
    /// of the latest request.
    std::map<std::uint64_t, std::pair<bool, bool>> queued_saves;
    /// Save-as waiting for a running save, and the order of remote saves.
    SaveWindowState save_state;
    /// The disk channel and the newest status check, re-read and reload asked per document.
    DiskSyncState disk_sync;
    /// Hunks copied from compare tabs, for Undo and Redo there.
    CompareWindowState compare;
    /// The running definition or usage search.
    DefinitionWindowState definitions;
    /// The menu of places or versions to choose from; it takes every key while open.
    std::optional<ChoiceMenu> choice_menu;

    Notices notices;
    bool status_bar_shown = true;

    WindowLayout layout;
    /// What the frame painter keeps between frames: hit records, hover, animations, panels.
    FrameState frame;
    std::shared_ptr<const Theme> theme = default_theme(true);
    /// The window's size, panels, picker and options that the layout reads; the routine sets
    /// the parts it derives (the gutter, the active tab).
    LayoutInputs layout_inputs;
    GutterMetrics gutter;
    EditorFontMetrics editor_font;
    /// Settings changed from keys that wait to be written to config.json.
    PendingSettingsWrite settings_write;
    FocusArea focus = FocusArea::Editor;
    /// Keyboard, input-method and pointer state between events.
    InputState input;
    /// Navigation history, the clipboard slot and the line width cache of the editor commands.
    EditorCommandState editing;
    /// The window's single modal slot: while a dialog is there it takes every key.
    std::optional<ModalDialog> modal;
    /// The tab (document id) the open picker belongs to; none for a picker opened without one.
    std::optional<std::uint64_t> picker_tab;
    /// The open overlay picker, and what the pickers keep between openings.
    std::optional<OverlayPicker> picker;
    PickerMemory picker_memory;
    /// The one-line input prompt (go to line, git names, the Vim lines).
    InputPrompt prompt;
    /// The find bar's query and replacement fields.
    TextField find_query;
    TextField find_replace;
    /// The first key of a two-key sequence, while the second is awaited.
    std::optional<PendingChord> pending_chord;

    /// Tab ids (document ids), most recent first, at most 100.
    std::vector<std::uint64_t> recent_tabs;
    /// The most-recently-used switcher, while its modifiers are held.
    std::optional<TabSwitcher> tab_switcher;
    /// The project file the last project-file notice was shown for.
    std::optional<std::string> project_notice_path;
    /// The project file the open workspace was opened from.
    std::optional<std::string> workspace_project_file;

    TreeScanQueue tree;
    ThemeImport theme_import;
    bool settings_open = false;
    std::uint16_t settings_row = 0;
    /// The text value replaced by `WindowTextUpdate`.
    std::string text_value;

    WindowStateFile state_file;
    /// Shared by every window of the process; applied by the event loop after each event.
    std::shared_ptr<WindowRequests> requests;

    /// The application's focus serial at the window's last focus; 0 for a window never
    /// focused. The window with the highest value is the one used last.
    std::uint64_t focus_order = 0;
    /// The untitled tab the window was given at its start, which opening a file may replace.
    std::optional<std::uint64_t> startup_untitled_document;
    /// The preview tab, the closed-tab history and the recently shown files.
    OpenRoadState open_road;
    /// The token of the launch or request that opened or raises the window; the window system
    /// takes it when it shows or raises the window.
    std::optional<std::string> activation_token;
    /// The themes the window picks its theme from.
    std::shared_ptr<const ThemeRegistry> theme_registry = builtin_theme_registry();
    /// Asks the desktop's file chooser; empty for the desktop portal.
    FileChooser file_chooser;
    /// Paths dragged from another window while the pointer is over this one.
    std::optional<std::vector<std::string>> drag_hover;
};

/// The tab index of the active document, when a tab is active.
std::optional<std::size_t> active_tab_index(const WindowState& window);

} // namespace quorv::app
