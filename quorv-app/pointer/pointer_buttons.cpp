#include "quorv-app/pointer/pointer_buttons.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/app/clipboard.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/commands/command_table.h"
#include "quorv-app/commands/keymap.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/input/area_keys.h"
#include "quorv-app/pointer/mouse_target.h"
#include "quorv-app/pointer/pane_lookup.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/pointer/pointer_release.h"
#include "quorv-app/app/window_queries.h"
#include "quorv-app/tabs/tab_actions.h"
#include "quorv-app/tabs/tab_row_state.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/panes/panes.h"
#include "quorv-editor/view/scroll.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorv::app {

namespace {

/// The text position under (x, y) in the text of `pane`, which becomes the current pane; none
/// when the pane shows no loaded text there.
std::optional<CharIndex> text_offset_at(WindowState& window, std::uint32_t pane, float x, float y)
{
    editor::DocumentSet& docs = window.docs;
    if (pane != docs.current_pane && editor::pane_switch_to(docs, pane))
        refresh_window_state(window);
    window.focus = FocusArea::Editor;
    const editor::Document* doc = pane_live_document(window, pane);
    const EditorPaneRecord* record = find_editor_pane_record(window, pane);
    if (doc == nullptr || record == nullptr || record->doc_id != doc->id || doc->load_pending)
        return std::nullopt;
    const editor::PointGeometry& g = record->geometry;
    return editor::editor_offset_at_point(*doc, g, std::max(x, g.text.x), y);
}

void place_caret(WindowState& window, CharIndex offset)
{
    editor_set_selection(window, offset, offset);
}

/// A plain text document that takes typed text: the one the middle button pastes into.
editor::Document* writable_text(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr || !tab_is_plain_text(*doc) || editor::doc_read_only_reason(*doc))
        return nullptr;
    return doc;
}

/// The bindings of the middle, back and forward buttons with the held modifiers, looked up
/// for the text when the pointer is over it (the caret then moves under the pointer first).
/// True when a binding exists, whether or not its command ran.
bool mouse_button_shortcut(WindowState& window, PointerButton button, const MouseTarget& target,
                           float x, float y)
{
    KeyChord chord;
    chord.kind = button == PointerButton::Middle ? KeyKind::MouseMiddle
                 : button == PointerButton::Back ? KeyKind::MouseBack
                                                 : KeyKind::MouseForward;
    chord.modifiers = static_cast<std::uint8_t>(window.input.modifiers & modifier::chord_mask);
    const bool over_text = target.kind == MouseKind::EditorArea;
    const KeyLookup lookup = keymap_lookup(*keymap_current(), key_sequence_of(chord),
                                           over_text ? InputSurface::Editor : InputSurface::Other);
    if (lookup.match != KeyMatch::Bound || lookup.commands.empty())
        return false;
    if (over_text) {
        if (const std::optional<CharIndex> offset =
                text_offset_at(window, static_cast<std::uint32_t>(target.w1), x, y))
            place_caret(window, *offset);
    }
    for (const CommandId id : lookup.commands) {
        if (command_run(window, id))
            break;
    }
    return true;
}

/// The middle button over the text: the caret goes under the pointer and the primary
/// selection's text goes in there once it arrives, while that document is still the active
/// one.
void editor_middle_paste(WindowState& window, std::uint32_t pane, float x, float y)
{
    // Only the window system's clipboard knows the primary selection; the fallbacks without
    // it answer with the clipboard's text, which a middle click must not paste.
    const ClipboardAccess* access = window.editing.clipboard.access.get();
    if (access == nullptr || access->service == nullptr || !window.sender)
        return;
    const std::optional<CharIndex> offset = text_offset_at(window, pane, x, y);
    const editor::Document* doc = writable_text(window);
    if (!offset || doc == nullptr)
        return;
    place_caret(window, *offset);
    const std::uint64_t id = doc->id;
    clipboard_read(window, ClipboardRequest{ClipboardSelection::Primary, ClipboardKind::Text},
                   [id](WindowState& window, ClipboardReadResult read) {
                       const editor::Document* now = writable_text(window);
                       if (read.status != ClipboardReadStatus::Ok || read.bytes.empty() ||
                           now == nullptr || now->id != id)
                           return;
                       core::EditorAction action =
                           core::EditorAction::of(core::ActionKind::PasteText);
                       action.text = std::move(read.bytes);
                       editor_apply_action(window, std::move(action));
                   });
}

/// The text's menu: a press outside the selection first moves the caret there, so the menu's
/// commands act on what was clicked.
void editor_text_menu(WindowState& window, std::uint32_t pane, float x, float y)
{
    const std::optional<CharIndex> offset = text_offset_at(window, pane, x, y);
    const editor::Document* doc = editor_text_document(window);
    if (!offset || doc == nullptr)
        return;
    const core::SelRange& selection = doc->selection;
    if (*offset < selection.lower() || *offset > selection.upper())
        place_caret(window, *offset);
    (void)editor_context_menu_open(window, x, y);
}

/// A tab's menu, for the tabs of the current pane: close it, or split with it.
void tab_menu(WindowState& window, const MouseTarget& target, float x, float y)
{
    const std::uint64_t document = target.w1;
    if (static_cast<std::uint32_t>(target.w2) != window.docs.current_pane)
        return;
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, document);
    if (!index || *index >= window.docs.open_count)
        return;
    std::vector<ChoiceRow> rows{
        {i18n::format_localized_message_current("common-close"), std::nullopt},
        {std::string(command_menu_label(command_title(CommandId::SplitRight))), std::nullopt},
        {std::string(command_menu_label(command_title(CommandId::SplitDown))), std::nullopt},
    };
    // The rows act on the tab that was clicked, found again by its id when one is chosen.
    choice_menu_open(window, std::move(rows), [document](WindowState& target, std::size_t row) {
        const std::optional<std::size_t> at = editor::docs_find_id(target.docs, document);
        if (!at || *at >= target.docs.open_count)
            return;
        if (row == 0) {
            tab_close_at(target, *at);
            return;
        }
        if (tab_activate_in_pane(target, document, target.docs.current_pane))
            (void)command_run(target, row == 1 ? CommandId::SplitRight : CommandId::SplitDown);
    });
    window.choice_menu->x = x;
    window.choice_menu->y = y;
}

} // namespace

void tab_list_menu_open(WindowState& window, std::uint32_t pane, float x, float y)
{
    const TabRowMotion& motion = tab_row_motion(window.frame.tab_rows, pane);
    std::vector<ChoiceRow> rows;
    std::vector<std::uint64_t> ids;
    for (const TabPlace& place : motion.places) {
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, place.id);
        if (!index)
            continue;
        const editor::Document& doc = window.docs.docs[*index];
        std::optional<std::string> detail;
        if (doc.path) {
            const std::size_t slash = doc.path->find_last_of('/');
            if (slash != std::string::npos && slash > 0)
                detail = doc.path->substr(0, slash);
        }
        rows.push_back({editor::doc_title(doc), std::move(detail)});
        ids.push_back(place.id);
    }
    if (rows.empty())
        return;
    // The menu opens on the pane's active tab.
    const std::optional<std::uint64_t> active =
        editor::pane_tabs_snapshot(window.docs, pane).active;
    const auto shown = std::find(ids.begin(), ids.end(), active.value_or(0));
    const std::size_t selected =
        active && shown != ids.end() ? static_cast<std::size_t>(shown - ids.begin()) : 0;
    choice_menu_open(window, std::move(rows),
                     [ids = std::move(ids), pane](WindowState& target, std::size_t row) {
                         if (row < ids.size())
                             (void)tab_activate_in_pane(target, ids[row], pane);
                     });
    window.choice_menu->x = x;
    window.choice_menu->y = y;
    window.choice_menu->selected = selected;
}

namespace {

void right_press(WindowState& window, const MouseTarget& target, float x, float y)
{
    switch (target.kind) {
    case MouseKind::EditorArea:
        editor_text_menu(window, static_cast<std::uint32_t>(target.w1), x, y);
        return;
    case MouseKind::TabStripTab:
        tab_menu(window, target, x, y);
        return;
    default:
        return;
    }
}

void middle_press(WindowState& window, const MouseTarget& target, float x, float y)
{
    switch (target.kind) {
    case MouseKind::EditorArea:
        editor_middle_paste(window, static_cast<std::uint32_t>(target.w1), x, y);
        return;
    case MouseKind::TabStripTab:
        tab_middle_press(window, target);
        return;
    default:
        return;
    }
}

/// Where a point lies on the open choice menu: on its panel or not, and on which row.
struct MenuPoint {
    bool inside = false;
    std::optional<std::size_t> row;
};

MenuPoint choice_menu_point(const WindowState& window, float x, float y)
{
    if (!window.choice_menu || window.choice_menu->painted.levels.empty())
        return {};
    const MenuLevel& level = window.choice_menu->painted.levels.front();
    if (!rect_contains(level.panel, x, y))
        return {};
    for (std::size_t row = 0; row < level.row_rects.size() && row < level.rows.size(); ++row) {
        if (level.rows[row].kind != MenuItem::Kind::Separator &&
            rect_contains(level.row_rects[row], x, y))
            return {true, row};
    }
    return {true, std::nullopt};
}

} // namespace

void other_button_press(WindowState& window, PointerButton button, float x, float y)
{
    const MouseTarget target = mouse_target_hit_test(window, x, y);
    if (button != PointerButton::Right) {
        // The back and forward buttons never reach the element under the pointer.
        if (mouse_button_shortcut(window, button, target, x, y) || button != PointerButton::Middle)
            return;
        middle_press(window, target, x, y);
        return;
    }
    right_press(window, target, x, y);
}

bool choice_menu_pointer_press(WindowState& window, PointerButton button, float x, float y)
{
    if (!window.choice_menu)
        return false;
    if (const MenuPoint at = choice_menu_point(window, x, y); at.inside) {
        if (button == PointerButton::Left && at.row)
            choice_menu_choose(window, *at.row);
        return true;
    }
    window.choice_menu.reset();
    window.frame.context_menu_open = false;
    mark_redraw(window);
    return button != PointerButton::Right;
}

void choice_menu_pointer_motion(WindowState& window, float x, float y)
{
    const MenuPoint at = choice_menu_point(window, x, y);
    if (!at.row || window.choice_menu->selected == *at.row)
        return;
    window.choice_menu->selected = *at.row;
    mark_redraw(window);
}

} // namespace quorv::app
