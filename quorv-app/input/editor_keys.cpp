/*
 * Turns key presses and typed text into editor actions and applies them to the active document.
 * main_area_key first lets a card take a plain Enter, then asks editor_key_action for an action,
 * falls back to inserting the key's text, and rejects modifier combinations the editor does not
 * own. A false result means the press was not used here and no action was applied.
 * editor_type_text is the shorter path for text that arrives without a key. Both paths need the
 * editor focused and an active document.
 */
#include "quorv-app/input/editor_keys.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/workspace/card_actions.h"
#include "quorv-editor/document/document.h"

#include <string>

namespace quorv::app {

namespace {

using core::ActionKind;
using core::EditorAction;

/// The editor has the keyboard and a document tab is active.
bool editor_takes_keys(const WindowState& window)
{
    const editor::DocumentSet& docs = window.docs;
    // active is dereferenced after it is known to be set, and the index must lie below both
    // open_count and the size of the list.
    return window.focus == FocusArea::Editor && docs.active && *docs.active < docs.open_count &&
           *docs.active < docs.docs.size();
}

EditorAction stepping(ActionKind kind, bool word)
{
    EditorAction action = EditorAction::of(kind);
    action.step = word ? core::StepUnit::Word : core::StepUnit::Char;
    return action;
}

} // namespace

// Control selects word steps or document ends where a key has them. Elsewhere it is ignored here,
// so Control+Enter still maps to Newline and main_area_key has to turn it away.
std::optional<EditorAction> editor_key_action(const KeyInput& key)
{
    const bool shift = (key.modifiers & modifier::shift) != 0;
    const bool control = (key.modifiers & modifier::control) != 0;
    const bool alt = (key.modifiers & modifier::alt) != 0;
    const core::Select select = shift ? core::Select::Extend : core::Select::Move;
    const core::StepUnit unit = control ? core::StepUnit::Word : core::StepUnit::Char;
    switch (key.key) {
    case key::enter:
    case key::keypad_enter:
        return EditorAction::of(ActionKind::Newline);
    case key::backspace:
        return stepping(ActionKind::DeleteLeft, control);
    case key::delete_key:
        return stepping(ActionKind::DeleteRight, control);
    case key::tab:
        return EditorAction::of(shift ? ActionKind::OutdentLines : ActionKind::Tab);
    case key::left:
        return EditorAction::motion(ActionKind::Left, select, unit);
    case key::right:
        return EditorAction::motion(ActionKind::Right, select, unit);
    case key::up:
        if (alt)
            return std::nullopt;
        return EditorAction::motion(ActionKind::Up, select);
    case key::down:
        if (alt)
            return std::nullopt;
        return EditorAction::motion(ActionKind::Down, select);
    case key::page_up:
        return EditorAction::motion(ActionKind::PageUp, select);
    case key::page_down:
        return EditorAction::motion(ActionKind::PageDown, select);
    case key::home:
        return EditorAction::motion(control ? ActionKind::DocumentStart : ActionKind::Home, select);
    case key::end:
        return EditorAction::motion(control ? ActionKind::DocumentEnd : ActionKind::End, select);
    default:
        return std::nullopt;
    }
}

bool main_area_key(WindowState& window, const KeyInput& key)
{
    if (!key.pressed)
        return false;
    // A card standing in for the text takes Enter for its first button.
    if ((key.key == key::enter || key.key == key::keypad_enter) &&
        (key.modifiers & modifier::chord_mask) == 0 && editor_takes_keys(window) &&
        editor_card_enter(window))
        return true;
    // Shift is left out because it is part of ordinary typing, such as capital letters.
    const bool chorded =
        (key.modifiers & (modifier::control | modifier::alt | modifier::super)) != 0;
    std::optional<EditorAction> action = editor_key_action(key);
    if (!action) {
        // Text typed with Control, Alt or Super held is a shortcut that nothing took.
        if (key.text.empty() || chorded)
            return false;
        // Reached just for keys without an action, so text carried by a key such as Enter or Tab
        // is not inserted on top of its action.
        action = EditorAction::insert(key.text);
    } else if ((key.modifiers & (modifier::alt | modifier::super)) != 0) {
        // Alt and Super reject a mapped key outright. Control is let through for the six keys
        // whose action it changes: Control+Left moves by a word, Control+Up is refused.
        return false;
    } else if ((key.modifiers & modifier::control) != 0 && key.key != key::left &&
               key.key != key::right && key.key != key::home && key.key != key::end &&
               key.key != key::backspace && key.key != key::delete_key) {
        return false;
    }
    if (!editor_takes_keys(window))
        return false;
    // The result is true once the action is handed over, even if it changes nothing, such as Left
    // at the start.
    editor_apply_action(window, std::move(*action));
    return true;
}

void editor_type_text(WindowState& window, std::string_view text)
{
    // There are no modifiers to check here; the caller has already decided that this is text.
    if (text.empty() || !editor_takes_keys(window))
        return;
    editor_apply_action(window, EditorAction::insert(std::string(text)));
}

} // namespace quorv::app
