#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/animation.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/text/font_system.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The panels of a context menu: the rows, where each panel of the cascade goes, and how one
// panel is painted.
namespace quorv::app {

/// One row of a context menu.
struct MenuItem {
    enum class Kind : std::uint8_t {
        Separator,
        Command,
        Submenu,
        /// A file name with its file-kind icon.
        File,
        /// The row that shows the typed filter.
        Search,
    };
    Kind kind = Kind::Command;
    /// An icon number of the icon set; none for no icon.
    std::optional<std::uint16_t> icon;
    /// The label; a file row's name; a search row's text.
    std::string label;
    /// A command row's second line; a file row's second text.
    std::optional<std::string> detail;
    std::optional<std::string> shortcut;
    bool enabled = true;
    bool checked = false;
    bool checkable = false;
    /// A file row without its file-kind icon.
    bool no_kind_icon = false;
    std::vector<MenuItem> children;
};

/// Whether a row needs the wide mark column: checked or checkable commands, checked submenus
/// or any of their children, and every file row.
bool menu_item_needs_mark_column(const MenuItem& item);

/// One open panel of the cascade: level 0 is the root, level n the submenu opened from a row
/// of level n - 1.
struct MenuLevel {
    std::vector<MenuItem> rows;
    /// The row whose submenu is open.
    std::optional<std::size_t> open_row;
    std::optional<std::size_t> hovered;
    /// The visible part of the panel.
    Rect panel;
    float content_height = 0;
    float scroll = 0;
    std::vector<Rect> row_rects;
    /// Set on the panel's first frame, with the slide chosen then.
    bool laid_out = false;
    float slide_x = 0;
    float slide_y = 0;
    float mark_column = 12;
    float icon_column = 0;
};

/// Where the root panel hangs: below or above a point or a control's span, and at a point
/// (possibly opening to its left) or with its labels aligned to a text's x.
struct MenuAnchor {
    float top = 0;
    /// None for a point anchor at `top`.
    std::optional<float> bottom;
    float x = 0;
    bool open_left = false;
    /// Labels line up with this x instead of the panel starting at `x`.
    std::optional<float> text_x;
};

struct ContextMenu {
    std::vector<MenuLevel> levels;
    MenuAnchor anchor;
    float min_width = 0;
};

/// Font sizes a menu is laid out and painted at.
struct MenuSizes {
    float ui = 13;
    float small = 12;
};

/// Lays out every level inside `area` (8 px in from each side): columns, width (160 to 420 px,
/// the root at least the anchor's minimum), height (24-px rows, 40 with a detail line, 9-px
/// separators, 5 px of margin above and below), the root's place by its anchor and each
/// submenu's beside its parent, the scroll and the row rectangles. On a level's first frame the
/// slide of its opening is chosen and, when animations run, its spring and timer start.
void layout_context_menu(vorn::render::FontSystem& fonts, ContextMenu& menu, const Rect& area,
                         const MenuSizes& sizes, AnimationContext& animation, UiMotion& motion);

/// Paints one panel at its laid-out place: the floating panel, then the rows that reach into
/// its inner band.
void paint_menu_panel(vorn::render::Canvas& canvas, const Theme& theme, const MenuLevel& level,
                      const MenuSizes& sizes);

} // namespace quorv::app
