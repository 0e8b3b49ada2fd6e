/*
 * Checks the import against small configuration homes written to temporary folders, from finding
 * the sources to the saved config file. A shared fixture lays out JetBrains and VS Code folders
 * with good and deliberately bad entries, so many expected values, above all the skipped counts,
 * follow from its texts and change with them. The tests outside the fixture cover the length limit
 * of parent chains and the keystroke syntax. The last test runs the whole path and also touches
 * process-wide state: an environment variable and the current keymap.
 */
#include "quorv-app/commands/keymap_import.h"

#include "quorv-app/commands/user_shortcuts.h"
#include "quorv-backend/fs/local.h"
#include "quorv-config/config/config_files.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-i18n/localization.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

namespace fs = std::filesystem;
using quorv::testing::TempDir;

// Expected values go through the program's own parser. A text it rejects gives an empty sequence,
// so a mistyped expectation does not crash the test.
KeySequence imported_keys(std::string_view text)
{
    return key_sequence_parse(text).value_or(KeySequence{});
}

std::string keymap_file(std::string_view name, std::string_view parent, std::string_view body)
{
    return "<keymap version=\"1\" name=\"" + std::string(name) + "\" parent=\"" +
           std::string(parent) + "\">\n" + std::string(body) + "</keymap>\n";
}

std::string active_keymap(std::string_view name)
{
    return "<application><component name=\"KeymapManager\"><active_keymap name=\"" +
           std::string(name) + "\" /></component></application>\n";
}

// Null means the import left the command alone. A shortcut with an empty key list is a different
// answer: it unbinds the command.
const UserShortcut* find_shortcut(const ImportResult& result, CommandId command)
{
    for (const UserShortcut& shortcut : result.shortcuts) {
        if (shortcut.command == command)
            return &shortcut;
    }
    return nullptr;
}

/// A configuration home with two IntelliJ versions, a PyCharm CE, and two VS Code variants.
class KeymapImportHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The older version is here to lose against 2024.3.
        m_home.write("JetBrains/IntelliJIdea2023.2/options/keymap.xml", active_keymap("$default"));
        const fs::path idea = m_home.path() / "JetBrains" / "IntelliJIdea2024.3";
        // No general options/keymap.xml stands beside this one, so the import of this product
        // depends on the linux subfolder being searched.
        m_home.write("JetBrains/IntelliJIdea2024.3/options/linux/keymap.xml",
                     active_keymap("My keys"));
        // The parent binds GotoFile, which the child below takes away again, and SaveAll, which
        // has to survive. The unknown action gives one skip.
        m_home.write("JetBrains/IntelliJIdea2024.3/keymaps/a_parent.xml",
                     keymap_file("Team keys", "$default",
                                 "<action id=\"GotoFile\">\n"
                                 "  <keyboard-shortcut first-keystroke=\"ctrl shift O\" />\n"
                                 "</action>\n"
                                 "<action id=\"SaveAll\">\n"
                                 "  <keyboard-shortcut first-keystroke=\"ctrl S\" />\n"
                                 "</action>\n"
                                 "<action id=\"NoSuchAction\" />\n"));
        // One action holds a two-step shortcut, a keystroke naming no key and a mouse shortcut, so
        // the bad one must be dropped without losing its neighbours.
        m_home.write("JetBrains/IntelliJIdea2024.3/keymaps/b_mine.xml",
                     keymap_file("My keys", "Team keys",
                                 "<action id=\"GotoFile\" />\n"
                                 "<action id=\"CommentByLineComment\">\n"
                                 "  <keyboard-shortcut first-keystroke=\"ctrl K\" "
                                 "second-keystroke=\"ctrl C\" />\n"
                                 "  <keyboard-shortcut first-keystroke=\"ctrl WHAT\" />\n"
                                 "  <mouse-shortcut keystroke=\"ctrl button2\" />\n"
                                 "</action>\n"));
        m_home.write("JetBrains/IntelliJIdea2024.3/keymaps/notes.txt", "not a keymap");
        // Emacs is a built-in name without a preset: the folder is offered as a source, yet
        // importing it fails. Its name also starts with the shorter prefix PyCharm, which tests
        // the product match.
        m_home.write("JetBrains/PyCharmCE2024.1/options/keymap.xml", active_keymap("Emacs"));
        // The x makes this no version, so the folder must not become a source.
        m_home.write("JetBrains/IntelliJIdea2024.x/options/keymap.xml", active_keymap("$default"));
        // The comment line and the comma after 42 need a parser that accepts more than strict
        // JSON.
        m_home.write("Code/User/keybindings.json",
                     "// my keys\n[\n"
                     "  {\"key\": \"ctrl+shift+k\", \"command\": \"-editor.action.deleteLines\"},\n"
                     "  {\"key\": \"ctrl+alt+d\", \"command\": \"editor.action.deleteLines\"},\n"
                     "  {\"command\": \"-workbench.action.quickOpen\"},\n"
                     "  {\"key\": \"ctrl+s\", \"command\": \"workbench.action.files.save\"},\n"
                     "  {\"key\": \"ctrl+j\", \"command\": \"workbench.view.scm\"},\n"
                     "  {\"key\": \"ctrl+1\", \"command\": \"some.extension.command\"},\n"
                     "  {\"key\": \"ctrl+bogus\", \"command\": \"workbench.action.gotoLine\"},\n"
                     "  42,\n"
                     "]\n");
        // A User folder without keybindings.json still counts as a source.
        fs::create_directories(m_home.path() / "VSCodium" / "User");
        m_idea = idea;
    }

    TempDir m_home;
    fs::path m_idea;
};

TEST_F(KeymapImportHome, FindsTheNewestOfEachProductThenVsCode)
{
    const std::vector<ImportSource> sources = keymap_import_sources_in(m_home.path());
    // The two IntelliJ versions collapse into one source, and VS Code Insiders has no folder here,
    // which leaves four.
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0].display_name, "IntelliJ IDEA 2024.3");
    EXPECT_EQ(sources[0].folder, m_idea);
    EXPECT_EQ(sources[0].kind, ImportSourceKind::JetBrains);
    EXPECT_EQ(sources[1].display_name, "PyCharm CE 2024.1");
    EXPECT_EQ(sources[2].display_name, "VS Code");
    EXPECT_EQ(sources[2].folder, m_home.path() / "Code" / "User");
    EXPECT_EQ(sources[2].kind, ImportSourceKind::VsCode);
    EXPECT_EQ(sources[3].display_name, "VSCodium");

    EXPECT_TRUE(keymap_import_sources_in(m_home.path() / "nothing").empty());
}

TEST_F(KeymapImportHome, VsCodeChangesAgainstTheVscodePreset)
{
    Result<ImportResult> result = keymap_import_vscode(m_home.path() / "Code" / "User");
    ASSERT_TRUE(result.ok()) << result.failure().id();
    EXPECT_EQ(result->preset, KeymapPreset::Vscode);
    // The unknown command, the bad key and the number.
    EXPECT_EQ(result->skipped, 3u);
    // Four commands have accepted entries. Save ends with the keys it started with, which leaves
    // three.
    ASSERT_EQ(result->shortcuts.size(), 3u);
    const UserShortcut* delete_line = find_shortcut(*result, CommandId::DeleteLine);
    ASSERT_NE(delete_line, nullptr);
    // The first entry removes the preset's key and the second adds this one.
    EXPECT_EQ(delete_line->keys, std::vector{imported_keys("ctrl+alt+d")});
    const UserShortcut* quick_open = find_shortcut(*result, CommandId::QuickOpen);
    ASSERT_NE(quick_open, nullptr);
    EXPECT_TRUE(quick_open->keys.empty());
    // "ctrl+s" only repeats the default of Save; the view id maps to the first row listing it.
    EXPECT_EQ(find_shortcut(*result, CommandId::Save), nullptr);
    ASSERT_NE(find_shortcut(*result, CommandId::ShowCommit), nullptr);

    Result<ImportResult> empty = keymap_import_vscode(m_home.path() / "VSCodium" / "User");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->shortcuts.empty());
    EXPECT_EQ(empty->skipped, 0u);
    EXPECT_EQ(empty->preset, KeymapPreset::Vscode);
}

TEST_F(KeymapImportHome, VsCodeFailures)
{
    m_home.write("Bad/User/keybindings.json", "{\"key\": \"ctrl+a\"}");
    Result<ImportResult> not_array = keymap_import_vscode(m_home.path() / "Bad" / "User");
    ASSERT_FALSE(not_array.ok());
    EXPECT_EQ(not_array.failure().id(), "keymap-import-invalid");

    // The parser refuses brackets nested 400 deep, and that refusal is reported as an invalid
    // file.
    m_home.write("Deep/User/keybindings.json", std::string(400, '[') + std::string(400, ']'));
    Result<ImportResult> deep = keymap_import_vscode(m_home.path() / "Deep" / "User");
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.failure().id(), "keymap-import-invalid");

    // A valid empty array, so size alone is at fault: the two brackets put it two bytes over the
    // cap of 4194304.
    m_home.write("Huge/User/keybindings.json",
                 "[" + std::string(keymap_import_max_bytes, ' ') + "]");
    Result<ImportResult> huge = keymap_import_vscode(m_home.path() / "Huge" / "User");
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.failure().id(), "keymap-import-read-failed");

    // A named pipe in the file's place is refused instead of waiting for a writer.
    fs::create_directories(m_home.path() / "Pipe" / "User");
    ASSERT_EQ(::mkfifo((m_home.path() / "Pipe" / "User" / "keybindings.json").c_str(), 0600), 0);
    Result<ImportResult> pipe = keymap_import_vscode(m_home.path() / "Pipe" / "User");
    ASSERT_FALSE(pipe.ok());
    EXPECT_EQ(pipe.failure().id(), "keymap-import-read-failed");
}

TEST_F(KeymapImportHome, JetBrainsFollowsTheParentChain)
{
    // Walks My keys, Team keys and $default, then applies Team keys before My keys.
    Result<ImportResult> result = keymap_import_jetbrains(m_idea);
    ASSERT_TRUE(result.ok()) << result.failure().id();
    EXPECT_EQ(result->preset, KeymapPreset::Idea);
    // The unknown action and the keystroke naming no key.
    EXPECT_EQ(result->skipped, 2u);
    // The user's keymap lists GotoFile without keys, which unbinds what its parent gave.
    const UserShortcut* quick_open = find_shortcut(*result, CommandId::QuickOpen);
    ASSERT_NE(quick_open, nullptr);
    EXPECT_TRUE(quick_open->keys.empty());
    const UserShortcut* save = find_shortcut(*result, CommandId::Save);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->keys, std::vector{imported_keys("ctrl+s")});
    const UserShortcut* comment = find_shortcut(*result, CommandId::ToggleComment);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->keys,
              (std::vector{imported_keys("ctrl+k ctrl+c"), imported_keys("ctrl+mouse_middle")}));
}

TEST_F(KeymapImportHome, JetBrainsFailures)
{
    // Goes through keymap_import_read to cover the choice by kind as well. The failure comes from
    // the built-in table; this product has no keymaps folder at all.
    Result<ImportResult> emacs = keymap_import_read(
        ImportSource{"PyCharm CE 2024.1", m_home.path() / "JetBrains" / "PyCharmCE2024.1",
                     ImportSourceKind::JetBrains});
    ASSERT_FALSE(emacs.ok());
    EXPECT_EQ(emacs.failure().id(), "keymap-import-unsupported");

    // No active keymap at all: the idea preset without shortcuts.
    Result<ImportResult> none = keymap_import_jetbrains(m_home.path() / "JetBrains" / "Nothing");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->shortcuts.empty());
    EXPECT_EQ(none->preset, KeymapPreset::Idea);

    const fs::path own = m_home.path() / "Own";
    // A keymap that is its own parent. The walk has no separate cycle check and ends at the limit
    // on custom keymaps.
    m_home.write("Own/options/keymap.xml", active_keymap("Loop"));
    m_home.write("Own/keymaps/loop.xml", keymap_file("Loop", "Loop", ""));
    Result<ImportResult> loop = keymap_import_jetbrains(own);
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.failure().id(), "keymap-import-unsupported");

    // Own/keymaps exists but defines Loop alone, so this fails at the search by name and not at
    // listing the folder.
    m_home.write("Own/options/keymap.xml", active_keymap("Gone"));
    Result<ImportResult> gone = keymap_import_jetbrains(own);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.failure().id(), "keymap-import-missing");

    // A document type is refused, so the file defines no keymap.
    m_home.write("Own/options/keymap.xml", active_keymap("Typed"));
    m_home.write("Own/keymaps/typed.xml",
                 "<!DOCTYPE keymap [<!ENTITY x \"y\">]>\n" + keymap_file("Typed", "$default", ""));
    Result<ImportResult> typed = keymap_import_jetbrains(own);
    ASSERT_FALSE(typed.ok());
    EXPECT_EQ(typed.failure().id(), "keymap-import-missing");
}

TEST(KeymapImport, ChainOfSeventeenIsRefused)
{
    TempDir home;
    home.write("options/keymap.xml", active_keymap("k0"));
    // k0 to k16 are seventeen custom keymaps, and k16 names the built-in one. k0 to k15 fill the
    // stack, so the walk stops when it comes to k16, the name in the failure.
    for (int i = 0; i < 17; ++i) {
        const std::string name = "k" + std::to_string(i);
        const std::string parent = i == 16 ? "$default" : "k" + std::to_string(i + 1);
        home.write("keymaps/" + name + ".xml", keymap_file(name, parent, ""));
    }
    Result<ImportResult> result = keymap_import_jetbrains(home.path());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().id(), "keymap-import-unsupported");
    EXPECT_EQ(*result.failure().find_arg("name")->find_string(), "k16");

    fs::remove(home.path() / "keymaps" / "k16.xml");
    // k15 now ends the chain, which makes sixteen. Its parent gives a preset other than the
    // default idea, so the check below proves that the walk reached the end.
    home.write("keymaps/k15.xml", keymap_file("k15", "VSCode", ""));
    Result<ImportResult> sixteen = keymap_import_jetbrains(home.path());
    ASSERT_TRUE(sixteen.ok());
    EXPECT_EQ(sixteen->preset, KeymapPreset::Vscode);
}

TEST(KeymapImport, JetBrainsKeystrokes)
{
    struct Case {
        std::string_view keystroke;
        std::optional<std::string_view> keys;
    };
    // Among the refused texts, `ctrl K L` has two keys and `shift` has none, while `ctrl ;` uses
    // the sign where the name SEMICOLON is expected.
    const Case cases[] = {
        {"ctrl shift pressed K", "ctrl+shift+k"},
        {"control altGraph F05", "ctrl+alt+f5"},
        {"meta BACK_SLASH", "meta+\\"},
        {"shift NUMPAD7", "shift+numpad7"},
        {"ctrl MULTIPLY", "ctrl+numpad_multiply"},
        {"alt OPEN_BRACKET", "alt+["},
        {"PAGE_DOWN", "pagedown"},
        {"button4", "mouse_back"},
        {"ctrl 5", "ctrl+5"},
        {"ctrl K L", std::nullopt},
        {"shift", std::nullopt},
        {"ctrl F13", std::nullopt},
        {"Ctrl K", std::nullopt},
        {"ctrl ;", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keystroke);
        std::optional<KeyChord> chord = jetbrains_keystroke_parse(c.keystroke);
        // Has to be an ASSERT: when just one side holds a value, the code below must not run.
        ASSERT_EQ(chord.has_value(), c.keys.has_value());
        if (chord) {
            EXPECT_EQ(key_sequence_of(*chord), imported_keys(*c.keys));
        }
    }
}

TEST_F(KeymapImportHome, ImportWritesConfigAndKeepsTheOldShortcuts)
{
    // The file lies in a folder beside the other editors' folders, because keymap_import_sources
    // searches the parent of the program's own folder.
    const fs::path config_file = m_home.path() / "quorv" / "config.json";
    // The comment and the editor size must survive the merge. The f12 shortcut must give way to
    // the import but live on in the backup.
    const std::string old_text = "{\n  // mine\n  \"keyboard\": {\"keymap\": \"eclipse\", "
                                 "\"shortcuts\": {\"save\": [\"f12\"]}},\n"
                                 "  \"editor\": {\"size\": 15}\n}\n";
    m_home.write("quorv/config.json", old_text);

    ::setenv("XDG_CONFIG_HOME", m_home.path().c_str(), 1);
    // Has to run while the variable is set, as it takes no path. The import calls below get theirs
    // as arguments.
    const std::vector<ImportSource> sources = keymap_import_sources();
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(sources.size(), 4u);

    const config::ConfigReadContext context{};
    Result<ImportApplied> applied = keymap_import(sources[0], config_file, context);
    ASSERT_TRUE(applied.ok()) << i18n::format_failure(i18n::UiLanguage::English, applied.failure());
    EXPECT_EQ(i18n::format_failure(i18n::UiLanguage::English, applied->notice),
              "Imported shortcuts from IntelliJ IDEA 2024.3, skipping 2 with no match");
    ASSERT_TRUE(applied->backup.has_value());
    Result<std::string> backup = backend::local_read_file(*applied->backup);
    ASSERT_TRUE(backup.ok());
    EXPECT_EQ(backup.value(), old_text);

    const config::Config& written = applied->read.config;
    EXPECT_EQ(written.keyboard_keymap, "idea");
    // `save` shows that the old f12 was replaced, not added to. `quickOpen` keeps its empty list,
    // which is how the config states an unbound command.
    const config::TextListMap expected = {
        {"quickOpen", {}},
        {"save", {"ctrl+s"}},
        {"toggleComment", {"ctrl+k ctrl+c", "ctrl+mouse_middle"}}};
    EXPECT_EQ(written.keyboard_shortcuts, expected);
    Result<std::string> text = backend::local_read_file(config_file);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text.value().find("// mine"), std::string::npos);
    EXPECT_NE(text.value().find("\"size\": 15"), std::string::npos);

    // Applying the written configuration binds the imported keys.
    EXPECT_TRUE(keymap_apply_config(written).empty());
    const KeyLookup comment =
        keymap_lookup(*keymap_current(), imported_keys("ctrl+k ctrl+c"), InputSurface::Editor);
    EXPECT_EQ(comment.commands, std::vector{CommandId::ToggleComment});
    // Builds the idea preset without shortcuts again, so the imported keys do not stay bound for
    // tests that run later in the same process.
    keymap_build(KeymapPreset::Idea, {});

    // A second import from a source without skips, into a file without shortcuts of its own.
    fs::remove(config_file);
    // sources[3] is VSCodium, which has no key file. The config file was just removed, so there
    // are no old shortcuts to back up.
    Result<ImportApplied> vscodium = keymap_import(sources[3], config_file, context);
    ASSERT_TRUE(vscodium.ok());
    EXPECT_FALSE(vscodium->backup.has_value());
    EXPECT_EQ(i18n::format_failure(i18n::UiLanguage::English, vscodium->notice),
              "Imported shortcuts from VSCodium");
    EXPECT_EQ(vscodium->read.config.keyboard_keymap, "vscode");

    // A failing import writes nothing.
    const std::string before = backend::local_read_file(config_file).value();
    // sources[1] is PyCharm CE with the Emacs keymap; it fails while being read, before the config
    // file is touched.
    Result<ImportApplied> failed = keymap_import(sources[1], config_file, context);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(backend::local_read_file(config_file).value(), before);
}

} // namespace
} // namespace quorv::app
