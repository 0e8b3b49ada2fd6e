#pragma once

#include "quorv-core/channel.h"
#include "quorv-editor/view/text_area.h"
#include "quorv-editor/view/view_style.h"
#include "quorv-editor/view/wrap_sync.h"

#include <cstdint>
#include <utility>
#include <vector>

// The window's side of soft wrap: each document's sync state, the jobs that lay out large
// texts whole, and their results coming back as `WrapLayoutReady`.
namespace quorv::app {

struct WindowState;
class HandlerTable;

/// A finished whole layout: the document's id and the rows.
using WrapResultSlot = std::pair<std::uint64_t, editor::LargeWrapResult>;

/// What a window keeps for soft wrap between frames.
struct WindowWrapSync {
    std::vector<std::pair<std::uint64_t, editor::DocWrapSync>> docs;
    Channel<WrapResultSlot> results;
};

/// Brings the document's wrap layout in line with the pane's text area and the window's
/// settings (`editor.wordWrap`, `editor.wholeLines`), keeping its top line; a large text's
/// whole layout is started as a job on its own thread. Event-loop thread.
void window_sync_wrap(WindowState& window, editor::Document& doc,
                      const editor::TextAreaRects& rects, const editor::EditorMetrics& metrics,
                      const editor::EditorViewOptions& options);

/// The central case of `WrapLayoutReady`: applies the results still wanted and syncs again for
/// the documents whose result was stale.
void handle_wrap_layout_ready(WindowState& window);

void register_wrap_sync_handlers(HandlerTable& table);

} // namespace quorv::app
