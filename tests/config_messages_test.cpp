// Settings problems are carried as message ids with arguments; these checks format them the
// way the interface shows them.
#include "quorv-config/config/config.h"
#include "quorv-i18n/localization.h"

#include <gtest/gtest.h>

namespace quorv {
namespace {

// Takes the settings text itself, not a path, and formats each problem in the order the reader
// reports it.
std::vector<std::string> english(std::string_view file)
{
    std::vector<std::string> texts;
    for (const Failure& message : config::config_read_file(file, {}).messages)
        texts.push_back(i18n::format_failure(i18n::UiLanguage::English, message));
    return texts;
}

TEST(ConfigMessages, EnglishTextsReadAsWritten)
{
    // The vectors are compared whole, so a missing, extra or reordered message fails too. The
    // order is not that of the input: "Editor" comes first in the text below, but its message is
    // expected last.
    const std::vector<std::string> expected = {
        "editor should be an object; ignored",
        "ui.size 40 is outside the font size range (8\u201324); ignored",
        "terminal.scrollback 1000001 is outside the line count range (0\u20131000000); ignored",
        "Items in git.worktreeCopy should be non-empty strings; ignored",
        "ai.timeout should be an integer (currently 30.5); ignored",
        "lsp.enabled should be true or false; ignored",
        "theme must be auto, dark, or light; ignored",
        "Unknown setting Editor; ignored",
    };
    // Several values sit right at a rule's edge: 1000001 is one above the scrollback limit, " "
    // counts as an empty string, 1 is not accepted as true, and "Editor" and "Dark" fail on letter
    // case alone.
    EXPECT_EQ(english(R"({"Editor": 1, "editor": 5, "ui": {"size": 40},
                          "ai": {"timeout": 30.5}, "git": {"worktreeCopy": [" "]},
                          "terminal": {"scrollback": 1000001}, "lsp": {"enabled": 1},
                          "theme": "Dark"})"),
              expected);
    // The upper limit for editor.size is 32, not the 24 of ui.size, so both ranges need their own
    // check.
    EXPECT_EQ(english(R"({"editor": {"size": 40, "lineHeight": 2.05}})"),
              (std::vector<std::string>{
                  "editor.lineHeight 2.05 is outside the line height range (1.2\u20132); ignored",
                  "editor.size 40 is outside the font size range (8\u201332); ignored"}));
}

// The range's label has to be translated when the message is formatted; an English label fixed
// while reading would end up inside the Chinese sentence.
TEST(ConfigMessages, RangeLabelFollowsTheLanguageShown)
{
    const std::vector<Failure> messages =
        config::config_read_file(R"({"editor": {"size": 40}})", {}).messages;
    // Must stop the test here if it fails, because messages[0] is read next.
    ASSERT_EQ(messages.size(), 1U);
    const std::string chinese =
        i18n::format_failure(i18n::UiLanguage::SimplifiedChinese, messages[0]);
    const std::string label = i18n::format_localized_message(i18n::UiLanguage::SimplifiedChinese,
                                                             "config-label-font-size");
    EXPECT_NE(chinese.find(label), std::string::npos) << chinese;
    // "font size" is the wording the English message uses for this same setting, so finding it
    // here would mean the label was left untranslated.
    EXPECT_EQ(chinese.find("font size"), std::string::npos) << chinese;
}

} // namespace
} // namespace quorv
