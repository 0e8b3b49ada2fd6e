#pragma once

#include <cstdint>

namespace quorv::editor {
struct Document;
}

namespace quorv::app {

struct WindowState;
struct EditorPaneRecord;

/// The document an editor pane shows with its live view there; none for a pane showing a
/// saved view of a document that lives in another pane.
const editor::Document* pane_live_document(const WindowState& window, std::uint32_t pane);
editor::Document* pane_live_document(WindowState& window, std::uint32_t pane);

/// What the pane's editor area left on the last frame; none when it was not painted.
const EditorPaneRecord* find_editor_pane_record(const WindowState& window, std::uint32_t pane);

} // namespace quorv::app
