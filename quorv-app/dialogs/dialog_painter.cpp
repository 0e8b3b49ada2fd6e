/*
 * Lays out, paints and fades the window's modal dialog. On each frame with an open dialog,
 * paint_popups computes the layout, stores it in the dialog, and has the card painted from it over
 * a scrim. Layout and painter share the constants below, so row heights and text width must change
 * in both together. Once the dialog is gone there is nothing left to lay out, so the closing fade
 * relies on the picture kept in the overlay slot.
 */
#include "quorv-app/dialogs/dialog_painter.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/panes/input_frames.h"
#include "quorv-app/view/label.h"
#include "quorv-app/app/overlay_slots.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/widgets.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

/// The overlay slot the dialog's fade uses.
constexpr std::size_t k_dialog_slot = 3;

constexpr float k_padding = 20;
constexpr float k_button_height = 28;
constexpr float k_button_gap = 8;
constexpr float k_title_row = 20;
constexpr float k_detail_row = 18;

float dialog_text_width(vorn::render::FontSystem& fonts, std::string_view text, float size)
{
    return vorn::render::text_measure_width(fonts, ui_font(size), text);
}

// A 30 px label would give 58 px and is raised to 72; a 100 px label gives 128.
float button_width(vorn::render::FontSystem& fonts, const DialogButton& button, float size)
{
    return std::max(dialog_text_width(fonts, button.label, size) + 28, 72.0F);
}

/// The checkbox and its label in whole pixels, so that the clip at the box's right edge never
/// cuts the label's last glyph.
float checkbox_width(vorn::render::FontSystem& fonts, const DialogCheckbox& checkbox, float size)
{
    return std::ceil(dialog_text_width(fonts, checkbox.label, size)) + 21;
}

// The first button is primary when its role is plain, even if it is marked destructive, because
// that test comes first. With another role it is styled like the rest.
ButtonStyle button_style(const ModalDialog& dialog, std::size_t index)
{
    const DialogButton& button = dialog.buttons[index];
    if (index == 0 && button.role == dialog_role_plain)
        return ButtonStyle::Primary;
    return button.style == DialogButtonStyle::Destructive ? ButtonStyle::Danger
                                                          : ButtonStyle::Secondary;
}

} // namespace

DialogLayout modal_dialog_layout(vorn::render::FontSystem& fonts, const ModalDialog& dialog,
                                 const Rect& area, const DialogSizes& sizes)
{
    std::vector<float> widths;
    float row = 0;
    for (const DialogButton& button : dialog.buttons) {
        widths.push_back(button_width(fonts, button, sizes.ui));
        row += widths.back();
    }
    if (widths.size() > 1)
        row += k_button_gap * static_cast<float>(widths.size() - 1);
    // The checkbox keeps 20 px from the buttons when it is placed, so the row reserves as much
    // (a 16-px gap here would cut its label by 4 px whenever the buttons decide the width).
    if (dialog.checkbox)
        row += checkbox_width(fonts, *dialog.checkbox, sizes.ui) + k_padding;
    const float widest = std::max(text_widest_piece(fonts, dialog.title, '\n', sizes.ui),
                                  text_widest_piece(fonts, dialog.text, '\n', sizes.small));
    // Two 72 px buttons need 152 px, 192 with the padding, so a short dialog gets the minimum of
    // 320.
    float width = std::clamp(std::max(widest, row) + 2 * k_padding, 320.0F, 460.0F);
    // The 160 px floor is applied last and wins over the area: in an area 100 px wide the dialog
    // is 160 wide and reaches past both sides.
    width = std::round(std::max(std::min(width, area.width - 32), 160.0F));

    DialogLayout layout;
    // The wrap width must equal the text width the painter uses, or lines would be cut at the
    // row's edge.
    layout.title_lines = wrap_paragraphs(fonts, dialog.title, sizes.ui, width - 2 * k_padding);
    if (!dialog.text.empty())
        layout.detail_lines =
            wrap_paragraphs(fonts, dialog.text, sizes.small, width - 2 * k_padding);
    float height = k_title_row * static_cast<float>(layout.title_lines.size());
    if (!dialog.text.empty())
        height += k_detail_row * static_cast<float>(layout.detail_lines.size()) + 6;
    // The three paddings lie above the text, between text and buttons, and below the buttons. One
    // title line without detail gives 20 + 88 = 108 px.
    height += k_padding + k_padding + k_button_height + k_padding;
    layout.rect = {std::round(area.x + (area.width - width) / 2),
                   std::round(area.y + (area.height - height) / 2), width, height};

    const Rect& r = layout.rect;
    const float top = r.bottom() - k_padding - k_button_height;
    float right = r.right() - k_padding;
    // The first button ends up rightmost and the last one leftmost. The rectangles keep the order
    // of the dialog's buttons, so an index means the same button in both lists.
    for (const float w : widths) {
        layout.buttons.push_back({right - w, top, w, k_button_height});
        right -= w + k_button_gap;
    }
    if (dialog.checkbox) {
        const float left = r.x + k_padding;
        // The last rectangle is the leftmost button, so the checkbox must end 20 px before it.
        // When no room is left the width becomes 0 and the painter skips the box.
        const float limit =
            layout.buttons.empty() ? r.right() - k_padding : layout.buttons.back().x - k_padding;
        const float w = std::min(checkbox_width(fonts, *dialog.checkbox, sizes.ui),
                                 std::max(limit - left, 0.0F));
        layout.checkbox = Rect{left, top, w, k_button_height};
    }
    return layout;
}

// Measures nothing itself: the stored layout must have been made for this dialog at these sizes,
// otherwise the text no longer fits its rows.
void paint_modal_dialog(vorn::render::Canvas& canvas, const Theme& theme, const ModalDialog& dialog,
                        const DialogSizes& sizes)
{
    const DialogLayout& layout = dialog.layout;
    const Rect& r = layout.rect;
    paint_floating_panel(canvas, theme, r, 12);
    fill_rounded(canvas, r, theme.card, 12);
    const float text_width = r.width - 2 * k_padding;
    float y = r.y + k_padding;
    for (const std::string& line : layout.title_lines) {
        const Rect row{r.x + k_padding, y, text_width, k_title_row};
        draw_label_centered(canvas, row.x, row, line, theme.text, sizes.ui, row);
        y += k_title_row;
    }
    // Matches the 6 px the layout adds when there is detail text. Without detail nothing is
    // painted below the title by this position, so the step has no effect.
    y += 6;
    for (const std::string& line : layout.detail_lines) {
        const Rect row{r.x + k_padding, y, text_width, k_detail_row};
        draw_label_centered(canvas, row.x, row, line, theme.text_muted, sizes.small, row);
        y += k_detail_row;
    }
    // Bounded by both lists, so a layout with a different number of buttons cannot index past
    // either.
    for (std::size_t i = 0; i < layout.buttons.size() && i < dialog.buttons.size(); ++i)
        paint_button(theme, canvas, layout.buttons[i], dialog.buttons[i].label,
                     button_style(dialog, i), true, i == dialog.focused, sizes.ui);
    if (dialog.checkbox && layout.checkbox && rect_has_area(*layout.checkbox))
        paint_checkbox_labeled(canvas, theme, *layout.checkbox, dialog.checkbox->label,
                               dialog.checkbox->checked, sizes.ui);
}

void paint_popups(WindowState& window, vorn::render::Canvas& canvas)
{
    FrameState& frame = window.frame;
    const bool open = window.modal.has_value();
    // The slot is told the state on every frame, closed ones included, since that is how the
    // closing fade gets started.
    overlay_anim_set(window, k_dialog_slot, open);
    const OverlaySlot& slot = frame.overlays[k_dialog_slot];
    // The next frame carries the fade on.
    if (slot.transition && !transition_finished(frame.animation, *slot.transition))
        window.redraw = true;
    const Rgba scrim = window.theme->shade_1;
    const Rect& area = window.layout.window;
    if (!open) {
        if (slot.transition && slot.cached &&
            !transition_finished(frame.animation, *slot.transition)) {
            // The scrim fades with the cube of the remaining time: halfway through, rest is 0.5
            // and an eighth of the scrim's alpha is left.
            const float rest = 1 - transition_linear(frame.animation, *slot.transition);
            fill_rounded(canvas, area, with_alpha(scrim, scrim.a * rest * rest * rest), 0);
            overlay_paint_closing(window, canvas, k_dialog_slot);
        }
        return;
    }
    if (canvas.font_system == nullptr)
        return;
    const DialogSizes sizes{frame.ui_font_size, small_ui_font_size(frame)};
    ModalDialog& dialog = *window.modal;
    // Stored in the dialog and not kept local, so that pointer presses are tested against the
    // rectangles last painted.
    dialog.layout = modal_dialog_layout(*canvas.font_system, dialog, area, sizes);
    const float shown =
        slot.transition ? transition_progress(frame.animation, *slot.transition) : 1;
    fill_rounded(canvas, area, with_alpha(scrim, scrim.a * shown), 0);
    const float opacity = canvas.opacity;
    // Multiplied into the current opacity so that an outer fade still counts, and put back
    // afterwards for whatever is painted next.
    canvas.opacity = opacity * shown;
    paint_modal_dialog(canvas, *window.theme, dialog, sizes);
    canvas.opacity = opacity;
    // Taken on each open frame, because the frame that starts the closing fade no longer has a
    // dialog to paint.
    overlay_snapshot(window, canvas, k_dialog_slot, dialog.layout.rect);
}

} // namespace quorv::app
