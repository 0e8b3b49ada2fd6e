/*
 * Passes the hex view's track, offset and content length to the window's shared scrollbar painter,
 * converting the track to the window's own rectangle type.
 */
#include "quorv-app/panes/hex_scrollbar.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/view/scrollbar.h"

namespace quorv::app {

void paint_hex_scrollbar(WindowState& window, vorn::render::Canvas& canvas,
                         const editor::EditorAreaOutput& output, std::uint64_t doc_id)
{
    if (!output.hex_scrollbar)
        return;
    const editor::HexScrollbar& bar = *output.hex_scrollbar;
    const Rect track{bar.track.x, bar.track.y, bar.track.w, bar.track.h};
    FrameState& frame = window.frame;
    // Coordinates over the track light the bar only while the pointer is also marked as inside.
    const bool hovered =
        frame.pointer.inside && rect_contains(track, frame.pointer.x, frame.pointer.y);
    (void)paint_scrollbar(canvas, *window.theme, frame.scrollbar_fades, frame.animation, 0, doc_id,
                          track, static_cast<float>(bar.offset),
                          static_cast<float>(bar.content_length), hovered);
}

} // namespace quorv::app
