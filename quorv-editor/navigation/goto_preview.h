#pragma once

#include <cstdint>
#include <optional>

// The live preview of the go-to-line prompt: the view follows the typed line and returns to
// where it was when the entry gives no position.
namespace quorv::editor {

/// The view of the tab when the prompt's first preview step ran. Filled once; a restore
/// leaves it, confirming or dismissing the prompt clears it.
struct GotoSavedScroll {
    bool present = false;
    std::uint64_t document_id = 0;
    /// Vertical scroll in display rows, horizontal in pixels.
    double scroll_top = 0.0;
    float scroll_x = 0.0F;
};

/// The view a preview step asks for.
struct GotoPreviewView {
    /// The document whose view changes (a restore names the saved one).
    std::uint64_t document_id = 0;
    double scroll_top = 0.0;
    float scroll_x = 0.0F;
    /// A restore cancels a pending scroll animation of that tab.
    bool restore = false;
};

/// The tab's view as the step finds it.
struct GotoCurrentView {
    std::uint64_t document_id = 0;
    double scroll_top = 0.0;
    float scroll_x = 0.0F;
    /// Rows the view shows.
    double view_rows = 0.0;
};

/// One preview step for the display row of the typed position (none when the entry gives no
/// position). A row already in view does not move; any other is placed a third down the view.
/// Returns none when nothing is to change (no saved view to restore).
std::optional<GotoPreviewView> goto_preview_step(GotoSavedScroll& saved,
                                                 const GotoCurrentView& current,
                                                 std::optional<double> target_row);

} // namespace quorv::editor
