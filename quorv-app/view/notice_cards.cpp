/*
 * Stacks one card per notice up the right edge of the window, then paints them. notice_card_rects
 * gives rectangles index for index with the stack, and paint_notice_cards walks the two lists
 * together. The swipe offset is added while painting, so the returned rectangles describe the
 * cards at rest. Painting also fills the frame's hit lists, so hits match what was drawn, offset
 * included.
 */
#include "quorv-app/view/notice_cards.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"

#include <algorithm>

namespace quorv::app {

namespace {

constexpr float k_card_width = 360;
constexpr float k_margin = 16;
constexpr float k_gap = 8;
constexpr float k_line = 20;
constexpr float k_padding = 12;
constexpr float k_button_width = 96;

// 2 * 12 + 20 = 44 without a detail line, 64 with one.
float card_height(const Notice& notice)
{
    return 2 * k_padding + k_line * (notice.detail ? 2.0F : 1.0F);
}

// The reference points into the theme, so it is valid as long as the theme is. Information, and a
// value outside the enumerators, fall through to the accent.
const Rgba& level_colour(const Theme& theme, NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::Error:
        return theme.error;
    case NoticeKind::Warning:
        return theme.warning;
    case NoticeKind::Success:
        return theme.git_added;
    case NoticeKind::Information:
        break;
    }
    return theme.accent;
}

} // namespace

std::vector<Rect> notice_card_rects(const WindowState& window)
{
    const Rect& area = window.layout.window;
    const Rect& strip = window.layout.status_strip;
    // A window 300 wide gives cards of 300 - 32 = 268; from 392 on they stay at 360.
    const float width = std::min(k_card_width, area.width - 2 * k_margin);
    // A strip of height 0 counts as absent, and the column then starts from the window's bottom.
    float bottom = (strip.height > 0 ? strip.y : area.bottom()) - k_margin;
    std::vector<Rect> rects(window.notices.stack.size());
    // The newest notice is the last of the stack and sits lowest.
    for (std::size_t i = rects.size(); i > 0; --i) {
        const Notice& notice = window.notices.stack[i - 1];
        const float height = card_height(notice);
        rects[i - 1] = Rect{area.right() - k_margin - width, bottom - height, width, height};
        // From here on bottom is the lower edge of the next older card: 700 with a 44 high card
        // leaves 648.
        bottom -= height + k_gap;
    }
    return rects;
}

void paint_notice_cards(WindowState& window, vorn::render::Canvas& canvas)
{
    const std::vector<Notice>& stack = window.notices.stack;
    if (stack.empty() || window.layout.window.width < 2 * k_margin + 40)
        return;
    const Theme& theme = *window.theme;
    const Rect& clip = window.layout.window;
    const std::vector<Rect> rects = notice_card_rects(window);
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const Notice& notice = stack[i];
        Rect card = rects[i];
        card.x += notice.slide;
        // Older cards sit higher and come first in the loop, so this skips the card, without a hit
        // record, and goes on to the newer ones below.
        if (card.y < clip.y)
            continue;
        fill_rounded(canvas, card, theme.popup, 8, clip);
        fill_rounded(canvas, Rect{card.x, card.y + 8, 3, card.height - 16},
                     level_colour(theme, notice.kind), 1.5F, clip);
        // Without an action the text gets 360 - 24 = 336 on a full card, with one 240.
        const float button = notice.action ? k_button_width : 0;
        const Rect text_box{card.x + k_padding, card.y + k_padding,
                            card.width - 2 * k_padding - button, k_line};
        const float size = window.frame.ui_font_size;
        // Without a font system the texts are left out, but backgrounds and hit records are still
        // made.
        if (canvas.font_system != nullptr) {
            const std::string text =
                ellipsize_to_width(*canvas.font_system, display_safe_text(notice.text),
                                   EllipsisPlace::End, size, text_box.width);
            draw_label_centered(canvas, text_box.x, text_box, text, theme.text, size, card);
            if (notice.detail) {
                const Rect detail_box{text_box.x, text_box.bottom(), text_box.width, k_line};
                const std::string detail =
                    ellipsize_to_width(*canvas.font_system, display_safe_text(*notice.detail),
                                       EllipsisPlace::End, size - 1, detail_box.width);
                draw_label_centered(canvas, detail_box.x, detail_box, detail, theme.text_muted,
                                    size - 1, card);
            }
        }
        FrameHitLists& hits = window.frame.hits;
        record_hit(hits, hits.targets, card, clip, ui_target_words(UiTag::Notice, notice.id));
        if (notice.action) {
            const Rect button_box{card.right() - k_padding - button, card.y + k_padding - 2, button,
                                  k_line + 4};
            // The same target is compared with the hovered one and recorded below; the two must
            // agree for the highlight to work.
            const UiTarget target = ui_target_words(UiTag::NoticeFirstButton, notice.id);
            const bool hot = ui_target_eq(window.frame.pointer.hovered, target);
            fill_rounded(canvas, button_box, hot ? theme.accent_soft : theme.card_raise_1, 6, clip);
            if (canvas.font_system != nullptr) {
                // The 12 taken off leaves 6 on each side of the label.
                const std::string label =
                    ellipsize_to_width(*canvas.font_system, notice.action->label,
                                       EllipsisPlace::End, size, button - 12);
                draw_label_centered(canvas, button_box.x + 6, button_box, label, theme.text, size,
                                    button_box);
            }
            record_hit(hits, hits.targets, button_box, clip, target);
        }
    }
}

} // namespace quorv::app
