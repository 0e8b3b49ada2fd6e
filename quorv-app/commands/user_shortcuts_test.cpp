/*
 * Runs shortcuts through parsing, ordering, writing back and the installed keymap, with good and
 * bad entries mixed. Expected keys are built with the same key parser the code uses, so the tests
 * compare sequences and not spellings. The keymap test changes the current keymap, which other
 * code can read, and therefore ends by building a plain one again.
 */
#include "quorv-app/commands/user_shortcuts.h"

#include "quorv-app/commands/command_table.h"
#include "quorv-i18n/localization.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

KeySequence shortcut_keys(std::string_view text)
{
    // Text that does not parse gives an empty sequence, so a typing mistake in an expected value
    // shows up as a failed comparison.
    return key_sequence_parse(text).value_or(KeySequence{});
}

TEST(UserShortcuts, ParseKeepsWhatIsValid)
{
    // Each entry covers one case: a name in the wrong case, a repeated key with a bad one, a
    // command that may not be bound, a valid pair, an empty list, and a list with nothing valid.
    const config::TextListMap map = {
        {"QuickOpen", {"ctrl+p"}},
        {"find", {"ctrl+f", "ctrl+f", "bogus"}},
        {"newEditorTerminal", {"ctrl+n"}},
        {"quickOpen", {"ctrl+p", "ctrl+k p"}},
        {"showCommands", {}},
        {"gitPush", {"nonsense"}},
    };
    const ShortcutsParse parsed = shortcuts_config_parse(map);
    ASSERT_EQ(parsed.shortcuts.size(), 4u);
    // In command order: QuickOpen, ShowCommands, Find, GitPush.
    EXPECT_EQ(
        parsed.shortcuts[0],
        (UserShortcut{CommandId::QuickOpen, {shortcut_keys("ctrl+p"), shortcut_keys("ctrl+k p")}}));
    EXPECT_EQ(parsed.shortcuts[1], (UserShortcut{CommandId::ShowCommands, {}}));
    EXPECT_EQ(parsed.shortcuts[2], (UserShortcut{CommandId::Find, {shortcut_keys("ctrl+f")}}));
    // The one key of gitPush is invalid, yet the entry stays with no keys.
    EXPECT_EQ(parsed.shortcuts[3], (UserShortcut{CommandId::GitPush, {}}));

    ASSERT_EQ(parsed.messages.size(), 4u);
    // Messages follow the map's key order, not the order written above: QuickOpen, find, gitPush,
    // newEditorTerminal.
    EXPECT_EQ(parsed.messages[0].id(), "config-shortcut-unknown-command");
    EXPECT_EQ(*parsed.messages[0].find_arg("name")->find_string(), "QuickOpen");
    EXPECT_EQ(parsed.messages[1].id(), "config-shortcut-invalid-key");
    EXPECT_EQ(*parsed.messages[1].find_arg("key")->find_string(), "bogus");
    EXPECT_EQ(*parsed.messages[1].find_arg("name")->find_string(), "find");
    EXPECT_EQ(parsed.messages[2].id(), "config-shortcut-invalid-key");
    EXPECT_EQ(parsed.messages[3].id(), "config-shortcut-unknown-command");
}

TEST(UserShortcuts, WrittenBackInCanonicalText)
{
    std::vector<UserShortcut> list;
    // Commands are added out of order on purpose, to show that insertion sorts them.
    user_shortcuts_set(list, CommandId::Save,
                       {shortcut_keys("ctrl+shift+PageDown"), shortcut_keys("cmd+k")});
    user_shortcuts_set(list, CommandId::QuickOpen, {shortcut_keys("ctrl+numpad_add")});
    user_shortcuts_set(list, CommandId::KeyboardShortcuts,
                       {shortcut_keys("ctrl+k ctrl+s"), shortcut_keys("F05")});
    user_shortcuts_set(list, CommandId::ShowCommands, {});
    // The same keys in other spellings replace the first Save entry, so the list still has four
    // entries.
    user_shortcuts_set(list, CommandId::Save,
                       {shortcut_keys("ctrl+shift+pagedown"), shortcut_keys("meta+k")});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].command, CommandId::QuickOpen);
    EXPECT_EQ(list[1].command, CommandId::ShowCommands);
    EXPECT_EQ(list[2].command, CommandId::KeyboardShortcuts);
    EXPECT_EQ(list[3].command, CommandId::Save);

    const config::TextListMap map = shortcuts_to_config(list);
    // The texts come out in one spelling whatever was typed: F05 becomes f5 and cmd becomes meta.
    const config::TextListMap expected = {
        {"keyboardShortcuts", {"ctrl+k ctrl+s", "f5"}},
        {"quickOpen", {"ctrl+numpad_add"}},
        {"save", {"ctrl+shift+pagedown", "meta+k"}},
        {"showCommands", {}},
    };
    EXPECT_EQ(map, expected);
    // Parsing the written map must give back an equal list, including the command without keys.
    const ShortcutsParse again = shortcuts_config_parse(map);
    EXPECT_TRUE(again.messages.empty());
    EXPECT_EQ(again.shortcuts, list);
}

TEST(UserShortcuts, BadEntryIsReportedAndTheRestBinds)
{
    config::Config config;
    config.keyboard_keymap = "vscode";
    // Two problems are expected: the unknown command, and the second key of save, which has a
    // modifier but no key.
    config.keyboard_shortcuts = {{"bogusCommand", {"ctrl+1"}}, {"save", {"ctrl+alt+s", "ctrl+"}}};
    const std::vector<Failure> messages = keymap_apply_config(config);
    ASSERT_EQ(messages.size(), 2u);

    const std::shared_ptr<const Keymap> keymap = keymap_current();
    EXPECT_EQ(keymap->preset, KeymapPreset::Vscode);
    const KeyLookup save =
        keymap_lookup(*keymap, shortcut_keys("ctrl+alt+s"), InputSurface::Editor);
    // The valid key of save is bound although its neighbour was rejected.
    EXPECT_EQ(save.commands, std::vector{CommandId::Save});

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    print_shortcut_messages(messages, out);
    // The stream must be repositioned between writing and reading.
    std::rewind(out);
    std::string text(4096, '\0');
    // Shrinks the buffer to what was read, so the searches below see no padding.
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    const std::string first = "quorv: " + i18n::format_failure_current(messages[0]) + "\n";
    EXPECT_TRUE(text.starts_with(first)) << text;
    EXPECT_NE(text.find("bogusCommand"), std::string::npos);
    EXPECT_NE(text.find("ctrl+"), std::string::npos);
    // One line break per message.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    // Puts the Idea keymap without user shortcuts back for tests that run later.
    keymap_build(KeymapPreset::Idea, {});
}

TEST(UserShortcuts, PresetFromConfiguration)
{
    config::Config config;
    EXPECT_EQ(keymap_preset_from_config(config), KeymapPreset::Idea);
    config.keyboard_keymap = "eclipse";
    EXPECT_EQ(keymap_preset_from_config(config), KeymapPreset::Eclipse);
    config.keyboard_keymap = "Eclipse";
    // Preset names are case-sensitive, and an unknown one falls back to Idea.
    EXPECT_EQ(keymap_preset_from_config(config), KeymapPreset::Idea);
}

} // namespace
} // namespace quorv::app
