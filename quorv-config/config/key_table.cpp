/*
 * Defines which settings config.json may hold and reads the file into a Config record. Each table
 * row ties a member name to a parse function that fills one field and a write function that turns
 * the field back into JSON; the rows are grouped into sections, plus a list of top-level keys.
 * Reading parses the bytes, walks the sections in table order, then the top-level keys, and hands
 * every known member to its row. Problems are collected as messages and do not stop the remaining
 * settings from being read. The tables are constant and shared by the reader and the lookup
 * functions, so a setting's row order also matters to callers that walk the spans.
 */
#include "quorv-config/config/config.h"
#include "quorv-config/config/rows.h"
#include "quorv-config/config/structured_keys.h"

#include <algorithm>
#include <array>

namespace quorv::config {
namespace {

using namespace detail; // NOLINT(google-build-using-namespace): the row builders

// The bounds come first, then the id of a label for the setting. This range serves the size of the
// editor, markdown and terminal sections, so changing a bound here changes all three.
constexpr ConfigNumberRange font_size{8, 32, "config-label-font-size"};
// Shares its label with font_size but stops at 24 instead of 32; a size of 28 fits the editor
// range and falls outside this one.
constexpr ConfigNumberRange ui_font_size{8, 24, "config-label-font-size"};
constexpr ConfigNumberRange line_height{1.2F, 2.0F, "config-label-line-height"};
// Shared by the fontWeight rows of the editor, ui and terminal sections.
constexpr ConfigNumberRange font_weight{100, 900, "config-label-font-weight"};
constexpr ConfigNumberRange tab_width{1, 16, "config-label-tab-width"};
constexpr ConfigNumberRange zoom{70, 200, "config-label-zoom"};
constexpr ConfigNumberRange background_opacity{0, 100, "config-label-background-opacity"};
constexpr ConfigNumberRange scrollback{0, 1000000, "config-label-lines"};
constexpr ConfigNumberRange contrast{0, 21, "config-label-contrast"};
constexpr ConfigNumberRange scroll_off{0, 999, "config-label-vim-scroll-off"};
constexpr ConfigNumberRange yank_highlight{0, 5000, "config-label-vim-yank-highlight"};
constexpr ConfigNumberRange timeout_len{0, 60000, "config-label-vim-timeout-len"};
constexpr ConfigNumberRange scan_depth{1, 8, "config-label-repository-scan-depth"};
constexpr ConfigNumberRange ai_timeout{10, 600, "config-label-ai-timeout"};

// The array length is written out, so it must change together with the list. A surplus name fails
// to compile, but a missing one leaves an empty string_view at the end that would count as a
// further choice. The same holds for the other name arrays below.
constexpr std::array<std::string_view, 3> drop_folder_names = {"ask", "add", "open"};
constexpr ChoiceSpec drop_folder{drop_folder_names, "config-drop-folder-invalid"};
constexpr std::array<std::string_view, 2> find_in_files_names = {"sidebar", "dialog"};
constexpr ChoiceSpec find_in_files{find_in_files_names, "config-find-in-files-invalid"};
constexpr std::array<std::string_view, 3> smooth_caret_names = {"off", "snappy", "gliding"};
constexpr ChoiceSpec smooth_caret{smooth_caret_names, "config-smooth-caret-invalid"};
constexpr std::array<std::string_view, 3> outline_position_names = {"sidebar", "bottom", "right"};
constexpr ChoiceSpec outline_position{outline_position_names, "config-outline-position-invalid"};
constexpr std::array<std::string_view, 5> whitespace_names = {"none", "selection", "leading",
                                                              "trailing", "all"};
constexpr ChoiceSpec render_whitespace{whitespace_names, "config-render-whitespace-invalid"};
// Used by both editor.cursorStyle and terminal.cursorStyle, so a style added here becomes a choice
// for both.
constexpr std::array<std::string_view, 3> cursor_style_names = {"line", "block", "underline"};
constexpr ChoiceSpec cursor_style{cursor_style_names, "config-cursor-style-invalid"};
constexpr std::array<std::string_view, 4> background_fit_names = {"fill", "fit", "stretch", "tile"};
constexpr ChoiceSpec background_fit{background_fit_names, "config-background-fit-invalid"};
constexpr std::array<std::string_view, 2> title_bar_names = {"custom", "native"};
constexpr ChoiceSpec title_bar_style{title_bar_names, "config-title-bar-style-invalid"};
constexpr std::array<std::string_view, 2> sort_order_names = {"name", "modified"};
constexpr ChoiceSpec sort_order{sort_order_names, "config-tree-sort-order-invalid"};
constexpr std::array<std::string_view, 4> split_preview_names = {"right", "left", "bottom", "top"};
constexpr ChoiceSpec split_preview{split_preview_names, "config-split-preview-position-invalid"};
constexpr std::array<std::string_view, 3> text_width_names = {"standard", "wide", "full"};
constexpr ChoiceSpec text_width{text_width_names, "config-text-width-invalid"};
constexpr std::array<std::string_view, 2> right_click_names = {"menu", "copyOrPaste"};
constexpr ChoiceSpec right_click{right_click_names, "config-right-click-invalid"};
constexpr std::array<std::string_view, 2> terminal_position_names = {"bottom", "right"};
constexpr ChoiceSpec terminal_position{terminal_position_names, "config-terminal-position-invalid"};
constexpr std::array<std::string_view, 4> option_as_meta_names = {"left", "right", "both", "none"};
constexpr ChoiceSpec option_as_meta{option_as_meta_names, "config-option-as-meta-invalid"};
constexpr std::array<std::string_view, 3> vim_clipboard_names = {"register", "yank", "always"};
constexpr ChoiceSpec vim_clipboard{vim_clipboard_names, "config-vim-clipboard-invalid"};
constexpr std::array<std::string_view, 3> open_worktree_names = {"ask", "newWindow",
                                                                 "currentWindow"};
constexpr ChoiceSpec open_worktree{open_worktree_names, "config-open-worktree-invalid"};
constexpr std::array<std::string_view, 3> pull_names = {"config", "merge", "rebase"};
constexpr ChoiceSpec pull{pull_names, "config-pull-invalid"};
constexpr std::array<std::string_view, 2> log_placement_names = {"panel", "editor"};
constexpr ChoiceSpec log_placement{log_placement_names, "config-log-placement-invalid"};
constexpr std::array<std::string_view, 4> ai_protocol_names = {"chatCompletions", "responses",
                                                               "messages", "interactions"};
constexpr ChoiceSpec ai_protocol{ai_protocol_names, "config-ai-protocol-invalid"};

// Taking the member pointer as a template argument gives each field its own plain function, whose
// address fits a table row. The two bracket guide keys share this body. The context goes unused,
// but the parameter has to stay because the rows call all parse functions with the same arguments.
template <auto Field>
void parse_guides(Config& target, const JsonValue& value, std::string_view setting,
                  const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    // The field is assigned only when a mode comes back, so a value that yields none leaves the
    // field as it was.
    if (std::optional<BracketGuideMode> mode = parse_bracket_guides(value, setting, messages))
        target.*Field = *mode;
}

// The counterpart of parse_guides for the same two fields. An empty result means there is no value
// to write for the key.
template <auto Field>
std::optional<JsonValue> write_guides(const Config& config)
{
    return write_bracket_guides(config.*Field);
}

// Hands over the field itself instead of taking an optional back as parse_guides does, so the
// called function decides what ends up in the map. It serves format.commands and
// format.fixCommands.
template <auto Field>
void parse_command_map(Config& target, const JsonValue& value, std::string_view setting,
                       const ConfigReadContext& context, ConfigMessages& messages)
{
    parse_language_command_map(target.*Field, value, setting, context, messages);
}

// Serves the keys that hold a list of texts, git.worktreeCopy and format.onSaveExclude, each with
// a parse function of its own.
template <auto Field>
std::optional<JsonValue> write_list(const Config& config)
{
    return write_text_list(config.*Field);
}

// Six keys in five sections write their text maps through this, among them
// editor.extensionLanguages, git.forges and ai.headers. Their parse functions differ, since what
// counts as a valid entry depends on the key.
template <auto Field>
std::optional<JsonValue> write_map(const Config& config)
{
    return config_write_text_map(config.*Field);
}

// A row names the member as spelled in the file, without its section: "size" here is the setting
// editor.size and fills editor_size. The row builders cover the common value kinds; a
// ConfigKeyEntry is spelled out where a key needs its own parse or write function, as with
// autoSave, which has a special parser but the shared choice writer. The array deduces its length,
// so adding a row needs no count. Row order is the order in which a full rewrite lays out the
// section.
constexpr std::array editor_keys = {
    text_row<&Config::editor_font>("font"),
    number_row<&Config::editor_size, font_size>("size"),
    number_row<&Config::editor_line_height, line_height>("lineHeight"),
    rounded_row<&Config::editor_font_weight, font_weight>("fontWeight"),
    bool_row<&Config::editor_font_ligatures>("fontLigatures"),
    bool_row<&Config::editor_italic_comments>("italicComments"),
    ConfigKeyEntry{"rulers", &parse_rulers, &write_rulers},
    whole_row<&Config::editor_tab_width, tab_width>("tabWidth"),
    ConfigKeyEntry{"autoSave", &parse_auto_save,
                   &write_choice<&Config::editor_auto_save, auto_save_choice>},
    bool_row<&Config::editor_hot_exit>("hotExit"),
    bool_row<&Config::editor_confirm_close>("confirmClose"),
    bool_row<&Config::editor_quit_on_last_window_close>("quitOnLastWindowClose"),
    bool_row<&Config::editor_close_when_empty>("closeWhenEmpty"),
    bool_row<&Config::editor_restore_folder>("restoreFolder"),
    bool_row<&Config::editor_new_file_on_startup>("newFileOnStartup"),
    text_row<&Config::editor_default_language>("defaultLanguage"),
    ConfigKeyEntry{"extensionLanguages", &parse_extension_languages,
                   &write_map<&Config::editor_extension_languages>},
    bool_row<&Config::editor_detect_language_on_paste>("detectLanguageOnPaste"),
    bool_row<&Config::editor_open_folder_in_new_window>("openFolderInNewWindow"),
    choice_row<&Config::editor_drop_folder, drop_folder>("dropFolder"),
    choice_row<&Config::editor_find_in_files, find_in_files>("findInFiles"),
    bool_row<&Config::editor_sticky_scroll>("stickyScroll"),
    bool_row<&Config::editor_drag_and_drop>("dragAndDrop"),
    bool_row<&Config::editor_auto_pair_brackets>("autoPairBrackets"),
    bool_row<&Config::editor_auto_pair_quotes>("autoPairQuotes"),
    bool_row<&Config::editor_auto_pair_cjk>("autoPairCjk"),
    bool_row<&Config::editor_word_wrap>("wordWrap"),
    bool_row<&Config::editor_align_columns>("alignColumns"),
    bool_row<&Config::editor_whole_lines>("wholeLines"),
    bool_row<&Config::editor_minimap>("minimap"),
    bool_row<&Config::editor_mark_unsaved_changes>("markUnsavedChanges"),
    bool_row<&Config::editor_render_line_endings>("renderLineEndings"),
    ConfigKeyEntry{"bracketPairGuides", &parse_guides<&Config::editor_bracket_pair_guides>,
                   &write_guides<&Config::editor_bracket_pair_guides>},
    ConfigKeyEntry{"bracketPairGuidesHorizontal",
                   &parse_guides<&Config::editor_bracket_pair_guides_horizontal>,
                   &write_guides<&Config::editor_bracket_pair_guides_horizontal>},
    bool_row<&Config::editor_highlight_active_bracket_pair>("highlightActiveBracketPair"),
    bool_row<&Config::editor_smooth_scrolling>("smoothScrolling"),
    choice_row<&Config::editor_smooth_caret_movement, smooth_caret>("smoothCaretMovement"),
    bool_row<&Config::editor_outline>("outline"),
    choice_row<&Config::editor_outline_position, outline_position>("outlinePosition"),
    choice_row<&Config::editor_render_whitespace, render_whitespace>("renderWhitespace"),
    choice_row<&Config::editor_cursor_style, cursor_style>("cursorStyle"),
    bool_row<&Config::editor_cursor_blinking>("cursorBlinking"),
    bool_row<&Config::editor_diff_inline>("diffInline"),
    bool_row<&Config::editor_diff_collapse_unchanged>("diffCollapseUnchanged"),
    bool_row<&Config::editor_line_numbers>("lineNumbers"),
    bool_row<&Config::editor_status_bar>("statusBar"),
    bool_row<&Config::editor_breadcrumbs>("breadcrumbs"),
    bool_row<&Config::editor_full_tab_names>("fullTabNames"),
    bool_row<&Config::editor_close_tab_on_double_click>("closeTabOnDoubleClick"),
    bool_row<&Config::editor_new_file_on_double_click>("newFileOnDoubleClick"),
    bool_row<&Config::editor_restore_window>("restoreWindow"),
};

// Some names repeat those of the editor section, such as font, size and fontWeight. That is no
// conflict, because a name is looked up within its own section and fills a separate field.
constexpr std::array ui_keys = {
    text_row<&Config::ui_font>("font"),
    bool_row<&Config::ui_animations>("animations"),
    number_row<&Config::ui_size, ui_font_size>("size"),
    rounded_row<&Config::ui_zoom, zoom>("zoom"),
    rounded_row<&Config::ui_font_weight, font_weight>("fontWeight"),
    text_row<&Config::ui_background_image>("backgroundImage"),
    number_row<&Config::ui_background_opacity, background_opacity>("backgroundOpacity"),
    choice_row<&Config::ui_background_fit, background_fit>("backgroundFit"),
    choice_row<&Config::ui_title_bar_style, title_bar_style>("titleBarStyle"),
};

// Every row here comes from a builder, so adding a switch takes a Config field and one line.
constexpr std::array tree_keys = {
    bool_row<&Config::tree_confirm_drag_and_drop>("confirmDragAndDrop"),
    bool_row<&Config::tree_compact_folders>("compactFolders"),
    bool_row<&Config::tree_preview_on_click>("previewOnClick"),
    bool_row<&Config::tree_auto_reveal>("autoReveal"),
    bool_row<&Config::tree_show_details>("showDetails"),
    choice_row<&Config::tree_sort_order, sort_order>("sortOrder"),
};

// size uses the same range as the editor's size, while font, lineNumbers and outline fill markdown
// fields of their own and do not follow the editor settings of the same name.
constexpr std::array markdown_keys = {
    choice_row<&Config::markdown_split_preview_position, split_preview>("splitPreviewPosition"),
    bool_row<&Config::markdown_remote_images>("remoteImages"),
    text_row<&Config::markdown_font>("font"),
    number_row<&Config::markdown_size, font_size>("size"),
    bool_row<&Config::markdown_line_numbers>("lineNumbers"),
    bool_row<&Config::markdown_strict_line_breaks>("strictLineBreaks"),
    bool_row<&Config::markdown_outline>("outline"),
    bool_row<&Config::markdown_drag>("drag"),
    bool_row<&Config::markdown_shortcuts>("shortcuts"),
    bool_row<&Config::markdown_focus_mode>("focusMode"),
    bool_row<&Config::markdown_typewriter_mode>("typewriterMode"),
    bool_row<&Config::markdown_selection_toolbar>("selectionToolbar"),
    text_row<&Config::markdown_image_folder>("imageFolder"),
    text_row<&Config::markdown_image_name>("imageName"),
    choice_row<&Config::markdown_text_width, text_width>("textWidth"),
};

constexpr std::array latex_keys = {
    text_row<&Config::latex_path>("path"),
    bool_row<&Config::latex_focus_mode>("focusMode"),
};

// A single row still deduces an array of one ConfigKeyEntry, so the section is built in the same
// way as the larger ones.
constexpr std::array update_keys = {
    bool_row<&Config::update_auto_check>("autoCheck"),
};

// The key external has its own parser but is written back by the plain writer, so any special
// treatment lies on the reading side alone. The range for size and the choices for cursorStyle are
// shared with the editor section.
constexpr std::array terminal_keys = {
    ConfigKeyEntry{"external", &parse_terminal_external, &write_plain<&Config::terminal_external>},
    bool_row<&Config::terminal_enabled>("enabled"),
    text_row<&Config::terminal_font>("font"),
    number_row<&Config::terminal_size, font_size>("size"),
    rounded_row<&Config::terminal_font_weight, font_weight>("fontWeight"),
    choice_row<&Config::terminal_cursor_style, cursor_style>("cursorStyle"),
    bool_row<&Config::terminal_cursor_blinking>("cursorBlinking"),
    text_row<&Config::terminal_shell>("shell"),
    bool_row<&Config::terminal_shell_integration>("shellIntegration"),
    bool_row<&Config::terminal_confirm_close>("confirmClose"),
    bool_row<&Config::terminal_restore_output>("restoreOutput"),
    bool_row<&Config::terminal_prompt>("prompt"),
    bool_row<&Config::terminal_copy_on_select>("copyOnSelect"),
    choice_row<&Config::terminal_right_click, right_click>("rightClick"),
    bool_row<&Config::terminal_bold_is_bright>("boldIsBright"),
    bool_row<&Config::terminal_vertical_tabs>("verticalTabs"),
    bool_row<&Config::terminal_application_priority>("applicationPriority"),
    choice_row<&Config::terminal_position, terminal_position>("position"),
    rounded_row<&Config::terminal_scrollback, scrollback>("scrollback"),
    number_row<&Config::terminal_minimum_contrast, contrast>("minimumContrast"),
    choice_row<&Config::terminal_option_as_meta, option_as_meta>("optionAsMeta"),
};

// handleKeys and keys have a parser and a writer of their own, and the two must agree: what the
// writer produces has to parse back to the same field, or a saved setting would change on the next
// read. leader needs that care on the reading side only.
constexpr std::array vim_keys = {
    bool_row<&Config::vim_enabled>("enabled"),
    choice_row<&Config::vim_clipboard, vim_clipboard>("clipboard"),
    bool_row<&Config::vim_ignore_case>("ignoreCase"),
    bool_row<&Config::vim_smart_case>("smartCase"),
    whole_row<&Config::vim_scroll_off, scroll_off>("scrollOff"),
    ConfigKeyEntry{"handleKeys", &parse_vim_handle_keys, &write_vim_handle_keys},
    bool_row<&Config::vim_relative_number>("relativeNumber"),
    whole_row<&Config::vim_yank_highlight, yank_highlight>("yankHighlight"),
    whole_row<&Config::vim_timeout_len, timeout_len>("timeoutLen"),
    ConfigKeyEntry{"leader", &parse_vim_leader, &write_plain<&Config::vim_leader>},
    ConfigKeyEntry{"keys", &parse_vim_keys, &write_vim_keys},
};

// There is no systemProxy row although a git section may still contain that member.
// config_read_section redirects it to the network row, and does so only when the lookup in this
// table finds nothing, so a row of that name here would end the redirection.
constexpr std::array git_keys = {
    bool_row<&Config::git_enabled>("enabled"),
    bool_row<&Config::git_confirm_push>("confirmPush"),
    bool_row<&Config::git_remember_credentials>("rememberCredentials"),
    bool_row<&Config::git_trust_all_repositories>("trustAllRepositories"),
    bool_row<&Config::git_inline_blame>("inlineBlame"),
    bool_row<&Config::git_commit_history>("commitHistory"),
    bool_row<&Config::git_line_counts>("lineCounts"),
    bool_row<&Config::git_auto_fetch>("autoFetch"),
    ConfigKeyEntry{"forges", &parse_forges, &write_map<&Config::git_forges>},
    bool_row<&Config::git_staging_area>("stagingArea"),
    bool_row<&Config::git_combined_diff>("combinedDiff"),
    bool_row<&Config::git_generate_commit_message>("generateCommitMessage"),
    whole_row<&Config::git_repository_scan_depth, scan_depth>("repositoryScanDepth"),
    text_row<&Config::git_path>("path"),
    text_row<&Config::git_worktree_root>("worktreeRoot"),
    choice_row<&Config::git_open_worktree, open_worktree>("openWorktree"),
    choice_row<&Config::git_pull, pull>("pull"),
    choice_row<&Config::git_log_placement, log_placement>("logPlacement"),
    ConfigKeyEntry{"worktreeCopy", &parse_worktree_copy, &write_list<&Config::git_worktree_copy>},
};

// headers pairs its own parser with the shared map writer, while the other rows come from
// builders. The timeout row accepts its value against a range from 10 to 600.
constexpr std::array ai_keys = {
    text_row<&Config::ai_base_url>("baseUrl"),
    text_row<&Config::ai_api_key>("apiKey"),
    bool_row<&Config::ai_verify_certificate>("verifyCertificate"),
    choice_row<&Config::ai_protocol, ai_protocol>("protocol"),
    text_row<&Config::ai_model>("model"),
    whole_row<&Config::ai_timeout, ai_timeout>("timeout"),
    ConfigKeyEntry{"headers", &parse_ai_headers, &write_map<&Config::ai_headers>},
};

// systemProxy must stay the first row: config_read_section takes network_keys[0] for the old
// git.systemProxy member. With another row in front, that member would be parsed into the wrong
// field, and the compiler would not notice.
constexpr std::array network_keys = {
    bool_row<&Config::network_system_proxy>("systemProxy"),
    ConfigKeyEntry{"proxy", &parse_proxy, &write_plain<&Config::network_proxy>},
};

// localFolders takes its own parser and the shared map writer; the two switches are ordinary bool
// rows.
constexpr std::array remote_keys = {
    bool_row<&Config::remote_enabled>("enabled"),
    bool_row<&Config::remote_remember_passwords>("rememberPasswords"),
    ConfigKeyEntry{"localFolders", &parse_local_folders, &write_map<&Config::remote_local_folders>},
};

// Neither key fits a row builder, because each has its own parser. keymap is still written by the
// plain writer, whereas shortcuts also needs a matching writer.
constexpr std::array keyboard_keys = {
    ConfigKeyEntry{"keymap", &parse_keymap, &write_plain<&Config::keyboard_keymap>},
    ConfigKeyEntry{"shortcuts", &parse_shortcuts, &write_shortcuts},
};

// commands and fixCommands use the same two templates with different fields. The field appears in
// both the parse and the write argument, and the two must name the same one; a mismatch would
// compile and save one map under the other's key.
constexpr std::array format_keys = {
    bool_row<&Config::format_on_save>("onSave"),
    ConfigKeyEntry{"onSaveExclude", &parse_on_save_exclude,
                   &write_list<&Config::format_on_save_exclude>},
    ConfigKeyEntry{"commands", &parse_command_map<&Config::format_commands>,
                   &write_map<&Config::format_commands>},
    bool_row<&Config::format_fix_on_save>("fixOnSave"),
    ConfigKeyEntry{"fixCommands", &parse_command_map<&Config::format_fix_commands>,
                   &write_map<&Config::format_fix_commands>},
};

// trimTrailingWhitespace and insertFinalNewline are plain switches; exclude has both a parser and
// a writer of its own, which have to stay in step.
constexpr std::array files_keys = {
    bool_row<&Config::files_trim_trailing_whitespace>("trimTrailingWhitespace"),
    bool_row<&Config::files_insert_final_newline>("insertFinalNewline"),
    ConfigKeyEntry{"exclude", &parse_files_exclude, &write_files_exclude},
};

// The fourth value of the quorvHints row is its alias. find_config_key accepts either spelling, so
// both fill lsp_quorv_hints; if a section holds both, both are parsed into that one field in the
// order the members are visited.
constexpr std::array lsp_keys = {
    bool_row<&Config::lsp_enabled>("enabled"),
    bool_row<&Config::lsp_auto_start>("autoStart"),
    // The inlay-hint switch was first spelled inlayHints; files that still say so keep working.
    ConfigKeyEntry{"quorvHints", &parse_bool<&Config::lsp_quorv_hints>,
                   &write_plain<&Config::lsp_quorv_hints>, "inlayHints"},
    ConfigKeyEntry{"commands", &parse_lsp_commands, &write_lsp_commands},
    ConfigKeyEntry{"servers", &parse_lsp_servers, &write_lsp_servers},
};

// The order has an effect on reading: git must come before network, so that network.systemProxy is
// parsed after an old git.systemProxy and overwrites it. With git holding false and network
// holding true, the record ends up with true, wherever the two sections stand in the file. A full
// rewrite also lays out the sections in this order. A new key array has no effect until it is
// listed here.
constexpr std::array sections = {
    ConfigSection{"editor", editor_keys},     ConfigSection{"ui", ui_keys},
    ConfigSection{"tree", tree_keys},         ConfigSection{"markdown", markdown_keys},
    ConfigSection{"latex", latex_keys},       ConfigSection{"update", update_keys},
    ConfigSection{"terminal", terminal_keys}, ConfigSection{"vim", vim_keys},
    ConfigSection{"git", git_keys},           ConfigSection{"ai", ai_keys},
    ConfigSection{"network", network_keys},   ConfigSection{"remote", remote_keys},
    ConfigSection{"keyboard", keyboard_keys}, ConfigSection{"format", format_keys},
    ConfigSection{"files", files_keys},       ConfigSection{"lsp", lsp_keys},
};

// These members sit directly in the root object. The reader and config_root_key_known compare them
// by name alone, so an alias given to one of these rows would not be recognised, unlike an alias
// within a section.
constexpr std::array root_keys = {
    ConfigKeyEntry{"theme", &parse_theme, &write_choice<&Config::theme, theme_choice>},
    text_row<&Config::light_theme>("lightTheme"),
    text_row<&Config::dark_theme>("darkTheme"),
    ConfigKeyEntry{"language", &parse_language, &write_choice<&Config::language, language_choice>},
};

} // namespace

// The span refers to a constant table with static storage, so callers may keep it, and pointers to
// its elements, for the life of the program.
std::span<const ConfigSection> config_sections()
{
    return sections;
}

// Kept apart from the sections because these rows have no section prefix in their setting names.
// The span stays valid for as long as the program runs.
std::span<const ConfigKeyEntry> config_root_keys()
{
    return root_keys;
}

// Returns a pointer into the static table, or null for an unknown name. The comparison is exact
// and case-sensitive, so "tabwidth" does not find tabWidth. A result found through the alias is
// the same row as one found by name; a caller that needs the current spelling must take it from
// the row.
const ConfigKeyEntry* find_config_key(const ConfigSection& section, std::string_view name)
{
    // The check for an empty alias matters for a member whose name is the empty string: without
    // it, that name would equal the unset alias of the first row and be parsed as that setting.
    for (const ConfigKeyEntry& key : section.keys)
        if (key.name == name || (!key.alias.empty() && key.alias == name))
            return &key;
    return nullptr;
}

// Matches section names only; a top-level key such as "theme" gives null. The pointer refers to
// the static table and needs no release.
const ConfigSection* find_config_section(std::string_view name)
{
    for (const ConfigSection& section : sections)
        if (section.name == name)
            return &section;
    return nullptr;
}

// Decides for the JSON parser which root members are built and which are merely checked and listed
// as skipped. It has to accept every name that config_read_file looks up afterwards; a name
// missing here would be reported as unknown and its value never reach the record. "editor" and
// "theme" pass, "futureSection" does not.
bool config_root_key_known(std::string_view key)
{
    if (find_config_section(key) != nullptr)
        return true;
    for (const ConfigKeyEntry& row : root_keys)
        if (row.name == key)
            return true;
    return false;
}

// Reads the members one by one into target, adding to what is already there. A rejected or unknown
// member costs a message and leaves the others to be read.
void config_read_section(Config& target, const ConfigSection& section, const JsonValue& value,
                         const ConfigReadContext& context, ConfigMessages& messages)
{
    // A section such as "editor": 5 has no members to visit, so it yields one message naming the
    // section, and its settings stay as they were in target.
    const JsonValue::Object* members = value.find_object();
    if (members == nullptr) {
        messages.push_back(config_message("config-not-object", section.name));
        return;
    }
    // Walks the file's members rather than the table's rows, so unknown names turn up in the same
    // pass.
    for (const auto& [name, member] : *members) {
        // Builds the name shown in messages from the spelling in the file, not from the row. An
        // old "inlayHints" is therefore reported as lsp.inlayHints, which the user can find in the
        // text, and an old proxy switch as git.systemProxy.
        std::string setting(section.name);
        setting += '.';
        setting += name;
        const ConfigKeyEntry* key = find_config_key(section, name);
        // The proxy switch once lived in the git section; a network member read later wins.
        if (key == nullptr && section.name == "git" && name == "systemProxy")
            key = &network_keys[0];
        // The row's parse function writes the field and reports a bad value itself, so nothing is
        // returned here to check.
        if (key != nullptr)
            key->parse(target, member, setting, context, messages);
        else
            messages.push_back(Failure::message("config-unknown-key", {{"key", setting}}));
    }
}

// Returns a result for any input. If the bytes are not valid JSON or the root is not an object,
// the record is a default one with a single message; otherwise it holds the settings that could be
// read, and the messages describe the rest. Messages appear in the order of the steps: sections,
// top-level keys, then unknown root members.
ConfigReadResult config_read_file(std::string_view bytes, const ConfigReadContext& context)
{
    ConfigReadResult result;
    // Members the program does not know are checked but not built: a large one costs no tree.
    std::optional<JsonMembersParsed> parsed =
        json_parse_bytes_keeping(bytes, config_root_key_known);
    // Nothing is salvaged from a text that does not parse, so a syntax error in one section leaves
    // the settings of all sections unset.
    if (!parsed) {
        result.messages.push_back(Failure::message("config-invalid-json"));
        return result;
    }
    // Valid JSON may still be an array or a number at the root. It gets its own message, because
    // the text is well formed and only its shape is wrong.
    const JsonValue::Object* root = parsed->value.find_object();
    if (root == nullptr) {
        result.messages.push_back(Failure::message("config-root-not-object"));
        return result;
    }
    // Going by the table instead of the file makes the result independent of the order in which
    // the file lists its sections, which the proxy switch relies on. A section the file lacks is
    // passed over without a message.
    for (const ConfigSection& section : sections)
        if (const JsonValue* value = json_object_get(parsed->value, section.name))
            config_read_section(result.config, section, *value, context, result.messages);
    // For a root key the setting name is the bare row name, with no section in front.
    for (const ConfigKeyEntry& row : root_keys)
        if (const JsonValue* value = json_object_get(parsed->value, row.name))
            row.parse(result.config, *value, row.name, context, result.messages);
    // Each unknown name once, in byte order, as a map of the members would list them.
    std::sort(parsed->skipped.begin(), parsed->skipped.end());
    // std::unique drops equal neighbours only, which is why the sort has to come first. Skipped
    // names zeta, alpha, zeta become alpha, zeta, zeta and then alpha, zeta.
    parsed->skipped.erase(std::unique(parsed->skipped.begin(), parsed->skipped.end()),
                          parsed->skipped.end());
    // Uses the same message id as an unknown member inside a section, but the key has no prefix:
    // "futureSection" here, against "editor.myOwnThing" there.
    for (const std::string& name : parsed->skipped)
        result.messages.push_back(Failure::message("config-unknown-key", {{"key", name}}));
    return result;
}

} // namespace quorv::config
