/*
 * Lays out and paints groups of status items from a right edge leftward, animating them as they
 * arrive, leave or change their text. status_strip_paint_group measures the items, reconciles them
 * with records kept between frames, turns the records into draw values and paints those, adding
 * hit boxes as it goes. Records are matched to items by kind, and one list can hold the records of
 * several groups. status_strip_tick has to run as well: it makes finished arrivals steady, the one
 * phase that passes on a hit id, and drops items that have left.
 */
#include "quorv-app/view/status_strip.h"

#include "quorv-app/view/icons.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/draw/stroke.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/text/font_system.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>

namespace quorv::app {

namespace {

// Shared by arriving, leaving and cross-fading items. Text fades out in the first 0.3 of it, which
// is 72 ms.
constexpr std::chrono::milliseconds k_item_transition{240};
// The room a marker takes, both when measuring and when painting. If the two differed, text after
// a marker would miss its measured place.
constexpr float k_marker_width = 22;
constexpr float k_item_gap = 15;
// Hit ids of the git location and branch items (icon and chevron) and of the update item.
constexpr std::uint8_t k_git_location_hit = 6;
constexpr std::uint8_t k_git_branch_hit = 7;
constexpr std::uint8_t k_update_hit = 14;

// Eases from 0 to 1 with a flat start and end: 0.25 gives about 0.16, and 0.5 gives 0.5. The clamp
// lets callers pass values outside the range, such as the negative ones late_rise produces below
// 0.7.
float smoothstep(float x)
{
    x = std::clamp(x, 0.0F, 1.0F);
    return x * x * (3 - 2 * x);
}

/// The late part of an eased progress: nothing until 0.7, then a smooth rise to 1.
float late_rise(float eased)
{
    // An eased value of 0.85 becomes 0.5 here, which is also the result.
    return smoothstep((eased - 0.7F) / 0.3F);
}

// A missing transition counts as finished, so a record without one is drawn in its end state.
float linear_of(const AnimationContext& context, const std::optional<Transition>& transition)
{
    return transition ? transition_linear(context, *transition) : 1.0F;
}

bool in_group(std::span<const std::uint8_t> kinds, std::uint8_t kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

float measure(vorn::render::FontSystem& fonts, std::string_view text, float size)
{
    return vorn::render::text_measure_width(fonts, ui_font(size), text);
}

/// The first of the widest digits at `size`.
char widest_digit(vorn::render::FontSystem& fonts, float size)
{
    char best = '0';
    // Starts below zero so that the first digit is always taken; the strict comparison then keeps
    // the earlier digit on a tie.
    float best_width = -1;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const float width = measure(fonts, std::string_view(&digit, 1), size);
        if (width > best_width) {
            best = digit;
            best_width = width;
        }
    }
    return best;
}

// Width added for what is painted beside the text. Location and branch items need 14 px before the
// text for the icon and 12 px after it for the chevron; the update item needs 16 px before it.
// paint_status_item_text applies these offsets by kind, not by hit id, so the two must describe
// the same item.
float item_padding(std::uint8_t hit)
{
    if (hit == k_git_location_hit || hit == k_git_branch_hit)
        return 26;
    return hit == k_update_hit ? 16 : 0;
}

std::optional<Transition> item_transition(AnimationContext& context, bool animate)
{
    if (!animate)
        return std::nullopt;
    return anim_start_transition(context, k_item_transition);
}

/// Sets the cross-fade of a record whose text changes to `text`.
void cross_fade(AnimationContext& context, StatusItemRecord& record, std::string_view text,
                bool animate)
{
    float start_alpha = 1;
    if (record.old) {
        const float fading = status_old_text_alpha(context, *record.old);
        const float rising = late_rise(transition_progress(context, record.old->transition));
        // The old text is still the more visible one: the running fade goes on.
        if (fading > rising)
            return;
        // The text shown now becomes the outgoing one, and it has risen only this far. Fading it
        // from here instead of from 1 avoids a flash.
        start_alpha = rising;
    }
    // The width can change while the text does not, for example with another font size; then there
    // is nothing to fade.
    if (record.text == text)
        return;
    const std::optional<Transition> transition = item_transition(context, animate);
    // Without animation a fade still running is dropped as well, so the new text shows in full at
    // once.
    if (!transition) {
        record.old.reset();
        return;
    }
    // The record's text and width still belong to the outgoing text here, so the caller must
    // overwrite them after this call and not before.
    record.old = StatusOldText{record.text, *transition, record.width, start_alpha};
}

// Paints the text between markers in the muted colour and an icon in place of each marker. It has
// to step through the markers as status_text_width does, or the text would not end at the item's
// right edge.
void paint_marked_text(vorn::render::Canvas& canvas, const StatusStripStyle& style, const Rect& bar,
                       const Rect& clip, std::string_view text, float x, float alpha)
{
    const Theme& theme = *style.theme;
    const Rgba colour = with_alpha(theme.text_muted, theme.text_muted.a * alpha);
    while (!text.empty()) {
        const std::size_t error = text.find(status_error_marker);
        const std::size_t warning = text.find(status_warning_marker);
        // npos is the largest value, so the minimum is the nearer marker, or npos when none is
        // left; the piece is then the whole rest.
        const std::size_t at = std::min(error, warning);
        const std::string_view piece = text.substr(0, at);
        const float end =
            piece.empty() ? x
                          : draw_label_centered(canvas, x, bar, piece, colour, style.size, clip);
        if (at == std::string_view::npos)
            return;
        const bool is_error = at == error;
        const Rgba& tint = is_error ? theme.error : theme.warning;
        draw_icon(canvas, is_error ? 0 : 153, with_alpha(tint, tint.a * alpha), clip, end + 13.5F,
                  bar.y + bar.height / 2, 11, 0, 1.25F);
        x = end + k_marker_width;
        // Skips either marker by the size of the error marker, so both must have the same length
        // in bytes.
        text.remove_prefix(at + status_error_marker.size());
    }
}

/// The branch label: its name, then the ahead and behind counts in their colours, then the
/// rest.
float paint_branch_label(vorn::render::Canvas& canvas, const StatusStripStyle& style,
                         const Rect& bar, const Rect& clip, std::string_view text, float x,
                         float alpha)
{
    const Theme& theme = *style.theme;
    auto faded = [&](const Rgba& c) {
        return with_alpha(c, c.a * alpha);
    };
    const std::size_t space = text.find(' ');
    x = draw_label_centered(canvas, x, bar, text.substr(0, space), faded(theme.text_muted),
                            style.size, clip);
    if (space == std::string_view::npos)
        return x;
    std::string_view rest = text.substr(space + 1);
    const float space_width = measure(*canvas.font_system, " ", style.size);
    // Takes one word at a time while it starts with either prefix. The first other word ends the
    // loop and is painted together with everything after it as one muted piece.
    while (!rest.empty()) {
        const bool ahead = rest.starts_with("\xE2\x86\x91");
        const bool behind = rest.starts_with("\xE2\x86\x93");
        if (!ahead && !behind)
            break;
        const std::size_t end = rest.find(' ');
        x = draw_label_centered(canvas, x + space_width, bar, rest.substr(0, end),
                                faded(ahead ? theme.git_added : theme.git_modified), style.size,
                                clip);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (!rest.empty())
        x = draw_label_centered(canvas, x + space_width, bar, rest, faded(theme.text_muted),
                                style.size, clip);
    return x;
}

/// The update item's pill and icon; the ring shows the download's progress.
void paint_update_pill(vorn::render::Canvas& canvas, const StatusStripStyle& style, const Rect& box,
                       const Rect& bar, const StatusDrawRecord& item, bool hovered)
{
    const Theme& theme = *style.theme;
    const StatusUpdateBadge badge = style.update.value_or(StatusUpdateBadge{});
    Rgba pill = theme.accent_soft;
    Rgba icon_colour = theme.accent;
    std::uint16_t icon = 39;
    float icon_size = 12.375F;
    // Mode 2 has the filled look with or without the pointer, mode 0 only under it. In mode 1 the
    // icon chosen here goes unused, because a ring is drawn in its place.
    if (badge.mode == 2 || (badge.mode == 0 && hovered)) {
        pill = theme.accent_fill;
        icon_colour = theme.white;
        icon = badge.mode == 2 ? 118 : 39;
    } else if (badge.mode == 3) {
        pill = with_alpha(theme.error, theme.error.a * (hovered ? 0.27F : 0.18F));
        icon_colour = theme.error;
        icon = 153;
        icon_size = 11;
    }
    // The pill follows the more visible of the old and new text, so a cross-fade dims it less; the
    // icon below follows the new text alone.
    pill.a *= std::max(item.alpha, item.old_alpha) * style.group_alpha;
    fill_rounded(canvas, box, pill, 6, bar);
    const float icon_alpha = item.alpha * style.group_alpha;
    // The box starts 5 px left of the item, so the centre lies 5.5 px inside the item and a ring
    // of radius 5.5 fills its first 11 px. The text starts at 16.
    const float cx = box.x + 5 + 5.5F;
    const float cy = bar.y + bar.height / 2;
    if (badge.mode != 1) {
        draw_icon(canvas, icon, with_alpha(icon_colour, icon_colour.a * icon_alpha), bar, cx, cy,
                  icon_size, 0, 1.25F);
        return;
    }
    using vorn::render::PathSegment;
    const std::array<PathSegment, 1> ring{{{PathSegment::Kind::Circle, cx, cy, 5.5F, 0, 0}}};
    vorn::render::canvas_stroke_path(canvas, ring,
                                     with_alpha(icon_colour, icon_colour.a * icon_alpha * 0.3F),
                                     logical(bar), 1.25F);
    // At 25 percent the sweep is pi / 2, so the arc runs from -pi / 2 to 0. Values over 100 stop
    // at a full turn, and at 0 only the faint ring shows.
    if (badge.percent > 0) {
        const float pi = std::numbers::pi_v<float>;
        const float sweep = std::min(badge.percent / 100, 1.0F) * 2 * pi;
        const std::array<PathSegment, 1> arc{
            {{PathSegment::Kind::Arc, cx, cy, 5.5F, -pi / 2, -pi / 2 + sweep}}};
        vorn::render::canvas_stroke_path(
            canvas, arc, with_alpha(icon_colour, icon_colour.a * icon_alpha), logical(bar), 1.25F);
    }
}

} // namespace

float status_text_width(vorn::render::FontSystem& fonts, std::string_view text, float size)
{
    float width = 0;
    while (!text.empty()) {
        const std::size_t at =
            std::min(text.find(status_error_marker), text.find(status_warning_marker));
        width += measure(fonts, text.substr(0, at), size);
        if (at == std::string_view::npos)
            break;
        width += k_marker_width;
        text.remove_prefix(at + status_error_marker.size());
    }
    return width;
}

std::vector<StatusMeasured> status_strip_measure(vorn::render::FontSystem& fonts,
                                                 std::span<const StatusItem> items, float size)
{
    // Each item gets two widths: that of its real text, and a stable one with every digit replaced
    // by the widest. A count going from 11 to 47 thus keeps its room and moves no neighbour.
    const char digit = widest_digit(fonts, size);
    std::vector<StatusMeasured> out;
    out.reserve(items.size());
    for (const StatusItem& item : items) {
        std::string stable = item.text;
        // A percentage is given room for three digits, so the steps from 9% to 10% and from 99% to
        // 100% leave the layout alone.
        if (item.kind == status_update_kind && stable.ends_with('%'))
            stable = std::string(3, digit) + "%";
        else
            std::replace_if(
                stable.begin(), stable.end(), [](char c) { return c >= '0' && c <= '9'; }, digit);
        const float padding = item_padding(item.hit);
        out.push_back({item.text, status_text_width(fonts, item.text, size) + padding,
                       status_text_width(fonts, stable, size) + padding, item.kind, item.hit});
    }
    return out;
}

// Hands the old resting value over as the start and stores the target in its place at once. From
// then on resting names where the width will end, even while the spring still moves.
void spring_retarget_now(AnimationContext& context, SpringAnim& spring, float& resting,
                         bool animate, float new_target)
{
    const float from = resting;
    resting = new_target;
    anim_retarget_always(context, spring, animate, from, new_target);
}

float status_old_text_alpha(const AnimationContext& context, const StatusOldText& old)
{
    const float t = transition_linear(context, old.transition);
    // With a start_alpha of 1 the text is at 0.5 when t is 0.15, and gone from 0.3 on.
    return old.start_alpha * (1 - smoothstep(std::min(t / 0.3F, 1.0F)));
}

// First starts the departure of this group's records that have no item any more, then adds or
// updates one record per item, and last restores the order. Since kind is the key, two items of
// the same kind would end up in one record.
void status_strip_reconcile(AnimationContext& context, std::vector<StatusItemRecord>& records,
                            bool animate, std::span<const std::uint8_t> group_kinds,
                            std::span<const StatusMeasured> items)
{
    animate = animate && animations_allowed(context);
    auto offered = [&](std::uint8_t kind) {
        return std::any_of(items.begin(), items.end(),
                           [&](const StatusMeasured& item) { return item.kind == kind; });
    };
    for (StatusItemRecord& record : records) {
        // Records of other groups stay as they are. One that is already leaving is skipped,
        // because starting it again on each call would keep it from ever finishing.
        if (!in_group(group_kinds, record.kind) || offered(record.kind) ||
            record.phase == StatusItemPhase::Leaving)
            continue;
        if (animate) {
            record.phase = StatusItemPhase::Leaving;
            // Must be read before the retarget below sets resting to 0. A leaving item is drawn
            // from this width, not from its spring.
            record.captured_width = anim_value_or(context, record.spring, record.resting);
            record.transition = item_transition(context, true);
            spring_retarget_now(context, record.spring, record.resting, true, 0);
        } else {
            // A resting width of 0 in the steady phase is what the erase below looks for, so the
            // item disappears within this call.
            spring_retarget_now(context, record.spring, record.resting, false, 0);
            record.phase = StatusItemPhase::Steady;
            record.transition.reset();
        }
    }
    std::erase_if(records, [&](const StatusItemRecord& record) {
        return in_group(group_kinds, record.kind) && record.resting == 0 &&
               record.phase == StatusItemPhase::Steady;
    });

    const StatusItemPhase arriving = animate ? StatusItemPhase::Entering : StatusItemPhase::Steady;
    for (const StatusMeasured& item : items) {
        auto found = std::find_if(records.begin(), records.end(),
                                  [&](const StatusItemRecord& r) { return r.kind == item.kind; });
        if (found == records.end()) {
            StatusItemRecord record;
            record.kind = item.kind;
            record.phase = arriving;
            record.transition = item_transition(context, animate);
            spring_retarget_now(context, record.spring, record.resting, animate, item.stable_width);
            records.push_back(std::move(record));
            // push_back may move the records and invalidate iterators, so the position is taken
            // again.
            found = records.end() - 1;
        } else if (found->phase == StatusItemPhase::Leaving) {
            // Coming back: grow from what is visible now, not from nothing.
            const float p = linear_of(context, found->transition);
            // The same curve that draws a leaving width: with 100 px captured and p at 0.65, 50 px
            // are visible, and the growth starts from those.
            found->resting = found->captured_width * (1 - smoothstep((p - 0.3F) / 0.7F));
            found->spring = SpringAnim{};
            spring_retarget_now(context, found->spring, found->resting, animate, item.stable_width);
            found->phase = arriving;
            found->transition = item_transition(context, animate);
        } else if (std::fabs(item.stable_width - found->resting) >= 0.5F) {
            // The spring and the fade start together, so the room changes while the old text gives
            // way to the new one.
            spring_retarget_now(context, found->spring, found->resting, animate, item.stable_width);
            cross_fade(context, *found, item.text, animate);
        } else {
            // The stable width moved by less than half a pixel, as when only digits changed. The
            // new text then replaces the old at once, without a spring or a cross-fade.
            found->resting = item.stable_width;
        }
        found->text = item.text;
        found->width = item.width;
        found->hit = item.hit;
    }
    // Painting goes through this order from the right edge, so the lowest kind stays rightmost
    // however late it arrived.
    std::stable_sort(
        records.begin(), records.end(),
        [](const StatusItemRecord& a, const StatusItemRecord& b) { return a.kind < b.kind; });
}

std::vector<StatusDrawRecord> status_strip_draw_records(const AnimationContext& context,
                                                        std::span<const StatusItemRecord> records,
                                                        std::span<const std::uint8_t> group_kinds)
{
    std::vector<StatusDrawRecord> out;
    for (const StatusItemRecord& record : records) {
        if (!in_group(group_kinds, record.kind))
            continue;
        StatusDrawRecord draw;
        draw.text = record.text;
        draw.width = record.width;
        draw.kind = record.kind;
        const float t = linear_of(context, record.transition);
        const float sprung = anim_value_or(context, record.spring, record.resting);
        switch (record.phase) {
        case StatusItemPhase::Steady:
            draw.shown_width = sprung;
            // Copied in this phase alone, so an item still arriving or leaving does not pass on
            // its hit id.
            draw.hit = record.hit;
            break;
        case StatusItemPhase::Entering: {
            // A cubic ease-out: at t 0.5 appear is 0.875 and alpha about 0.62. The text stays
            // invisible until appear passes 0.7, at a t of about 0.33.
            const float v = 1 - t;
            draw.appear = 1 - v * v * v;
            draw.shown_width = sprung;
            draw.alpha = late_rise(draw.appear);
            break;
        }
        case StatusItemPhase::Leaving:
            // The text fades first, until t 0.3, and only then does the width close; at 0.65 half
            // of the captured width is left.
            draw.appear = 1 - smoothstep((t - 0.3F) / 0.7F);
            draw.alpha = 1 - smoothstep(std::min(t / 0.3F, 1.0F));
            draw.shown_width = record.captured_width * draw.appear;
            break;
        }
        if (record.old) {
            draw.old_text = record.old->text;
            draw.old_width = record.old->width;
            // Taken before the next line scales alpha by the new text's rise, otherwise the old
            // text would be dimmed by that as well.
            draw.old_alpha = status_old_text_alpha(context, *record.old) * draw.alpha;
            draw.alpha *= late_rise(transition_progress(context, record.old->transition));
        }
        out.push_back(draw);
    }
    return out;
}

bool status_strip_tick(const AnimationContext& context, std::vector<StatusItemRecord>& records)
{
    // A leaving record stays in the list until this removes it, even when it no longer shows
    // anything.
    std::erase_if(records, [&](const StatusItemRecord& record) {
        return record.phase == StatusItemPhase::Leaving &&
               (!record.transition || transition_finished(context, *record.transition));
    });
    bool moving = false;
    for (StatusItemRecord& record : records) {
        if (record.phase == StatusItemPhase::Entering &&
            (!record.transition || transition_finished(context, *record.transition))) {
            record.phase = StatusItemPhase::Steady;
            record.transition.reset();
        }
        // A settled spring left in place would keep the result below true for good.
        if (record.spring.start && anim_is_settled(context, record.spring))
            record.spring = SpringAnim{};
        if (record.old && transition_finished(context, record.old->transition))
            record.old.reset();
        // Judged after the finished parts are cleared, so the call that completes the last change
        // already returns false.
        moving =
            moving || record.phase != StatusItemPhase::Steady || record.spring.start || record.old;
    }
    return moving;
}

void paint_status_item_text(vorn::render::Canvas& canvas, const StatusStripStyle& style,
                            const Rect& bar, const Rect& clip, std::string_view text, float x,
                            float alpha, std::uint8_t kind)
{
    // Past this point the theme is read without a check, so style.theme must be set.
    if (text.empty() || alpha <= 0 || canvas.font_system == nullptr)
        return;
    const Theme& theme = *style.theme;
    if (kind == status_update_kind) {
        const StatusUpdateBadge badge = style.update.value_or(StatusUpdateBadge{});
        const bool hovered =
            style.hovered.tag == UiTag::StatusItem && style.hovered.b1 == k_update_hit;
        Rgba colour = theme.accent;
        if (badge.mode == 2 || (badge.mode == 0 && hovered))
            colour = theme.white;
        else if (badge.mode == 3)
            colour = theme.error;
        draw_label_centered(canvas, x + 16, bar, text, with_alpha(colour, colour.a * alpha),
                            style.size, clip);
        return;
    }
    if (kind == 0 || kind == 1) {
        const Rgba muted = with_alpha(theme.text_muted, theme.text_muted.a * alpha);
        const float cy = bar.y + bar.height / 2;
        draw_icon(canvas, kind == 0 ? 54 : 59, muted, clip, x + 4, cy, kind == 0 ? 12 : 10.08F, 0,
                  1.25F);
        if (kind == 1)
            paint_branch_label(canvas, style, bar, clip, text, x + 14, alpha);
        else
            draw_label_centered(canvas, x + 14, bar, text, muted, style.size, clip);
        // Measured in one piece, also for a branch label painted in several. The chevron sits 7 px
        // past this width, inside the 12 px that item_padding keeps for it.
        const float whole = measure(*canvas.font_system, text, style.size);
        draw_icon(canvas, 12, with_alpha(theme.text_dim, theme.text_dim.a * alpha), clip,
                  x + 14 + whole + 7, cy, 8.25F, std::numbers::pi_v<float> / 2, 1.2F);
        return;
    }
    paint_marked_text(canvas, style, bar, clip, text, x, alpha);
}

float status_strip_paint_group(vorn::render::Canvas& canvas, AnimationContext& context,
                               const StatusStripStyle& style,
                               std::vector<StatusItemRecord>& records, bool animate,
                               std::span<const std::uint8_t> group_kinds,
                               std::span<const StatusItem> items, const Rect& bar, float right,
                               std::vector<StatusHit>& hits)
{
    // Without fonts or a theme the edge comes back unchanged, and neither records nor hits are
    // touched.
    if (canvas.font_system == nullptr || style.theme == nullptr)
        return right;
    const std::vector<StatusMeasured> measured =
        status_strip_measure(*canvas.font_system, items, style.size);
    status_strip_reconcile(context, records, animate, group_kinds, measured);
    const Theme& theme = *style.theme;
    for (const StatusDrawRecord& item : status_strip_draw_records(context, records, group_kinds)) {
        const float d = item.shown_width;
        const float q = right - d;
        const Rect box{q - 5, bar.y + 4, d + 10, std::max(bar.height - 8, 0.0F)};
        // While the group as a whole is partly faded, none of its items takes clicks.
        const bool clickable = item.hit != status_no_hit && style.group_alpha >= 1;
        const bool hovered = style.hovered.tag == UiTag::StatusItem && style.hovered.b1 == item.hit;
        if (item.kind == status_update_kind && style.update) {
            paint_update_pill(canvas, style, box, bar, item, hovered && clickable);
            if (clickable)
                hits.push_back({box, item.hit});
        } else if (clickable) {
            const bool active = style.active_hit == item.hit;
            if (active || hovered)
                fill_rounded(canvas, box, active ? theme.card_raise_2 : theme.card_raise_1, 6, bar);
            hits.push_back({box, item.hit});
        }
        // In mid-animation the item can be narrower than its text; the clip cuts off what would
        // run into its neighbours.
        const Rect clip{box.x, bar.y, box.width, bar.height};
        // Text is tied to the item's right end, so it stays still while the left side grows or
        // shrinks. The update text is tied to the left, where its icon is, and spare room falls to
        // its right.
        const float text_x = item.kind == status_update_kind ? q : q + d - item.width;
        if (item.old_text) {
            const float old_x = item.kind == status_update_kind ? q : q + d - item.old_width;
            paint_status_item_text(canvas, style, bar, clip, *item.old_text, old_x,
                                   item.old_alpha * style.group_alpha, item.kind);
        }
        paint_status_item_text(canvas, style, bar, clip, item.text, text_x,
                               item.alpha * style.group_alpha, item.kind);
        // The gap opens and closes with the item. With right at 500 and 60 px shown, a fully
        // present item starts at 440 and the next one ends at 425.
        right = q - k_item_gap * item.appear;
    }
    // Already past the last item's gap, so a further group can take it as its own right edge.
    return right;
}

} // namespace quorv::app
