#pragma once

#include "quorv-app/app/modal_dialog.h"
#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/text/font_system.h"

// The window's modal dialog: its layout, centred in the window, and its painter.
namespace quorv::app {

/// Font sizes a dialog is laid out and painted at.
struct DialogSizes {
    float ui = 13;
    float small = 12;
};

/// Lays the dialog out in `area`: as wide as its widest line or its button row plus 40 px
/// (320 to 460 px, at most the area's width less 32, at least 160), the title and detail
/// wrapped to the width less 40, buttons at least 72 px wide from the right edge inward, 8 px
/// apart, and the checkbox at the left of the button row; centred in the area.
DialogLayout modal_dialog_layout(vorn::render::FontSystem& fonts, const ModalDialog& dialog,
                                 const Rect& area, const DialogSizes& sizes);

/// Paints a dialog at its stored layout: the floating card, the title lines, the detail lines,
/// the buttons (the first one primary when it is plain, the focused one highlighted) and the
/// checkbox.
void paint_modal_dialog(vorn::render::Canvas& canvas, const Theme& theme, const ModalDialog& dialog,
                        const DialogSizes& sizes);

} // namespace quorv::app
