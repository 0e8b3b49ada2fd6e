#pragma once

#include "quorv-app/view/ui_target.h"
#include "quorv-core/editing/selection.h"
#include "quorv-editor/document/document.h"

#include <cstdint>
#include <optional>

namespace quorv::app {

struct WindowState;

/// The active document as an edit target.
struct EditableDoc {
    std::uint64_t id = 0;
    core::SelRange selection;
    std::uint64_t version = 0;
};

/// Present when the active tab is a document, no input field has the keyboard and the document
/// is not read-only.
std::optional<EditableDoc> active_editable_doc(const WindowState& window);

/// The document shows its editable text: no diff, log, hex, table, image, output or unsupported
/// view replaces it, and it is not a terminal tab.
bool tab_is_plain_text(const editor::Document& doc);

/// The pointer lies in the hover card the tooltip pass drew (half-open).
bool pointer_in_tooltip_card(const WindowState& window);

/// A card of the kind holds the pointer, or the window's card text selection belongs to such a
/// card and is not empty or is being dragged (so the card stays open under the drag).
bool pointer_over_card_kind(const WindowState& window, std::uint8_t kind);

/// Whether the element shows a hover card when the pointer rests on it: a fixed rule per
/// element kind, for some kinds by one payload field.
bool ui_target_has_tooltip(const UiTarget& target);

} // namespace quorv::app
