/*
 * Checks the command lookups against each other and against fixed values. Some tests walk every
 * number below command_count or the whole command order, so a newly added command is covered
 * without being listed here. Others hold literal numbers, positions and titles, which have to be
 * edited together with the table. Titles are requested in a named language and palette names are
 * fixed English, so no test has to set the current UI language.
 */
#include "quorv-app/commands/command_table.h"

#include "quorv-i18n/localization.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using i18n::UiLanguage;

// Takes the language as an argument, whereas command_title uses the current one, so both languages
// can be checked without switching shared state.
std::string title_in(UiLanguage language, CommandId command)
{
    return i18n::format_localized_message(language, command_message_id(command));
}

/// The message id the naming rule gives: hyphens before a capital after a lower-case letter or
/// digit, and before a digit after a letter.
std::string rule_message_id(std::string_view variant)
{
    std::string id = "cmd-";
    for (std::size_t i = 0; i < variant.size(); ++i) {
        const char c = variant[i];
        const bool upper = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        // The first letter needs no hyphen because the prefix already ends in one, and there is no
        // character before it to look at. After that, "FoldLevel3" gives "cmd-fold-level-3".
        // Adjacent capitals or adjacent digits stay joined, so a name ending in "Tab12" would end
        // in "tab-12".
        if (i > 0) {
            const char p = variant[i - 1];
            const bool p_lower = p >= 'a' && p <= 'z';
            const bool p_digit = p >= '0' && p <= '9';
            const bool p_letter = p_lower || (p >= 'A' && p <= 'Z');
            if ((upper && (p_lower || p_digit)) || (digit && p_letter))
                id += '-';
        }
        // Adding 32 is the ASCII distance from 'A' (65) to 'a' (97); digits and lower-case letters
        // pass through unchanged.
        id += upper ? static_cast<char>(c + 32) : c;
    }
    return id;
}

TEST(CommandTable, EveryCommandHasATitleInBothLanguages)
{
    std::set<std::string> ids;
    for (std::size_t id = 0; id < command_count; ++id) {
        const auto command = static_cast<CommandId>(id);
        SCOPED_TRACE(command_variant_name(command));
        const std::string message_id(command_message_id(command));
        // insert reports false for an id that is already in the set, so two commands sharing a
        // message id fail at the second one.
        EXPECT_TRUE(ids.insert(message_id).second);
        for (UiLanguage language : {UiLanguage::English, UiLanguage::SimplifiedChinese}) {
            const std::string title = title_in(language, command);
            EXPECT_FALSE(title.empty());
            // A title equal to its own id counts as a missing translation, which the emptiness
            // check alone would not catch.
            EXPECT_NE(title, message_id) << "missing in " << i18n::ui_language_tag(language);
        }
        const std::string_view variant = command_variant_name(command);
        // These variants have ids that do not follow from their names. They skip only the naming
        // rule below; the checks for a unique id and a title in both languages still apply to
        // them.
        const std::set<std::string_view> named_otherwise = {
            "CopyAsPrompt",       "RevealInFinder",     "RevealActiveFile",
            "RevealActiveInTree", "MarkdownCheckLinks", "MarkdownNavigate",
            "MarkdownMoveUp",     "MarkdownMoveDown",   "MarkdownStatistics"};
        // The sizes admit exactly one character after the 8 letters of "FocusTab" or the 13 of
        // "FocusTerminal". FocusTerminal1 has the id "cmd-terminal-1" where the rule would give
        // "cmd-focus-terminal-1", while a plain "FocusTerminal" would still be held to the rule.
        const bool renamed = named_otherwise.contains(variant) ||
                             (variant.starts_with("FocusTab") && variant.size() == 9) ||
                             (variant.starts_with("FocusTerminal") && variant.size() == 14);
        if (!renamed) {
            EXPECT_EQ(message_id, rule_message_id(variant));
        }
    }
}

TEST(CommandTable, EnglishTitles)
{
    struct Case {
        CommandId command;
        std::string_view title;
    };
    const Case cases[] = {
        {CommandId::ShowCommands, "Show All Commands"},
        {CommandId::QuickOpen, "Go to File\u2026"},
        {CommandId::FocusTab3, "Go to Tab 3"},
        {CommandId::CopyAsPrompt, "Copy as Prompt"},
        {CommandId::RevealInFinder, "Show in Folder"},
        {CommandId::MarkdownStatistics, "Markdown Writing Statistics and Reading Time"},
        {CommandId::FoldLevel3, "Fold Level 3"},
        {CommandId::ToggleVimMode, "Toggle Vim Mode"},
        {CommandId::FocusTerminal9, "Terminal: Focus Tab 9"},
        {CommandId::NewEditorTerminal, "Terminal: New in Editor Area"},
        {CommandId::InstallShellCommand, "Shell Command: Install quorv Command"},
        {CommandId::UninstallShellCommand, "Shell Command: Uninstall quorv Command"},
        {CommandId::SendToTerminal, "Terminal: Run Selected Code"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(title_in(UiLanguage::English, c.command), c.title);
    EXPECT_EQ(command_message_id(CommandId::FoldLevel3), "cmd-fold-level-3");
    EXPECT_EQ(command_message_id(CommandId::MarkdownHeading1), "cmd-markdown-heading-1");
    EXPECT_EQ(command_message_id(CommandId::FocusTerminal1), "cmd-terminal-1");
}

TEST(CommandTable, Groups)
{
    struct Range {
        std::size_t first;
        std::size_t last;
        CommandGroup group;
    };
    // Both ends are inclusive and the ranges join without a gap from 0 to 354. A group may own
    // several ranges, as View does, so the group cannot be told from one pair of bounds. A command
    // inserted in the middle of the numbering shifts the bounds after it.
    const Range ranges[] = {
        {0, 15, CommandGroup::General},     {16, 49, CommandGroup::File},
        {50, 58, CommandGroup::View},       {59, 74, CommandGroup::File},
        {75, 197, CommandGroup::Edit},      {198, 216, CommandGroup::Find},
        {217, 222, CommandGroup::FileTree}, {223, 344, CommandGroup::View},
        {345, 346, CommandGroup::General},  {347, 354, CommandGroup::View},
    };
    for (const Range& range : ranges) {
        for (std::size_t id = range.first; id <= range.last; ++id)
            EXPECT_EQ(command_group(static_cast<CommandId>(id)), range.group) << id;
    }
    EXPECT_EQ(i18n::format_localized_message(UiLanguage::English, "cmd-group-tree"), "File Tree");
}

TEST(CommandTable, OrderAndConfigurationNames)
{
    const std::span<const CommandId> order = command_order();
    // One less than command_count because NewEditorTerminal is left out of the order.
    ASSERT_EQ(order.size(), command_count - 1);
    EXPECT_EQ(order.front(), CommandId::QuickOpen);
    EXPECT_EQ(order[8], CommandId::ShowCommands);
    EXPECT_EQ(order.back(), CommandId::ToggleDiffLayout);
    EXPECT_FALSE(command_order_position(CommandId::NewEditorTerminal).has_value());
    // The position lookup has to be the inverse of indexing: order[8] is ShowCommands, so its
    // position is 8.
    EXPECT_EQ(command_order_position(CommandId::ShowCommands), 8u);

    EXPECT_EQ(command_config_name(CommandId::QuickOpen), "quickOpen");
    EXPECT_EQ(command_by_config_name("quickOpen"), CommandId::QuickOpen);
    EXPECT_EQ(command_by_config_name("showCommands"), CommandId::ShowCommands);
    // Each name misses for its own reason: a capital first letter, a lost inner capital, a command
    // outside the order, an empty name, and a mere prefix of a real name.
    for (std::string_view unknown : {"QuickOpen", "quickopen", "newEditorTerminal", "", "q"})
        EXPECT_FALSE(command_by_config_name(unknown).has_value()) << unknown;
    // The round trip also proves the configuration names distinct within the order, since a shared
    // name could lead back to only one of its commands.
    for (CommandId command : order)
        EXPECT_EQ(command_by_config_name(command_config_name(command)), command);
}

TEST(CommandTable, TitleCategory)
{
    std::optional<TitleParts> parts = title_after_category("Git: Push");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->before, "Git");
    // The blank after the colon stays in the part; command_menu_label is what removes it, as
    // checked at the end of this test.
    EXPECT_EQ(parts->after, " Push");
    // The full-width colon takes three bytes in UTF-8, so the second part has to start three bytes
    // further on, not one.
    parts = title_after_category("Git\uFF1A推送");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->before, "Git");
    EXPECT_EQ(parts->after, "推送");
    // With both kinds of colon present, the earlier one cuts the title whichever kind it is; the
    // later one stays in the second part.
    parts = title_after_category("a\uFF1Ab:c");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->before, "a");
    parts = title_after_category("a:b\uFF1Ac");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->after, "b\uFF1Ac");
    EXPECT_FALSE(title_after_category("Save All").has_value());
    EXPECT_EQ(command_menu_label("Git: Push"), "Push");
    EXPECT_EQ(command_menu_label("Save All"), "Save All");
}

TEST(CommandTable, PaletteNames)
{
    EXPECT_EQ(command_palette_name(CommandId::ShowCommands), "Show All Commands");
    EXPECT_EQ(command_palette_name(CommandId::QuickOpen), "Go to File");
    EXPECT_EQ(command_palette_name(CommandId::SendHttpRequest), "Rest Client: Send Request");
    EXPECT_EQ(command_palette_name(CommandId::SendToTerminal), "Terminal: Run Selected Text");
    EXPECT_EQ(command_palette_name(CommandId::RevealInFinder), "Show in Folder");
    EXPECT_EQ(command_by_palette_name("  save all "), CommandId::SaveAll);
    EXPECT_EQ(command_by_palette_name("GO TO FILE"), CommandId::QuickOpen);
    // Palette names carry no ellipsis, so the full title of QuickOpen finds nothing although "Go
    // to File" does.
    EXPECT_FALSE(command_by_palette_name("Go to File\u2026").has_value());
    // The search covers only the command order, and NewEditorTerminal is not in it.
    EXPECT_FALSE(command_by_palette_name("Terminal: New in Editor Area").has_value());
    for (std::size_t id = 0; id < command_count; ++id)
        EXPECT_FALSE(command_palette_name(static_cast<CommandId>(id)).ends_with("\u2026")) << id;
}

} // namespace
} // namespace quorv::app
