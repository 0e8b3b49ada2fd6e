/*
 * Converts shortcuts between the configuration's text map and the typed list the keymap is built
 * from, and reports entries that cannot be used. keymap_apply_config runs the whole path: parse,
 * choose the preset, build the keymap, hand back the messages. Parsing and later changes both go
 * through user_shortcuts_set, which keeps one entry per command in command order.
 */
#include "quorv-app/commands/user_shortcuts.h"

#include "quorv-app/commands/command_table.h"
#include "quorv-i18n/localization.h"

#include <algorithm>

namespace quorv::app {
namespace {

std::size_t order_of(CommandId command)
{
    // Commands outside the order (only NewEditorTerminal) sort last; the parser never yields
    // them, but a caller might.
    return command_order_position(command).value_or(command_count);
}

} // namespace

ShortcutsParse shortcuts_config_parse(const config::TextListMap& map)
{
    ShortcutsParse parsed;
    for (const auto& [name, texts] : map) {
        std::optional<CommandId> command = command_by_config_name(name);
        if (!command) {
            // An unknown name drops its whole entry, and the keys listed under it are not checked.
            parsed.messages.push_back(
                Failure::message("config-shortcut-unknown-command", {{"name", name}}));
            continue;
        }
        std::vector<KeySequence> keys;
        for (const std::string& text : texts) {
            std::optional<KeySequence> sequence = key_sequence_parse(text);
            if (!sequence) {
                parsed.messages.push_back(Failure::message("config-shortcut-invalid-key",
                                                           {{"name", name}, {"key", text}}));
                continue;
            }
            // Repeated keys are dropped without a message; the first occurrence sets the order.
            if (!key_sequence_list_contains(keys, *sequence))
                keys.push_back(*sequence);
        }
        // Reached with an empty key list too, which is how an entry unbinds its command.
        user_shortcuts_set(parsed.shortcuts, *command, std::move(keys));
    }
    return parsed;
}

void user_shortcuts_set(std::vector<UserShortcut>& shortcuts, CommandId command,
                        std::vector<KeySequence> keys)
{
    auto entry = std::find_if(shortcuts.begin(), shortcuts.end(),
                              [&](const UserShortcut& s) { return s.command == command; });
    if (entry != shortcuts.end()) {
        entry->keys = std::move(keys);
        return;
    }
    const std::size_t position = order_of(command);
    // Inserting before the first entry that sorts later keeps the list ordered without a sort,
    // provided it was ordered on entry.
    auto at = std::find_if(shortcuts.begin(), shortcuts.end(),
                           [&](const UserShortcut& s) { return order_of(s.command) > position; });
    shortcuts.insert(at, UserShortcut{command, std::move(keys)});
}

config::TextListMap shortcuts_to_config(std::span<const UserShortcut> shortcuts)
{
    config::TextListMap map;
    for (const UserShortcut& shortcut : shortcuts) {
        std::vector<std::string>& texts = map[command_config_name(shortcut.command)];
        // If the list names a command twice, the later entry replaces the earlier keys instead of
        // adding to them.
        texts.clear();
        for (const KeySequence& keys : shortcut.keys)
            texts.push_back(key_sequence_text(keys));
    }
    return map;
}

KeymapPreset keymap_preset_from_config(const config::Config& config)
{
    // Without a configured name the Idea preset applies.
    if (!config.keyboard_keymap)
        return KeymapPreset::Idea;
    return keymap_preset_from_name(std::string_view(*config.keyboard_keymap));
}

std::vector<Failure> keymap_apply_config(const config::Config& config)
{
    ShortcutsParse parsed = shortcuts_config_parse(config.keyboard_shortcuts);
    keymap_build(keymap_preset_from_config(config), parsed.shortcuts);
    // Moving is explicit because a member of a local is not moved out by itself on return.
    return std::move(parsed.messages);
}

void print_shortcut_messages(std::span<const Failure> messages, std::FILE* out)
{
    for (const Failure& message : messages) {
        const std::string line = "quorv: " + i18n::format_failure_current(message) + "\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    // Flushing hands the lines on at once, even when the stream is buffered.
    std::fflush(out);
}

} // namespace quorv::app
