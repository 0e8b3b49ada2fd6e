#pragma once

#include "quorv-editor/view/editor_area.h"

#include <cstdint>

namespace vorn::render {
struct Canvas;
} // namespace vorn::render

namespace quorv::app {

struct WindowState;

/// Draws the scrollbar of a hex view the editor area painted (scrollbar 0, owned by the
/// document), lit while the pointer is over its track; nothing for other views.
void paint_hex_scrollbar(WindowState& window, vorn::render::Canvas& canvas,
                         const editor::EditorAreaOutput& output, std::uint64_t doc_id);

} // namespace quorv::app
