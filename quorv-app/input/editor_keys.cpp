#include "quorv-app/input/editor_keys.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/view/window_queries.h"
#include "quorv-core/editing/dispatch.h"
#include "quorv-editor/document/document.h"

#include <optional>
#include <string>

namespace quorv::app {

namespace {

using core::ActionKind;
using core::EditorAction;

/// The tab width a document without one of its own shows.
constexpr std::uint64_t k_default_tab_width = 4;

/// The active document when it takes edits now: not read-only and not waiting for its file.
editor::Document* editable_document(WindowState& window)
{
    if (!active_editable_doc(window))
        return nullptr;
    editor::Document& doc = window.docs.docs[*window.docs.active];
    if (doc.load_pending || !tab_is_plain_text(doc))
        return nullptr;
    return &doc;
}

/// Restarts the caret blink: the caret shows at once after every keystroke.
void caret_activity(WindowState& window)
{
    window.input.blink_start = window.clock->now();
    window.input.caret_on = true;
}

void apply(WindowState& window, editor::Document& doc, const EditorAction& action)
{
    core::doc_apply_action(doc, action, 1, editor::doc_tab_width(doc, k_default_tab_width), {});
    caret_activity(window);
    mark_redraw(window);
}

/// The action a named key stands for in the editor; none for keys it does not handle.
std::optional<EditorAction> key_action(const KeyInput& key)
{
    const bool shift = (key.modifiers & modifier::shift) != 0;
    const bool control = (key.modifiers & modifier::control) != 0;
    const core::Select select = shift ? core::Select::Extend : core::Select::Move;
    const core::StepUnit unit = control ? core::StepUnit::Word : core::StepUnit::Char;
    switch (key.key) {
    case key::enter:
    case key::keypad_enter:
        return EditorAction::of(ActionKind::Newline);
    case key::backspace: {
        EditorAction action = EditorAction::of(ActionKind::DeleteLeft);
        action.step = unit;
        return action;
    }
    case key::delete_key: {
        EditorAction action = EditorAction::of(ActionKind::DeleteRight);
        action.step = unit;
        return action;
    }
    case key::tab:
        return EditorAction::of(shift ? ActionKind::OutdentLines : ActionKind::Tab);
    case key::left:
        return EditorAction::motion(ActionKind::Left, select, unit);
    case key::right:
        return EditorAction::motion(ActionKind::Right, select, unit);
    case key::up:
        return EditorAction::motion(ActionKind::Up, select);
    case key::down:
        return EditorAction::motion(ActionKind::Down, select);
    case key::home:
        return EditorAction::motion(control ? ActionKind::DocumentStart : ActionKind::LineStart,
                                    select);
    case key::end:
        return EditorAction::motion(control ? ActionKind::DocumentEnd : ActionKind::LineEnd,
                                    select);
    default:
        return std::nullopt;
    }
}

} // namespace

bool main_area_key(WindowState& window, const KeyInput& key)
{
    if (!key.pressed)
        return false;
    const bool chorded =
        (key.modifiers & (modifier::control | modifier::alt | modifier::super)) != 0;
    std::optional<EditorAction> action = key_action(key);
    if (!action) {
        // Text typed with Control, Alt or Super held is a shortcut that nothing took.
        if (key.text.empty() || chorded)
            return false;
        action = EditorAction::insert(key.text);
    } else if (chorded && key.key != key::left && key.key != key::right && key.key != key::home &&
               key.key != key::end && key.key != key::backspace && key.key != key::delete_key) {
        return false;
    }
    editor::Document* doc = editable_document(window);
    if (doc == nullptr)
        return false;
    apply(window, *doc, *action);
    return true;
}

void editor_type_text(WindowState& window, std::string_view text)
{
    if (text.empty())
        return;
    editor::Document* doc = editable_document(window);
    if (doc == nullptr)
        return;
    apply(window, *doc, EditorAction::insert(std::string(text)));
}

} // namespace quorv::app
