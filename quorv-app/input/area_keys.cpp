#include "quorv-app/input/area_keys.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/focus_area.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/input/editor_keys.h"
#include "quorv-app/text_field/field_commands.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/hex/hex_view.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

constexpr std::uint64_t hex_row_bytes = 16;

bool held(const KeyInput& key, std::uint16_t bit)
{
    return (key.modifiers & bit) != 0;
}

/// Whole byte rows below the hex view's column header, at least 1.
std::uint64_t hex_visible_rows(const WindowState& window)
{
    const float row = editor_line_height(window);
    const float rows = row > 0 ? std::floor((window.layout.text.height - row) / row) : 0;
    return rows >= 1 ? static_cast<std::uint64_t>(rows) : 1;
}

/// The hex view takes only its cursor keys; Shift extends the selection from the anchor.
bool hex_view_key(WindowState& window, editor::Document& doc, const KeyInput& key)
{
    editor::HexView& hex = *doc.hex_view;
    const std::uint64_t visible = hex_visible_rows(window);
    const std::uint64_t page = visible > 2 ? visible - 2 : 1;
    const std::optional<std::uint64_t> target =
        hex_key_target(hex.size, hex.head, key.key, held(key, modifier::control), page);
    if (!target)
        return false;
    hex.head = *target;
    if (!held(key, modifier::shift))
        hex.anchor = hex.head;
    doc.scroll_top = hex_reveal_first_row(doc.scroll_top, hex.head / hex_row_bytes, visible);
    mark_redraw(window);
    return true;
}

/// Escape in the editor, once no binding took it: the primary selection collapses to its
/// caret.
bool editor_escape(WindowState& window)
{
    const editor::Document* doc = editor_text_document(window);
    if (doc == nullptr || doc->selection.is_caret())
        return false;
    const CharIndex head = doc->selection.head;
    editor_set_selection(window, head, head);
    return true;
}

/// A list area without a field: Escape gives the keyboard back to the editor.
bool list_area_key(WindowState& window, const KeyInput& key)
{
    if (key.key != key::escape)
        return false;
    window.focus = FocusArea::Editor;
    mark_redraw(window);
    return true;
}

} // namespace

std::optional<std::uint64_t> hex_key_target(std::uint64_t size, std::uint64_t cursor,
                                            std::int32_t key, bool control, std::uint64_t page_rows)
{
    const std::uint64_t last = size == 0 ? 0 : size - 1;
    const std::uint64_t page = hex_row_bytes * page_rows;
    std::uint64_t target = cursor;
    switch (key) {
    case key::down:
        // A move that would leave the file keeps the cursor where it is.
        if (cursor + hex_row_bytes <= last)
            target = cursor + hex_row_bytes;
        break;
    case key::up:
        if (cursor >= hex_row_bytes)
            target = cursor - hex_row_bytes;
        break;
    case key::left:
        target = cursor > 0 ? cursor - 1 : 0;
        break;
    case key::right:
        target = cursor + 1;
        break;
    case key::end:
        target = control ? last : (cursor | (hex_row_bytes - 1));
        break;
    case key::home:
        target = control ? 0 : (cursor & ~(hex_row_bytes - 1));
        break;
    case key::page_down:
        target = cursor + page;
        break;
    case key::page_up:
        target = cursor > page ? cursor - page : 0;
        break;
    default:
        return std::nullopt;
    }
    return std::min(target, last);
}

double hex_reveal_first_row(double first_row, std::uint64_t cursor_row, std::uint64_t visible_rows)
{
    const auto row = static_cast<double>(cursor_row);
    if (first_row > row)
        return row;
    if (row >= first_row + static_cast<double>(visible_rows))
        return row + 1 - static_cast<double>(visible_rows);
    return first_row;
}

bool main_area_key_dispatch(WindowState& window, const KeyInput& key)
{
    if (editor::Document* doc = editor_active_document(window); doc && doc->hex_view)
        return hex_view_key(window, *doc, key);
    if (key.key == key::escape)
        return editor_escape(window);
    return main_area_key(window, key);
}

bool area_key(WindowState& window, const KeyInput& key)
{
    switch (window.focus) {
    case FocusArea::Editor:
        return main_area_key_dispatch(window, key);
    case FocusArea::Prompt:
        return prompt_field_key(window, key);
    case FocusArea::ToolList:
        return list_area_key(window, key);
    case FocusArea::PickerQuery:
        return picker_key(window, key);
    default:
        if (TextField* field = focused_text_field(window))
            return field_area_key(window, *field, key);
        return false;
    }
}

} // namespace quorv::app
