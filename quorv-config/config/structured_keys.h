/*
 * Declares the readers and writers for settings whose JSON form is a list, a map or a value with
 * rules of its own, plus the name tables for settings with a fixed choice. Data goes in through a
 * parse function, which fills the Config and has the message list for reporting problems, since it
 * returns nothing. It comes back out through a write function, whose empty optional stands for no
 * JSON value.
 */
#pragma once

#include "quorv-config/config/rows.h"

#include <array>
#include <optional>
#include <string_view>

// Settings that need more than one typed value: lists, maps and the few rows with rules of
// their own. Each parse function has the shape of a key row.
namespace quorv::config::detail {

// Where a table like this is given to config_parse_choice, the result is a position, here 2 for
// "afterDelay". Reordering the names therefore changes what each one yields.
inline constexpr std::array<std::string_view, 3> auto_save_names = {"off", "onFocusChange",
                                                                    "afterDelay"};
inline constexpr ChoiceSpec auto_save_choice = {auto_save_names, "config-auto-save-invalid"};
inline constexpr std::array<std::string_view, 3> theme_names = {"auto", "dark", "light"};
inline constexpr ChoiceSpec theme_choice = {theme_names, "config-theme-invalid"};
inline constexpr std::array<std::string_view, 3> language_names = {"zh-CN", "en-US", "auto"};
inline constexpr ChoiceSpec language_choice = {language_names, "config-language-invalid"};
inline constexpr std::array<std::string_view, 4> vim_map_mode_names = {"normal", "visual", "insert",
                                                                       "operator"};

using ParseFn = void(Config&, const JsonValue&, std::string_view, const ConfigReadContext&,
                     ConfigMessages&);

ParseFn parse_rulers;
std::optional<JsonValue> write_rulers(const Config& config);
ParseFn parse_auto_save;
// Takes no Config and returns the mode instead, so the caller decides which field receives it.
std::optional<BracketGuideMode>
parse_bracket_guides(const JsonValue& value, std::string_view setting, ConfigMessages& messages);
std::optional<JsonValue> write_bracket_guides(std::optional<BracketGuideMode> mode);
ParseFn parse_extension_languages;
ParseFn parse_terminal_external;
ParseFn parse_vim_leader;
ParseFn parse_vim_handle_keys;
std::optional<JsonValue> write_vim_handle_keys(const Config& config);
ParseFn parse_vim_keys;
std::optional<JsonValue> write_vim_keys(const Config& config);
ParseFn parse_forges;
ParseFn parse_worktree_copy;
// Takes the list itself rather than a Config, so it isn't tied to one setting.
std::optional<JsonValue> write_text_list(const std::vector<std::string>& list);
ParseFn parse_ai_headers;
ParseFn parse_proxy;
ParseFn parse_theme;
ParseFn parse_language;
ParseFn parse_lsp_commands;
std::optional<JsonValue> write_lsp_commands(const Config& config);
ParseFn parse_lsp_servers;
std::optional<JsonValue> write_lsp_servers(const Config& config);
ParseFn parse_files_exclude;
std::optional<JsonValue> write_files_exclude(const Config& config);
ParseFn parse_on_save_exclude;
// The caller names the map to fill, unlike the ParseFn functions, which receive the whole Config.
void parse_language_command_map(TextMap& map, const JsonValue& value, std::string_view setting,
                                const ConfigReadContext& context, ConfigMessages& messages);
ParseFn parse_keymap;
ParseFn parse_shortcuts;
std::optional<JsonValue> write_shortcuts(const Config& config);
ParseFn parse_local_folders;

} // namespace quorv::config::detail
