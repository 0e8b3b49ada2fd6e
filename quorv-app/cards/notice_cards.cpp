/*
 * Lays out, paints and handles presses on the stack of notice cards at the top right of the editor
 * area. Each paint asks for a fresh layout, newest notice first, and records hit rectangles tagged
 * with notice ids; a later press is resolved against those records. Closing a notice does not
 * remove it here but gives it an end time, from which the layout derives its fade and the
 * shrinking of its room. The action button removes its notice at once and then runs the action.
 */
#include "quorv-app/cards/notice_cards.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/view/file_kind_icon.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/widgets.h"
#include "quorv-app/workspace/notice_actions.h"
#include "vorn-render/text/font_system.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

/// How long a dismissed notice takes to fade out; the stack removes it at the end.
constexpr std::chrono::milliseconds k_dismiss_time{110};
constexpr float k_card_height = 36;
constexpr float k_gap = 8;
constexpr float k_button = 24;

float measure(vorn::render::FontSystem& fonts, std::string_view text, float size)
{
    return vorn::render::text_measure_width(fonts, ui_font(size), text);
}

/// How far a dismissal has run, 0..1; none for a live notice.
std::optional<float> leave_progress(const WindowState& window, const Notice& notice)
{
    if (!notice.dismissed_at)
        return std::nullopt;
    const core::MonoTime now = window.clock->now();
    if (now >= *notice.dismissed_at)
        return 1.0F;
    // `dismissed_at` holds the moment the fade ends, not when it began, so progress comes from the
    // time left: 55 ms before the end is 1 - 55 / 110 = 0.5.
    const auto left = mono_since(*notice.dismissed_at, now);
    const float rest = std::chrono::duration<float>(left).count() /
                       std::chrono::duration<float>(k_dismiss_time).count();
    return std::clamp(1 - rest, 0.0F, 1.0F);
}

// Falls back to the whole window when the main area is empty, so cards still have a place.
Rect editor_area(const WindowState& window)
{
    return rect_has_area(window.layout.main) ? window.layout.main : window.layout.window;
}

void paint_kind_icon(vorn::render::Canvas& canvas, const Theme& theme, NoticeKind kind,
                     const Rect& clip, float cx, float cy)
{
    switch (kind) {
    case NoticeKind::Error:
        draw_severity_glyph(canvas, 0, clip, theme.error, cx, cy);
        return;
    case NoticeKind::Warning:
        draw_severity_glyph(canvas, 1, clip, theme.warning, cx, cy);
        return;
    case NoticeKind::Success:
        draw_icon(canvas, 11, theme.git_added, clip, cx, cy, 12, 0, 1.25F);
        return;
    case NoticeKind::Information:
        break;
    }
    draw_severity_glyph(canvas, 2, clip, theme.accent, cx, cy);
}

Rect close_button_rect(const Rect& card)
{
    return Rect{card.right() - 6 - k_button, card.y + (card.height - k_button) / 2, k_button,
                k_button};
}

// With a 40 px label `action_width` is 64 and the button 56 wide; on a card ending at 800 it spans
// 706 to 762, 8 px short of the close button at 770.
Rect action_button_rect(const Rect& card, const NoticeCardLayout& layout)
{
    const float width = layout.action_width - 8;
    return Rect{card.right() - layout.close_width - 8 - width,
                card.y + (card.height - k_button) / 2, width, k_button};
}

} // namespace

float notice_stack_top(const WindowState& window)
{
    const Rect& find = window.layout.find_bar;
    if (find.height > 0)
        return find.bottom();
    return editor_area(window).y;
}

NoticeCardLayout notice_card_layout(const WindowState& window, vorn::render::FontSystem& fonts,
                                    const Notice& notice, std::size_t index, float y)
{
    const Rect anchor = editor_area(window);
    const float size = window.frame.ui_font_size;
    const float small = small_ui_font_size(window.frame);
    NoticeCardLayout out;
    out.index = index;
    out.id = notice.id;
    if (notice.action) {
        out.action = display_safe_text(notice.action->label);
        out.action_width = measure(fonts, out.action, size) + 24;
    }
    out.close_width = 30;
    // The 46 and both button widths return in the card's width below, so the fullest card is 36 px
    // narrower than the editor area: at 600 px without an action, the room is 488 and the card
    // 564. The floor of 0 covers a very narrow area.
    const float room =
        std::max(anchor.width - 16 - 20 - 46 - out.action_width - out.close_width, 0.0F);
    out.title =
        ellipsize_to_width(fonts, display_safe_text(notice.text), EllipsisPlace::End, size, room);
    float text_width = measure(fonts, out.title, size);
    if (notice.detail) {
        out.has_detail = true;
        out.detail = ellipsize_to_width(fonts, display_safe_text(*notice.detail),
                                        EllipsisPlace::End, small, room);
        text_width = std::max(text_width, measure(fonts, out.detail, small));
        out.detail_line = std::round(small * 1.5384616F);
    }
    if (const std::optional<float> w = leave_progress(window, notice)) {
        // Squaring keeps the card visible early in the fade: halfway through it is still at 0.75.
        out.alpha = 1 - *w * *w;
        out.leaving = true;
    }
    out.drag = std::max(notice.slide, 0.0F);
    const float width = text_width + 46 + out.action_width + out.close_width;
    out.rect =
        Rect{anchor.right() - 8 - width, std::round(y), width, k_card_height + out.detail_line};
    // The swipe multiplies into the dismissal fade and stops at 0.15: 90 px gives 0.5, 153 px or
    // more the floor. A slide to the left was already cut to 0.
    out.alpha *= 1 - std::min(0.85F, std::max(0.0F, out.drag / 180));
    return out;
}

std::vector<NoticeCardLayout> notice_stack_layout(const WindowState& window,
                                                  vorn::render::FontSystem& fonts)
{
    const std::vector<Notice>& stack = window.notices.stack;
    std::vector<NoticeCardLayout> out;
    float y = notice_stack_top(window) + k_gap;
    // The newest notice is the last of the stack and sits on top.
    for (std::size_t i = stack.size(); i > 0; --i) {
        NoticeCardLayout layout = notice_card_layout(window, fonts, stack[i - 1], i - 1, y);
        float share = 1;
        if (const std::optional<float> t = leave_progress(window, stack[i - 1]))
            share = (1 - *t) * (1 - *t) * (1 - *t);
        // The room closes faster than the card fades: halfway, a 36 px card takes (36 + 8) * 0.125
        // = 5.5 px. `y` stays unrounded so that small steps add up, and each card rounds its own
        // top.
        y += (layout.rect.height + k_gap) * share;
        out.push_back(std::move(layout));
    }
    return out;
}

void paint_notice_cards(WindowState& window, vorn::render::Canvas& canvas)
{
    if (window.notices.stack.empty() || canvas.font_system == nullptr)
        return;
    const Theme& theme = *window.theme;
    const Rect& clip = window.layout.window;
    const float size = window.frame.ui_font_size;
    const float small = small_ui_font_size(window.frame);
    const UiTarget& hovered = window.frame.pointer.hovered;
    FrameHitLists& hits = window.frame.hits;
    bool leaving = false;
    for (const NoticeCardLayout& layout : notice_stack_layout(window, *canvas.font_system)) {
        // Noted before the skip below, so a leaving card already too faint to paint still asks for
        // the next frame.
        leaving = leaving || layout.leaving;
        if (layout.alpha <= 0.01F)
            continue;
        const Notice& notice = window.notices.stack[layout.index];
        // The swipe offset enters here, so the hit rectangles recorded below follow the card as
        // dragged.
        const Rect card{std::round(layout.rect.x + layout.drag), layout.rect.y, layout.rect.width,
                        layout.rect.height};
        // Cards run from top to bottom, so once one starts under the window, so do the rest.
        if (card.y >= clip.bottom())
            break;
        const float saved = canvas.opacity;
        canvas.opacity = saved * std::min(layout.alpha, 1.0F);
        paint_floating_panel(canvas, theme, card, 10);
        fill_rounded(canvas, card, theme.popup, 10, clip);
        const float title_line = std::round(size * 1.5384616F);
        // The title is centred in the first 36 px, not in the whole card, so a detail line adds
        // height without moving it: at size 13 the line is 20 px high and starts 8 px down.
        const Rect title_row{card.x + 30, card.y + (k_card_height - title_line) / 2,
                             card.width - 30, title_line};
        paint_kind_icon(canvas, theme, notice.kind, card, card.x + 16,
                        title_row.y + title_row.height / 2);
        draw_label_centered(canvas, title_row.x, title_row, layout.title, theme.text, size, card);
        if (layout.has_detail) {
            const Rect detail_row{title_row.x, title_row.bottom(), title_row.width,
                                  layout.detail_line};
            draw_label_centered(canvas, detail_row.x, detail_row, layout.detail, theme.text_muted,
                                small, card);
        }
        // The second button is the close button and the first the action; both targets carry the
        // notice id.
        const UiTarget close_target = ui_target_words(UiTag::NoticeSecondButton, notice.id);
        const Rect close = close_button_rect(card);
        if (ui_target_eq(hovered, close_target))
            fill_rounded(canvas, close, theme.card_raise_1, 6, card);
        draw_icon(canvas, 17, theme.text_muted, card, close.x + close.width / 2,
                  close.y + close.height / 2, 9, 0, 1.25F);
        std::optional<Rect> action;
        const UiTarget action_target = ui_target_words(UiTag::NoticeFirstButton, notice.id);
        if (layout.action_width > 0) {
            action = action_button_rect(card, layout);
            if (ui_target_eq(hovered, action_target))
                fill_rounded(canvas, *action, theme.card_raise_1, 6, card);
            draw_label_centered(canvas, action->x + 8, *action, layout.action, theme.accent, size,
                                *action);
        }
        // Restored before the `continue` below, or a leaving card would dim what is painted next.
        canvas.opacity = saved;
        if (layout.leaving)
            continue;
        record_hit(hits, hits.targets, card, clip, ui_target_words(UiTag::Notice, notice.id));
        record_hit(hits, hits.targets, close, card, close_target);
        if (action)
            record_hit(hits, hits.targets, *action, card, action_target);
    }
    // A fade-out runs: the next frame follows.
    if (leaving)
        window.redraw = true;
}

// Works from the hit rectangles of the last painted frame, so the notice a button names may be
// gone by now. Notices are therefore looked up by id, and a failed lookup gives false.
bool notice_cards_pointer_press(WindowState& window, float x, float y)
{
    const HitEntry* entry = frame_hits_at(window.frame.hits, x, y);
    if (entry == nullptr)
        return false;
    const UiTarget& target = entry->target;
    if (target.tag != UiTag::NoticeFirstButton && target.tag != UiTag::NoticeSecondButton)
        return false;
    if (target.tag == UiTag::NoticeSecondButton) {
        for (Notice& notice : window.notices.stack) {
            if (notice.id == target.w1 && !notice.dismissed_at) {
                // This is the end of the fade. A notice that already has one is passed over, so a
                // second press cannot restart it.
                notice.dismissed_at = mono_after(window.clock->now(), k_dismiss_time);
                mark_redraw(window);
                return true;
            }
        }
        return false;
    }
    std::optional<Notice> removed = notice_stack_remove_by_id(window, target.w1);
    if (!removed)
        return false;
    notice_hover_update(window);
    // The action is moved out of the removed notice, so it runs with the notice already off the
    // stack.
    if (removed->action)
        notice_run_action(window, std::move(*removed->action));
    return true;
}

} // namespace quorv::app
