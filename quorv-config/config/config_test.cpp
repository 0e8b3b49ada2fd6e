/*
 * Checks how config text becomes a record plus messages, and how the record is written back. A
 * table holds one case per setting, and a single loop takes each case through reading, writing,
 * rereading and two kinds of rejection, after comparing the table's names with the section and
 * root key tables of the config code. The remaining tests cover what one setting alone cannot
 * show: whole-number checks, broken files, message order, old spellings, duplicates and partly
 * valid lists. Language names are resolved by a small stand-alone resolver, so results do not
 * depend on a real language list.
 */
#include "quorv-config/config/config.h"

#include "quorv-config/config/config_writer.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

// Knows three languages and ignores ASCII case: "Rust" and "PYTHON" resolve to "rust" and
// "python", while "cobol" gives nullopt. The cases for unknown and duplicate languages rely on
// exactly this.
ConfigReadContext test_context()
{
    return {[](std::string_view text) -> std::optional<std::string> {
        std::string lowered(text);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        for (const char* id : {"rust", "python", "typescript"})
            if (lowered == id)
                return std::string(id);
        return std::nullopt;
    }};
}

// The common message shape, an id with the setting's dotted path as "name". For a bad entry inside
// a setting the path goes further, as in "vim.keys[0]" or "git.forges.h".
Failure named(std::string_view id, std::string_view name)
{
    return Failure::message(std::string(id), {{"name", std::string(name)}});
}

/// One setting: a value that is accepted (and how it is written back), a value of the right
/// kind that is rejected, and a value of the wrong kind, each rejection with its message.
struct SettingCase {
    // Dotted path such as "editor.size", or a bare name such as "theme" for a root key. It must
    // match the key tables exactly.
    std::string setting;
    // Raw JSON text, as are the other values here, so a string carries its own quotes.
    std::string valid;
    std::string written; // empty: written back as `valid`
    std::string rejected;
    // No value means that the setting is dropped without a message.
    std::optional<Failure> rejected_message;
    std::string wrong_kind;
    Failure wrong_kind_message;
    // True where the value is reported and the setting still counts as set.
    bool rejected_keeps_value = false;
};

// null stands for the rejected value: it is reported like a wrong kind and does not count as a way
// to leave the switch unset.
SettingCase switch_case(std::string setting)
{
    return {setting,
            "true",
            "",
            "null",
            named("config-not-bool", setting),
            "\"yes\"",
            named("config-not-bool", setting)};
}

// The blanks inside the quotes come back untouched, so these texts are not trimmed. The blank
// before the opening quote is mere JSON whitespace. A string of spaces and a tab is refused as
// empty.
SettingCase text_case(std::string setting)
{
    return {setting,
            " \" some text \"",
            "\" some text \"",
            "\" \\t \"",
            named("config-empty", setting),
            "5",
            named("config-not-string", setting)};
}

// `min` is the value that must be accepted and may lie anywhere in the range. `max` is used only
// in quotes, as a number of the wrong kind. `above` is the rejected number and may also lie below
// the range. The message joins path and number in one argument, as in "editor.size 40", and nests
// the label as a message of its own.
SettingCase range_case(std::string setting, std::string min, std::string max, std::string above,
                       std::string range, std::string label)
{
    return {setting,
            min,
            "",
            above,
            Failure::message("config-out-of-range", {{"setting", setting + " " + above},
                                                     {"label", Failure::message(label)},
                                                     {"range", range}}),
            "\"" + max + "\"",
            named("config-not-number", setting)};
}

// For settings that accept a fraction and round it: `min_plus` is read and `min` must be written,
// so "100.4" goes back as "100".
SettingCase rounded_case(std::string setting, std::string min_plus, std::string min,
                         std::string above, std::string range, std::string label)
{
    SettingCase c = range_case(setting, min_plus, min, above, range, label);
    c.written = min;
    return c;
}

// A wrong word and a wrong kind share one message. Many of the bad words differ from a valid one
// only in case, which pins that choices are matched exactly: "open" is accepted and "Open" is not.
SettingCase choice_case(std::string setting, std::string valid, std::string bad,
                        std::string message)
{
    return {setting, "\"" + valid + "\"",    "", "\"" + bad + "\"", named(message, setting),
            "1",     named(message, setting)};
}

// Adding a setting to the key tables needs a case here too, since the main test compares both sets
// of names. Helpers build the uniform kinds, and the settings with a shape of their own are
// spelled out at the end.
std::vector<SettingCase> all_cases()
{
    const std::string size_range = "8\u201332";
    const std::string weight_range = "100\u2013900";
    std::vector<SettingCase> cases;
    for (const char* key : {"fontLigatures",
                            "italicComments",
                            "hotExit",
                            "confirmClose",
                            "quitOnLastWindowClose",
                            "closeWhenEmpty",
                            "restoreFolder",
                            "newFileOnStartup",
                            "detectLanguageOnPaste",
                            "openFolderInNewWindow",
                            "stickyScroll",
                            "dragAndDrop",
                            "autoPairBrackets",
                            "autoPairQuotes",
                            "autoPairCjk",
                            "wordWrap",
                            "alignColumns",
                            "wholeLines",
                            "minimap",
                            "markUnsavedChanges",
                            "renderLineEndings",
                            "highlightActiveBracketPair",
                            "smoothScrolling",
                            "outline",
                            "cursorBlinking",
                            "diffInline",
                            "diffCollapseUnchanged",
                            "lineNumbers",
                            "statusBar",
                            "breadcrumbs",
                            "fullTabNames",
                            "closeTabOnDoubleClick",
                            "newFileOnDoubleClick",
                            "restoreWindow"})
        cases.push_back(switch_case(std::string("editor.") + key));
    // Full paths here, because these switches are spread over many sections.
    for (const char* setting : {"ui.animations",
                                "tree.confirmDragAndDrop",
                                "tree.compactFolders",
                                "tree.previewOnClick",
                                "tree.autoReveal",
                                "tree.showDetails",
                                "markdown.remoteImages",
                                "markdown.lineNumbers",
                                "markdown.strictLineBreaks",
                                "markdown.outline",
                                "markdown.drag",
                                "markdown.shortcuts",
                                "markdown.focusMode",
                                "markdown.typewriterMode",
                                "markdown.selectionToolbar",
                                "latex.focusMode",
                                "update.autoCheck",
                                "terminal.enabled",
                                "terminal.cursorBlinking",
                                "terminal.shellIntegration",
                                "terminal.confirmClose",
                                "terminal.restoreOutput",
                                "terminal.prompt",
                                "terminal.copyOnSelect",
                                "terminal.boldIsBright",
                                "terminal.verticalTabs",
                                "terminal.applicationPriority",
                                "vim.enabled",
                                "vim.ignoreCase",
                                "vim.smartCase",
                                "vim.relativeNumber",
                                "git.enabled",
                                "git.confirmPush",
                                "git.rememberCredentials",
                                "git.trustAllRepositories",
                                "git.inlineBlame",
                                "git.commitHistory",
                                "git.lineCounts",
                                "git.autoFetch",
                                "git.stagingArea",
                                "git.combinedDiff",
                                "git.generateCommitMessage",
                                "ai.verifyCertificate",
                                "network.systemProxy",
                                "remote.enabled",
                                "remote.rememberPasswords",
                                "format.onSave",
                                "format.fixOnSave",
                                "files.trimTrailingWhitespace",
                                "files.insertFinalNewline",
                                "lsp.enabled",
                                "lsp.autoStart",
                                "lsp.quorvHints"})
        cases.push_back(switch_case(setting));
    // The last two names have no dot and are root keys; they follow the same text rules.
    for (const char* setting :
         {"editor.font", "editor.defaultLanguage", "ui.font", "ui.backgroundImage", "markdown.font",
          "markdown.imageFolder", "markdown.imageName", "latex.path", "terminal.font",
          "terminal.shell", "git.path", "git.worktreeRoot", "ai.baseUrl", "ai.apiKey", "ai.model",
          "lightTheme", "darkTheme"})
        cases.push_back(text_case(setting));

    cases.push_back(
        range_case("editor.size", "8", "32", "40", size_range, "config-label-font-size"));
    cases.push_back(range_case("editor.lineHeight", "1.2", "2", "2.05", "1.2\u20132",
                               "config-label-line-height"));
    cases.push_back(rounded_case("editor.fontWeight", "100.4", "100", "901", weight_range,
                                 "config-label-font-weight"));
    // The upper bound is the accepted value here, which shows that the range includes its end.
    cases.push_back(
        range_case("editor.tabWidth", "16", "1", "17", "1\u201316", "config-label-tab-width"));
    cases.push_back(range_case("ui.size", "24", "8", "25", "8\u201324", "config-label-font-size"));
    // 69.6 would round to the permitted 70, yet it is refused: the range is checked on the number
    // as written, before rounding.
    cases.push_back(
        rounded_case("ui.zoom", "150.4", "150", "69.6", "70\u2013200", "config-label-zoom"));
    // 450.5 must become 451, so halves go up; rounding halves to the even neighbour would give
    // 450. 99.6 is refused although it would round to 100.
    cases.push_back(rounded_case("ui.fontWeight", "450.5", "451", "99.6", weight_range,
                                 "config-label-font-weight"));
    cases.push_back(range_case("ui.backgroundOpacity", "0", "100", "-1", "0\u2013100",
                               "config-label-background-opacity"));
    cases.push_back(
        range_case("markdown.size", "25", "8", "33", size_range, "config-label-font-size"));
    cases.push_back(
        range_case("terminal.size", "32", "8", "7.5", size_range, "config-label-font-size"));
    cases.push_back(rounded_case("terminal.fontWeight", "899.6", "900", "1e9", weight_range,
                                 "config-label-font-weight"));
    // The file says 1e9 but the message prints the number in full, so the text built by the helper
    // from the raw spelling has to be replaced.
    cases.back().rejected_message = Failure::message(
        "config-out-of-range", {{"setting", std::string("terminal.fontWeight 1000000000")},
                                {"label", Failure::message("config-label-font-weight")},
                                {"range", weight_range}});
    // A second check of halves: 2500.5 becomes 2501, where rounding to even would give 2500.
    cases.push_back(rounded_case("terminal.scrollback", "2500.5", "2501", "1000001",
                                 "0\u20131000000", "config-label-lines"));
    // 4.5 has to survive as it is, because contrast is not rounded.
    cases.push_back(range_case("terminal.minimumContrast", "4.5", "21", "21.5", "0\u201321",
                               "config-label-contrast"));
    cases.push_back(range_case("vim.scrollOff", "999", "0", "1000", "0\u2013999",
                               "config-label-vim-scroll-off"));
    cases.push_back(range_case("vim.yankHighlight", "0", "5000", "5001", "0\u20135000",
                               "config-label-vim-yank-highlight"));
    // Even half a millisecond below zero is out of range and is not rounded up to 0.
    cases.push_back(range_case("vim.timeoutLen", "60000", "0", "-0.5", "0\u201360000",
                               "config-label-vim-timeout-len"));
    cases.push_back(range_case("git.repositoryScanDepth", "3.0", "1", "9", "1\u20138",
                               "config-label-repository-scan-depth"));
    // "3.0" counts as a whole number and is written back without the fraction.
    cases.back().written = "3";
    // 5.5 breaks two rules, being below 10 and not whole. The single message expected is the range
    // one, so the range check runs first.
    cases.push_back(
        range_case("ai.timeout", "600", "10", "5.5", "10\u2013600", "config-label-ai-timeout"));

    cases.push_back(choice_case("editor.dropFolder", "open", "Open", "config-drop-folder-invalid"));
    cases.push_back(
        choice_case("editor.findInFiles", "dialog", "Dialog", "config-find-in-files-invalid"));
    cases.push_back(choice_case("editor.smoothCaretMovement", "gliding", "smooth",
                                "config-smooth-caret-invalid"));
    cases.push_back(
        choice_case("editor.outlinePosition", "right", "left", "config-outline-position-invalid"));
    cases.push_back(choice_case("editor.renderWhitespace", "trailing", "All",
                                "config-render-whitespace-invalid"));
    cases.push_back(
        choice_case("editor.cursorStyle", "block", "Block", "config-cursor-style-invalid"));
    cases.push_back(
        choice_case("ui.backgroundFit", "tile", "cover", "config-background-fit-invalid"));
    cases.push_back(
        choice_case("ui.titleBarStyle", "native", "system", "config-title-bar-style-invalid"));
    cases.push_back(
        choice_case("tree.sortOrder", "modified", "Modified", "config-tree-sort-order-invalid"));
    cases.push_back(choice_case("markdown.splitPreviewPosition", "top", "center",
                                "config-split-preview-position-invalid"));
    cases.push_back(
        choice_case("markdown.textWidth", "full", "narrow", "config-text-width-invalid"));
    // Shares its message id with editor.cursorStyle; the "name" argument tells the two apart.
    cases.push_back(
        choice_case("terminal.cursorStyle", "underline", "bar", "config-cursor-style-invalid"));
    cases.push_back(
        choice_case("terminal.rightClick", "copyOrPaste", "paste", "config-right-click-invalid"));
    cases.push_back(
        choice_case("terminal.position", "right", "left", "config-terminal-position-invalid"));
    cases.push_back(
        choice_case("terminal.optionAsMeta", "none", "None", "config-option-as-meta-invalid"));
    cases.push_back(
        choice_case("vim.clipboard", "always", "never", "config-vim-clipboard-invalid"));
    cases.push_back(
        choice_case("git.openWorktree", "currentWindow", "tab", "config-open-worktree-invalid"));
    cases.push_back(choice_case("git.pull", "rebase", "Rebase", "config-pull-invalid"));
    cases.push_back(
        choice_case("git.logPlacement", "editor", "dock", "config-log-placement-invalid"));
    cases.push_back(
        choice_case("ai.protocol", "responses", "Responses", "config-ai-protocol-invalid"));
    cases.push_back(choice_case("theme", "dark", "Dark", "config-theme-invalid"));
    // A bare "en" is refused, so there is no fallback from a language to one of its regional
    // forms.
    cases.push_back(choice_case("language", "en-US", "en", "config-language-invalid"));
    cases.push_back(choice_case("keyboard.keymap", "vscode", "VSCode", "config-keymap-invalid"));

    // The repeated 80 is dropped without a message. Columns start at 1, so 0 is refused, and with
    // no column left the setting stays unset.
    cases.push_back({"editor.rulers", "[80, 120, 80]", "[80, 120]", "[0]",
                     Failure::message("config-item-not-column",
                                      {{"name", std::string("editor.rulers")}, {"max", 1000}}),
                     "80", named("config-not-array", "editor.rulers")});
    // Accepts two kinds of value: the switch form true is read as "onFocusChange", and that word
    // is what gets written. The number 1 is not taken for true.
    cases.push_back({"editor.autoSave", "true", "\"onFocusChange\"", "\"AfterDelay\"",
                     named("config-auto-save-invalid", "editor.autoSave"), "1",
                     named("config-auto-save-invalid", "editor.autoSave")});
    for (const char* setting : {"editor.bracketPairGuides", "editor.bracketPairGuidesHorizontal"})
        cases.push_back({setting, "\"active\"", "", "\"Active\"",
                         named("config-bracket-guides-invalid", setting), "1",
                         named("config-bracket-guides-invalid", setting)});
    // Extensions are trimmed, lose their leading dot and are lowered, so " .Tsx " becomes "tsx". A
    // dot further in, as in "tar.gz", makes the entry invalid.
    cases.push_back({"editor.extensionLanguages", "{\" .Tsx \": \"typescript\"}",
                     "{\"tsx\": \"typescript\"}", "{\"tar.gz\": \"rust\"}",
                     Failure::message("config-invalid-extension",
                                      {{"name", std::string("editor.extensionLanguages")},
                                       {"extension", std::string("tar.gz")}}),
                     "[]", named("config-not-object", "editor.extensionLanguages")});
    // Unlike the settings built by text_case, this one is trimmed, and a blank string means unset
    // and gives no message.
    cases.push_back({"terminal.external", "\" xterm \"", "\"xterm\"", "\"   \"", std::nullopt, "5",
                     named("config-not-string", "terminal.external")});
    // Key names are lowered, so "Ctrl+W" comes back as "ctrl+w". A bad value is reported under its
    // own entry, a wrong kind under the setting as a whole.
    cases.push_back({"vim.handleKeys", "{\"Ctrl+W\": \"vim\", \"ctrl+p\": \"app\"}",
                     "{\"ctrl+p\": \"app\", \"ctrl+w\": \"vim\"}", "{\"x\": \"both\"}",
                     named("config-vim-handle-keys-invalid", "vim.handleKeys.x"), "[]",
                     named("config-vim-handle-keys-invalid", "vim.handleKeys")});
    // A single space is a valid leader, so this text must not be trimmed or refused as blank; only
    // the empty string fails.
    cases.push_back({"vim.leader", "\" \"", "", "\"\"",
                     named("config-vim-leader-invalid", "vim.leader"), "5",
                     named("config-vim-leader-invalid", "vim.leader")});
    // The mode is matched by exact case, so "Normal" fails, and the message carries the index of
    // the entry, counted from 0.
    cases.push_back({"vim.keys", "[{\"to\": \"<Esc>\", \"mode\": \"insert\", \"keys\": \"jj\"}]",
                     "", "[{\"to\": \"x\", \"mode\": \"Normal\", \"keys\": \"y\"}]",
                     named("config-vim-keys-invalid", "vim.keys[0]"), "{}",
                     named("config-vim-keys-invalid", "vim.keys")});
    // Both sides are normalised: the host is trimmed and lowered, and the forge name is matched
    // without regard to case, unlike the choices above.
    cases.push_back({"git.forges", "{\" Code.Example.COM \": \"GitLab\"}",
                     "{\"code.example.com\": \"gitlab\"}", "{\"h\": \"sourcehut\"}",
                     named("config-forge-invalid", "git.forges.h"), "5",
                     named("config-not-object", "git.forges")});
    // Repeats are kept here, in contrast to editor.rulers, and an item of blanks is refused.
    cases.push_back({"git.worktreeCopy", "[\".env\", \".env\"]", "", "[\"  \"]",
                     named("config-item-not-non-empty-string", "git.worktreeCopy"), "\".env\"",
                     named("config-not-array", "git.worktreeCopy")});
    // Header values are trimmed. A name with a space in it is refused, and the message repeats
    // that name as it was written.
    cases.push_back({"ai.headers", "{\"X-Team\": \" core \"}", "{\"X-Team\": \"core\"}",
                     "{\"X Team\": \"core\"}",
                     named("config-ai-header-invalid", "ai.headers.X Team"), "5",
                     named("config-not-object", "ai.headers")});
    // An address without a scheme is accepted and written back without one. The ftp address is
    // reported but stays in the record, hence the final true.
    cases.push_back({"network.proxy", "\"proxy.example:3128\"", "", "\"ftp://h:21\"",
                     named("config-proxy-invalid", "network.proxy"), "5",
                     named("config-not-string", "network.proxy"), true});
    // The remote path is cleaned up, so "/home/me/./" becomes "/home/me", and the local folder is
    // trimmed. A host that starts with "-" is refused.
    cases.push_back({"remote.localFolders", "{\"devbox:/home/me/./\": \" /mnt/me \"}",
                     "{\"devbox:/home/me\": \"/mnt/me\"}", "{\"-x:/srv\": \"/mnt\"}",
                     named("config-remote-folder-invalid", "remote.localFolders.-x:/srv"), "5",
                     named("config-not-object", "remote.localFolders")});
    // An empty list is a value of its own and is written back. A bare string in place of a list is
    // refused, and the message names the setting and not the "save" entry.
    cases.push_back({"keyboard.shortcuts", "{\"save\": [\"Ctrl+S\"], \"none\": []}", "",
                     "{\"save\": \"Ctrl+S\"}",
                     named("config-shortcuts-invalid", "keyboard.shortcuts"), "[]",
                     named("config-shortcuts-invalid", "keyboard.shortcuts")});
    // Names are resolved before repeats are dropped, so "Rust" and "rust" end up as one entry.
    cases.push_back(
        {"format.onSaveExclude", "[\"Rust\", \"rust\"]", "[\"rust\"]", "[\"cobol\"]",
         Failure::message("config-unknown-language", {{"name", std::string("format.onSaveExclude")},
                                                      {"language", std::string("cobol")}}),
         "\"rust\"", named("config-not-array", "format.onSaveExclude")});
    // The language name is resolved and the command trimmed at its ends only: " black - " becomes
    // "black -" with the inner space kept.
    for (const char* setting : {"format.commands", "format.fixCommands"})
        cases.push_back({setting, "{\"Python\": \" black - \"}", "{\"python\": \"black -\"}",
                         "{\"python\": 5}",
                         named("config-not-string", std::string(setting) + ".python"), "[]",
                         named("config-not-object", setting)});
    // The empty pattern is kept as an item. When the only item is refused the setting still counts
    // as set, whereas editor.rulers is unset in that position.
    cases.push_back({"files.exclude", "[\"*.o\", \"\"]", "", "[5]",
                     named("config-item-not-string", "files.exclude"), "{}",
                     named("config-not-array", "files.exclude"), true});
    // Arguments are trimmed and repeats dropped, so [" ra ", "ra"] shrinks to one argument, and a
    // command of one argument is written as a plain string. The two different arguments for python
    // stay an array.
    cases.push_back({"lsp.commands", "{\"rust\": [\" ra \", \"ra\"], \"python\": [\"a\", \"b\"]}",
                     "{\"rust\": \"ra\", \"python\": [\"a\", \"b\"]}", "{\"rust\": 5}",
                     named("config-not-string-or-array", "lsp.commands.rust"), "5",
                     named("config-not-object", "lsp.commands")});
    // `settings` and `initializationOptions` may hold arbitrary JSON, here an object and an array,
    // and must come back with the same content.
    cases.push_back({"lsp.servers",
                     "{\"pyls\": {\"settings\": {\"a\": 1}, \"env\": {\"K\": \"v\"}, "
                     "\"initializationOptions\": [1]}}",
                     "", "{\"pyls\": 5}", named("config-not-object", "lsp.servers.pyls"), "5",
                     named("config-not-object", "lsp.servers")});
    return cases;
}

/// A file holding only `value` under the setting's name.
std::string file_with(std::string_view setting, std::string_view value)
{
    const std::size_t dot = setting.find('.');
    if (dot == std::string_view::npos)
        return "{\"" + std::string(setting) + "\": " + std::string(value) + "}";
    return "{\"" + std::string(setting.substr(0, dot)) + "\": {\"" +
           std::string(setting.substr(dot + 1)) + "\": " + std::string(value) + "}}";
}

// The reverse of file_with: finds the value at a dotted path in the parsed output, or null when
// the section is absent.
const JsonValue* member_of(const JsonValue& root, std::string_view setting)
{
    const std::size_t dot = setting.find('.');
    if (dot == std::string_view::npos)
        return json_object_get(root, setting);
    const JsonValue* section = json_object_get(root, setting.substr(0, dot));
    return section != nullptr ? json_object_get(*section, setting.substr(dot + 1)) : nullptr;
}

TEST(ConfigSettings, EverySettingReadsWritesAndRejects)
{
    const ConfigReadContext context = test_context();
    const std::vector<SettingCase> cases = all_cases();

    std::set<std::string> covered;
    // A repeated name would vanish in the set and hide a wrong table, so the insertion itself is
    // checked.
    for (const SettingCase& c : cases)
        EXPECT_TRUE(covered.insert(c.setting).second) << c.setting;
    std::set<std::string> rows;
    for (const ConfigSection& section : config_sections())
        for (const ConfigKeyEntry& key : section.keys)
            rows.insert(std::string(section.name) + "." + std::string(key.name));
    for (const ConfigKeyEntry& key : config_root_keys())
        rows.insert(std::string(key.name));
    // Pins the size of the key tables. It has to change together with them whenever a setting is
    // added or removed.
    EXPECT_EQ(rows.size(), 166U);
    EXPECT_EQ(covered, rows);

    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.setting);
        ConfigReadResult read = config_read_file(file_with(c.setting, c.valid), context);
        EXPECT_TRUE(read.messages.empty());
        EXPECT_TRUE(config_setting_is_set(read.config, c.setting));

        // With no earlier text and an empty baseline, everything set in the record counts as a
        // change and is written.
        const std::string text = config_merge_write(read.config, nullptr, Config{});
        // Strict parsing shows that the output is plain JSON, without the comments or trailing
        // commas that reading tolerates. A failed ASSERT ends the whole test, so the later cases
        // are then not run.
        std::optional<JsonValue> root = json_parse_strict(text);
        ASSERT_TRUE(root);
        const JsonValue* written = member_of(*root, c.setting);
        ASSERT_NE(written, nullptr);
        // Parsed values are compared and not text, so the layout of the output does not matter
        // here.
        std::optional<JsonParsed> expected =
            json_parse_bytes(c.written.empty() ? c.valid : c.written);
        ASSERT_TRUE(expected);
        EXPECT_EQ(*written, expected->value) << text;
        // The normalised form must be stable: reading it again gives no message and the same
        // record. Otherwise a save followed by a reload would change settings.
        ConfigReadResult again = config_read_file(text, context);
        EXPECT_TRUE(again.messages.empty());
        EXPECT_EQ(again.config, read.config);

        // The rejected and the wrong-kind value are each read from a fresh file, so nothing
        // carries over from the valid reading.
        ConfigReadResult rejected = config_read_file(file_with(c.setting, c.rejected), context);
        if (c.rejected_message) {
            ASSERT_EQ(rejected.messages.size(), 1U);
            EXPECT_EQ(rejected.messages[0], *c.rejected_message);
        } else {
            EXPECT_TRUE(rejected.messages.empty());
        }
        EXPECT_EQ(config_setting_is_set(rejected.config, c.setting), c.rejected_keeps_value);

        ConfigReadResult wrong = config_read_file(file_with(c.setting, c.wrong_kind), context);
        ASSERT_EQ(wrong.messages.size(), 1U);
        EXPECT_EQ(wrong.messages[0], c.wrong_kind_message);
        EXPECT_FALSE(config_setting_is_set(wrong.config, c.setting));
    }
}

TEST(ConfigSettings, WholeNumbersRejectFractionsAfterTheRangeCheck)
{
    const ConfigReadContext context = test_context();
    struct Case {
        const char* file;
        Failure message;
    };
    // All three numbers lie inside their ranges (30.5 in 10 to 600, 2.5 in 1 to 16, 150.5 in 0 to
    // 5000), so only the whole-number rule can refuse them. Its message gives name and value as
    // separate arguments, unlike the range message.
    const Case cases[] = {
        {R"({"ai": {"timeout": 30.5}})",
         Failure::message("config-not-integer",
                          {{"name", std::string("ai.timeout")}, {"value", std::string("30.5")}})},
        {R"({"editor": {"tabWidth": 2.5}})",
         Failure::message("config-not-integer", {{"name", std::string("editor.tabWidth")},
                                                 {"value", std::string("2.5")}})},
        {R"({"vim": {"yankHighlight": 150.5}})",
         Failure::message("config-not-integer", {{"name", std::string("vim.yankHighlight")},
                                                 {"value", std::string("150.5")}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ConfigReadResult read = config_read_file(c.file, context);
        ASSERT_EQ(read.messages.size(), 1U);
        EXPECT_EQ(read.messages[0], c.message);
    }
    // A zero fraction is no fraction: 30.0 is read as 30 and written as 30.
    ConfigReadResult whole = config_read_file(R"({"ai": {"timeout": 30.0}})", context);
    EXPECT_EQ(whole.config.ai_timeout, 30U);
    EXPECT_EQ(config_merge_write(whole.config, nullptr, Config{}),
              "{\n  \"ai\": {\n    \"timeout\": 30\n  }\n}\n");
}

TEST(ConfigRead, BrokenFilesGiveOneMessageAndNoSettings)
{
    const ConfigReadContext context = test_context();
    // An empty text is reported as invalid JSON, while config_load stays silent about a file that
    // does not exist.
    EXPECT_EQ(config_read_file("", context).messages,
              ConfigMessages{Failure::message("config-invalid-json")});
    // A block comment that is never closed must end in an error and not in a partial reading.
    EXPECT_EQ(config_read_file("{\"editor\": {/* open", context).messages,
              ConfigMessages{Failure::message("config-invalid-json")});
    ConfigReadResult array = config_read_file("[]", context);
    EXPECT_EQ(array.messages, ConfigMessages{Failure::message("config-root-not-object")});
    EXPECT_EQ(array.config, Config{});

    // One text with everything that reading tolerates: a byte order mark, both comment styles, and
    // trailing commas in the inner and the outer object.
    ConfigReadResult lenient = config_read_file(
        "\xEF\xBB\xBF// settings\n{\"editor\": {\"size\": 14, /* big */ }, \"theme\": \"dark\",}",
        context);
    EXPECT_TRUE(lenient.messages.empty());
    EXPECT_EQ(lenient.config.editor_size, 14.0F);
    EXPECT_EQ(lenient.config.theme, ThemeMode::Dark);
}

TEST(ConfigRead, MessagesComeInTableOrderThenRootKeysThenUnknownMembers)
{
    // The members are deliberately out of order, with "theme" and "lsp" ahead of "editor" and
    // "ui", so a reader that reported in file order would fail.
    ConfigReadResult read = config_read_file(R"({
        "Editor": 1,
        "theme": "Dark",
        "lsp": {"enabled": 1},
        "editor": 5,
        "ui": {"fooBar": true, "size": 40}
    })",
                                             test_context());
    // Sections come first in the order editor, ui, lsp, followed by the root key "theme" and last
    // the unknown "Editor", whose capital letter keeps it from matching the section. A section of
    // the wrong kind gives one message for the whole section.
    const ConfigMessages expected = {
        named("config-not-object", "editor"),
        Failure::message("config-unknown-key", {{"key", std::string("ui.fooBar")}}),
        Failure::message("config-out-of-range",
                         {{"setting", std::string("ui.size 40")},
                          {"label", Failure::message("config-label-font-size")},
                          {"range", std::string("8\u201324")}}),
        named("config-not-bool", "lsp.enabled"),
        named("config-theme-invalid", "theme"),
        Failure::message("config-unknown-key", {{"key", std::string("Editor")}}),
    };
    EXPECT_EQ(read.messages, expected);
}

TEST(ConfigRead, ProxySwitchInGitSectionYieldsToTheNetworkSection)
{
    const ConfigReadContext context = test_context();
    // The switch is also accepted under "git", without a message, and fills the same field as
    // network.systemProxy.
    ConfigReadResult git_only = config_read_file(R"({"git": {"systemProxy": false}})", context);
    EXPECT_TRUE(git_only.messages.empty());
    EXPECT_EQ(git_only.config.network_system_proxy, false);

    // The presence of the network member decides, not its validity: "yes" is refused, and the
    // value under "git" is still not used as a fallback, so the field stays unset.
    ConfigReadResult both = config_read_file(
        R"({"git": {"systemProxy": true}, "network": {"systemProxy": "yes"}})", context);
    EXPECT_EQ(both.messages, ConfigMessages{named("config-not-bool", "network.systemProxy")});
    EXPECT_EQ(both.config.network_system_proxy, std::nullopt);
}

TEST(ConfigRead, InlayHintsIsReadUnderItsOldSpelling)
{
    // The old member name fills the field that belongs to lsp.quorvHints and is not reported as
    // unknown.
    ConfigReadResult read = config_read_file(R"({"lsp": {"inlayHints": false}})", test_context());
    EXPECT_TRUE(read.messages.empty());
    EXPECT_EQ(read.config.lsp_quorv_hints, false);
}

TEST(ConfigRead, DuplicateLanguagesKeepTheLastByName)
{
    // "Rust" and "rust" resolve to one language, so the two entries compete: "b" replaces "a" and
    // one message names the language. The format message comes first although "lsp" stands first
    // in the file, again following the tables.
    ConfigReadResult read = config_read_file(
        R"({"lsp": {"commands": {"Rust": "a", "rust": "b"}},
            "format": {"commands": {"PYTHON": "x", "python": "y"}}})",
        test_context());
    const ConfigMessages expected = {
        Failure::message("config-duplicate-language", {{"name", std::string("format.commands")},
                                                       {"language", std::string("python")}}),
        Failure::message("config-duplicate-language", {{"name", std::string("lsp.commands")},
                                                       {"language", std::string("rust")}}),
    };
    EXPECT_EQ(read.messages, expected);
    EXPECT_EQ(read.config.lsp_commands.at("rust"), std::vector<std::string>{"b"});
    EXPECT_EQ(read.config.format_commands.at("python"), "y");
}

TEST(ConfigRead, StructuredSettingsKeepTheirValidEntries)
{
    // Good and bad entries are mixed on purpose: a bad entry costs only itself and one message,
    // and the rest of its list or map stays.
    ConfigReadResult read = config_read_file(R"({
        "editor": {"rulers": [80, 120, 80, 0, 100.5, "90"]},
        "vim": {"keys": [{"mode": "normal", "keys": "a", "to": "b", "extra": 1},
                         {"mode": "Normal", "keys": "a", "to": "b"}, 5]},
        "remote": {"localFolders": {"devbox:/home/me": "/a", "devbox:/home/me/": "/b"}},
        "lsp": {"servers": {"pyls": {"env": {"A": 1}, "settings": {}, "command": "x"}}}
    })",
                                             test_context());
    // The second 80 disappears silently, while 0, 100.5 and "90" are each refused. That accounts
    // for the three equal messages below.
    EXPECT_EQ(read.config.editor_rulers, (std::vector<std::uint64_t>{80, 120}));
    // The unknown member "extra" neither spoils the first entry nor causes a message.
    ASSERT_EQ(read.config.vim_keys.size(), 1U);
    // Both remote paths clean up to "/home/me". The first entry wins, unlike with duplicate
    // languages, and the message quotes the second key as written, with its final slash.
    EXPECT_EQ(read.config.remote_local_folders, (TextMap{{"devbox:/home/me", "/a"}}));
    ASSERT_EQ(read.config.lsp_servers.count("pyls"), 1U);
    // A bad `env` is dropped as a whole while the server and its `settings` stay. An empty
    // `settings` object still counts as present.
    EXPECT_TRUE(read.config.lsp_servers.at("pyls").env.empty());
    EXPECT_TRUE(read.config.lsp_servers.at("pyls").settings);
    const Failure column = Failure::message(
        "config-item-not-column", {{"name", std::string("editor.rulers")}, {"max", 1000}});
    const ConfigMessages expected = {
        column,
        column,
        column,
        named("config-vim-keys-invalid", "vim.keys[1]"),
        named("config-vim-keys-invalid", "vim.keys[2]"),
        named("config-remote-folder-duplicate", "remote.localFolders.devbox:/home/me/"),
        Failure::message("config-unknown-key", {{"key", std::string("lsp.servers.pyls.command")}}),
        named("config-not-string-map", "lsp.servers.pyls.env"),
    };
    EXPECT_EQ(read.messages, expected);
}

} // namespace
} // namespace quorv::config
