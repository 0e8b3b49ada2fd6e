#pragma once

#include "quorv-core/editing/dispatch.h"

#include <cstdint>
#include <string>

// Short builders for the actions that editing tests run through the dispatch.
namespace quorv::testing {

inline core::EditorAction act(core::ActionKind kind, std::uint8_t flag1 = 0, std::uint8_t flag2 = 0)
{
    return core::EditorAction::of(kind, flag1, flag2);
}

/// An action that carries a text (inserted, replaced with, searched for).
inline core::EditorAction with_text(core::ActionKind kind, std::string text)
{
    core::EditorAction action = core::EditorAction::of(kind);
    action.text = std::move(text);
    return action;
}

} // namespace quorv::testing
