#pragma once

#include "quorv-config/json.h"
#include "quorv-core/result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::config {

enum class ThemeMode : std::uint8_t {
    Auto,
    Dark,
    Light,
};
/// The interface language a user picked; numbered as the localisation layer numbers its
/// languages, with "auto" after them.
enum class ConfigUiLanguage : std::uint8_t {
    SimplifiedChinese,
    English,
    Auto,
};
enum class AutoSaveMode : std::uint8_t {
    Off,
    OnFocusChange,
    AfterDelay,
};
enum class DropFolderAction : std::uint8_t {
    Ask,
    Add,
    Open,
};
enum class FindInFilesPlacement : std::uint8_t {
    Sidebar,
    Dialog,
};
enum class SmoothCaretMode : std::uint8_t {
    Off,
    Snappy,
    Gliding,
};
enum class OutlinePosition : std::uint8_t {
    Sidebar,
    Bottom,
    Right,
};
enum class WhitespaceRendering : std::uint8_t {
    None,
    Selection,
    Leading,
    Trailing,
    All,
};
enum class CursorStyle : std::uint8_t {
    Line,
    Block,
    Underline,
};
enum class BracketGuideMode : std::uint8_t {
    Off,
    Active,
    On,
};
enum class BackgroundFit : std::uint8_t {
    Fill,
    Fit,
    Stretch,
    Tile,
};
enum class TitleBarStyle : std::uint8_t {
    Custom,
    Native,
};
enum class TreeSortOrder : std::uint8_t {
    Name,
    Modified,
};
enum class SplitPreviewPosition : std::uint8_t {
    Right,
    Left,
    Bottom,
    Top,
};
enum class MarkdownTextWidth : std::uint8_t {
    Standard,
    Wide,
    Full,
};
enum class TerminalRightClick : std::uint8_t {
    Menu,
    CopyOrPaste,
};
enum class TerminalPosition : std::uint8_t {
    Bottom,
    Right,
};
enum class OptionAsMeta : std::uint8_t {
    Left,
    Right,
    Both,
    None,
};
enum class VimClipboardMode : std::uint8_t {
    Register,
    Yank,
    Always,
};
enum class VimMapMode : std::uint8_t {
    Normal,
    Visual,
    Insert,
    Operator,
};
enum class OpenWorktreeTarget : std::uint8_t {
    Ask,
    NewWindow,
    CurrentWindow,
};
enum class GitPullMode : std::uint8_t {
    Config,
    Merge,
    Rebase,
};
enum class GitLogPlacement : std::uint8_t {
    Panel,
    Editor,
};
enum class AiProtocol : std::uint8_t {
    ChatCompletions,
    Responses,
    Messages,
    Interactions,
};

/// Who handles one key while the Vim emulation is on: the Vim engine or the application.
struct VimKeyOwner {
    std::string key;
    bool vim = false;
    friend bool operator==(const VimKeyOwner&, const VimKeyOwner&) = default;
};

/// One of the user's Vim key mappings.
struct VimKeyMapping {
    std::string keys;
    std::string to;
    VimMapMode mode = VimMapMode::Normal;
    friend bool operator==(const VimKeyMapping&, const VimKeyMapping&) = default;
};

/// Per-server settings of a language server.
struct LspServerSettings {
    std::optional<JsonValue> settings;
    std::optional<JsonValue> initialization_options;
    std::map<std::string, std::string> env;
    friend bool operator==(const LspServerSettings&, const LspServerSettings&) = default;
};

using TextMap = std::map<std::string, std::string>;
using TextListMap = std::map<std::string, std::vector<std::string>>;

/// The user's global settings, one field per setting. Every field has an unset state (an
/// empty optional, list or map); defaults are applied where a setting is used, never stored
/// here. Secrets live here too (ai.apiKey, ai.headers, a proxy address with a password): never
/// log a Config or show its fields outside the settings they belong to.
struct Config {
    std::optional<std::string> editor_font;
    std::optional<float> editor_size;
    std::optional<float> editor_line_height;
    std::optional<std::uint16_t> editor_font_weight;
    std::optional<bool> editor_font_ligatures;
    std::optional<bool> editor_italic_comments;
    std::optional<std::string> ui_font;
    std::optional<float> ui_size;
    std::optional<std::uint16_t> ui_zoom;
    std::optional<std::uint16_t> ui_font_weight;
    std::optional<std::string> ui_background_image;
    std::optional<float> ui_background_opacity;
    std::optional<BackgroundFit> ui_background_fit;
    std::optional<TitleBarStyle> ui_title_bar_style;
    std::optional<bool> ui_animations;
    std::optional<std::uint64_t> editor_tab_width;
    std::optional<AutoSaveMode> editor_auto_save;
    std::optional<bool> editor_hot_exit;
    std::optional<bool> editor_confirm_close;
    std::optional<bool> editor_quit_on_last_window_close;
    std::optional<bool> editor_close_when_empty;
    std::optional<bool> editor_restore_folder;
    std::optional<bool> editor_new_file_on_startup;
    std::optional<std::string> editor_default_language;
    TextMap editor_extension_languages;
    std::optional<bool> editor_detect_language_on_paste;
    std::optional<bool> editor_drag_and_drop;
    std::optional<bool> editor_auto_pair_brackets;
    std::optional<bool> editor_auto_pair_quotes;
    std::optional<bool> editor_auto_pair_cjk;
    std::optional<DropFolderAction> editor_drop_folder;
    std::optional<FindInFilesPlacement> editor_find_in_files;
    std::optional<bool> editor_open_folder_in_new_window;
    std::optional<bool> editor_sticky_scroll;
    std::optional<bool> editor_word_wrap;
    std::optional<bool> editor_align_columns;
    std::optional<bool> editor_whole_lines;
    std::optional<bool> editor_minimap;
    std::optional<bool> editor_mark_unsaved_changes;
    std::optional<bool> editor_smooth_scrolling;
    std::optional<SmoothCaretMode> editor_smooth_caret_movement;
    std::optional<CursorStyle> editor_cursor_style;
    std::optional<bool> editor_cursor_blinking;
    std::optional<bool> editor_outline;
    std::optional<OutlinePosition> editor_outline_position;
    std::optional<WhitespaceRendering> editor_render_whitespace;
    std::optional<bool> editor_render_line_endings;
    std::vector<std::uint64_t> editor_rulers;
    std::optional<BracketGuideMode> editor_bracket_pair_guides;
    std::optional<BracketGuideMode> editor_bracket_pair_guides_horizontal;
    std::optional<bool> editor_highlight_active_bracket_pair;
    std::optional<bool> editor_diff_inline;
    std::optional<bool> editor_diff_collapse_unchanged;
    std::optional<bool> editor_line_numbers;
    std::optional<bool> editor_status_bar;
    std::optional<bool> editor_breadcrumbs;
    std::optional<bool> editor_full_tab_names;
    std::optional<bool> editor_close_tab_on_double_click;
    std::optional<bool> editor_new_file_on_double_click;
    std::optional<bool> editor_restore_window;
    std::optional<ThemeMode> theme;
    std::optional<std::string> light_theme;
    std::optional<std::string> dark_theme;
    std::optional<ConfigUiLanguage> language;
    std::optional<bool> markdown_remote_images;
    std::optional<MarkdownTextWidth> markdown_text_width;
    std::optional<SplitPreviewPosition> markdown_split_preview_position;
    std::optional<std::string> markdown_font;
    std::optional<float> markdown_size;
    std::optional<bool> markdown_line_numbers;
    std::optional<bool> markdown_strict_line_breaks;
    std::optional<bool> markdown_outline;
    std::optional<bool> markdown_drag;
    std::optional<bool> markdown_shortcuts;
    std::optional<bool> markdown_focus_mode;
    std::optional<bool> markdown_typewriter_mode;
    std::optional<bool> markdown_selection_toolbar;
    std::optional<std::string> latex_path;
    std::optional<bool> latex_focus_mode;
    std::optional<std::string> markdown_image_folder;
    std::optional<std::string> markdown_image_name;
    std::optional<bool> update_auto_check;
    std::optional<bool> tree_confirm_drag_and_drop;
    std::optional<bool> tree_compact_folders;
    std::optional<bool> tree_preview_on_click;
    std::optional<bool> tree_auto_reveal;
    std::optional<TreeSortOrder> tree_sort_order;
    std::optional<bool> tree_show_details;
    std::optional<std::string> terminal_external;
    std::optional<bool> vim_enabled;
    std::optional<VimClipboardMode> vim_clipboard;
    std::optional<bool> vim_ignore_case;
    std::optional<bool> vim_smart_case;
    std::optional<std::uint64_t> vim_scroll_off;
    std::vector<VimKeyOwner> vim_handle_keys;
    std::optional<bool> vim_relative_number;
    std::optional<std::uint32_t> vim_yank_highlight;
    std::optional<std::uint32_t> vim_timeout_len;
    std::optional<std::string> vim_leader;
    std::vector<VimKeyMapping> vim_keys;
    std::optional<bool> terminal_enabled;
    std::optional<std::string> terminal_font;
    std::optional<float> terminal_size;
    std::optional<std::uint16_t> terminal_font_weight;
    std::optional<CursorStyle> terminal_cursor_style;
    std::optional<bool> terminal_cursor_blinking;
    std::optional<std::uint32_t> terminal_scrollback;
    std::optional<OptionAsMeta> terminal_option_as_meta;
    std::optional<float> terminal_minimum_contrast;
    std::optional<std::string> terminal_shell;
    std::optional<bool> terminal_shell_integration;
    std::optional<bool> terminal_confirm_close;
    std::optional<bool> terminal_restore_output;
    std::optional<bool> terminal_prompt;
    std::optional<bool> terminal_copy_on_select;
    std::optional<TerminalRightClick> terminal_right_click;
    std::optional<bool> terminal_bold_is_bright;
    std::optional<TerminalPosition> terminal_position;
    std::optional<bool> terminal_vertical_tabs;
    std::optional<bool> terminal_application_priority;
    std::optional<bool> remote_enabled;
    std::optional<bool> remote_remember_passwords;
    TextMap remote_local_folders;
    std::optional<std::string> keyboard_keymap;
    TextListMap keyboard_shortcuts;
    std::optional<bool> git_enabled;
    std::optional<bool> git_confirm_push;
    std::optional<bool> git_remember_credentials;
    std::optional<bool> git_trust_all_repositories;
    std::optional<bool> network_system_proxy;
    std::optional<std::string> network_proxy;
    std::optional<bool> git_inline_blame;
    std::optional<bool> git_commit_history;
    std::optional<bool> git_line_counts;
    std::optional<bool> git_auto_fetch;
    TextMap git_forges;
    std::optional<bool> git_staging_area;
    std::optional<bool> git_combined_diff;
    std::optional<std::uint64_t> git_repository_scan_depth;
    std::optional<std::string> git_worktree_root;
    std::optional<std::string> git_path;
    std::optional<OpenWorktreeTarget> git_open_worktree;
    std::optional<GitPullMode> git_pull;
    std::optional<GitLogPlacement> git_log_placement;
    std::vector<std::string> git_worktree_copy;
    std::optional<bool> git_generate_commit_message;
    std::optional<AiProtocol> ai_protocol;
    std::optional<std::string> ai_base_url;
    std::optional<std::string> ai_model;
    std::optional<std::string> ai_api_key;
    std::optional<std::uint64_t> ai_timeout;
    std::optional<bool> ai_verify_certificate;
    TextMap ai_headers;
    std::optional<std::vector<std::string>> files_exclude;
    std::optional<bool> files_trim_trailing_whitespace;
    std::optional<bool> files_insert_final_newline;
    std::optional<bool> format_on_save;
    std::vector<std::string> format_on_save_exclude;
    TextMap format_commands;
    std::optional<bool> format_fix_on_save;
    TextMap format_fix_commands;
    std::optional<bool> lsp_enabled;
    std::optional<bool> lsp_auto_start;
    std::optional<bool> lsp_quorv_hints;
    TextListMap lsp_commands;
    std::map<std::string, LspServerSettings> lsp_servers;

    friend bool operator==(const Config&, const Config&) = default;
};

/// Problems found while reading, in the order they were found. Each is a message id with its
/// arguments (a range label travels as a nested message), formatted by the interface in the
/// language in force when it shows them.
using ConfigMessages = std::vector<Failure>;

/// Resolves a language name or id (any ASCII case) to the canonical id of a built-in language.
/// The language table lives above this component, so readers get it from their caller.
using LanguageResolver = std::function<std::optional<std::string>(std::string_view)>;

/// What reading needs from outside: the language lookup. Without one, every language name is
/// reported unknown.
struct ConfigReadContext {
    LanguageResolver resolve_language;
};

/// The record read and the problems found.
struct ConfigReadResult {
    Config config;
    ConfigMessages messages;
};

/// One row of the key table: the key as written in the file, how a JSON value is checked and
/// stored, and how the stored value turns back into JSON (nothing while unset).
struct ConfigKeyEntry {
    std::string_view name;
    void (*parse)(Config& target, const JsonValue& value, std::string_view setting,
                  const ConfigReadContext& context, ConfigMessages& messages);
    std::optional<JsonValue> (*serialise)(const Config& config);
    /// An older spelling of the key that is still read; the writer replaces it.
    std::string_view alias = {};
};

/// One section object of config.json with its rows in table order.
struct ConfigSection {
    std::string_view name;
    std::span<const ConfigKeyEntry> keys;
};

/// The sixteen sections in reading and writing order.
std::span<const ConfigSection> config_sections();
/// The four top-level settings: theme, lightTheme, darkTheme, language.
std::span<const ConfigKeyEntry> config_root_keys();

/// The row of a section's key, matching the alias too; null when there is none.
const ConfigKeyEntry* find_config_key(const ConfigSection& section, std::string_view name);
const ConfigSection* find_config_section(std::string_view name);

/// True for the sixteen section names and the four top-level keys.
bool config_root_key_known(std::string_view key);

/// Reads the whole text of config.json. Never fails: problems become messages and leave their
/// settings unset. Touches no file.
ConfigReadResult config_read_file(std::string_view bytes, const ConfigReadContext& context);

/// Checks one section object against its rows; also used for sections of project settings.
void config_read_section(Config& target, const ConfigSection& section, const JsonValue& value,
                         const ConfigReadContext& context, ConfigMessages& messages);

} // namespace quorv::config
