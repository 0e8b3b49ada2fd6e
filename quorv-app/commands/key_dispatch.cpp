#include "quorv-app/commands/key_dispatch.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/app/window_system.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/commands/keymap.h"
#include "quorv-app/input/font_size.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::app {

namespace {

// Key symbols the shell does not name: the window system's numbers of the function keys,
// Insert and the keypad.
constexpr std::int32_t key_f1 = key::named | 58;
constexpr std::int32_t key_f12 = key::named | 69;
constexpr std::int32_t key_insert = key::named | 73;
constexpr std::int32_t key_keypad_divide = key::named | 84;
constexpr std::int32_t key_keypad_multiply = key::named | 85;
constexpr std::int32_t key_keypad_minus = key::named | 86;
constexpr std::int32_t key_keypad_plus = key::named | 87;
constexpr std::int32_t key_keypad_1 = key::named | 89;
constexpr std::int32_t key_keypad_9 = key::named | 97;
constexpr std::int32_t key_keypad_0 = key::named | 98;
constexpr std::int32_t key_keypad_period = key::named | 99;

std::optional<KeyKind> named_kind(std::int32_t key)
{
    switch (key) {
    case key::enter:
    case key::keypad_enter:
        return KeyKind::Enter;
    case key::backspace:
        return KeyKind::Backspace;
    case key::delete_key:
        return KeyKind::Delete;
    case key::tab:
        return KeyKind::Tab;
    case key::space:
        return KeyKind::Space;
    case key::escape:
        return KeyKind::Escape;
    case key::up:
        return KeyKind::Up;
    case key::down:
        return KeyKind::Down;
    case key::left:
        return KeyKind::Left;
    case key::right:
        return KeyKind::Right;
    case key::page_up:
        return KeyKind::PageUp;
    case key::page_down:
        return KeyKind::PageDown;
    case key::home:
        return KeyKind::Home;
    case key::end:
        return KeyKind::End;
    case key_insert:
        return KeyKind::Insert;
    default:
        return std::nullopt;
    }
}

std::optional<char32_t> keypad_character(std::int32_t key)
{
    if (key >= key_keypad_1 && key <= key_keypad_9)
        return U'1' + char32_t(key - key_keypad_1);
    switch (key) {
    case key_keypad_0:
        return U'0';
    case key_keypad_divide:
        return U'/';
    case key_keypad_multiply:
        return U'*';
    case key_keypad_minus:
        return U'-';
    case key_keypad_plus:
        return U'+';
    case key_keypad_period:
        return U'.';
    default:
        return std::nullopt;
    }
}

/// The character of a physical key on a US layout (the window system's key positions): what a
/// shortcut means on layouts whose letters are not Latin. None for other keys.
std::optional<char32_t> us_layout_character(std::int32_t scancode)
{
    constexpr std::int32_t letter_a = 4;
    constexpr std::int32_t digit_1 = 30;
    constexpr std::int32_t digit_0 = 39;
    constexpr std::int32_t minus = 45;
    constexpr std::string_view punctuation = "-=[]\\?;'`,./";
    if (scancode >= letter_a && scancode < letter_a + 26)
        return U'a' + char32_t(scancode - letter_a);
    if (scancode >= digit_1 && scancode < digit_0)
        return U'1' + char32_t(scancode - digit_1);
    if (scancode == digit_0)
        return U'0';
    // One position (the key left of Enter on ISO keyboards) has no character of its own.
    if (scancode >= minus && scancode < minus + std::int32_t(punctuation.size()) &&
        punctuation[std::size_t(scancode - minus)] != '?')
        return char32_t(punctuation[std::size_t(scancode - minus)]);
    return std::nullopt;
}

/// Close Tab in a window without documents closes the window.
CommandId remap_close_tab(const WindowState& window, CommandId id)
{
    if (id == CommandId::CloseTab && window.docs.docs.empty() && window.docs.open_count == 0)
        return CommandId::CloseWindow;
    return id;
}

/// Bold shares its key with the sidebar toggle in some keymaps: without a selection the key
/// toggles the sidebar.
void drop_bold_without_selection(const WindowState& window, const Keymap& keymap,
                                 const KeySequence& pressed, std::vector<CommandId>& commands)
{
    if (std::find(commands.begin(), commands.end(), CommandId::MarkdownBold) == commands.end())
        return;
    const std::optional<std::size_t> index = active_tab_index(window);
    if (index && !window.docs.docs[*index].selection.is_caret())
        return;
    const bool shared = std::any_of(
        keymap.bindings.begin(), keymap.bindings.end(), [&pressed](const KeyBinding& binding) {
            return binding.command == CommandId::ToggleSidebar && binding.keys == pressed;
        });
    if (shared)
        std::erase(commands, CommandId::MarkdownBold);
}

KeyLookup lookup(const WindowState& window, const Keymap& keymap, const KeySequence& pressed)
{
    KeyLookup found = keymap_lookup(keymap, pressed, focus_input_surface(window));
    drop_bold_without_selection(window, keymap, pressed, found.commands);
    if (found.match == KeyMatch::Bound && found.commands.empty())
        found.match = KeyMatch::None;
    return found;
}

/// The second key of a pending sequence. A sequence left in another area or after its wait
/// counts as never started.
std::optional<bool> second_key(WindowState& window, const Keymap& keymap, const KeyChord& chord)
{
    std::optional<PendingChord> pending = std::exchange(window.pending_chord, std::nullopt);
    if (!pending)
        return std::nullopt;
    mark_redraw(window);
    if (pending->area != window.focus || window.clock->now() > pending->deadline)
        return std::nullopt;
    if (chord.kind == KeyKind::Escape)
        return true;
    const KeySequence pressed{pending->first, chord};
    const KeyLookup found = lookup(window, keymap, pressed);
    if (!keymap_run_command_list(window, found.commands)) {
        const std::string keys = format_key_chord(pending->first) + ' ' + format_key_chord(chord);
        show_notice(window, i18n::format_localized_message_current("cmd-chord-unassigned",
                                                                   {{"keys", keys}}));
    }
    return true;
}

/// In the changes list with a diff shown, the difference keys of the editor still step
/// through the diff.
std::optional<bool> changes_list_diff_key(WindowState& window, const Keymap& keymap,
                                          const KeyChord& chord)
{
    if (window.focus != FocusArea::ChangesList)
        return std::nullopt;
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index || window.docs.docs[*index].diff_view == nullptr)
        return std::nullopt;
    const KeyLookup found = keymap_lookup(keymap, key_sequence_of(chord), InputSurface::Editor);
    for (const CommandId id : found.commands) {
        if (id == CommandId::NextDifference || id == CommandId::PreviousDifference ||
            id == CommandId::NextDiffFile || id == CommandId::PreviousDiffFile)
            return command_run(window, id);
    }
    return std::nullopt;
}

bool dispatch_double_tap(WindowState& window, std::uint16_t modifier_bit)
{
    KeyChord tap;
    tap.kind = KeyKind::Tap;
    tap.modifiers = static_cast<std::uint8_t>(modifier_bit & modifier::chord_mask);
    const std::shared_ptr<const Keymap> keymap = keymap_current();
    const KeyLookup found = lookup(window, *keymap, KeySequence{tap, tap});
    return keymap_run_command_list(window, found.commands);
}

bool dispatch_key_input(WindowState& window, const KeyInput& key)
{
    const KeyChord chord = key_input_chord(key);
    if (chord.kind == KeyKind::None)
        return false;
    return keymap_dispatch_key(window, chord);
}

} // namespace

KeyChord key_input_chord(const KeyInput& key)
{
    KeyChord chord;
    chord.modifiers = static_cast<std::uint8_t>(key.modifiers & modifier::chord_mask);
    if (const std::optional<KeyKind> kind = named_kind(key.key)) {
        chord.kind = *kind;
    } else if (key.key >= key_f1 && key.key <= key_f12) {
        chord.kind = KeyKind::F;
        chord.function_key = static_cast<std::uint8_t>(key.key - key_f1 + 1);
    } else if (const std::optional<char32_t> c = keypad_character(key.key)) {
        chord.kind = KeyKind::Numpad;
        chord.character = *c;
    } else if (key.key > ' ' && key.key < 0x7f) {
        chord.kind = KeyKind::Char;
        chord.character =
            char32_t(key.key >= 'A' && key.key <= 'Z' ? key.key + ('a' - 'A') : key.key);
    } else if (const std::optional<char32_t> us = us_layout_character(key.scancode);
               us && key.key >= 0x80 && key.key < key::named &&
               (key.modifiers & (modifier::control | modifier::alt | modifier::super)) != 0) {
        // A shortcut typed on a layout whose key gives a character outside ASCII means the
        // key's US character, so that Control+C copies on a Cyrillic layout too.
        chord.kind = KeyKind::Char;
        chord.character = *us;
    } else {
        chord = KeyChord{};
    }
    return chord;
}

bool keymap_dispatch_key(WindowState& window, const KeyChord& chord)
{
    const std::shared_ptr<const Keymap> keymap = keymap_current();
    // The terminal takes every key of its own while a program runs in it, so a sequence begun
    // there never survives into the terminal.
    if (window.focus == FocusArea::Terminal && window.pending_chord) {
        window.pending_chord.reset();
        mark_redraw(window);
    }
    if (const std::optional<bool> taken = second_key(window, *keymap, chord))
        return *taken;
    if (const std::optional<bool> taken = changes_list_diff_key(window, *keymap, chord))
        return *taken;
    const KeyLookup found = lookup(window, *keymap, key_sequence_of(chord));
    switch (found.match) {
    case KeyMatch::None:
        return false;
    case KeyMatch::Prefix:
        // The status bar shows the waiting first key instead of its last message.
        window.notices.status.reset();
        window.pending_chord =
            PendingChord{window.focus, chord, mono_after(window.clock->now(), chord_wait)};
        mark_redraw(window);
        return true;
    case KeyMatch::Bound:
        return keymap_run_command_list(window, found.commands);
    }
    return false;
}

bool keymap_run_command_list(WindowState& window, std::span<const CommandId> commands)
{
    for (const CommandId id : commands) {
        if (command_run(window, remap_close_tab(window, id)))
            return true;
    }
    return false;
}

std::optional<core::MonoTime> pending_chord_idle(WindowState& window, core::MonoTime now)
{
    if (!window.pending_chord)
        return std::nullopt;
    // A sequence begun in another area is over once the focus moved (a click elsewhere): the
    // status bar stops showing it at once rather than when the next key comes.
    if (now <= window.pending_chord->deadline && window.pending_chord->area == window.focus)
        return window.pending_chord->deadline;
    window.pending_chord.reset();
    mark_redraw(window);
    return std::nullopt;
}

KeyBindings command_key_bindings()
{
    KeyBindings bindings;
    bindings.dispatch = dispatch_key_input;
    bindings.double_tap = dispatch_double_tap;
    // Control with the wheel steps the editor font size; nothing else zooms yet.
    bindings.zoom_step = [](WindowState& window, bool zoom_in) {
        return font_size_step(window, zoom_in ? ZoomDirection::In : ZoomDirection::Out);
    };
    return bindings;
}

} // namespace quorv::app
