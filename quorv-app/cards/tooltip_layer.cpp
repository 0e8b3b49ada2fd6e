/*
 * Decides when the tooltip of the hovered element appears, what it says and where its box goes,
 * and paints it along with the fading box of the previous one. Each paint first advances the hover
 * state, which starts the delay when the target changes and lets a tooltip follow at once shortly
 * after another was shown. Hovered diagnostic markers take a separate route to the hint card and
 * leave no fading box behind. The painted tooltip is kept in the frame state so that the next
 * change of target can fade it out.
 */
#include "quorv-app/cards/tooltip_layer.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/key_chord.h"
#include "quorv-app/commands/keymap.h"
#include "quorv-app/find_bar/find_bar_painter.h"
#include "quorv-app/cards/hint_card.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/shortcut_label.h"
#include "quorv-app/status_bar/status_bar.h"
#include "quorv-app/view/text_wrap.h"
#include "quorv-app/view/widgets.h"
#include "quorv-app/app/window_queries.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/text/font_system.h"

#include <algorithm>
#include <filesystem>

namespace quorv::app {

namespace {

constexpr float k_tooltip_row = 18;
constexpr float k_tooltip_max_width = 700;
/// Only the first of so many paragraphs is shown: a tooltip is a short text.
constexpr std::size_t k_max_lines = 24;

float window_width(const Rect& window_rect)
{
    return std::max(window_rect.width, 0.0F);
}

std::string message(std::string_view id)
{
    return i18n::format_localized_message_current(id, {});
}

/// A tooltip for an element recorded this frame, anchored at its record.
std::optional<Tooltip> recorded(const WindowState& window, std::string text)
{
    // Looked up among the frame's hit records, so the element must be recorded before the tooltip
    // layer is painted; without a record there is nothing to anchor to.
    const std::optional<Rect> rect =
        frame_hits_rect_of(window.frame.hits, window.frame.pointer.hovered);
    if (!rect || text.empty())
        return std::nullopt;
    return Tooltip{std::move(text), *rect, TooltipPlacement::Below};
}

std::optional<Tooltip> status_item_tooltip(const WindowState& window, std::uint8_t id)
{
    switch (id) {
    case status_hit::position: {
        // The hex view goes to an offset instead of a line.
        const std::optional<std::size_t> tab = active_tab_index(window);
        const bool hex = tab && *tab < window.docs.docs.size() && window.docs.docs[*tab].hex_view;
        return recorded(
            window, tooltip_text_with_shortcut(message(hex ? "menu-hex-go-to" : "cmd-go-to-line"),
                                               CommandId::GoToLine));
    }
    case status_hit::settings:
        return recorded(window,
                        tooltip_text_with_shortcut(message("cmd-settings"), CommandId::Settings));
    default:
        return std::nullopt;
    }
}

/// A tab's tooltip: its title and, on a second line, its folder; the close button names
/// itself.
std::optional<Tooltip> tab_tooltip(const WindowState& window, const UiTarget& target)
{
    if (target.b1 == 1)
        return recorded(window, tooltip_text_with_shortcut(message("workspace-tip-close-tab"),
                                                           CommandId::CloseTab));
    const editor::DocumentSet& docs = window.docs;
    const auto doc = std::find_if(docs.docs.begin(), docs.docs.end(),
                                  [&](const editor::Document& d) { return d.id == target.w1; });
    if (doc == docs.docs.end() || !doc->path)
        return std::nullopt;
    // A bare file name such as `a.txt` has an empty parent, and then the title stands alone.
    const std::string folder = std::filesystem::path(*doc->path).parent_path().string();
    if (folder.empty())
        return recorded(window, editor::doc_title(*doc));
    return recorded(window, editor::doc_title(*doc) + "\n" + folder);
}

Rect window_bounds(const WindowState& window)
{
    return window.layout.window;
}

} // namespace

// Returns the time at which it wants to run again, or nothing when no delay is running. A change
// of target is handled once, on the first call that sees it; later calls just compare the clock
// with the start of the hover.
std::optional<core::MonoTime> tooltip_update(WindowState& window, core::MonoTime now)
{
    HoverCardState& card = window.input.hover_card;
    TooltipState& tip = window.frame.tooltip;
    const UiTarget& hovered = window.frame.pointer.hovered;
    if (tip.warm_until && now >= *tip.warm_until)
        tip.warm_until.reset();
    if (!ui_target_eq(card.target, hovered)) {
        // The hover began when the pointer reached the element, which may be a little before
        // this step runs.
        const core::MonoTime since = window.frame.pointer.hover_since;
        // The recorded hover start counts if it is set and not in the future; otherwise the hover
        // begins now.
        const core::MonoTime changed = since.seconds != 0 && !(now < since) ? since : now;
        const bool was_shown = card.shown;
        const bool was_fading = tip.fading.has_value();
        // Taken out in any case, so a tooltip fades at most once after its last paint.
        std::optional<Tooltip> taken = std::exchange(tip.last_shown, std::nullopt);
        // A diagnostic card has no tooltip box to fade and does not warm up the next tooltip.
        if (card.target.tag == UiTag::LeftColumnEntry) {
            taken.reset();
        } else if (was_shown && taken) {
            // Leaving a shown tooltip keeps tooltips warm: the next one shows at once.
            tip.warm_until = mono_after(changed, tooltip_warm_time);
            // The result can be empty, and then the old box disappears at once.
            tip.fade = anim_start_transition(window.frame.animation, tooltip_fade_out_time);
            tip.fading.reset();
            if (tip.fade)
                tip.fading = std::move(taken);
        }
        tip.warm = false;
        // Starting from a blank state also lifts a suppression that held for the previous element.
        card = HoverCardState{};
        card.target = hovered;
        // Kept from the start of the hover, so a box placed at the pointer does not trail later
        // movement.
        tip.pointer_x = window.frame.pointer.x;
        if (tip.warm_until && !(changed < *tip.warm_until))
            tip.warm_until.reset();
        if (ui_target_has_tooltip(hovered)) {
            card.hover_start = changed;
            // A diagnostic's card never shows at once.
            if (hovered.tag != UiTag::LeftColumnEntry && tip.warm_until) {
                tip.warm = true;
                card.shown = true;
                tip.fading.reset();
            }
        }
        // The old box must go, and a warm tooltip shows without waiting.
        if (was_shown || was_fading || card.shown)
            mark_redraw(window);
    }
    if (card.shown || card.suppressed || !card.hover_start || !ui_target_has_tooltip(hovered))
        return std::nullopt;
    const core::MonoTime show_at = mono_after(*card.hover_start, tooltip_delay);
    if (now < show_at)
        return show_at;
    card.shown = true;
    mark_redraw(window);
    return std::nullopt;
}

float tooltip_fade_in(const WindowState& window)
{
    const HoverCardState& card = window.input.hover_card;
    if (window.frame.tooltip.warm || !card.hover_start ||
        !animations_allowed(window.frame.animation))
        return 1;
    const core::MonoTime now = window.clock->now();
    if (now < *card.hover_start)
        return 0;
    const std::chrono::nanoseconds since = mono_since(now, *card.hover_start);
    if (since < tooltip_delay)
        return 0;
    // The fade starts when the delay ends, not at the hover: after the delay plus half of
    // `tooltip_fade_in_time` the result is 0.5.
    const double t = std::chrono::duration<double>(since - tooltip_delay).count() /
                     std::chrono::duration<double>(tooltip_fade_in_time).count();
    return static_cast<float>(std::min(t, 1.0));
}

// Smoothstep turned around, so the box fades slowly at both ends and fastest in the middle:
// progress 0.25 gives 1 - 0.0625 * 2.5 = 0.84, and 0.5 gives 0.5.
float fade_out_factor(const AnimationContext& context, const Transition& transition)
{
    const float s = std::clamp(transition_linear(context, transition), 0.0F, 1.0F);
    return 1 - s * s * (3 - 2 * s);
}

// Wraps the text, sizes the box around it and then picks a place near the anchor. `size` must be
// the one used for painting, as the widths are measured with it.
TooltipBox tooltip_box_layout(vorn::render::FontSystem& fonts, const Tooltip& tooltip,
                              const Rect& window_rect, float size)
{
    const vorn::render::FontSpec font = ui_font(size);
    const MeasureText measure = [&](std::string_view piece) {
        return vorn::render::text_measure_width(fonts, font, piece);
    };
    const auto [text, hint] = split_shortcut_hint(tooltip.text);
    TooltipBox box;
    box.shortcut = display_safe_text(hint);
    // Room kept for the shortcut beside the first paragraph: a 50 px shortcut reserves 66. In a
    // 900 px window `max_width` is 700, so the first paragraph wraps at 700 - 20 - 66 = 614 and
    // later ones at 680.
    const float reserve = box.shortcut.empty() ? 0 : measure(box.shortcut) + 16;
    const float max_width = std::min(window_width(window_rect) - 8, k_tooltip_max_width);
    float widest = 0;
    std::string_view rest = text;
    bool first = true;
    while (box.lines.size() < k_max_lines) {
        const std::size_t end = rest.find('\n');
        const std::string paragraph = display_safe_text(rest.substr(0, end));
        const float room = std::max(max_width - 20 - (first ? reserve : 0), 1.0F);
        for (std::string_view line : wrap_lines(paragraph, room, measure)) {
            if (box.lines.size() == k_max_lines)
                break;
            widest = std::max(widest, measure(line));
            // Copied because `line` is a view and `paragraph` ends with this turn of the loop. The
            // flag marks each row wrapped from the first paragraph, not just the top row.
            box.lines.emplace_back(std::string(line), first);
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
        first = false;
    }
    const float width = std::max(std::min(reserve + widest + 20, max_width), 0.0F);
    const float height = k_tooltip_row * static_cast<float>(box.lines.size()) + 8;
    const Rect& a = tooltip.anchor;
    const Rect& w = window_rect;
    // The floor of 4 matters when the box is larger than the window: `std::clamp` is undefined
    // when its high end is below its low end.
    const float x_max = std::max(w.right() - width - 4, 4.0F);
    const float y_max = std::max(w.bottom() - height - 4, 4.0F);
    float x = 0;
    float y = 0;
    if (tooltip.placement == TooltipPlacement::Beside) {
        x = a.x - 8 - width;
        if (x < 4)
            x = std::min(a.right() + 8, w.right() - width - 4);
        y = std::clamp(a.y + a.height / 2 - height / 2, 4.0F, y_max);
    } else {
        // With the window ending at 400 and an anchor from 360 to 378, a 44 px box below would end
        // at 428, so it goes above at 310. If neither side fits, the roomier one is used.
        const float below = a.bottom() + 6;
        const float above = a.y - 6 - height;
        if (below + height <= w.bottom())
            y = below;
        else if (above >= w.y)
            y = above;
        else
            y = a.y - w.y > w.bottom() - a.bottom() ? above : below;
        // Placements other than Below start 10 px left of the anchor instead of centring on it.
        const float left =
            tooltip.placement == TooltipPlacement::Below ? a.x + a.width / 2 - width / 2 : a.x - 10;
        x = std::clamp(left, 4.0F, x_max);
    }
    box.rect = Rect{std::round(x), std::round(y), width, height};
    return box;
}

void paint_tooltip_box(vorn::render::Canvas& canvas, const WindowState& window,
                       const Tooltip& tooltip, float opacity)
{
    if (canvas.font_system == nullptr || opacity <= 0)
        return;
    const Theme& theme = *window.theme;
    const float size = small_ui_font_size(window.frame);
    const TooltipBox box =
        tooltip_box_layout(*canvas.font_system, tooltip, window_bounds(window), size);
    const float saved = canvas.opacity;
    // Multiplies into the opacity already in force, which is put back at the end so later painting
    // is unaffected.
    canvas.opacity = saved * std::clamp(opacity, 0.0F, 1.0F);
    paint_floating_panel(canvas, theme, box.rect, 6);
    fill_rounded(canvas, box.rect, theme.popup, 6);
    const Rect clip = box.rect;
    for (std::size_t i = 0; i < box.lines.size(); ++i) {
        const Rect row{box.rect.x + 10, box.rect.y + 4 + k_tooltip_row * static_cast<float>(i),
                       box.rect.width - 20, k_tooltip_row};
        const auto& [line, in_first] = box.lines[i];
        draw_label_centered(canvas, row.x, row, line, in_first ? theme.text : theme.text_dim, size,
                            clip);
    }
    if (!box.shortcut.empty()) {
        // The shortcut sits on a keycap at the first row's right end.
        const float width =
            vorn::render::text_measure_width(*canvas.font_system, ui_font(size), box.shortcut);
        const Rect row{box.rect.x, box.rect.y + 4, box.rect.width, k_tooltip_row};
        // The keycap reaches 4 px past the shortcut on both sides, which leaves 12 of the 16 px
        // reserved by the layout between it and the text.
        const float x = box.rect.right() - 10 - width;
        fill_rounded(canvas, Rect{x - 4, row.y + 1, width + 8, k_tooltip_row - 2}, theme.card_raise_1, 4,
                     clip);
        draw_label_centered(canvas, x, row, box.shortcut, theme.text_dim, size, clip);
    }
    canvas.opacity = saved;
}

std::optional<std::string> command_shortcut_label(CommandId command)
{
    // Holding the shared pointer keeps this keymap alive while its bindings are read.
    const std::shared_ptr<const Keymap> keymap = keymap_current();
    if (!keymap)
        return std::nullopt;
    std::vector<BindingSummary> summaries;
    summaries.reserve(keymap->bindings.size());
    for (const KeyBinding& binding : keymap->bindings)
        summaries.push_back({static_cast<std::uint16_t>(binding.command),
                             static_cast<std::uint8_t>(binding.keys.first.kind)});
    // Summaries are built one per binding in the same order, so an index found among them is valid
    // in `bindings` too.
    const std::optional<std::size_t> index =
        shortcut_binding_index(summaries, static_cast<std::uint16_t>(command));
    if (!index)
        return std::nullopt;
    return format_key_sequence(keymap->bindings[*index].keys);
}

std::string tooltip_text_with_shortcut(std::string_view text, CommandId command)
{
    const std::optional<std::string> label = command_shortcut_label(command);
    // The view points into `label`, which therefore has to stay alive across the call.
    return text_with_shortcut(text, label ? std::optional<std::string_view>(*label) : std::nullopt);
}

// Diagnostic markers fall to the default and give none, as the layer paints their card itself.
std::optional<Tooltip> hovered_element_tooltip(const WindowState& window)
{
    const UiTarget& target = window.frame.pointer.hovered;
    switch (target.tag) {
    case UiTag::StatusItem:
        return status_item_tooltip(window, target.b1);
    case UiTag::StatusMessage: {
        const StatusBarState& bar = window.frame.status_bar;
        const std::optional<std::string> text = status_line_message(window);
        if (!bar.message_tooltip_area || !text)
            return std::nullopt;
        return Tooltip{*text, *bar.message_tooltip_area, TooltipPlacement::Below};
    }
    case UiTag::SidebarToggle:
        return recorded(window, tooltip_text_with_shortcut(message("cmd-toggle-sidebar"),
                                                           CommandId::ToggleSidebar));
    case UiTag::RunFileButton:
        return recorded(window, tooltip_text_with_shortcut(message("cmd-run-current-file"),
                                                           CommandId::RunCurrentFile));
    case UiTag::PaneTab:
        return tab_tooltip(window, target);
    case UiTag::FindBarPart: {
        std::optional<std::string> text = find_bar_tooltip_text(target.b1);
        return text ? recorded(window, std::move(*text)) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The hint card comes first and ends the work when it paints; otherwise the fading box is painted
// before, and so beneath, the new one.
void paint_tooltip_layer(WindowState& window, vorn::render::Canvas& canvas)
{
    const core::MonoTime now = window.clock->now();
    (void)tooltip_update(window, now);
    FrameState& frame = window.frame;
    TooltipState& tip = frame.tooltip;
    const HoverCardState& card = window.input.hover_card;
    const bool ready = tip.warm || card.shown;
    const bool marker = frame.pointer.hovered.tag == UiTag::LeftColumnEntry;
    if (!marker)
        frame.hint_card.quick_fix.reset();
    if (marker && ready && !card.suppressed) {
        const float opacity = tooltip_fade_in(window);
        if (paint_hovered_diagnostic_card(window, canvas, opacity)) {
            if (opacity < 1)
                window.redraw = true;
            // Leaving here keeps the card's rectangle for the next hover check; any other way
            // through the function clears it.
            return;
        }
    }
    // Only a card painted this frame keeps the pointer's way onto it open.
    frame.hint_card.card.reset();
    if (tip.fading && tip.fade) {
        if (transition_finished(frame.animation, *tip.fade)) {
            tip.fading.reset();
            tip.fade.reset();
            window.redraw = true;
        } else {
            paint_tooltip_box(canvas, window, *tip.fading,
                              fade_out_factor(frame.animation, *tip.fade));
            window.redraw = true;
        }
    }
    // Checked after the fade-out, which goes on whether or not a new tooltip is due.
    if (!ready || card.suppressed)
        return;
    std::optional<Tooltip> tooltip = hovered_element_tooltip(window);
    if (!tooltip)
        return;
    // Zero width turns the anchor into a vertical line at the remembered pointer position, while
    // its top and bottom still decide between below and above.
    if (tooltip->placement == TooltipPlacement::AtPointer) {
        tooltip->anchor.x = tip.pointer_x;
        tooltip->anchor.width = 0;
    }
    const float opacity = tooltip_fade_in(window);
    paint_tooltip_box(canvas, window, *tooltip, opacity);
    if (opacity < 1)
        window.redraw = true;
    // Remembered after painting, so `tooltip_update` has the box to fade once the pointer leaves.
    tip.last_shown = std::move(tooltip);
}

} // namespace quorv::app
