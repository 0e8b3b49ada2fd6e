#include "quorv-app/labels/menu_labels.h"

#include "quorv-app/commands/command_table.h"
#include "quorv-editor/save/encoding_choice.h"
#include "quorv-i18n/localization.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// Runs the body in each UI language and puts the language back.
template <typename F>
void in_each_language(F body)
{
    const i18n::UiLanguage before = i18n::current_ui_language();
    for (const i18n::UiLanguage language :
         {i18n::UiLanguage::English, i18n::UiLanguage::SimplifiedChinese}) {
        (void)i18n::set_ui_language(language);
        SCOPED_TRACE(std::string(i18n::ui_language_tag(language)));
        body(language);
    }
    (void)i18n::set_ui_language(before);
}

/// A payload of the form the tag reads, naming the first entry of its list.
MenuAction action_for(std::uint16_t tag)
{
    MenuAction action{tag, MenuAction::Index{0}};
    switch (tag) {
    case 6:
    case 38:
    case 39:
    case 44:
    case 124:
    case 137:
    case 143:
    case 144:
    case 145:
    case 146:
    case 147:
    case 148:
    case 169:
    case 183:
    case 186:
    case 189:
    case 194:
    case 195:
    case 203:
    case 227:
    case 228:
    case 242:
    case 248:
    case 252:
    case 287:
    case 296:
        action.payload = MenuAction::Code{0};
        break;
    case 165:
        action.payload = MenuAction::Code{4};
        break;
    case 205:
    case 299:
        action.payload = MenuAction::Number{0};
        break;
    case 298:
        action.payload = std::string("row");
        break;
    case 135:
        action.payload = MenuAction::OptionalIndex{};
        break;
    default:
        break;
    }
    return action;
}

TEST(MenuLabels, EveryTagHasALabelInBothLanguagesUnlessTheRowLabelsIt)
{
    const std::vector<std::string> hosts = {"build.example"};
    const std::vector<std::string> fonts = {"Sans"};
    const MenuLabelLists lists{hosts, fonts};
    in_each_language([&](i18n::UiLanguage) {
        for (std::uint16_t tag = 0; tag <= menu_action_last_tag; ++tag) {
            SCOPED_TRACE(tag);
            const std::string_view label = menu_action_label(action_for(tag), lists);
            if (menu_action_is_row_label(tag)) {
                EXPECT_TRUE(label.empty());
                continue;
            }
            EXPECT_FALSE(label.empty());
            // A label that reads as a message id was not found in the bundle.
            EXPECT_FALSE(label.starts_with("menu-") || label.starts_with("settings-") ||
                         label.starts_with("git-") || label.starts_with("cmd-"))
                << label;
        }
    });
}

TEST(MenuLabels, PayloadRules)
{
    (void)i18n::set_ui_language(i18n::UiLanguage::English);
    struct Case {
        MenuAction action;
        std::string_view label;
    };
    const std::vector<Case> cases = {
        {{165, MenuAction::Code{0}}, ""},
        {{165, MenuAction::Code{9}}, ""},
        {{165, MenuAction::Code{8}}, "8"},
        {{299, MenuAction::Number{30}}, "Original Size"},
        {{299, MenuAction::Number{75}}, "75%"},
        {{298, std::string("Row")}, ""},
        {{298, std::string("delete-column")}, "Delete Column"},
        {{119, MenuAction::Index{0}}, "System Default"},
        {{119, MenuAction::Index{1}}, "简体中文"},
        {{119, MenuAction::Index{3}}, ""},
        {{186, MenuAction::Code{255}}, "Check Out"},
        {{186, MenuAction::Code{2}}, "Push to Remote"},
        {{6, MenuAction::Code{1}}, "Open in New Window"},
        {{6, MenuAction::Code{0}}, "Open"},
        {{121, MenuAction::Index{5}}, ""},
        {{121, MenuAction::Index{4}}, "All"},
        {{44, MenuAction::Code{1}}, "VS Code"},
        {{86, MenuAction::Index{0}}, ""},
        {{117, MenuAction::Index{10000}}, ""},
        {{170, MenuAction::Index{4}}, "Unicode Escapes (\\uXXXX)"},
        {{174, MenuAction::Index{12}}, "Western (Mac Roman)"},
        {{174, MenuAction::Index{23}}, ""},
        {{135, MenuAction::OptionalIndex{2}}, ""},
        {{205, MenuAction::Number{7}}, ""},
        {{15, MenuAction::None{}}, "Show in Folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.tag);
        EXPECT_EQ(menu_action_label(c.action), c.label);
    }
    // A command row drops the title's category.
    for (std::uint64_t id : {0u, 50u, 314u}) {
        const std::string_view title = command_title(static_cast<CommandId>(id));
        EXPECT_EQ(menu_action_label({244, MenuAction::Index{id}}), command_menu_label(title));
    }
    EXPECT_EQ(editor::encoding_choices().size(), 23u);
}

TEST(MenuLabels, ChoiceAndGitFamilies)
{
    (void)i18n::set_ui_language(i18n::UiLanguage::English);
    EXPECT_EQ(choice_label(ChoiceList::DroppedFolder, 0),
              choice_label(ChoiceList::WorktreeOpenTarget, 0));
    for (const ChoiceList list :
         {ChoiceList::VimKeyOwner, ChoiceList::LogPlacement, ChoiceList::TreeSortOrder,
          ChoiceList::FindInFilesPlace, ChoiceList::TerminalRightClick})
        EXPECT_EQ(choice_label(list, 1), choice_label(list, 200));
    EXPECT_EQ(choice_label(ChoiceList::AutoSave, 7), "1 Second After Typing");
    EXPECT_EQ(choice_label(ChoiceList::BackgroundFit, 4), "");
    EXPECT_EQ(ui_language_choice_label(std::nullopt), "");
    EXPECT_EQ(ui_language_choice_label(2), "System Default");
    EXPECT_EQ(ui_language_choice_label(3), "English");

    EXPECT_EQ(git_menu_label(GitMenuFamily::TagAction, 1),
              git_menu_label(GitMenuFamily::Branch, 3));
    EXPECT_EQ(git_menu_label(GitMenuFamily::Branch, 9), "Pull");
    EXPECT_EQ(git_menu_label(GitMenuFamily::Branch, 13), "");
    EXPECT_EQ(git_menu_label(GitMenuFamily::StashAction, 9), "Drop");
    EXPECT_EQ(git_menu_label(GitMenuFamily::LogColumn, 5), "Hash");
    EXPECT_EQ(git_menu_label(GitMenuFamily::Remote, 4), "Remove");
}

TEST(MenuLabels, SmallHelpers)
{
    (void)i18n::set_ui_language(i18n::UiLanguage::English);
    EXPECT_EQ(log_date_filter_label(7), "Last 7 Days");
    EXPECT_EQ(log_date_filter_label(1), "Last 24 Hours");
    EXPECT_EQ(log_date_filter_label(365), "Last Year");
    EXPECT_EQ(code_action_group("quickfix.import"), 0);
    EXPECT_EQ(code_action_group("quickfixes"), 2);
    EXPECT_EQ(code_action_group("refactor.extract"), 1);
    EXPECT_EQ(code_action_group("source"), 2);
    EXPECT_EQ(code_action_group(std::nullopt), 2);
    EXPECT_EQ(lsp_severity_label(9), "Error");
    EXPECT_EQ(heading_row_text(2, "Intro"), "## Intro");
    EXPECT_EQ(heading_row_text(0, "Intro"), "Intro");
}

} // namespace
} // namespace quorv::app
