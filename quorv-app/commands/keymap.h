#pragma once

#include "quorv-app/command_id.h"
#include "quorv-app/key_chord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::app {

/// Where a binding applies. Each context covers a set of input surfaces and has a priority:
/// bindings of lower priority are tried first, so the narrowest context wins.
enum class BindingContext : std::uint8_t {
    Anywhere = 0,
    Editor = 1,
    MarkdownPreview = 2,
    EditorOrFind = 3,
    ReplaceField = 4,
    SearchView = 5,
    FileTree = 6,
    ChangesList = 7,
    ShortcutSearch = 8,
    OutsideEditor = 9,
    Terminal = 10,
    /// The surfaces of Anywhere, but always reaching the terminal too.
    Everywhere = 11,
};

/// The kind of area that has the keyboard focus, as key dispatch matches it against contexts.
enum class InputSurface : std::uint8_t {
    Editor = 0,
    FindBar = 1,
    ReplaceField = 2,
    SearchView = 3,
    FileTree = 4,
    Other = 5,
    ShortcutSearch = 6,
    Terminal = 7,
    MarkdownPreview = 8,
    ChangesList = 9,
};

std::uint16_t input_surface_bit(InputSurface surface);
std::uint16_t binding_context_surfaces(BindingContext context);
std::uint8_t binding_context_priority(BindingContext context);
/// The shortcuts page label of a context; none for Anywhere and Everywhere.
std::optional<std::string_view> binding_context_label_id(BindingContext context);
bool binding_context_matches(BindingContext context, InputSurface surface);

enum class KeymapPreset : std::uint8_t {
    Idea = 0,
    Vscode = 1,
    Eclipse = 2,
};

/// "idea", "vscode" or "eclipse".
std::string_view keymap_preset_name(KeymapPreset preset);
/// The preset a `keymap` setting names; anything else, or nothing, is Idea.
KeymapPreset keymap_preset_from_name(std::optional<std::string_view> name);

struct KeyBinding {
    KeySequence keys;
    CommandId command = CommandId::ShowCommands;
    BindingContext context = BindingContext::Anywhere;

    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

/// A user's keys for one command; an empty list unbinds the command.
struct UserShortcut {
    CommandId command = CommandId::ShowCommands;
    std::vector<KeySequence> keys;

    friend bool operator==(const UserShortcut&, const UserShortcut&) = default;
};

/// One row of the shortcuts page: the display texts of the command's keys in one context.
struct ShortcutRow {
    std::vector<std::string> keys;
    CommandId command = CommandId::ShowCommands;
    BindingContext context = BindingContext::Anywhere;
};

struct ShortcutGroup {
    CommandGroup group = CommandGroup::General;
    std::vector<ShortcutRow> rows;
};

/// A built keymap: immutable once made and shared by every reader that holds it. `bindings`
/// is sorted so that the first binding matching a key on a surface is the most specific one.
struct Keymap {
    std::vector<KeyBinding> bindings;
    /// Six entries, groups 0 to 5 in order.
    std::vector<ShortcutGroup> groups;
    KeymapPreset preset = KeymapPreset::Idea;
};

/// Whether a binding may act while the terminal has the focus (it takes most keys itself).
bool binding_reaches_terminal(const KeyBinding& binding);

/// Whether adding `b` must remove `a`: their keys overlap and their contexts share a surface,
/// with terminal bindings only meeting bindings that reach the terminal. Not symmetric when
/// exactly one of them is a terminal binding.
bool bindings_conflict(const KeyBinding& a, const KeyBinding& b);

/// The context a command's user keys get when no preset binds it.
BindingContext default_binding_context(CommandId command);

/// Builds a keymap from a preset and the user's shortcuts (in command order) without
/// installing it.
std::shared_ptr<const Keymap> keymap_make(KeymapPreset preset,
                                          std::span<const UserShortcut> shortcuts);

/// Makes a keymap and installs it as the process-wide one. The work runs without the lock;
/// the lock is held only to swap the pointer, so readers holding the old keymap keep it.
std::shared_ptr<const Keymap> keymap_build(KeymapPreset preset,
                                           std::span<const UserShortcut> shortcuts);

/// The process-wide keymap; the default (idea, no user shortcuts) is built on first use. Any
/// thread may call it; the lock is held only while copying the pointer.
std::shared_ptr<const Keymap> keymap_current();

/// What a key (or the second key of a sequence) finds for the focused surface.
enum class KeyMatch : std::uint8_t {
    None,
    /// The key starts at least one two-key binding; wait for the next key.
    Prefix,
    Bound,
};

struct KeyLookup {
    KeyMatch match = KeyMatch::None;
    /// Bound commands in binding order (the caller runs the first that applies).
    std::vector<CommandId> commands;
};

/// Looks up a pressed key, or a pair of keys, on a surface. A double tap of a modifier is
/// looked up as the pair (Tap, Tap), the way the presets write it ("shift shift"). A single
/// key that is bound by itself wins over two-key bindings that start with it.
KeyLookup keymap_lookup(const Keymap& keymap, const KeySequence& pressed, InputSurface surface);

/// The keymap as text, one binding per line in list order and then the group rows: what the
/// dump tool prints and what tests compare.
std::string keymap_dump_text(const Keymap& keymap);

} // namespace quorv::app
