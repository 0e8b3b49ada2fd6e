#pragma once

#include "quorv-core/editing/dispatch.h"

#include <string>

// Short builders for the actions that editing tests run through the dispatch.
namespace quorv::testing {

inline void set_choice(core::EditorAction& action, core::Select select)
{
    action.select = select;
}
inline void set_choice(core::EditorAction& action, core::StepUnit step)
{
    action.step = step;
}
inline void set_choice(core::EditorAction& action, core::LineDirection direction)
{
    action.direction = direction;
}
inline void set_choice(core::EditorAction& action, core::EscapeScope scope)
{
    action.scope = scope;
}
inline void set_choice(core::EditorAction& action, core::CaseVariant variant)
{
    action.case_variant = variant;
}
inline void set_choice(core::EditorAction& action, core::SortOrder order)
{
    action.order = order;
}
inline void set_choice(core::EditorAction& action, core::DropMode drop)
{
    action.drop = drop;
}
inline void set_choice(core::EditorAction& action, core::JsonLayout layout)
{
    action.layout = layout;
}

/// An action of the kind with the choices given (`act(ActionKind::Right, Select::Extend)`).
template <typename... Choices>
core::EditorAction act(core::ActionKind kind, Choices... choices)
{
    core::EditorAction action = core::EditorAction::of(kind);
    (set_choice(action, choices), ...);
    return action;
}

/// An action that carries a text (inserted, replaced with, searched for).
inline core::EditorAction with_text(core::ActionKind kind, std::string text)
{
    core::EditorAction action = core::EditorAction::of(kind);
    action.text = std::move(text);
    return action;
}

} // namespace quorv::testing
