#include "quorv-app/input/area_keys.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/command_available.h"
#include "quorv-app/commands/command_handlers.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/commands/command_table.h"
#include "quorv-app/commands/focus_area.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/find_bar/find_bar.h"
#include "quorv-app/input/editor_keys.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/panes/editor_pane.h"
#include "quorv-app/picker/picker.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/hex/hex_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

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

/// The find bar's fields: Enter steps to the next match (Shift: the previous one) or, in the
/// replace field, replaces the current one; Tab moves between the two fields (or back to the
/// editor without a replace row); Up and Down walk the field's history; Escape closes the bar.
/// Every other key edits the field.
bool find_field_key(WindowState& window, TextField& field, const KeyInput& key)
{
    const bool replace_field = window.focus == FocusArea::ReplaceField;
    switch (key.key) {
    case key::enter:
    case key::keypad_enter:
        if (replace_field)
            cmd_replace_one(window);
        else
            find_bar_step(window, !held(key, modifier::shift));
        mark_redraw(window);
        return true;
    case key::tab:
        if (window.editing.find_bar.replace_row)
            window.focus = replace_field ? FocusArea::FindField : FocusArea::ReplaceField;
        else
            window.focus = FocusArea::Editor;
        mark_redraw(window);
        return true;
    case key::up:
    case key::down:
        if (held(key, modifier::shift))
            break;
        if (field_history_step(field, key.key == key::up))
            field_edited_followup(window);
        mark_redraw(window);
        return true;
    case key::escape:
        find_bar_close(window);
        return true;
    default:
        break;
    }
    return field_area_key(window, field, key);
}

/// The menu key of PC keyboards (the window system's number for it).
constexpr std::int32_t key_menu = key::named | 101;
constexpr std::int32_t key_f10 = key::named | 67;

/// The editor's context menu in the order its rows have, as far as their commands exist.
constexpr std::array<CommandId, 11> editor_menu_commands{
    CommandId::GoToDefinition,
    CommandId::FindReferences,
    CommandId::ToggleBookmark,
    CommandId::ListBookmarks,
    CommandId::Format,
    CommandId::FormatSelection,
    CommandId::Fix,
    CommandId::Cut,
    CommandId::Copy,
    CommandId::Paste,
    CommandId::MarkdownPastePlain,
};

/// Where the caret of the active document is on screen (its row's bottom left), from the
/// editor font's row height and cell width; the text area's corner without a document.
std::pair<float, float> caret_point(WindowState& window)
{
    const Rect& text = window.layout.text;
    const editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return {text.x, text.y};
    const float row_height = editor_line_height(window);
    const core::LineCol at = core::text_char_to_line_col(doc->text, doc->selection.head);
    const auto row =
        static_cast<double>(core::layout_rows_before_line(doc->fold_layout, at.line.value()));
    const float y = text.y + static_cast<float>(row + 1 - doc->scroll_top) * row_height;
    const float cell = editor_font_metrics(window).char_width;
    const float x = text.x + static_cast<float>(at.column.value()) * cell - doc->scroll_x;
    return {std::clamp(x, text.x, text.right()), std::clamp(y, text.y, text.bottom())};
}

/// The menu key, or Shift+F10 when no binding took it, opens the editor's context menu at the
/// caret; a chosen row runs its command.
bool editor_context_menu_key(WindowState& window, const KeyInput& key)
{
    const bool shift_f10 =
        key.key == key_f10 && (key.modifiers & modifier::chord_mask) == modifier::shift;
    if (!shift_f10 && key.key != key_menu)
        return false;
    const auto [x, y] = caret_point(window);
    return editor_context_menu_open(window, x, y);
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

bool editor_context_menu_open(WindowState& window, float x, float y)
{
    std::vector<ChoiceRow> rows;
    std::vector<CommandId> commands;
    for (const CommandId id : editor_menu_commands) {
        if (!command_has_handler(id) || !command_available(window, id))
            continue;
        rows.push_back(ChoiceRow{std::string(command_title(id)), std::nullopt});
        commands.push_back(id);
    }
    if (rows.empty())
        return false;
    choice_menu_open(window, std::move(rows), [commands](WindowState& target, std::size_t row) {
        if (row < commands.size())
            (void)command_run(target, commands[row]);
    });
    window.choice_menu->x = x;
    window.choice_menu->y = y;
    return true;
}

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
    if (editor_context_menu_key(window, key))
        return true;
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
    case FocusArea::FindField:
    case FocusArea::ReplaceField:
        return find_field_key(window, *focused_text_field(window), key);
    case FocusArea::PickerQuery:
        return picker_key(window, key);
    default:
        if (TextField* field = focused_text_field(window))
            return field_area_key(window, *field, key);
        return false;
    }
}

} // namespace quorv::app
