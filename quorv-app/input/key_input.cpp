#include "quorv-app/input/key_input.h"

#include "quorv-app/app/modal_dialog.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/focus_area.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/editor_commands/inline_rename.h"
#include "quorv-app/input/area_keys.h"
#include "quorv-app/input/editor_keys.h"
#include "quorv-app/input/line_damage.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/workspace/tab_switch.h"

#include <algorithm>
#include <cstddef>

namespace quorv::app {

namespace {

/// The lone taps of modifier keys. True when the key's handling ends here (every release).
bool modifier_taps(WindowState& window, const KeyInput& key, std::uint32_t timestamp_ms)
{
    InputState& input = window.input;
    const std::uint16_t bit = modifier_key_bit(key.key);
    if (!key.pressed) {
        if (bit == 0)
            return true;
        const std::uint16_t armed = std::exchange(input.tap_armed, 0);
        if (armed != bit) {
            input.modifier_tap.reset();
            return true;
        }
        if (window.settings_open)
            return true;
        const std::optional<ModifierTap> last = std::exchange(input.modifier_tap, std::nullopt);
        // The window system's clock wraps after 49 days; unsigned subtraction keeps working.
        if (last && last->bit == bit && timestamp_ms - last->at_ms <= modifier_double_tap_ms) {
            if (window.bindings != nullptr && window.bindings->double_tap)
                window.bindings->double_tap(window, bit);
        } else {
            input.modifier_tap = ModifierTap{bit, timestamp_ms};
        }
        return true;
    }
    if (bit != 0) {
        if (!key.repeat) {
            const std::uint16_t others = key.modifiers & modifier::chord_mask & ~bit;
            input.tap_armed = others == 0 ? bit : 0;
        }
    } else {
        input.modifier_tap.reset();
        input.tap_armed = 0;
    }
    return false;
}

/// The character of Control with a character key, lower-cased when it is an ASCII capital.
std::optional<std::int32_t> control_character(const KeyInput& key)
{
    if ((key.modifiers & modifier::control) == 0 || key.key <= 0 || key.key >= key::named ||
        key.key == key::escape || key.key == key::enter || key.key == key::backspace ||
        key.key == key::tab || key.key == key::delete_key)
        return std::nullopt;
    std::int32_t c = key.key;
    if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    return c;
}

/// A modal dialog takes every key while it is open.
void dialog_key(WindowState& window, const KeyInput& key)
{
    ModalDialog& dialog = *window.modal;
    if (const std::optional<std::int32_t> c = control_character(key)) {
        for (std::size_t i = 0; i < dialog.buttons.size(); ++i) {
            if (dialog.buttons[i].role == *c) {
                dialog_press_button(window, i);
                return;
            }
        }
        return;
    }
    switch (key.key) {
    case key::enter:
    case key::keypad_enter:
        if (!dialog.buttons.empty() && dialog.buttons.front().role == dialog_role_plain)
            dialog_press_button(window, 0);
        return;
    case key::space:
        if (dialog.checkbox) {
            dialog.checkbox->checked = !dialog.checkbox->checked;
            mark_redraw(window);
        }
        return;
    case key::escape:
        for (std::size_t i = 0; i < dialog.buttons.size(); ++i) {
            if (dialog.buttons[i].role == dialog_role_cancel) {
                dialog_press_button(window, i);
                return;
            }
        }
        return;
    default:
        return;
    }
}

/// Right Alt that typed text is the layout's third level (AltGr), not Alt: the key goes on
/// without its Alt bits, so that an Alt binding never takes a character such as "@" or "ć"
/// and the focused area types it.
KeyInput altgr_as_typing(const KeyInput& key)
{
    const std::uint16_t m = key.modifiers;
    const bool right_alt_only = (m & modifier::alt_right) != 0 && (m & modifier::alt_left) == 0;
    if (!right_alt_only || key.text.empty() || (m & modifier::control) != 0)
        return key;
    KeyInput typed = key;
    typed.modifiers = static_cast<std::uint16_t>(m & ~(modifier::alt | modifier::alt_right));
    return typed;
}

/// A running inline rename takes Escape (cancel), Enter (keep the new name) and Tab (nothing)
/// before any binding of these keys does.
bool rename_key(WindowState& window, const KeyInput& key)
{
    if (!window.editing.rename || window.focus != FocusArea::Editor)
        return false;
    switch (key.key) {
    case key::escape:
        inline_rename_cancel(window);
        return true;
    case key::enter:
    case key::keypad_enter:
        inline_rename_commit(window);
        return true;
    case key::tab:
        return true;
    default:
        return false;
    }
}

/// A pressed key, offered to the dialog, the settings page, the bindings and the focused area
/// in turn; true when one of them took it.
bool offer_key(WindowState& window, const KeyInput& key, bool modifier_key)
{
    // A key closes the hover card until the pointer rests on another element.
    if (!modifier_key)
        window.input.hover_card.suppressed = true;
    caret_activity(window);

    if (window.modal) {
        dialog_key(window, key);
        return true;
    }
    if (window.choice_menu)
        return choice_menu_key(window, key);
    if (window.settings_open)
        return true;
    if (rename_key(window, key))
        return true;
    if (window.bindings != nullptr && window.bindings->dispatch &&
        window.bindings->dispatch(window, key))
        return true;
    return area_key(window, key);
}

} // namespace

void caret_activity(WindowState& window)
{
    window.input.blink_start = window.clock->now();
    window.input.caret_on = true;
    mark_redraw(window);
}

void window_key(WindowState& window, const KeyInput& key, std::uint32_t timestamp_ms)
{
    if (key.synthetic)
        return;
    const bool modifier_key = modifier_key_bit(key.key) != 0;
    if (modifier_key)
        window_modifiers_changed(window, key.modifiers);
    if (modifier_taps(window, key, timestamp_ms))
        return;
    // A key that edits only the caret's line repaints only that line's row.
    const std::optional<LineEditProbe> probe = line_edit_probe(window);
    const bool taken = offer_key(window, altgr_as_typing(key), modifier_key);
    // The text of a key that something took belongs to that key, also when the window system
    // hands it over on its own (same time stamp): it must not be typed as well.
    window.input.taken_key_ms.reset();
    if (taken && !modifier_key && key.text.empty())
        window.input.taken_key_ms = timestamp_ms;
    if (probe)
        narrow_line_edit_redraw(window, *probe);
}

void window_text_event(WindowState& window, std::string_view text, std::uint32_t timestamp_ms)
{
    const std::optional<std::uint32_t> taken =
        std::exchange(window.input.taken_key_ms, std::nullopt);
    if (taken && *taken == timestamp_ms)
        return;
    window_commit_text(window, text);
}

void window_commit_text(WindowState& window, std::string_view text)
{
    InputState& input = window.input;
    input.preedit_doc.clear();
    input.preedit_field.clear();
    input.preedit_cursor.reset();
    // A dialog never lets text through to what it covers.
    if (window.modal) {
        mark_redraw(window);
        return;
    }
    const std::optional<LineEditProbe> probe = line_edit_probe(window);
    caret_activity(window);
    if (window.focus == FocusArea::Editor)
        editor_type_text(window, text);
    else if (TextField* field = focused_text_field(window))
        field_type_text(window, *field, text);
    if (probe)
        narrow_line_edit_redraw(window, *probe);
}

void window_preedit(WindowState& window, std::string_view text, std::int32_t cursor_start,
                    std::int32_t cursor_length)
{
    InputState& input = window.input;
    input.hover_card.suppressed = true;
    if (window.modal) {
        input.preedit_doc.clear();
        input.preedit_field.clear();
        return;
    }
    input.preedit_cursor.reset();
    if (cursor_length >= 0 && cursor_start >= 0)
        input.preedit_cursor = {std::uint64_t(cursor_start), std::uint64_t(cursor_length)};
    // Areas without a text field of their own show the composition in the document.
    const bool document_area = !focus_area_takes_field_text(window.focus);
    (document_area ? input.preedit_doc : input.preedit_field) = std::string(text);
    (document_area ? input.preedit_field : input.preedit_doc).clear();
    mark_redraw(window);
}

void window_modifiers_changed(WindowState& window, std::uint16_t modifiers)
{
    InputState& input = window.input;
    if (input.modifiers == modifiers)
        return;
    input.modifiers = modifiers;
    input.alt_left_down = (modifiers & modifier::alt_left) != 0;
    input.alt_right_down = (modifiers & modifier::alt_right) != 0;
    tab_switcher_modifiers_changed(window, modifiers & modifier::chord_mask);
}

void window_focus_changed(WindowState& window, bool focused, std::uint16_t modifiers)
{
    InputState& input = window.input;
    if (input.has_focus == focused)
        return;
    input.has_focus = focused;
    input.tap_armed = 0;
    input.modifier_tap.reset();
    if (focused) {
        // Modifiers pressed or let go while another window had the keyboard.
        window_modifiers_changed(window, modifiers);
        caret_activity(window);
    } else {
        window_modifiers_changed(window, 0);
        // A two-key sequence never spans a visit to another window.
        window.pending_chord.reset();
        input.touch.reset();
        input.preedit_doc.clear();
        input.preedit_field.clear();
        mark_redraw(window);
    }
}

} // namespace quorv::app
