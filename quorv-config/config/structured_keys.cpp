#include "quorv-config/config/structured_keys.h"

#include "quorv-backend/target.h"
#include "quorv-config/config/proxy_check.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cmath>

namespace quorv::config::detail {
namespace {

std::string member_name(std::string_view setting, std::string_view member)
{
    std::string name(setting);
    name += '.';
    name += member;
    return name;
}

bool has_visible_char(std::string_view text)
{
    return !config_trim(text).empty();
}

} // namespace

void parse_rulers(Config& target, const JsonValue& value, std::string_view setting,
                  const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    constexpr double max_column = 1000;
    const JsonValue::Array* items = value.find_array();
    if (items == nullptr) {
        messages.push_back(config_message("config-not-array", setting));
        return;
    }
    for (const JsonValue& item : *items) {
        const double* number = item.find_number();
        if (number != nullptr && std::trunc(*number) == *number && *number >= 1 &&
            *number <= max_column) {
            const auto column = static_cast<std::uint64_t>(*number);
            if (std::find(target.editor_rulers.begin(), target.editor_rulers.end(), column) ==
                target.editor_rulers.end())
                target.editor_rulers.push_back(column);
            continue;
        }
        messages.push_back(Failure::message(
            "config-item-not-column",
            {{"name", std::string(setting)}, {"max", static_cast<std::int64_t>(max_column)}}));
    }
}

std::optional<JsonValue> write_rulers(const Config& config)
{
    if (config.editor_rulers.empty())
        return std::nullopt;
    JsonValue::Array items;
    for (std::uint64_t column : config.editor_rulers)
        items.emplace_back(double(column));
    return JsonValue(std::move(items));
}

void parse_auto_save(Config& target, const JsonValue& value, std::string_view setting,
                     const ConfigReadContext& context, ConfigMessages& messages)
{
    if (const bool* flag = value.find_bool()) {
        target.editor_auto_save = *flag ? AutoSaveMode::OnFocusChange : AutoSaveMode::Off;
        return;
    }
    parse_choice<&Config::editor_auto_save, auto_save_choice>(target, value, setting, context,
                                                              messages);
}

std::optional<BracketGuideMode>
parse_bracket_guides(const JsonValue& value, std::string_view setting, ConfigMessages& messages)
{
    if (const bool* flag = value.find_bool())
        return *flag ? BracketGuideMode::On : BracketGuideMode::Off;
    if (const std::string* text = value.find_string(); text != nullptr && *text == "active")
        return BracketGuideMode::Active;
    messages.push_back(config_message("config-bracket-guides-invalid", setting));
    return std::nullopt;
}

std::optional<JsonValue> write_bracket_guides(std::optional<BracketGuideMode> mode)
{
    if (!mode)
        return std::nullopt;
    switch (*mode) {
    case BracketGuideMode::Off:
        return JsonValue(false);
    case BracketGuideMode::On:
        return JsonValue(true);
    case BracketGuideMode::Active:
        break;
    }
    return JsonValue("active");
}

void parse_extension_languages(Config& target, const JsonValue& value, std::string_view setting,
                               const ConfigReadContext& context, ConfigMessages& messages)
{
    const JsonValue::Object* members = value.find_object();
    if (members == nullptr) {
        messages.push_back(config_message("config-not-object", setting));
        return;
    }
    for (const auto& [name, language] : *members) {
        std::string_view extension = config_trim(name);
        while (!extension.empty() && extension.front() == '.')
            extension.remove_prefix(1);
        const std::string normalised = core::ascii_lower(extension);
        if (normalised.empty() || normalised.find_first_of("\\./") != std::string::npos) {
            messages.push_back(Failure::message(
                "config-invalid-extension", {{"name", std::string(setting)}, {"extension", name}}));
            continue;
        }
        const std::string* text = language.find_string();
        if (text == nullptr) {
            messages.push_back(config_message("config-not-string", member_name(setting, name)));
            continue;
        }
        if (std::optional<std::string> id =
                config_parse_language_key(*text, setting, context, messages))
            target.editor_extension_languages[normalised] = std::move(*id);
    }
}

void parse_terminal_external(Config& target, const JsonValue& value, std::string_view setting,
                             const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    const std::string* text = value.find_string();
    if (text == nullptr) {
        messages.push_back(config_message("config-not-string", setting));
        return;
    }
    if (std::string_view trimmed = config_trim(*text); !trimmed.empty())
        target.terminal_external = std::string(trimmed);
}

void parse_vim_leader(Config& target, const JsonValue& value, std::string_view setting,
                      const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    const std::string* text = value.find_string();
    if (text == nullptr || text->empty()) {
        messages.push_back(config_message("config-vim-leader-invalid", setting));
        return;
    }
    target.vim_leader = *text;
}

void parse_vim_handle_keys(Config& target, const JsonValue& value, std::string_view setting,
                           const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    target.vim_handle_keys.clear();
    const JsonValue::Object* members = value.find_object();
    if (members == nullptr) {
        messages.push_back(config_message("config-vim-handle-keys-invalid", setting));
        return;
    }
    for (const auto& [name, owner] : *members) {
        std::string key = core::unicode_to_lower(config_trim(name));
        const std::string* text = owner.find_string();
        if (text != nullptr && (*text == "vim" || *text == "app")) {
            target.vim_handle_keys.push_back({std::move(key), *text == "vim"});
            continue;
        }
        messages.push_back(
            config_message("config-vim-handle-keys-invalid", member_name(setting, key)));
    }
    std::stable_sort(target.vim_handle_keys.begin(), target.vim_handle_keys.end(),
                     [](const VimKeyOwner& a, const VimKeyOwner& b) {
                         if (a.key != b.key)
                             return a.key < b.key;
                         return !a.vim && b.vim;
                     });
}

std::optional<JsonValue> write_vim_handle_keys(const Config& config)
{
    if (config.vim_handle_keys.empty())
        return std::nullopt;
    JsonValue::Object members;
    for (const VimKeyOwner& owner : config.vim_handle_keys)
        members.insert_or_assign(owner.key, JsonValue(owner.vim ? "vim" : "app"));
    return JsonValue(std::move(members));
}

void parse_vim_keys(Config& target, const JsonValue& value, std::string_view setting,
                    const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    target.vim_keys.clear();
    const JsonValue::Array* items = value.find_array();
    if (items == nullptr) {
        messages.push_back(config_message("config-vim-keys-invalid", setting));
        return;
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
        const JsonValue& item = (*items)[i];
        const JsonValue* mode = json_object_get(item, "mode");
        const JsonValue* keys = json_object_get(item, "keys");
        const JsonValue* to = json_object_get(item, "to");
        const std::string* mode_text = mode != nullptr ? mode->find_string() : nullptr;
        const std::string* keys_text = keys != nullptr ? keys->find_string() : nullptr;
        const std::string* to_text = to != nullptr ? to->find_string() : nullptr;
        std::optional<std::size_t> mode_index;
        if (mode_text != nullptr)
            for (std::size_t m = 0; m < vim_map_mode_names.size(); ++m)
                if (*mode_text == vim_map_mode_names[m])
                    mode_index = m;
        if (mode_index && keys_text != nullptr && !keys_text->empty() && to_text != nullptr &&
            !to_text->empty()) {
            target.vim_keys.push_back({*keys_text, *to_text, static_cast<VimMapMode>(*mode_index)});
            continue;
        }
        std::string name(setting);
        name += '[';
        name += std::to_string(i);
        name += ']';
        messages.push_back(config_message("config-vim-keys-invalid", name));
    }
}

std::optional<JsonValue> write_vim_keys(const Config& config)
{
    if (config.vim_keys.empty())
        return std::nullopt;
    JsonValue::Array items;
    for (const VimKeyMapping& mapping : config.vim_keys) {
        JsonValue::Object members;
        members.emplace("keys", JsonValue(mapping.keys));
        members.emplace("mode",
                        JsonValue(vim_map_mode_names[static_cast<std::size_t>(mapping.mode)]));
        members.emplace("to", JsonValue(mapping.to));
        items.emplace_back(std::move(members));
    }
    return JsonValue(std::move(items));
}

void parse_forges(Config& target, const JsonValue& value, std::string_view setting,
                  const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    constexpr std::array<std::string_view, 5> kinds = {"github", "gitlab", "bitbucket", "gitea",
                                                       "forgejo"};
    const JsonValue::Object* members = value.find_object();
    if (members == nullptr) {
        messages.push_back(config_message("config-not-object", setting));
        return;
    }
    for (const auto& [host, kind] : *members) {
        if (const std::string* text = kind.find_string()) {
            std::string lowered = core::ascii_lower(*text);
            if (std::find(kinds.begin(), kinds.end(), lowered) != kinds.end()) {
                target.git_forges[core::ascii_lower(config_trim(host))] = std::move(lowered);
                continue;
            }
        }
        messages.push_back(config_message("config-forge-invalid", member_name(setting, host)));
    }
}

void parse_worktree_copy(Config& target, const JsonValue& value, std::string_view setting,
                         const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    const JsonValue::Array* items = value.find_array();
    if (items == nullptr) {
        messages.push_back(config_message("config-not-array", setting));
        return;
    }
    for (const JsonValue& item : *items) {
        const std::string* text = item.find_string();
        if (text != nullptr && has_visible_char(*text))
            target.git_worktree_copy.push_back(*text);
        else
            messages.push_back(config_message("config-item-not-non-empty-string", setting));
    }
}

std::optional<JsonValue> write_text_list(const std::vector<std::string>& list)
{
    if (list.empty())
        return std::nullopt;
    JsonValue::Array items;
    for (const std::string& text : list)
        items.emplace_back(text);
    return JsonValue(std::move(items));
}

void parse_ai_headers(Config& target, const JsonValue& value, std::string_view setting,
                      const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    const JsonValue::Object* members = value.find_object();
    if (members == nullptr) {
        messages.push_back(config_message("config-not-object", setting));
        return;
    }
    for (const auto& [name, header] : *members) {
        if (const std::string* text = header.find_string()) {
            const std::string_view trimmed = config_trim(*text);
            if (http_header_valid(name, trimmed)) {
                target.ai_headers[name] = std::string(trimmed);
                continue;
            }
        }
        // The message names the header only: its value may be a credential.
        messages.push_back(config_message("config-ai-header-invalid", member_name(setting, name)));
    }
}

void parse_proxy(Config& target, const JsonValue& value, std::string_view setting,
                 const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    const std::string* text = value.find_string();
    if (text == nullptr) {
        messages.push_back(config_message("config-not-string", setting));
        return;
    }
    if (!text->empty() && !proxy_url_normalize(*text))
        messages.push_back(config_message("config-proxy-invalid", setting));
    // Kept even when unusable, so the user can correct it where it was written.
    target.network_proxy = *text;
}

void parse_theme(Config& target, const JsonValue& value, std::string_view setting,
                 const ConfigReadContext& context, ConfigMessages& messages)
{
    parse_choice<&Config::theme, theme_choice>(target, value, setting, context, messages);
}

void parse_language(Config& target, const JsonValue& value, std::string_view setting,
                    const ConfigReadContext& context, ConfigMessages& messages)
{
    parse_choice<&Config::language, language_choice>(target, value, setting, context, messages);
}

void parse_lsp_commands(Config& target, const JsonValue& value, std::string_view setting,
                        const ConfigReadContext& context, ConfigMessages& messages)
{
    const JsonValue::Object* members = value.find_object();
    if (members == nullptr) {
        messages.push_back(config_message("config-not-object", setting));
        return;
    }
    for (const auto& [name, commands] : *members) {
        std::optional<std::string> id = config_parse_language_key(name, setting, context, messages);
        if (!id)
            continue;
        const std::string member = member_name(setting, name);
        std::vector<const JsonValue*> elements;
        if (commands.find_string() != nullptr) {
            elements.push_back(&commands);
        } else if (const JsonValue::Array* items = commands.find_array()) {
            for (const JsonValue& item : *items)
                elements.push_back(&item);
        } else {
            messages.push_back(config_message("config-not-string-or-array", member));
            continue;
        }
        std::vector<std::string> list;
        for (const JsonValue* element : elements) {
            const std::string* text = element->find_string();
            if (text == nullptr) {
                messages.push_back(config_message("config-item-not-string", member));
                continue;
            }
            const std::string_view trimmed = config_trim(*text);
            if (!trimmed.empty() && std::find(list.begin(), list.end(), trimmed) == list.end())
                list.emplace_back(trimmed);
        }
        if (list.empty())
            continue;
        const bool replaced = target.lsp_commands.contains(*id);
        target.lsp_commands[*id] = std::move(list);
        if (replaced)
            messages.push_back(Failure::message(
                "config-duplicate-language", {{"name", std::string(setting)}, {"language", name}}));
    }
}

std::optional<JsonValue> write_lsp_commands(const Config& config)
{
    if (config.lsp_commands.empty())
        return std::nullopt;
    JsonValue::Object members;
    for (const auto& [id, list] : config.lsp_commands) {
        if (list.size() == 1)
            members.emplace(id, JsonValue(list.front()));
        else
            members.emplace(id, *write_text_list(list));
    }
    return JsonValue(std::move(members));
}

void parse_lsp_servers(Config& target, const JsonValue& value, std::string_view setting,
                       const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    const JsonValue::Object* members = value.find_object();
    if (members == nullptr) {
        messages.push_back(config_message("config-not-object", setting));
        return;
    }
    for (const auto& [server, body] : *members) {
        const std::string server_name = member_name(setting, server);
        const JsonValue::Object* fields = body.find_object();
        if (fields == nullptr || config_trim(server).empty()) {
            messages.push_back(config_message("config-not-object", server_name));
            continue;
        }
        LspServerSettings entry;
        for (const auto& [key, field] : *fields) {
            const std::string field_name = member_name(server_name, key);
            if (key == "env") {
                const JsonValue::Object* pairs = field.find_object();
                bool all_strings = pairs != nullptr;
                if (pairs != nullptr)
                    for (const auto& [variable, text] : *pairs)
                        all_strings = all_strings && text.find_string() != nullptr;
                if (!all_strings) {
                    messages.push_back(config_message("config-not-string-map", field_name));
                    continue;
                }
                for (const auto& [variable, text] : *pairs)
                    entry.env[variable] = *text.find_string();
            } else if (key == "initializationOptions") {
                entry.initialization_options = field;
            } else if (key == "settings") {
                if (field.find_object() != nullptr)
                    entry.settings = field;
                else
                    messages.push_back(config_message("config-not-object", field_name));
            } else {
                messages.push_back(Failure::message("config-unknown-key", {{"key", field_name}}));
            }
        }
        target.lsp_servers[server] = std::move(entry);
    }
}

std::optional<JsonValue> write_lsp_servers(const Config& config)
{
    if (config.lsp_servers.empty())
        return std::nullopt;
    JsonValue::Object members;
    for (const auto& [server, entry] : config.lsp_servers) {
        JsonValue::Object fields;
        if (std::optional<JsonValue> env = config_write_text_map(entry.env))
            fields.emplace("env", std::move(*env));
        if (entry.initialization_options)
            fields.emplace("initializationOptions", *entry.initialization_options);
        if (entry.settings)
            fields.emplace("settings", *entry.settings);
        members.emplace(server, JsonValue(std::move(fields)));
    }
    return JsonValue(std::move(members));
}

void parse_files_exclude(Config& target, const JsonValue& value, std::string_view setting,
                         const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    const JsonValue::Array* items = value.find_array();
    if (items == nullptr) {
        messages.push_back(config_message("config-not-array", setting));
        return;
    }
    std::vector<std::string> patterns;
    for (const JsonValue& item : *items) {
        if (const std::string* text = item.find_string())
            patterns.push_back(*text);
        else
            messages.push_back(config_message("config-item-not-string", setting));
    }
    target.files_exclude = std::move(patterns);
}

std::optional<JsonValue> write_files_exclude(const Config& config)
{
    if (!config.files_exclude)
        return std::nullopt;
    JsonValue::Array items;
    for (const std::string& text : *config.files_exclude)
        items.emplace_back(text);
    return JsonValue(std::move(items));
}

void parse_on_save_exclude(Config& target, const JsonValue& value, std::string_view setting,
                           const ConfigReadContext& context, ConfigMessages& messages)
{
    const JsonValue::Array* items = value.find_array();
    if (items == nullptr) {
        messages.push_back(config_message("config-not-array", setting));
        return;
    }
    std::vector<std::string>& list = target.format_on_save_exclude;
    for (const JsonValue& item : *items) {
        const std::string* text = item.find_string();
        if (text == nullptr) {
            messages.push_back(config_message("config-item-not-string", setting));
            continue;
        }
        std::optional<std::string> id =
            config_parse_language_key(*text, setting, context, messages);
        if (id && std::find(list.begin(), list.end(), *id) == list.end())
            list.push_back(std::move(*id));
    }
}

void parse_language_command_map(TextMap& map, const JsonValue& value, std::string_view setting,
                                const ConfigReadContext& context, ConfigMessages& messages)
{
    const JsonValue::Object* members = value.find_object();
    if (members == nullptr) {
        messages.push_back(config_message("config-not-object", setting));
        return;
    }
    for (const auto& [name, command] : *members) {
        std::optional<std::string> id = config_parse_language_key(name, setting, context, messages);
        if (!id)
            continue;
        const std::string* text = command.find_string();
        if (text == nullptr) {
            messages.push_back(config_message("config-not-string", member_name(setting, name)));
            continue;
        }
        const std::string_view trimmed = config_trim(*text);
        if (trimmed.empty())
            continue;
        const bool replaced = map.contains(*id);
        map[*id] = std::string(trimmed);
        if (replaced)
            messages.push_back(Failure::message(
                "config-duplicate-language", {{"name", std::string(setting)}, {"language", name}}));
    }
}

void parse_keymap(Config& target, const JsonValue& value, std::string_view setting,
                  const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    const std::string* text = value.find_string();
    if (text != nullptr && (*text == "idea" || *text == "vscode" || *text == "eclipse")) {
        target.keyboard_keymap = *text;
        return;
    }
    messages.push_back(config_message("config-keymap-invalid", setting));
}

void parse_shortcuts(Config& target, const JsonValue& value, std::string_view setting,
                     const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    TextListMap shortcuts;
    bool valid = value.find_object() != nullptr;
    if (valid) {
        for (const auto& [command, keys] : *value.find_object()) {
            const JsonValue::Array* items = keys.find_array();
            valid = items != nullptr;
            if (!valid)
                break;
            std::vector<std::string>& list = shortcuts[command];
            for (const JsonValue& item : *items) {
                const std::string* text = item.find_string();
                valid = text != nullptr;
                if (!valid)
                    break;
                list.push_back(*text);
            }
            if (!valid)
                break;
        }
    }
    if (!valid) {
        messages.push_back(config_message("config-shortcuts-invalid", setting));
        return;
    }
    target.keyboard_shortcuts = std::move(shortcuts);
}

std::optional<JsonValue> write_shortcuts(const Config& config)
{
    if (config.keyboard_shortcuts.empty())
        return std::nullopt;
    JsonValue::Object members;
    for (const auto& [command, keys] : config.keyboard_shortcuts) {
        JsonValue::Array items;
        for (const std::string& key : keys)
            items.emplace_back(key);
        members.emplace(command, JsonValue(std::move(items)));
    }
    return JsonValue(std::move(members));
}

void parse_local_folders(Config& target, const JsonValue& value, std::string_view setting,
                         const ConfigReadContext& /*context*/, ConfigMessages& messages)
{
    const JsonValue::Object* members = value.find_object();
    if (members == nullptr) {
        messages.push_back(config_message("config-not-object", setting));
        return;
    }
    for (const auto& [name, folder] : *members) {
        const std::string member = member_name(setting, name);
        const std::string* text = folder.find_string();
        if (text == nullptr) {
            messages.push_back(config_message("config-not-string", member));
            continue;
        }
        const std::string_view local = config_trim(*text);
        if (local.empty())
            continue;
        const std::string_view key = config_trim(name);
        const std::size_t split = key.find(":/");
        std::optional<backend::RemoteTarget> remote;
        if (split != std::string_view::npos)
            remote = backend::parse_remote_target(key.substr(0, split));
        if (!remote) {
            messages.push_back(config_message("config-remote-folder-invalid", member));
            continue;
        }
        std::vector<std::string_view> parts;
        std::string_view rest = key.substr(split + 1);
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view part = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
        std::string normalised = remote->text();
        normalised += ":/";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                normalised += '/';
            normalised += parts[i];
        }
        if (target.remote_local_folders.contains(normalised)) {
            messages.push_back(config_message("config-remote-folder-duplicate", member));
            continue;
        }
        target.remote_local_folders.emplace(std::move(normalised), std::string(local));
    }
}

} // namespace quorv::config::detail
