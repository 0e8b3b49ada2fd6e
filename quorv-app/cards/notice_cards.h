#pragma once

#include "quorv-app/layout/window_layout.h"
#include "vorn-render/draw/canvas.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorv::app {

struct WindowState;
struct Notice;

/// One notice card laid out for a frame.
struct NoticeCardLayout {
    /// The notice's index in the window's stack and its id.
    std::size_t index = 0;
    std::uint64_t id = 0;
    std::string title;
    std::string detail;
    bool has_detail = false;
    std::string action;
    /// The card before its swipe offset.
    Rect rect;
    float alpha = 1;
    float drag = 0;
    /// The detail line's height (0 without one) and the widths of the action and close
    /// buttons (0 when absent).
    float detail_line = 0;
    float action_width = 0;
    float close_width = 0;
    bool leaving = false;
};

/// Where the notice stack starts: below the find bar while it is open, else at the top of the
/// editor area.
float notice_stack_top(const WindowState& window);

/// Lays one notice out with its card's top at `y`: the title (and detail) cut to the room
/// the editor area leaves, an action button when the notice has one and a close button; the
/// card ends 8 px inside the editor area's right edge. A notice being dismissed fades out; a
/// swiped one fades with its offset.
NoticeCardLayout notice_card_layout(const WindowState& window, vorn::render::FontSystem& fonts,
                                    const Notice& notice, std::size_t index, float y);

/// The stack's cards, newest first from the stack's top, 8 px apart; a leaving card gives up
/// its room as it fades.
std::vector<NoticeCardLayout> notice_stack_layout(const WindowState& window,
                                                  vorn::render::FontSystem& fonts);

/// Paints the notice stack and records each live card (tag 63), its action button (tag 64)
/// and its close button (tag 65) for hit testing.
void paint_notice_cards(WindowState& window, vorn::render::Canvas& canvas);

/// A press at (x, y) on a notice card's button: the close button dismisses the notice, the
/// action button takes it off the stack and runs its action. False when the press is not on a
/// button of a live card.
bool notice_cards_pointer_press(WindowState& window, float x, float y);

} // namespace quorv::app
