/*
 * Paints the small input dialog at the top of the main area, supplies its title, placeholder and
 * hint, and turns pointer input into caret moves and selections in its field. The painter and the
 * press handler both take the rectangle from input_dialog_rect, so what is shown and what can be
 * clicked stay the same. A single press starts a drag, moves then extend the selection, and the
 * release ends it. Prompts without a dialog are turned away by both.
 */
#include "quorv-app/dialogs/prompt_painter.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/fields/field_paint.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/label.h"
#include "quorv-app/app/overlay_slots.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/widgets.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/large_text.h"
#include "quorv-editor/load/open_check.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quorv::app {

namespace {

/// The overlay slot of the small input dialog.
constexpr std::size_t k_prompt_dialog_slot = 1;

std::string prompt_text(std::string_view id, std::initializer_list<FailureArg> args = {})
{
    return i18n::format_localized_message_current(id, args);
}

// Null when no document is active or the index is past the end of the list, so callers have to
// check before use.
const editor::Document* active_document(const WindowState& window)
{
    if (!window.docs.active || *window.docs.active >= window.docs.docs.size())
        return nullptr;
    return &window.docs.docs[*window.docs.active];
}

/// A commit as the tag hint shows it: its first 7 characters when it is longer and those are
/// hexadecimal digits.
std::string short_commit(const std::string& commit)
{
    // Returning here for short strings also keeps the scan below within bounds. "3f9ac1d2e"
    // becomes "3f9ac1d", while "release-2" stays whole because "l" is no hexadecimal digit.
    if (commit.size() <= 7)
        return commit;
    const bool hex = std::all_of(commit.begin(), commit.begin() + 7, [](char c) {
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        return std::isxdigit(static_cast<unsigned char>(c));
    });
    return hex ? commit.substr(0, 7) : commit;
}

} // namespace

Rect input_dialog_rect(const Rect& area, PromptTag tag)
{
    // A path prompt needs room for a full path beside its hint.
    const bool path = tag == PromptTag::SaveAs || tag == PromptTag::OpenPath;
    const float wanted = tag == PromptTag::GoToLine || tag == PromptTag::GoToOffset ? 320.0F
                         : path                                                     ? 720.0F
                                                                                    : 480.0F;
    // Leaves 20 px on each side: in an area 600 px wide a path prompt gets 560 and not 720. Below
    // 40 px the width is 0, which makes the painter stop and paint nothing.
    const float width = std::max(std::min(wanted, area.width - 40), 0.0F);
    return {std::round(area.x + (area.width - width) / 2), area.y + 8, width, 36};
}

// The two Vim prompts have no dialog, so painting and presses here pass them by. A new tag gets a
// dialog unless it is excluded here, and then needs texts in prompt_texts too.
bool prompt_has_dialog(PromptTag tag)
{
    return tag != PromptTag::VimSearch && tag != PromptTag::VimCommand;
}

// Works without an active document: the go-to hints then count 0 lines or 0 bytes. The kind's own
// text is used for the tag hint alone, where it holds the commit.
PromptTexts prompt_texts(const WindowState& window, const InputPromptKind& kind)
{
    const editor::Document* doc = active_document(window);
    switch (kind.tag) {
    case PromptTag::GoToLine: {
        const std::int64_t lines =
            doc == nullptr ? 0 : static_cast<std::int64_t>(core::text_len_lines(doc->text));
        return {prompt_text("workspace-goto-title"), prompt_text("workspace-goto-placeholder"),
                prompt_text("workspace-goto-total", {{"count", lines}})};
    }
    case PromptTag::GoToOffset: {
        std::uint64_t bytes = 0;
        if (doc != nullptr) {
            // The hex view's size is asked first and wins over the text; otherwise the length
            // comes from whichever form the text is held in.
            if (doc->hex_view)
                bytes = doc->hex_view->size;
            else if (const core::Rope* rope = doc->text.find_rope())
                bytes = rope->len_bytes().value();
            else if (const core::LargeText* large = doc->text.find_large())
                bytes = large->len_bytes();
        }
        const std::string size = i18n::format_failure_current(editor::format_byte_size(bytes));
        return {prompt_text("hex-goto-title"), prompt_text("hex-goto-placeholder"),
                prompt_text("hex-goto-total", {{"size", size}})};
    }
    case PromptTag::Stash:
    case PromptTag::StashPaths:
        return {prompt_text("workspace-stash-title"), prompt_text("workspace-stash-placeholder"),
                prompt_text("workspace-stash-hint")};
    case PromptTag::NewTag:
        return {prompt_text("workspace-tag-title"), prompt_text("workspace-tag-placeholder"),
                prompt_text("workspace-tag-hint", {{"commit", short_commit(kind.text)}})};
    case PromptTag::RenameBranch:
        return {prompt_text("workspace-rename-branch-title"),
                prompt_text("workspace-rename-branch-placeholder"),
                prompt_text("workspace-rename-branch-hint")};
    case PromptTag::SaveAs:
        return {prompt_text("workspace-save-as-title"),
                prompt_text("workspace-save-as-placeholder"),
                prompt_text("workspace-save-as-hint")};
    case PromptTag::OpenPath:
        return {prompt_text("workspace-open-path-title"),
                prompt_text("workspace-open-path-placeholder"),
                prompt_text("workspace-open-path-hint")};
    case PromptTag::VimSearch:
    case PromptTag::VimCommand:
        // Reached by the prompts without a dialog, which get empty texts.
        break;
    }
    return {};
}

void paint_input_dialog(WindowState& window, vorn::render::Canvas& canvas)
{
    const bool shown = window.prompt.field && prompt_has_dialog(window.prompt.kind.tag);
    // Set before the early return, so that the slot also learns that the prompt has closed and can
    // start its fade.
    overlay_anim_set(window, k_prompt_dialog_slot, shown);
    // The next frame carries the fade on (the root frame paints the closing picture).
    const OverlaySlot& slot = window.frame.overlays[k_prompt_dialog_slot];
    if (slot.transition && !transition_finished(window.frame.animation, *slot.transition))
        window.redraw = true;
    if (!shown)
        return;
    const Theme& theme = *window.theme;
    const Rect rect = input_dialog_rect(window.layout.main, window.prompt.kind.tag);
    // This exit has to stay above the opacity change below, which is only undone at the end of the
    // function.
    if (!rect_has_area(rect))
        return;
    // The dialog fades in while its slot opens.
    const float opacity = canvas.opacity;
    if (slot.transition)
        canvas.opacity = opacity * transition_progress(window.frame.animation, *slot.transition);
    paint_floating_panel(canvas, theme, rect, 10);
    fill_rounded(canvas, rect, theme.popup, 10);

    const float size = window.frame.ui_font_size;
    const float small = small_ui_font_size(window.frame);
    const PromptTexts texts = prompt_texts(window, window.prompt.kind);
    // The hint is placed before the field because its left edge limits the field. In a 480 px
    // dialog at x 0 the limit starts at 466; a hint 100 px wide moves it to 366.
    float hint_x = rect.right() - 14;
    if (canvas.font_system != nullptr && !texts.hint.empty()) {
        // At most half of the dialog goes to the hint, so that a long one cannot push out the
        // title and the field.
        const std::string hint = ellipsize_to_width(*canvas.font_system, texts.hint,
                                                    EllipsisPlace::End, small, rect.width / 2);
        hint_x -= vorn::render::text_measure_width(*canvas.font_system, ui_font(small), hint);
        draw_label_centered(canvas, hint_x, rect, hint, theme.text_dim, small, rect);
    }
    const float title_end =
        draw_label_centered(canvas, rect.x + 14, rect, texts.title, theme.text_muted, size, rect);
    // Keeps 10 px from the title and from the hint: with the title ending at 80 and the hint
    // starting at 366, the field runs from 90 to 356, 266 px wide. The width stops at 0 when the
    // two meet.
    const Rect field_rect{title_end + 10, rect.y, std::max(hint_x - 10 - (title_end + 10), 0.0F),
                          rect.height};
    paint_window_text_field(window, canvas, field_rect, *window.prompt.field, texts.placeholder,
                            window.focus == FocusArea::Prompt);
    // Restored so that the fade does not carry over to what is painted next on this canvas.
    canvas.opacity = opacity;
    overlay_snapshot(window, canvas, k_prompt_dialog_slot, rect);
}

// True at every point while a modal dialog, a context menu or a form panel is up, whatever the
// position. Otherwise the picker must be open and contain the point.
bool point_in_picker(const WindowState& window, float x, float y)
{
    if (window.modal || window.frame.context_menu_open || form_panel_shown(window))
        return true;
    return window.layout_inputs.picker.open && rect_contains(window.layout.picker, x, y);
}

// Returns false when the press is not for the dialog, so the caller can pass it on. Any press
// inside the rectangle is taken and focuses the field, on the title and the hint as well.
bool prompt_pointer_press(WindowState& window, float x, float y)
{
    if (!window.prompt.field || !prompt_has_dialog(window.prompt.kind.tag))
        return false;
    const Rect rect = input_dialog_rect(window.layout.main, window.prompt.kind.tag);
    if (!rect_contains(rect, x, y))
        return false;
    TextField& field = *window.prompt.field;
    window.focus = FocusArea::Prompt;
    const std::uint8_t clicks =
        count_pointer_clicks(window.frame.clicks, window.frame.animation, x, y, false);
    // Only x matters, since the field has a single line. The offset comes from the field's stored
    // layout.
    const std::uint64_t offset = field_offset_at_point(field.layout, x);
    if (clicks == 2) {
        const auto [start, end] = field_word_at(field, offset);
        // The anchor is set first and the caret then moved with extension, which leaves the word
        // selected from start to end.
        field.anchor = start;
        field_move_caret(field, end, true);
    } else if (clicks == 3) {
        text_field_select_all(field);
    } else {
        // With Shift held the selection is extended to the pressed position; without it the caret
        // just moves there.
        field_move_caret(field, offset, (window.input.modifiers & modifier::shift) != 0);
        // Only a single press starts a drag, so small moves after a double or triple click do not
        // disturb the selection they made.
        window.prompt.dragging = true;
    }
    // Restarts the blink with the caret visible, so that its new place shows at once.
    window.input.blink_start = window.clock->now();
    window.input.caret_on = true;
    mark_redraw(window);
    return true;
}

// Looks at x alone, so the selection keeps following when the pointer leaves the dialog above or
// below.
bool prompt_pointer_drag(WindowState& window, float x)
{
    if (!window.prompt.dragging || !window.prompt.field)
        return false;
    TextField& field = *window.prompt.field;
    const std::uint64_t caret = field.caret;
    field_move_caret(field, field_offset_at_point(field.layout, x), true);
    // Moves within the same character change nothing and cost no redraw, but still count as
    // handled.
    if (field.caret != caret)
        mark_redraw(window);
    return true;
}

// Harmless without a drag under way, so it can be called on any release.
void prompt_pointer_release(WindowState& window)
{
    window.prompt.dragging = false;
}

} // namespace quorv::app
