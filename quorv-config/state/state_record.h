#pragma once

#include "quorv-config/json.h"
#include "quorv-config/state/paths.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorv::config {

/// A window's size, position and maximized state. Whether the numbers are logical or physical
/// pixels is the business of the code that captures and applies them.
struct WindowGeometry {
    bool has_position = false;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double scale = 1;
    bool maximized = false;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

/// Caret and first visible line of a text view.
struct TextPlace {
    std::uint64_t caret_line = 0;
    std::uint64_t caret_column = 0;
    std::uint64_t top_line = 0;

    friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

/// Page or chapter and the offset within it of a paged view.
struct ViewPlace {
    std::uint64_t number = 0;
    float offset = 0;

    friend bool operator==(const ViewPlace&, const ViewPlace&) = default;
};

/// Where the user last was in one file; at least one of the two parts is present.
struct Place {
    std::string path;
    std::optional<TextPlace> text;
    std::optional<ViewPlace> view;

    friend bool operator==(const Place&, const Place&) = default;
};

/// A page position found in the old form of a session, moved into the places list on reading.
struct LegacyPlace {
    std::string path;
    std::uint64_t number = 0;
    float offset = 0;

    friend bool operator==(const LegacyPlace&, const LegacyPlace&) = default;
};

/// The user's answer whether to run a folder's own tool.
struct ToolChoice {
    std::string folder;
    bool run = false;

    friend bool operator==(const ToolChoice&, const ToolChoice&) = default;
};

/// A command the user allowed to run: what was approved (a path) and the command's key.
struct ApprovedCommand {
    std::string folder;
    std::string command;

    friend bool operator==(const ApprovedCommand&, const ApprovedCommand&) = default;
};

/// A repository trusted to run the programs its configuration names, with the fingerprint of
/// those programs at the time.
struct TrustedRepo {
    std::string folder;
    std::uint64_t fingerprint = 0;

    friend bool operator==(const TrustedRepo&, const TrustedRepo&) = default;
};

/// A global (upper-case) Vim mark.
struct VimMark {
    char name = 'A';
    std::string path;
    std::uint64_t line = 0;
    std::uint64_t col = 0;

    friend bool operator==(const VimMark&, const VimMark&) = default;
};

enum class SessionFileKind : std::uint8_t {
    Path,
    Untitled,
};

/// One open document of a session: a file path, or the name of an untitled document.
struct SessionFile {
    SessionFileKind kind = SessionFileKind::Path;
    std::string text;

    friend bool operator==(const SessionFile&, const SessionFile&) = default;
};

/// A node of the saved pane layout: a leaf names a pane by its position in the pane list, a
/// split has exactly two children.
struct PaneNode {
    std::uint64_t pane = 0;
    bool column = false;
    float share = 0.5F;
    std::vector<PaneNode> children;

    bool is_split() const { return !children.empty(); }
    friend bool operator==(const PaneNode&, const PaneNode&) = default;
};

/// One editor pane: its tabs and active tab as positions in the session's files.
struct SessionPane {
    std::vector<std::uint64_t> tabs;
    std::optional<std::uint64_t> active;

    friend bool operator==(const SessionPane&, const SessionPane&) = default;
};

struct SessionPanes {
    std::vector<SessionPane> panes;
    PaneNode tree;
    std::uint64_t focused = 0;
    bool expanded = false;

    friend bool operator==(const SessionPanes&, const SessionPanes&) = default;
};

/// Where a terminal group shows as an editor tab instead of in a dock.
struct TermEditorBinding {
    std::uint64_t pane = 0;
    std::uint64_t tab = 0;
    bool active = false;

    friend bool operator==(const TermEditorBinding&, const TermEditorBinding&) = default;
};

/// A run of consecutive terminal tabs shown together.
struct SessionTermGroup {
    std::uint64_t tabs = 1;
    float share = 1;
    std::optional<TermEditorBinding> editor;
    bool other_dock = false;

    friend bool operator==(const SessionTermGroup&, const SessionTermGroup&) = default;
};

struct SessionTerminal {
    /// Working folder of each terminal tab, in tab order.
    std::vector<std::string> tabs;
    std::vector<std::string> names;
    std::vector<std::string> shells;
    /// Saved-output file names (letters, digits and "-").
    std::vector<std::string> outputs;
    std::vector<SessionTermGroup> groups;
    std::uint64_t active = 0;
    float height = 0;
    float width = 0;
    bool open = false;
    bool maximized = false;
    bool other_open = false;
    bool other_maximized = false;
    std::optional<bool> right;

    friend bool operator==(const SessionTerminal&, const SessionTerminal&) = default;
};

enum class ToolKind : std::uint8_t {
    Outline = 0,
    Search = 1,
    Bookmarks = 2,
};

struct PanelState {
    bool open = false;
    bool maximized = false;
    std::optional<ToolKind> shown;

    friend bool operator==(const PanelState&, const PanelState&) = default;
};

struct SessionSearch {
    std::string query;
    std::string mask;
    std::optional<std::string> dir;
    bool mask_on = false;
    bool in_dir = false;
    bool match_case = false;
    bool word = false;
    bool regex = false;

    friend bool operator==(const SessionSearch&, const SessionSearch&) = default;
};

struct AuxTab {
    ToolKind kind = ToolKind::Outline;
    bool right = false;

    friend bool operator==(const AuxTab&, const AuxTab&) = default;
};

/// The tool panels (outline, search, bookmarks) of a window.
struct SessionAux {
    std::vector<AuxTab> tabs;
    PanelState bottom;
    PanelState right;
    float height = 0;
    float width = 0;
    std::optional<SessionSearch> search;
    std::optional<std::string> bookmarks;

    friend bool operator==(const SessionAux&, const SessionAux&) = default;
};

template <typename T>
using PathKeyed = std::vector<std::pair<std::string, T>>;

/// What one window stores so that it can be reopened as it was. Paths are raw bytes.
struct SessionEntry {
    /// Empty for a window without a folder.
    std::string folder;
    std::vector<SessionFile> files;
    /// Position in `files` of the active tab.
    std::optional<std::uint64_t> active;
    PathKeyed<std::vector<std::uint64_t>> bookmarks;
    PathKeyed<std::vector<std::pair<std::uint64_t, std::uint64_t>>> folds;
    PathKeyed<std::vector<std::string>> outline;
    std::vector<std::string> folders;
    std::vector<std::string> read_only;
    bool read_only_all = false;
    PathKeyed<std::string> languages;
    PathKeyed<std::string> encodings;
    std::optional<std::string> run;
    std::optional<std::string> run_folder;
    std::optional<std::string> python;
    std::optional<std::string> name;
    std::optional<std::string> project;
    bool sidebar_hidden = false;
    std::optional<WindowGeometry> window;
    std::vector<std::string> repositories_added;
    std::vector<std::string> repositories_removed;
    std::optional<SessionTerminal> terminal;
    std::optional<SessionPanes> panes;
    std::optional<SessionAux> aux;

    friend bool operator==(const SessionEntry&, const SessionEntry&) = default;
};

/// Maps keyed by path, one entry per path under path equality.
template <typename T>
using PathMap = std::map<std::string, T, PathLess>;

/// The in-memory form of state.json: one field per top-level key, named after it. Members of
/// the file that no field reads are kept in `unknown` and written back unchanged, so a newer
/// or older program sharing the file never loses what it stored.
struct StateRecord {
    std::vector<std::string> recent;
    std::vector<std::string> recent_files;
    PathMap<std::uint64_t> recent_folder_opened;
    PathMap<std::uint64_t> recent_file_opened;
    PathMap<std::string> recent_aliases;
    std::vector<std::string> other_windows;
    std::optional<std::string> last;
    std::vector<std::string> recent_languages;

    std::vector<SessionEntry> sessions;
    std::optional<SessionEntry> standalone;
    std::optional<WindowGeometry> window;
    std::vector<Place> places;

    std::vector<ToolChoice> tool_choices;
    std::vector<ApprovedCommand> approved_commands;
    std::vector<TrustedRepo> trusted_repos;
    std::vector<std::string> lsp_approved;
    std::vector<std::string> lsp_ignored;
    /// Sorted by key bytes, keys unique.
    std::vector<std::pair<std::string, std::string>> remote_keys;
    std::vector<std::string> sign_off_repos;

    std::vector<VimMark> vim_marks;
    std::vector<std::string> vim_commands;
    std::vector<std::string> vim_searches;
    bool vim_keys_noticed = false;

    bool commit_tree = false;
    std::string commit_sort;
    std::optional<bool> commit_all_repositories;
    std::vector<std::string> commit_messages;
    bool commit_check_todo = false;
    bool commit_reformat = false;
    bool commit_fix = false;
    std::optional<float> commit_history_height;
    std::string commit_history_scope;
    std::optional<bool> log_branches;
    std::optional<bool> log_details;
    std::optional<bool> log_files_tree;
    std::optional<std::vector<std::string>> log_columns;
    std::optional<bool> diff_files_tree;

    bool search_tree = false;
    bool pdf_thumbnails_hidden = false;
    std::optional<float> media_volume;
    bool media_muted = false;
    bool markdown_toc_pinned = false;
    bool stay_outside_applications = false;
    std::optional<float> panel_width;
    /// Document kind ("markdown", "svg", "table", "latex", "mermaid") to "preview" or "split".
    std::map<std::string, std::string> preview_mode;
    bool setup_pending = false;
    std::optional<std::string> version;

    JsonValue::Object unknown;

    friend bool operator==(const StateRecord&, const StateRecord&) = default;
};

} // namespace quorv::config
