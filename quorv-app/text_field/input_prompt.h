#pragma once

#include "quorv-app/text_field/text_field.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

/// What the window's one-line prompt asks for; it decides the prompt's texts and what Enter
/// does.
enum class PromptTag : std::uint8_t {
    GoToLine = 0,
    GoToOffset = 1,
    Stash = 2,
    /// Stashing chosen paths (`paths`).
    StashPaths = 3,
    /// A tag on the commit `text`.
    NewTag = 4,
    /// A new name for the branch `text`.
    RenameBranch = 5,
    /// `backward` tells the direction.
    VimSearch = 6,
    VimCommand = 7,
    /// The path the active document is saved as (`text` holds its id).
    SaveAs = 8,
    /// The path of a file to open, typed when no file chooser answers.
    OpenPath = 9,
};

/// The kind of a prompt with its payload; the payload fields a tag does not use stay empty.
struct InputPromptKind {
    PromptTag tag = PromptTag::GoToLine;
    std::vector<std::string> paths;
    std::string text;
    bool backward = false;
};

/// Equal tags, and equal payloads for the tags that carry one.
bool prompt_kind_eq(const InputPromptKind& a, const InputPromptKind& b);

/// The window's one prompt: a kind without a field means no prompt is open (closing drops only
/// the field).
struct InputPrompt {
    InputPromptKind kind;
    std::optional<TextField> field;
    /// A press on the field is held: pointer motion extends its selection.
    bool dragging = false;
};

} // namespace quorv::app
