/*
 * Computes where the parts of the find bar lie, paints them and turns pointer presses on them into
 * caret moves or find commands. A single layout, derived from the bar's rectangle, serves both the
 * painting and the recorded hit targets, so what is seen and what is pressed agree. A hit carries
 * a part number, which is either one of the special numbers for the bar and its fields or the
 * value of a FindBarAction; hover, tooltips and presses read the same number. Painting a field
 * also refreshes the text layout that a later press uses to find the character under the pointer.
 */
#include "quorv-app/find_bar/find_bar_painter.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/key_chord.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/find_bar/find_bar.h"
#include "quorv-app/fields/field_paint.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/panes/input_frames.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shortcut_label.h"
#include "quorv-app/cards/tooltip_layer.h"
#include "quorv-app/view/widgets.h"
#include "quorv-editor/find/find_state.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <array>
#include <numbers>

namespace quorv::app {

namespace {

constexpr std::uint16_t k_icon_chevron = 12;
constexpr std::uint16_t k_icon_filter_lines = 50;
constexpr std::uint16_t k_icon_replace = 121;
constexpr std::uint16_t k_icon_replace_all = 122;
// A single chevron icon serves the replace switch and both step buttons, turned by this angle one
// way or the other.
constexpr float k_quarter_turn = std::numbers::pi_v<float> / 2;

std::string message(std::string_view id, std::initializer_list<FailureArg> args = {})
{
    return i18n::format_localized_message_current(id, args);
}

std::uint8_t part_of(FindBarAction action)
{
    // Gives an action's value as its part number. find_bar_pointer_press and find_bar_tooltip_text
    // cast it back, so a new action must not take a number used for the bar or its fields.
    return static_cast<std::uint8_t>(action);
}

/// The replace row can be shown: the active tab is no diff view.
bool replace_row_available(WindowState& window)
{
    const editor::Document* doc = editor_active_document(window);
    // Without an active document the row counts as available.
    return doc == nullptr || doc->diff_view == nullptr;
}

/// Showing only the matching lines works on a plain document that shows its text.
bool filter_lines_available(WindowState& window)
{
    const editor::Document* doc = editor_text_document(window);
    return doc != nullptr && doc->diff_view == nullptr && !doc->live_mode;
}

void draw_button_icon(vorn::render::Canvas& canvas, const Rect& rect, std::uint16_t number,
                      const Rgba& colour, const Rect& clip, float size, float rotation,
                      float stroke)
{
    draw_icon(canvas, number, colour, clip, rect.x + rect.width / 2, rect.y + rect.height / 2, size,
              rotation, stroke);
}

/// What one frame of the bar paints from.
struct BarPaint {
    // The struct holds references, the clip among them to a local rectangle of paint_find_bar, so
    // it must not outlive the frame being painted.
    WindowState& window;
    vorn::render::Canvas& canvas;
    const Theme& theme;
    const Rect& clip;
    UiTarget hovered;

    bool is_hovered(FindBarAction action) const
    {
        // The tag is compared as well, since the byte of a target of another kind could have the
        // same value.
        return hovered.tag == UiTag::FindBarPart && hovered.b1 == part_of(action);
    }

    /// A plain icon button: the hover overlay while hovered and active, the icon in the muted
    /// colour while active and dim otherwise.
    void button(const Rect& rect, FindBarAction action, std::uint16_t icon_number, bool active,
                float size, float rotation) const
    {
        if (active && is_hovered(action))
            fill_rounded(canvas, rect, hover_overlay(theme), 6, clip);
        // A dim button has no hover overlay, but its place is still recorded as a target; whether
        // a press does anything is decided when it arrives.
        draw_button_icon(canvas, rect, icon_number, active ? theme.text_muted : theme.text_dim,
                         clip, size, rotation, 1.25F);
    }
};

void record_parts(WindowState& window, const Rect& bar, const FindBarLayout& layout)
{
    FrameHitLists& hits = window.frame.hits;
    const auto record = [&](const Rect& rect, std::uint8_t part) {
        // Empty rectangles get no target. In a bar of one row the layout leaves the replace parts
        // empty, so nothing can be pressed there.
        if (rect_has_area(rect))
            record_hit(hits, hits.targets, rect, bar, ui_target_byte(UiTag::FindBarPart, part));
    };
    // The bar first, so that its elements lie over it.
    record(bar, k_find_part_bar);
    record(layout.find_field, k_find_part_find_field);
    record(layout.replace_field, k_find_part_replace_field);
    record(layout.chevron, part_of(FindBarAction::ToggleReplaceRow));
    record(layout.match_case, part_of(FindBarAction::ToggleCase));
    record(layout.whole_word, part_of(FindBarAction::ToggleWord));
    record(layout.regex, part_of(FindBarAction::ToggleRegex));
    record(layout.previous, part_of(FindBarAction::Previous));
    record(layout.next, part_of(FindBarAction::Next));
    record(layout.filter_lines, part_of(FindBarAction::FilterLines));
    record(layout.close, part_of(FindBarAction::Close));
    record(layout.replace, part_of(FindBarAction::ReplaceOne));
    record(layout.replace_all, part_of(FindBarAction::ReplaceAll));
}

/// The find field with the count at its right end.
void paint_find_row(const BarPaint& paint, const FindBarLayout& layout,
                    const editor::FindState& find)
{
    WindowState& window = paint.window;
    vorn::render::Canvas& canvas = paint.canvas;
    const float small = small_ui_font_size(window.frame);
    float field_end = layout.find_field.right();
    std::optional<std::uint64_t> current;
    // The number of the current match exists only if the selection is exactly one of the stored
    // matches; otherwise the plain count is shown.
    if (const editor::Document* doc = editor_text_document(window))
        current = find_current_match_number(find, doc->selection.lower().value(),
                                            doc->selection.upper().value());
    // Without a font system the count cannot be measured, so it is left out and the field keeps
    // its full width.
    if (const std::optional<FindCountText> count = find_count_text(find, current);
        count && canvas.font_system != nullptr) {
        const float width =
            vorn::render::text_measure_width(*canvas.font_system, ui_font(small), count->text);
        // Right-aligns the count but never starts it left of the field. In a field from 36 to 336
        // a count 40 px wide starts at 296, and the text gets the space up to 286.
        const float x = std::max(layout.find_field.right() - width, layout.find_field.x);
        draw_label_centered(canvas, x, layout.find_field, count->text,
                            count->error ? paint.theme.error : paint.theme.text_dim, small,
                            layout.find_field);
        field_end = x - 10;
    }
    // A count as wide as the whole field puts the end 10 px left of the start; the maximum turns
    // that into a width of 0 instead of a negative one.
    const Rect field{layout.find_field.x, layout.find_field.y,
                     std::max(field_end - layout.find_field.x, 0.0F), layout.find_field.height};
    if (window.focus == FocusArea::ReplaceField) {
        // The query stays readable while the replacement is typed beside it.
        FieldPaintStyle style;
        // The style is filled by hand because paint_window_text_field has no parameter for the
        // kept colour. The composition is left out, as it belongs to the replace field, which has
        // the focus.
        style.theme = window.theme.get();
        style.font_size = window.frame.ui_font_size;
        style.keep_text_colour = true;
        paint_text_field(canvas, style, field, window.find_query,
                         message("workspace-find-placeholder"), false);
        return;
    }
    paint_window_text_field(window, canvas, field, window.find_query,
                            message("workspace-find-placeholder"),
                            window.focus == FocusArea::FindField);
}

void paint_replace_row(const BarPaint& paint, const FindBarLayout& layout, bool has_matches)
{
    WindowState& window = paint.window;
    // Lies on the top edge of the replace row, from the left of the fields to the right edge of
    // the close button.
    const Rect divider{layout.find_field.x, layout.replace_field.y,
                       std::max(layout.close.right() - layout.find_field.x, 0.0F), 1};
    fill_rounded(paint.canvas, divider,
                 with_alpha(theme_ink(paint.theme), paint.theme.dark ? 0.09F : 0.08F), 0,
                 paint.clip);
    paint_window_text_field(window, paint.canvas, layout.replace_field, window.find_replace,
                            message("workspace-find-replace-placeholder"),
                            window.focus == FocusArea::ReplaceField);
    // Both replace buttons are dim while the find has no match, like the step buttons in the row
    // above.
    paint.button(layout.replace, FindBarAction::ReplaceOne, k_icon_replace, has_matches, 12, 0);
    paint.button(layout.replace_all, FindBarAction::ReplaceAll, k_icon_replace_all, has_matches, 12,
                 0);
}

} // namespace

FindBarLayout find_bar_layout(const Rect& bar)
{
    FindBarLayout out;
    // Centres a button of 24 px in a row of 36: 6 px above and 6 below.
    const float top = bar.y + 6;
    out.chevron = {bar.x + 6, top, 24, 24};
    // The buttons are placed from the right edge inward, each from the one before, so their order
    // here matters. For a bar at x 0 and 500 wide, close starts at 470, filter at 444, next at 418
    // and previous at 392, with 2 px between neighbours.
    out.close = {bar.x + bar.width - 30, top, 24, 24};
    out.filter_lines = {out.close.x - 26, top, 24, 24};
    out.next = {out.filter_lines.x - 26, top, 24, 24};
    out.previous = {out.next.x - 26, top, 24, 24};
    // Stands in the middle of the gap between the switches and the step buttons: in the 500 px bar
    // the regex switch ends at 381, the line is at 386 and the previous button starts at 392,
    // which leaves 5 px on either side.
    out.separator = {out.previous.x - 6, bar.y + 10, 1, 16};
    out.regex = {out.previous.x - 37, top, 26, 24};
    out.whole_word = {out.regex.x - 28, top, 26, 24};
    out.match_case = {out.whole_word.x - 28, top, 26, 24};
    const float field_x = bar.x + 36;
    // Takes what the buttons leave: 299 - 8 - 36 = 255 px in the 500 px bar. From a bar width of
    // 245 px down nothing is left, and the maximum keeps the width at 0.
    out.find_field = {field_x, bar.y, std::max(out.match_case.x - 8 - field_x, 0.0F), 36};
    // The height alone tells whether there is a second row. In a lower bar the three replace
    // rectangles keep their initial value, which painting and hit recording test for area.
    if (bar.height > 37) {
        // Reaches further right than the find field, up to the filter button, since this row has
        // no switches; its two buttons stand under filter and close.
        out.replace_field = {field_x, bar.y + 36, std::max(out.filter_lines.x - 8 - field_x, 0.0F),
                             36};
        out.replace = {out.filter_lines.x, bar.y + 42, 24, 24};
        out.replace_all = {out.close.x, bar.y + 42, 24, 24};
    }
    return out;
}

std::optional<std::uint64_t> find_current_match_number(const editor::FindState& find,
                                                       std::uint64_t start, std::uint64_t end)
{
    const auto& matches = find.matches;
    // A binary search, which relies on the matches being ordered by their start.
    const auto at = std::lower_bound(matches.begin(), matches.end(), start,
                                     [](const std::pair<std::uint64_t, std::uint64_t>& m,
                                        std::uint64_t v) { return m.first < v; });
    // Both ends must agree: a caret at the start of a match, or a selection of part of it, is not
    // the current match.
    if (at == matches.end() || at->first != start || at->second != end)
        return std::nullopt;
    // Counts from 0 and adds the number of matches before the stored ones; find_count_text adds
    // the 1 for display.
    return find.window_base + static_cast<std::uint64_t>(at - matches.begin());
}

std::optional<FindCountText> find_count_text(const editor::FindState& find,
                                             std::optional<std::uint64_t> current)
{
    if (find.query.empty())
        return std::nullopt;
    const bool invalid = find.matcher_error.has_value();
    const bool done = find.progress.tag == 2;
    // Tested before the total, because a pattern that cannot be used has no matches either and
    // would read as "no results".
    if (invalid)
        return FindCountText{message("workspace-find-regex-invalid"), true};
    // Zero matches is an error only after the scan has finished; until then a match may still turn
    // up, so the text says that the search is running.
    if (find.total == 0) {
        if (done)
            return FindCountText{message("workspace-find-no-results"), true};
        return FindCountText{message("workspace-find-searching"), false};
    }
    // The count is a floor when the engine gave up on some lines.
    const std::string more = find.gave_up ? "+" : "";
    std::string text;
    // With the match of index 1 current, a total of 12, some lines given up and the scan
    // unfinished, the text is "2/12+…".
    if (current)
        text = std::to_string(*current + 1) + "/" + std::to_string(find.total) + more;
    else
        text = message("workspace-find-count",
                       {{"count", static_cast<std::int64_t>(find.total)}, {"more", more}});
    if (!done)
        text += "…";
    return FindCountText{std::move(text), false};
}

void paint_find_bar(WindowState& window, vorn::render::Canvas& canvas)
{
    const Rect bar = window.layout.find_bar;
    if (!window.editing.find_bar.open || !rect_has_area(bar))
        return;
    const Theme& theme = *window.theme;
    const editor::FindState& find = find_bar_find(window);
    const FindBarLayout layout = find_bar_layout(bar);
    // The clip refers to the local copy of the bar's rectangle made above, which lives until the
    // painting is done.
    const BarPaint paint{window, canvas, theme, bar, window.frame.pointer.hovered};
    const FindBar& state = window.editing.find_bar;
    const bool has_matches = find.total > 0;

    paint_floating_panel(canvas, theme, bar, 10);
    // Painted over the floating panel and under everything else, so it has to stay between the
    // two.
    fill_rounded(canvas, bar, theme.popup, 10);
    const bool chevron = replace_row_available(window);
    paint.button(layout.chevron, FindBarAction::ToggleReplaceRow, k_icon_chevron, chevron, 12,
                 state.replace_row ? k_quarter_turn : 0);
    paint_find_row(paint, layout, find);
    const auto toggle = [&](const Rect& rect, bool on, FindBarAction action) {
        return SearchOptionToggle{
            rect, on ? SearchOptionToggle::State::On : SearchOptionToggle::State::Off,
            paint.is_hovered(action)};
    };
    paint_search_option_toggles(
        theme, canvas,
        {toggle(layout.match_case, find.options.match_case, FindBarAction::ToggleCase),
         toggle(layout.whole_word, find.options.whole_word, FindBarAction::ToggleWord),
         toggle(layout.regex, find.options.regex, FindBarAction::ToggleRegex)},
        bar, small_ui_font_size(window.frame));
    fill_rounded(canvas, layout.separator, with_alpha(theme_ink(theme), theme.dark ? 0.09F : 0.08F),
                 0, bar);
    paint.button(layout.previous, FindBarAction::Previous, k_icon_chevron, has_matches, 12,
                 -k_quarter_turn);
    paint.button(layout.next, FindBarAction::Next, k_icon_chevron, has_matches, 12, k_quarter_turn);
    const bool filter = filter_lines_available(window);
    // Hover shows only where the filter can be used, while the highlight for "on" follows the
    // window's flag whatever tab is active.
    paint_toggle_highlight(canvas, theme, layout.filter_lines, bar,
                           filter && paint.is_hovered(FindBarAction::FilterLines),
                           state.filter_lines);
    // The "on" state is tested first, so an active filter keeps the accent colour even over a
    // document it does not work on.
    draw_button_icon(canvas, layout.filter_lines, k_icon_filter_lines,
                     state.filter_lines ? theme.accent
                     : filter           ? theme.text_muted
                                        : theme.text_dim,
                     bar, 12, 0, 1.25F);
    paint.button(layout.close, FindBarAction::Close, icon::close, true, 10.5F, 0);
    // Needs the switch and also a bar high enough for a second row, because the rectangles have no
    // area otherwise.
    if (rect_has_area(layout.replace_field) && state.replace_row)
        paint_replace_row(paint, layout, has_matches);
    record_parts(window, bar, layout);
}

std::optional<std::string> find_bar_tooltip_text(std::uint8_t part)
{
    // For keys that are fixed in the tooltip: the chord is built here, while the other entries
    // name a command and get their shortcut from it.
    const auto with_key = [](std::string_view id, KeyKind kind, std::uint8_t modifiers) {
        return text_with_shortcut(message(id), format_key_chord(KeyChord{kind, 0, 0, modifiers}));
    };
    // The part may be a field or the bar itself. The enum has a fixed underlying type, so the cast
    // is valid for any byte, and a number that is no action falls through to the empty result.
    switch (static_cast<FindBarAction>(part)) {
    case FindBarAction::ToggleReplaceRow:
        return message("workspace-find-toggle-replace");
    case FindBarAction::ToggleCase:
        return tooltip_text_with_shortcut(message("workspace-find-match-case"),
                                          CommandId::ToggleCase);
    case FindBarAction::ToggleWord:
        return tooltip_text_with_shortcut(message("workspace-find-whole-word"),
                                          CommandId::ToggleWord);
    case FindBarAction::ToggleRegex:
        return tooltip_text_with_shortcut(message("workspace-find-use-regex"),
                                          CommandId::ToggleRegex);
    case FindBarAction::Previous:
        return with_key("workspace-find-previous", KeyKind::Enter, key_mod_shift);
    case FindBarAction::Next:
        return with_key("workspace-find-next", KeyKind::Enter, 0);
    case FindBarAction::FilterLines:
        return tooltip_text_with_shortcut(message("workspace-find-filter-lines"),
                                          CommandId::FilterLines);
    case FindBarAction::Close:
        return with_key("workspace-find-close", KeyKind::Escape, 0);
    case FindBarAction::ReplaceOne:
        return tooltip_text_with_shortcut(message("workspace-find-replace"), CommandId::ReplaceOne);
    case FindBarAction::ReplaceAll:
        return tooltip_text_with_shortcut(message("workspace-find-replace-all"),
                                          CommandId::ReplaceAll);
    }
    return std::nullopt;
}

void find_bar_pointer_press(WindowState& window, const UiTarget& part, std::uint8_t clicks, float x)
{
    if (part.b1 == k_find_part_find_field || part.b1 == k_find_part_replace_field) {
        const bool replace = part.b1 == k_find_part_replace_field;
        TextField& field = replace ? window.find_replace : window.find_query;
        window.focus = replace ? FocusArea::ReplaceField : FocusArea::FindField;
        // Reads the layout left by the last painting of the field, so x is judged against the text
        // as it was shown, scroll included.
        const std::uint64_t offset = field_offset_at_point(field.layout, x);
        if (clicks == 2) {
            const auto [start, end] = field_word_at(field, offset);
            // The anchor goes to the word's start first; moving the caret with `true` then keeps
            // it and selects up to the word's end.
            field.anchor = start;
            field_move_caret(field, end, true);
        } else if (clicks >= 3) {
            text_field_select_all(field);
        } else {
            // With shift the anchor stays and the selection grows to the pressed place; without it
            // the press just sets the caret.
            field_move_caret(field, offset, (window.input.modifiers & modifier::shift) != 0);
        }
        // Restarts the blinking with the caret visible, so that it shows at its new place at once
        // and not after a dark phase.
        window.input.blink_start = window.clock->now();
        window.input.caret_on = true;
        mark_redraw(window);
        return;
    }
    // The fields are handled above, so what remains beyond the last action, such as the bar's
    // background, is ignored and the cast below yields a real action.
    if (part.b1 > part_of(FindBarAction::ReplaceAll))
        return;
    const auto action = static_cast<FindBarAction>(part.b1);
    // The same tests that paint these two buttons dim. The step buttons are not tested here:
    // pressed without a match, they reach find_bar_step, which tells the user that there is none.
    if ((action == FindBarAction::ToggleReplaceRow && !replace_row_available(window)) ||
        (action == FindBarAction::FilterLines && !filter_lines_available(window)))
        return;
    find_bar_action(window, action);
}

} // namespace quorv::app
