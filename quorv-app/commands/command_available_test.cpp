/*
 * Checks the availability rules on facts built by hand, without a window. One table-driven test
 * runs through the whole command range, once with all features on and once with each switch off,
 * and compares the answers with a table of expected rules. The other tests start from the same
 * plain window, change a few facts and check the commands those facts decide. The last one checks
 * how the configuration turns into switches.
 */
#include "quorv-app/commands/command_available.h"

#include "quorv-app/commands/command_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// A window with a local folder open (no repository) and one plain text file in its only pane.
AvailabilityFacts plain_window(FeatureSwitches features)
{
    // Facts not set here keep their defaults: focus in the editor, no repository, no previews, no
    // split, no terminal session. The expected table holds for exactly this state, so a change
    // here can invalidate its entries.
    AvailabilityFacts f;
    f.features = features;
    f.active_tab = true;
    f.active_has_path = true;
    f.active_shows_text = true;
    f.active_language_id = "text";
    f.current_pane_tabs = 1;
    f.workspace_open = true;
    f.shell_command_location_known = true;
    return f;
}

/// What decides a command in the plain window: Y always, N never, T only with the terminal
/// off, and g, t, l, r the git, terminal, language-server and remote switch.
struct Span {
    // Command ids as plain numbers, both ends included. A command inserted in the middle of
    // CommandId shifts the ids after it, and the spans from there on must be renumbered.
    int first;
    int last;
    char rule;
};

// Written from the rules for each command, not from the code.
const std::vector<Span> expected_spans{
    {0, 23, 'Y'},    {24, 24, 'r'},   {25, 25, 'N'},   {26, 51, 'Y'},   {52, 53, 'N'},
    {54, 54, 'Y'},   {55, 58, 'N'},   {59, 63, 'Y'},   {64, 64, 'N'},   {65, 81, 'Y'},
    {82, 106, 'N'},  {107, 190, 'Y'}, {191, 194, 'N'}, {195, 233, 'Y'}, {234, 234, 'N'},
    {235, 245, 'Y'}, {246, 248, 'N'}, {249, 250, 'Y'}, {251, 257, 'l'}, {258, 258, 'N'},
    {259, 261, 'Y'}, {262, 263, 'N'}, {264, 266, 'Y'}, {267, 274, 'g'}, {275, 277, 'N'},
    {278, 304, 'g'}, {305, 306, 't'}, {307, 307, 'N'}, {308, 308, 'T'}, {309, 309, 't'},
    {310, 310, 'N'}, {311, 311, 't'}, {312, 312, 'N'}, {313, 313, 't'}, {314, 315, 'N'},
    {316, 325, 't'}, {326, 330, 'N'}, {331, 344, 't'}, {345, 346, 'Y'}, {347, 354, 't'},
};

// Looks the id up in the spans: 257 falls in the span from 251 to 257 and gives 'l', while 258 has
// its own span and gives 'N'. An id beyond the last span, such as 355, gives '?'.
char rule_of(int id)
{
    for (const Span& span : expected_spans) {
        if (id >= span.first && id <= span.last)
            return span.rule;
    }
    return '?';
}

TEST(CommandAvailable, EveryCommandFollowsItsFeatureSwitch)
{
    struct Switch {
        const char* name;
        char rule;
        // A pointer to member lets the loop below turn off whichever switch the entry names,
        // without a branch for each feature.
        bool FeatureSwitches::*member;
    };
    const std::vector<Switch> switches{
        {"git", 'g', &FeatureSwitches::git},
        {"terminal", 't', &FeatureSwitches::terminal},
        {"lsp", 'l', &FeatureSwitches::lsp},
        {"remote", 'r', &FeatureSwitches::remote},
    };
    const FeatureSwitches all_on{true, true, true, true};
    for (int id = 0; id < int(command_count); ++id) {
        const auto command = static_cast<CommandId>(id);
        SCOPED_TRACE(std::string(command_variant_name(command)));
        const char rule = rule_of(id);
        // Stops the test at a command the table does not cover, so commands added at the end
        // cannot go unnoticed.
        ASSERT_NE(rule, '?');
        EXPECT_EQ(command_available_with(plain_window(all_on), command),
                  rule != 'N' && rule != 'T');
        for (const Switch& off : switches) {
            SCOPED_TRACE(off.name);
            // Starts from a fresh copy each time, so exactly one switch is off per check.
            FeatureSwitches features = all_on;
            features.*off.member = false;
            // For rule 'l', turning lsp off expects no and turning git off expects yes. For 'T' it
            // is the reverse: only the round with the terminal off expects yes. 'N' fails all
            // three parts and stays unavailable.
            const bool expected = rule == 'Y' || (rule == 'T' && off.rule == 't') ||
                                  (rule != 'N' && rule != 'T' && rule != off.rule);
            EXPECT_EQ(command_available_with(plain_window(features), command), expected);
        }
    }
}

TEST(CommandAvailable, GitLogListTakesOnlyCopyAndFindOfTheEditAndFindCommands)
{
    AvailabilityFacts f = plain_window({});
    f.focus = FocusArea::GitLogList;
    f.git_log_view_active = true;
    f.git_log_in_panel = true;
    EXPECT_TRUE(command_available_with(f, CommandId::Copy));
    EXPECT_TRUE(command_available_with(f, CommandId::Find));
    // LspHover is refused by its own rule in by_id, before the rule on command groups is reached.
    for (const CommandId id : {CommandId::Undo, CommandId::Paste, CommandId::FindNext,
                               CommandId::SelectAll, CommandId::LspHover}) {
        SCOPED_TRACE(std::string(command_variant_name(id)));
        EXPECT_FALSE(command_available_with(f, id));
    }
    // Commands of the other groups are not held back by the list.
    EXPECT_TRUE(command_available_with(f, CommandId::QuickOpen));
    // This command also needs the git switch, so the check relies on default FeatureSwitches
    // having git on.
    EXPECT_TRUE(command_available_with(f, CommandId::GitGoToParentCommit));
    EXPECT_TRUE(command_available_with(f, CommandId::GitRewordCommit));
}

TEST(CommandAvailable, TabKindsDecideSavePreviewAndPaneCommands)
{
    AvailabilityFacts none = plain_window({});
    none.active_tab = false;
    none.active_has_path = false;
    none.current_pane_tabs = 0;
    // Save without a tab is available: the handler then has nothing to do.
    EXPECT_TRUE(command_available_with(none, CommandId::Save));
    EXPECT_FALSE(command_available_with(none, CommandId::SplitRight));

    AvailabilityFacts terminal = plain_window({});
    terminal.active_is_terminal_tab = true;
    // The path has to be cleared, because a path alone would make MoveToNewWindow available even
    // for this tab.
    terminal.active_has_path = false;
    terminal.active_is_special = true;
    for (const CommandId id : {CommandId::Save, CommandId::SaveWithoutFormatting, CommandId::SaveAs,
                               CommandId::MoveToNewWindow})
        EXPECT_FALSE(command_available_with(terminal, id));

    // With all switches off, the checks below show that preview and Markdown commands depend on
    // the document's view and not on a feature.
    AvailabilityFacts markdown = plain_window({false, false, false, false});
    markdown.active_preview_available = true;
    EXPECT_TRUE(command_available_with(markdown, CommandId::ShowPreviewSplit));
    EXPECT_FALSE(command_available_with(markdown, CommandId::MarkdownBold));
    // Both flags are set because different rules read them: markdown_commands looks at the first,
    // while the focus mode and line insertion rules look at the second.
    markdown.markdown_preview_active = true;
    markdown.live_preview_editable = true;
    EXPECT_TRUE(command_available_with(markdown, CommandId::MarkdownBold));
    EXPECT_TRUE(command_available_with(markdown, CommandId::MarkdownFocusMode));
    EXPECT_FALSE(command_available_with(markdown, CommandId::InsertLineBelow));

    AvailabilityFacts split = plain_window({});
    // Each fact serves one check: two tabs satisfy MoveToSplitDown, and the split flag satisfies
    // Unsplit.
    split.current_pane_tabs = 2;
    split.panes_split = true;
    EXPECT_TRUE(command_available_with(split, CommandId::MoveToSplitDown));
    EXPECT_TRUE(command_available_with(split, CommandId::Unsplit));
}

TEST(CommandAvailable, RemoteDisconnectNeedsARemoteFolderAndTheSwitch)
{
    AvailabilityFacts f = plain_window({true, false, false, true});
    // The plain window already has a folder open, so this supplies the one condition still missing
    // before the switch alone is varied.
    f.workspace_remote = true;
    EXPECT_TRUE(command_available_with(f, CommandId::RemoteDisconnect));
    f.features.remote = false;
    EXPECT_FALSE(command_available_with(f, CommandId::RemoteDisconnect));
}

TEST(CommandAvailable, FeatureSwitchesFollowTheConfigurationWithTheirDefaults)
{
    config::Config config;
    FeatureSwitches unset = feature_switches(config);
    EXPECT_TRUE(unset.git);
    EXPECT_FALSE(unset.terminal);
    EXPECT_FALSE(unset.lsp);
    EXPECT_FALSE(unset.remote);
    // Each option gets the opposite of its default, so a switch that ignored the configuration
    // would fail one of the two rounds.
    config.git_enabled = false;
    config.terminal_enabled = true;
    config.lsp_enabled = true;
    config.remote_enabled = true;
    const FeatureSwitches set = feature_switches(config);
    EXPECT_FALSE(set.git);
    EXPECT_TRUE(set.terminal && set.lsp && set.remote);
}

} // namespace
} // namespace quorv::app
