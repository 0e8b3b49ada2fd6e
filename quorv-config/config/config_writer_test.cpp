/*
 * Pins down how the config writer turns a record and the old text of config.json into new text.
 * The merge tests typically read a text into a baseline, copy it, change a few fields, pass both
 * records and the old text to the writer, and compare the bytes or read them back. The difference
 * between the two records tells the writer which members to touch, so the baseline normally comes
 * from the text being merged. The last tests cover the backup decision and finding or resetting a
 * setting by name.
 */
#include "quorv-config/config/config_writer.h"

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

// Drops the messages of config_read_file, so a text with rejected or unknown members still yields
// a record; those members simply leave no trace in it.
Config read(std::string_view text)
{
    return config_read_file(text, {}).config;
}

// Builds an expected text from the original, so a comparison covers all the bytes around the edit
// too. Only the first occurrence changes, so `from` must be specific enough to hit the intended
// place.
std::string replace_once(std::string text, std::string_view from, std::string_view to)
{
    const std::size_t at = text.find(from);
    // Records the missing text by name before replace throws std::out_of_range on npos.
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    return text;
}

// Holds what a plain re-serialisation would lose: both comment styles, a trailing comma, uneven
// spacing inside an array, a rejected value (tabWidth takes a number), an unknown member and an
// unknown section.
constexpr std::string_view hand_written = R"(// My settings
{
    /* fonts */
    "editor": {
        "size": 14, // bigger
        "tabWidth": "wide",
        "myOwnThing": [1,2,   3],
    },
    "futureSection": {"a": true},
    "theme": "dark"
}
)";

TEST(ConfigMergeText, ChangingOneSettingRewritesOnlyItsValue)
{
    const Config baseline = read(hand_written);
    Config current = baseline;
    current.editor_size = 16;
    EXPECT_EQ(config_merge_text(current, hand_written, baseline),
              replace_once(std::string(hand_written), "\"size\": 14", "\"size\": 16"));

    // Starting again from baseline leaves theme as the sole difference; otherwise the size change
    // above would show up in this text as well.
    current = baseline;
    current.theme = ThemeMode::Light;
    EXPECT_EQ(config_merge_text(current, hand_written, baseline),
              replace_once(std::string(hand_written), "\"dark\"", "\"light\""));
}

// The three bytes before the brace are the UTF-8 byte order mark. The new value is one character
// longer than the old one, so the text after it has to shift without being altered.
TEST(ConfigMergeText, ByteOrderMarkAndCompactLayoutStay)
{
    constexpr std::string_view text =
        "\xEF\xBB\xBF{\"ui\":{\"zoom\":90,\"x\":1},\"theme\":\"dark\"}";
    const Config baseline = read(text);
    Config current = baseline;
    current.ui_zoom = 110;
    EXPECT_EQ(config_merge_text(current, text, baseline),
              replace_once(std::string(text), "90", "110"));
}

// Mixes the three kinds of edit in one merge: a member removed, members added to a section that
// exists, and a setting whose section (vim) is not in the text yet.
TEST(ConfigMergeText, AddedAndClearedSettingsKeepTheRestOfTheText)
{
    const Config baseline = read(hand_written);
    Config current = baseline;
    current.editor_size.reset();
    current.editor_word_wrap = true;
    current.vim_enabled = true;
    current.editor_rulers = {80, 100};
    const std::string text = config_merge_text(current, hand_written, baseline);

    for (std::string_view kept : {"// My settings", "/* fonts */", "\"tabWidth\": \"wide\"",
                                  "\"myOwnThing\": [1,2,   3]", "\"futureSection\": {\"a\": true}"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    EXPECT_EQ(text.find("\"size\""), std::string::npos) << text;
    // Eight spaces is the indentation of the neighbouring editor members in hand_written, not the
    // two-space step of the writer's own layout.
    EXPECT_NE(text.find("        \"wordWrap\": true"), std::string::npos) << text;
    // tabWidth is still "wide" in the text, but it is rejected on reading and so is unset on both
    // sides of this comparison.
    EXPECT_EQ(read(text), current) << text;
}

// Removing the last member of vim takes the whole section along with its line, while the comment
// on the line above stays.
TEST(ConfigMergeText, ASectionLeftEmptyDisappears)
{
    constexpr std::string_view text = "{\n  // keep\n  \"vim\": {\"enabled\": true},\n"
                                      "  \"theme\": \"dark\"\n}\n";
    const Config baseline = read(text);
    Config current = baseline;
    current.vim_enabled.reset();
    EXPECT_EQ(config_merge_text(current, text, baseline),
              "{\n  // keep\n  \"theme\": \"dark\"\n}\n");
}

// Each case compares exact text, so commas count as well. When size goes, tabWidth becomes the
// last member and loses its comma, giving `4 // team rule`; when wordWrap is added after `14 //
// bigger`, the comma lands before the comment, giving `14, // bigger`.
TEST(ConfigMergeText, CommentsStayWhereTheyWere)
{
    struct Case {
        const char* name;
        std::string_view before;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(Config&);
        std::string_view after;
    };
    const Case cases[] = {
        {"a section holding only a comment takes the new member",
         "{\n  \"editor\": { // \"size\": 18,  <- for presentations\n  },\n  \"theme\": "
         "\"dark\"\n}\n",
         [](Config& c) { c.editor_size = 15; },
         "{\n  \"editor\": { // \"size\": 18,  <- for presentations\n    \"size\": 15\n  },\n"
         "  \"theme\": \"dark\"\n}\n"},
        {"the comment of the member before a removed one stays",
         "{\n  \"editor\": {\n    \"tabWidth\": 4, // team rule, do not change\n"
         "    \"size\": 18\n  }\n}\n",
         [](Config& c) { c.editor_size.reset(); },
         "{\n  \"editor\": {\n    \"tabWidth\": 4 // team rule, do not change\n  }\n}\n"},
        {"a commented-out setting after a removed member stays",
         "{\n  \"editor\": {\n    \"tabWidth\": 4,\n    // \"wordWrap\": true,  <- turn on for "
         "prose\n"
         "    \"size\": 14\n  }\n}\n",
         [](Config& c) { c.editor_tab_width.reset(); },
         "{\n  \"editor\": {\n    // \"wordWrap\": true,  <- turn on for prose\n"
         "    \"size\": 14\n  }\n}\n"},
        {"a removed member's own comment goes with it",
         "{\n  \"editor\": {\n    \"size\": 14, // bigger\n    \"tabWidth\": 4\n  }\n}\n",
         [](Config& c) { c.editor_size.reset(); },
         "{\n  \"editor\": {\n    \"tabWidth\": 4\n  }\n}\n"},
        {"a new member goes after the last member's comment",
         "{\n  \"editor\": {\n    \"size\": 14 // bigger\n  }\n}\n",
         [](Config& c) { c.editor_word_wrap = true; },
         "{\n  \"editor\": {\n    \"size\": 14, // bigger\n    \"wordWrap\": true\n  }\n}\n"},
        {"the header stays when the only member goes",
         "// my settings\n{\n  \"theme\": \"dark\"\n}\n", [](Config& c) { c.theme.reset(); },
         "// my settings\n{\n}\n"},
        {"a section left with comments only keeps them",
         "{\n  \"vim\": {\n    \"enabled\": true\n    // \"relativeNumbers\": true\n  },\n"
         "  \"theme\": \"dark\"\n}\n",
         [](Config& c) { c.vim_enabled.reset(); },
         "{\n  \"vim\": {\n    // \"relativeNumbers\": true\n  },\n  \"theme\": \"dark\"\n}\n"},
        {"an empty object gets its members on lines of their own", "// mine\n{}\n",
         [](Config& c) { c.theme = ThemeMode::Light; }, "// mine\n{\n  \"theme\": \"light\"\n}\n"},
        {"compact text stays compact",
         R"({"editor": {"size": 14, "tabWidth": 4}, "theme": "dark"})",
         [](Config& c) { c.editor_tab_width.reset(); },
         R"({"editor": {"size": 14}, "theme": "dark"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Config baseline = read(c.before);
        Config current = baseline;
        c.change(current);
        const std::string written = config_merge_text(current, c.before, baseline);
        EXPECT_EQ(written, c.after);
        // Exact text alone would not show that the result still parses to the intended settings,
        // so it is read back too.
        EXPECT_EQ(read(written), current);
    }
}

TEST(ConfigMergeWrite, LaysOutTheMergeOfRecordAndFile)
{
    // With no file and no set key there are no sections to write, not even empty ones.
    EXPECT_EQ(config_merge_write(Config{}, nullptr, Config{}), "{}\n");

    // The members are deliberately out of order. In the result size precedes tabWidth as in the
    // key table, mine follows the known keys, and zzz moves from first to last.
    const JsonValue existing = *json_parse_strict(
        R"({"zzz": 1, "editor": {"tabWidth": "wide", "size": 12, "mine": true}, "theme": "dark"})");
    // "wide" is rejected here, so tabWidth is unset in both records. They agree on it, which is
    // why the merge copies the file's value instead of dropping it.
    const Config baseline =
        read(R"({"editor": {"tabWidth": "wide", "size": 12}, "theme": "dark"})");
    Config current = baseline;
    current.editor_size = 13;
    EXPECT_EQ(config_merge_write(current, &existing, baseline),
              "{\n  \"editor\": {\n    \"size\": 13,\n    \"tabWidth\": \"wide\",\n"
              "    \"mine\": true\n  },\n  \"theme\": \"dark\",\n  \"zzz\": 1\n}\n");

    // Clearing the one setting in each place removes the editor section as well, leaving an empty
    // root.
    current = baseline;
    current.theme.reset();
    current.editor_size.reset();
    const JsonValue plain = *json_parse_strict(R"({"editor": {"size": 12}, "theme": "dark"})");
    EXPECT_EQ(config_merge_write(current, &plain, baseline), "{}\n");
}

// The first write changes theme alone, so the 5 is copied as it stands. Setting minimap then needs
// an object to hold it, and the 5 is replaced.
TEST(ConfigMergeWrite, NonObjectSectionStaysUntilOneOfItsSettingsChanges)
{
    const JsonValue existing = *json_parse_strict(R"({"editor": 5})");
    Config current;
    current.theme = ThemeMode::Auto;
    EXPECT_EQ(config_merge_write(current, &existing, Config{}),
              "{\n  \"editor\": 5,\n  \"theme\": \"auto\"\n}\n");
    current.editor_minimap = false;
    EXPECT_EQ(config_merge_write(current, &existing, Config{}),
              "{\n  \"editor\": {\n    \"minimap\": false\n  },\n  \"theme\": \"auto\"\n}\n");
}

// The reader stores git.systemProxy in the network field, so both records hold false. Although
// autoFetch is the sole change, the merge moves the switch to its present section and lays the
// text out anew.
TEST(ConfigMergeWrite, ProxySwitchMovesFromGitToNetwork)
{
    constexpr std::string_view text = R"({"git": {"systemProxy": false, "enabled": true}})";
    const Config baseline = read(text);
    Config current = baseline;
    current.git_auto_fetch = true;
    EXPECT_EQ(config_merge_text(current, text, baseline),
              "{\n  \"git\": {\n    \"enabled\": true,\n    \"autoFetch\": true\n  },\n"
              "  \"network\": {\n    \"systemProxy\": false\n  }\n}\n");
}

// The alias fills lsp_quorv_hints on reading, and the changed value must be written under the
// current name with the old member gone.
TEST(ConfigMergeText, OldSpellingOfTheHintSwitchIsReplaced)
{
    constexpr std::string_view text = R"({"lsp": {"inlayHints": true, "enabled": true}})";
    const Config baseline = read(text);
    Config current = baseline;
    current.lsp_quorv_hints = false;
    const std::string written = config_merge_text(current, text, baseline);
    EXPECT_EQ(written.find("inlayHints"), std::string::npos) << written;
    EXPECT_EQ(read(written), current);
}

// Covers an empty text, broken JSON, a root that is an array, and a byte that cannot occur in
// UTF-8. None gives members to keep, so the result comes from the record alone.
TEST(ConfigMergeText, TextThatIsNoObjectIsWrittenFromTheRecord)
{
    Config current;
    current.ui_zoom = 120;
    for (std::string_view old : {"", "not json", "[1]", "\xFF{}"}) {
        SCOPED_TRACE(old);
        EXPECT_EQ(config_merge_text(current, old, Config{}),
                  "{\n  \"ui\": {\n    \"zoom\": 120\n  }\n}\n");
    }
}

TEST(ConfigBackup, KeptForTextTheWriterCannotKeep)
{
    EXPECT_FALSE(config_text_needs_backup(""));
    EXPECT_FALSE(config_text_needs_backup(" \n\t\r\n"));
    // A trailing comma by itself does not call for a copy, unlike the comment in the next case.
    EXPECT_FALSE(config_text_needs_backup("{\"theme\": \"dark\",}"));
    EXPECT_TRUE(config_text_needs_backup("{} // note"));
    EXPECT_TRUE(config_text_needs_backup("{"));
    EXPECT_TRUE(config_text_needs_backup("[]"));
    // \xC3 opens a two-byte UTF-8 sequence, but a quote follows it, so the text is not valid UTF-8
    // although its JSON structure is complete.
    EXPECT_TRUE(config_text_needs_backup("{\"a\": \"\xC3\"}"));
}

// The false cases differ in cause: a section name, a path deeper than a setting, an unknown key,
// and a known key without a value.
TEST(ConfigSettingIsSet, OnlyForExistingKeysWithAValue)
{
    const Config config =
        read(R"({"editor": {"size": 12}, "lsp": {"commands": {"rust": "ra"}}, "theme": "dark"})");
    EXPECT_TRUE(config_setting_is_set(config, "editor.size"));
    EXPECT_TRUE(config_setting_is_set(config, "theme"));
    EXPECT_FALSE(config_setting_is_set(config, "editor"));
    EXPECT_FALSE(config_setting_is_set(config, "lsp.commands.rust"));
    EXPECT_FALSE(config_setting_is_set(config, "editor.nothing"));
    EXPECT_FALSE(config_setting_is_set(config, "language"));
}

TEST(ConfigResetSetting, RemovesTheNamedMemberOnly)
{
    const Config config =
        read(R"({"editor": {"size": 12, "minimap": true}, "ui": {"zoom": 90}, "theme": "dark"})");
    struct Case {
        const char* name;
        Config expected;
    };
    Config without_theme = config;
    without_theme.theme.reset();
    Config without_size = config;
    without_size.editor_size.reset();
    Config without_editor = config;
    without_editor.editor_size.reset();
    without_editor.editor_minimap.reset();
    // A section name clears both editor settings. The last two names match no setting, so their
    // expected record is the untouched one.
    const Case cases[] = {
        {"theme", without_theme},   {"editor.size", without_size}, {"editor", without_editor},
        {"editor.nothing", config}, {"ui.zoom.x", config},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset works in place, so every case needs its own copy.
        Config changed = config;
        config_reset_setting(changed, c.name, {});
        EXPECT_EQ(changed, c.expected);
    }
}

} // namespace
} // namespace quorv::config
