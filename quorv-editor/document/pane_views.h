#pragma once

#include "quorv-core/editing/carriers.h"
#include "quorv-core/editing/cursors_state.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/editing/selection.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The views a document keeps for panes other than the one its live view belongs to. They hang
// off the document as a position carrier, so every change of the text moves their selections,
// scroll positions and wrap layouts with it.
namespace quorv::editor {

/// A document's view in a pane other than the one its live view belongs to.
struct PaneViewState {
    std::uint32_t pane = 0;
    core::GoalColumn motion_column;
    /// The view's secondary cursors with their record and cursor history, moved in and out
    /// of the document whole, so the owner snapshot keeps matching the restored primary.
    core::CursorSetState cursor_state;
    std::vector<core::ExpandStep> expand_stack;
    std::optional<core::WrapLayout> wrap;
    core::SelRange selection;
    double scroll_top = 0.0;
    float scroll_x = 0.0F;
};

/// The saved pane views of one document. A change moves each view's selection (clamp rule),
/// drops its extra cursors and expansion steps, keeps its scroll position on or after the first
/// changed line, and lays out the changed lines of its wrap layout again.
class PaneViews final : public core::PositionCarrier {
public:
    std::vector<PaneViewState> views;

    core::CarrierStage stage() const override { return core::CarrierStage::Layout; }
    core::CarrierNeeds needs(const core::Document& doc) const override;
    void after_change(core::Document& doc, const core::CarriedChange& change) override;
};

/// The document's saved pane views, added empty when it has none.
std::vector<PaneViewState>& doc_pane_views(core::Document& doc);
/// The document's saved pane views; empty when it has none.
std::span<const PaneViewState> doc_pane_views(const core::Document& doc);

} // namespace quorv::editor
