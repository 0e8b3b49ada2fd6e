/*
 * Keeps one menu of choices per window, from opening through keys to painting. Opening stores the
 * rows and the action in the window, keys move the selection or choose, and choosing closes the
 * menu before the action runs. The painter derives its own panel from the rows on the first frame
 * and reuses it until the menu is replaced or closed.
 */
#include "quorv-app/definitions/choice_menu.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/app/window_system.h"
#include "quorv-app/editor_commands/caret.h"

#include <algorithm>
#include <utility>

namespace quorv::app {

void choice_menu_open(WindowState& window, std::vector<ChoiceRow> rows,
                      std::function<void(WindowState& window, std::size_t row)> chosen)
{
    ChoiceMenu menu;
    menu.rows = std::move(rows);
    menu.chosen = std::move(chosen);
    const Rect& text = window.layout.text;
    // The menu hangs 15 percent into the text area: at x 100 and width 800 its left edge is at
    // 220.
    menu.x = text.x + 0.15F * text.width;
    menu.y = text.y + editor_line_height(window);
    // A new ChoiceMenu replaces the old one whole, so the selection returns to 0 and the painted
    // panel is built afresh.
    window.choice_menu = std::move(menu);
    mark_redraw(window);
}

void choice_menu_choose(WindowState& window, std::size_t row)
{
    if (!window.choice_menu)
        return;
    // The menu is moved out and the window's slot cleared before the action runs. The action may
    // open a menu of its own, as the local history does, and clearing afterwards would close that
    // one.
    ChoiceMenu menu = std::move(*window.choice_menu);
    window.choice_menu.reset();
    window.frame.context_menu_open = false;
    mark_redraw(window);
    // A row outside the list closes the menu without running anything.
    if (row < menu.rows.size() && menu.chosen)
        menu.chosen(window, row);
}

bool choice_menu_key(WindowState& window, const KeyInput& key)
{
    if (!window.choice_menu)
        return false;
    // Releases are swallowed too, so that they do not reach the editor without their press.
    if (!key.pressed)
        return true;
    ChoiceMenu& menu = *window.choice_menu;
    const std::size_t count = menu.rows.size();
    switch (key.key) {
    case key::up:
        // Adding the count first keeps the unsigned value from wrapping below zero. With 3 rows,
        // Up on row 0 gives (0 + 3 - 1) % 3 = 2, the last row.
        menu.selected = count == 0 ? 0 : (menu.selected + count - 1) % count;
        break;
    case key::down:
        menu.selected = count == 0 ? 0 : (menu.selected + 1) % count;
        break;
    case key::home:
        menu.selected = 0;
        break;
    case key::end:
        menu.selected = count == 0 ? 0 : count - 1;
        break;
    case key::enter:
    case key::keypad_enter:
        choice_menu_choose(window, menu.selected);
        // Returns at once, because `menu` refers to a menu that is closed by now, or to a new one
        // opened by the action.
        return true;
    case key::escape:
        window.choice_menu.reset();
        window.frame.context_menu_open = false;
        break;
    default:
        break;
    }
    mark_redraw(window);
    return true;
}

void paint_choice_menu(WindowState& window, vorn::render::Canvas& canvas)
{
    // Set on each paint, before the early return, so that the flag also falls when the menu has
    // gone.
    window.frame.context_menu_open = window.choice_menu.has_value();
    if (!window.choice_menu || canvas.font_system == nullptr)
        return;
    ChoiceMenu& menu = *window.choice_menu;
    // Empty only on the first paint of this menu. Later frames keep the panel along with its
    // scroll position.
    if (menu.painted.levels.empty()) {
        MenuLevel level;
        for (const ChoiceRow& row : menu.rows) {
            MenuItem item;
            item.label = row.label;
            item.detail = row.detail;
            level.rows.push_back(std::move(item));
        }
        menu.painted.levels.push_back(std::move(level));
        menu.painted.anchor.x = menu.x;
        menu.painted.anchor.top = menu.y;
    }
    FrameState& frame = window.frame;
    const MenuSizes sizes{frame.ui_font_size, small_ui_font_size(frame)};
    MenuLevel& level = menu.painted.levels.front();
    // The keyboard selection is drawn through the hover highlight of the shared menu panel.
    level.hovered = menu.selected;
    layout_context_menu(*canvas.font_system, menu.painted, window.layout.window, sizes,
                        frame.animation, frame.motion);
    // Keep the chosen row in the visible band of a long list.
    if (menu.selected < level.row_rects.size()) {
        const Rect& row = level.row_rects[menu.selected];
        if (row.y < level.panel.y)
            level.scroll = std::max(0.0F, level.scroll - (level.panel.y - row.y));
        else if (row.bottom() > level.panel.bottom())
            level.scroll += row.bottom() - level.panel.bottom();
    }
    paint_menu_panel(canvas, *window.theme, level, sizes);
}

} // namespace quorv::app
