#pragma once

#include "quorv-app/command_id.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::app {

/// The enumerator name of a command ("QuickOpen"); empty for a number out of range.
std::string_view command_variant_name(CommandId command);

/// The name a command has in `keyboard.shortcuts`: the variant name with its first letter in
/// lower case ("quickOpen").
std::string command_config_name(CommandId command);

/// The message id of a command's title ("cmd-quick-open").
std::string_view command_message_id(CommandId command);

/// The command's title in the current UI language; cached per command and language, so it is
/// cheap enough for painting.
std::string_view command_title(CommandId command);

CommandGroup command_group(CommandId command);

/// The title of a group on the shortcuts page, in the current UI language.
std::string_view command_group_title(CommandGroup group);

/// The order in which commands are listed and searched: every command except
/// `NewEditorTerminal`, which therefore has no configuration name the shortcut parser accepts.
std::span<const CommandId> command_order();

/// The position of a command in `command_order`; none for `NewEditorTerminal`.
std::optional<std::size_t> command_order_position(CommandId command);

/// The command of the command order whose configuration name is exactly `name` (first letter
/// lower case, the rest as in the variant name).
std::optional<CommandId> command_by_config_name(std::string_view name);

/// A title cut at its first ':' or full-width '：'; none when it has neither.
struct TitleParts {
    std::string_view before;
    std::string_view after;
};
std::optional<TitleParts> title_after_category(std::string_view title);

/// The label of a menu entry that runs a command: the part of the title after its category
/// colon without leading blanks, or the whole title ("Git: Push" gives "Push").
std::string_view command_menu_label(std::string_view title);

/// The fixed English name the command palette shows beside the localised title and searches:
/// the English title without a trailing ellipsis, except for the few commands whose palette
/// name says where they come from (`SendHttpRequest`, `SendToTerminal`).
std::string_view command_palette_name(CommandId command);

/// The command's variant name as words ("OpenFile" gives "Open File", "FocusTab1" gives
/// "Focus Tab 1"): the command picker searches it too, so that a command is found by the name
/// users know it by when its title is shorter ("Open…").
std::string_view command_variant_words(CommandId command);

/// The first command of the command order whose palette name equals `name` (blanks around it
/// cut, ASCII letters compared without case).
std::optional<CommandId> command_by_palette_name(std::string_view name);

} // namespace quorv::app
