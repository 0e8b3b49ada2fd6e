#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-editor/view/conflict_blocks.h"
#include "quorv-editor/view/view_style.h"

#include <cstdint>
#include <optional>
#include <span>

// The window's side of merge-conflict blocks: their button texts, hit records and presses.
namespace quorv::app {

struct WindowState;
struct FrameHitLists;
struct HitEntry;

/// The bars' labels in the language in force.
editor::ConflictTexts conflict_texts();

/// A conflict button's hit target: kind, side and region in the compared words, and the
/// document's id in the fourth.
UiTarget conflict_button_target(const editor::ConflictButton& button, std::uint64_t doc_id);

/// The button a hovered target names, for the painter to light; none for other targets.
std::optional<editor::ConflictButton> hovered_conflict_button(const UiTarget& target);

/// Records the painted buttons of a document's conflicts, cut to `clip`.
void record_conflict_hits(FrameHitLists& hits, std::vector<HitEntry>& list,
                          std::span<const editor::ConflictButton> buttons, std::uint64_t doc_id,
                          const Rect& clip);

/// A press on a conflict button: an accept button resolves its conflict in the document (one
/// undoable change) and the window is refreshed. False when the target is not a conflict
/// button, its document or conflict is gone, or the action is not available.
bool conflict_button_press(WindowState& window, const UiTarget& target);

} // namespace quorv::app
