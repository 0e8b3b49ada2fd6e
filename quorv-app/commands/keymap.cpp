/*
 * Builds keymaps from a preset plus the user's shortcuts, and finds the commands a pressed key
 * runs on the focused surface. `keymap_make` does the building: user bindings displace the preset
 * bindings they conflict with, the merged list is sorted by context priority, and the rows of the
 * shortcuts page are derived from it. `keymap_build` and `keymap_current` install the result in
 * one process-wide slot behind a lock, and readers share it as a pointer to const. `keymap_lookup`
 * then walks the sorted list, so its order decides which command is tried first. The context table
 * below drives the sorting, the conflict checks and the lookup.
 */
#include "quorv-app/commands/keymap.h"

#include "quorv-app/commands/command_table.h"
#include "quorv-app/commands/keymap_presets.h"
#include "quorv-core/assert.h"
#include "quorv-core/guarded.h"

#include <algorithm>
#include <array>

namespace quorv::app {
namespace {

// One row of the context table: a mask of surface bits, a sort priority (lower is tried first) and
// the id of the label, empty for none. In the table below, each priority equals the number of
// surfaces in the mask, so a context that covers less sorts earlier.
struct ContextInfo {
    std::uint16_t surfaces;
    std::uint8_t priority;
    std::string_view label_id;
};

// Ten surface bits without 64, the bit of ShortcutSearch. Bindings of Anywhere and Everywhere
// therefore don't match while that surface has the focus; only the context ShortcutSearch covers
// it.
constexpr std::uint16_t all_but_shortcut_search = 0x3FF & ~std::uint16_t{64};

// Indexed by BindingContext.
constexpr std::array<ContextInfo, 12> contexts = {{
    {all_but_shortcut_search, 9, ""},
    {1 | 256, 2, "cmd-when-editor"},
    {256, 1, "cmd-when-markdown"},
    {1 | 2 | 32 | 256, 4, "cmd-when-editor-or-find"},
    {32, 1, "cmd-when-replace-input"},
    {4, 1, "cmd-when-panel"},
    {8, 1, "cmd-when-tree"},
    {512, 1, "cmd-when-changes"},
    {64, 1, "cmd-when-keys-page"},
    {4 | 8 | 16 | 512, 4, "cmd-when-not-editor"},
    {128, 1, "cmd-when-terminal"},
    {all_but_shortcut_search, 9, ""},
}};

// Indexed by InputSurface: the surfaces' bits are not in the order of their numbers.
constexpr std::array<std::uint16_t, 10> surface_bits = {1, 2, 32, 4, 8, 16, 64, 128, 256, 512};

// The enum value is the table index, so a new context needs its row at the same position. The
// assertion stops a value past the end before it is used as an index.
const ContextInfo& info_of(BindingContext context)
{
    const auto index = static_cast<std::size_t>(context);
    QUORV_ASSERT(index < contexts.size(), "a binding context is known");
    return contexts[index];
}

bool is_double_tap(const KeySequence& keys)
{
    return keys.first.kind == KeyKind::Tap && keys.second.kind == KeyKind::Tap &&
           keys.first.modifiers == keys.second.modifiers;
}

/// Preset lists for the contexts of commands the chosen preset does not bind, built only
/// when first needed.
class FallbackPresets {
public:
    // Keeps a reference to `chosen_list`, so that list must outlive this object and stay
    // unmodified. `keymap_make` edits a separate copy for this reason.
    explicit FallbackPresets(KeymapPreset chosen, const std::vector<KeyBinding>& chosen_list)
        : m_chosen(chosen)
        , m_chosen_list(chosen_list)
    {
    }

    const std::vector<KeyBinding>& list(KeymapPreset preset)
    {
        if (preset == m_chosen)
            return m_chosen_list;
        // Preset values index the slots directly. A slot is filled once and not replaced, so a
        // returned reference stays valid as long as this object does.
        auto& slot = m_lists[static_cast<std::size_t>(preset)];
        if (!slot)
            slot = keymap_preset_bindings(preset);
        return *slot;
    }

private:
    KeymapPreset m_chosen;
    const std::vector<KeyBinding>& m_chosen_list;
    std::array<std::optional<std::vector<KeyBinding>>, 3> m_lists;
};

// Lists each context once, in the order of its first binding in `list`. The order matters because
// an unbound command's row shows the first one.
std::vector<BindingContext> contexts_in(const std::vector<KeyBinding>& list, CommandId command)
{
    std::vector<BindingContext> found;
    for (const KeyBinding& binding : list) {
        if (binding.command == command &&
            std::find(found.begin(), found.end(), binding.context) == found.end())
            found.push_back(binding.context);
    }
    return found;
}

/// The contexts a user's keys for `command` get: those of the chosen preset, else those of
/// the first preset that binds it, else the command's default context.
std::vector<BindingContext> user_contexts(CommandId command, KeymapPreset chosen,
                                          FallbackPresets& presets)
{
    std::vector<BindingContext> found = contexts_in(presets.list(chosen), command);
    // The check comes before the lookup, so a command the chosen preset binds leaves at once and
    // no other preset is built for it.
    for (KeymapPreset preset : {KeymapPreset::Idea, KeymapPreset::Vscode, KeymapPreset::Eclipse}) {
        if (!found.empty())
            break;
        found = contexts_in(presets.list(preset), command);
    }
    // Ensures the result is never empty: `command_shortcut_rows` calls front() on it, and
    // `keymap_make` would otherwise add no binding for the user's keys.
    if (found.empty())
        found.push_back(default_binding_context(command));
    return found;
}

void sort_by_priority(std::vector<KeyBinding>& bindings)
{
    // The sort must be stable: `keymap_make` puts user bindings ahead of preset ones, and among
    // equal priorities that order has to survive so the user's command is tried first.
    std::stable_sort(
        bindings.begin(), bindings.end(), [](const KeyBinding& a, const KeyBinding& b) {
            return binding_context_priority(a.context) < binding_context_priority(b.context);
        });
}

std::vector<ShortcutRow> command_shortcut_rows(CommandId command,
                                               std::span<const KeyBinding* const> bound,
                                               KeymapPreset chosen, FallbackPresets& presets)
{
    std::vector<ShortcutRow> rows;
    for (const KeyBinding* binding : bound) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const ShortcutRow& r) {
            return r.context == binding->context;
        });
        // The insert can move the rows, so `row` is taken anew from its result.
        if (row == rows.end())
            row = rows.insert(rows.end(), ShortcutRow{{}, command, binding->context});
        std::string text = format_key_sequence(binding->keys);
        // Duplicates are judged by display text, so two sequences that format alike show once.
        if (std::find(row->keys.begin(), row->keys.end(), text) == row->keys.end())
            row->keys.push_back(std::move(text));
    }
    // A command without bindings still gets a row, with no keys, so it stays listed. It keeps its
    // own context, since the return skips the merging below.
    if (rows.empty()) {
        rows.push_back(ShortcutRow{{}, command, user_contexts(command, chosen, presets).front()});
        return rows;
    }
    const bool all_equal = std::all_of(rows.begin(), rows.end(), [&](const ShortcutRow& r) {
        return r.keys == rows.front().keys;
    });
    // Several contexts with the same keys in the same order fold into one Anywhere row. With the
    // same single key in Editor and SearchView, two rows become one. This changes only what is
    // displayed; the bindings keep their contexts.
    if (rows.size() > 1 && all_equal) {
        rows.resize(1);
        rows.front().context = BindingContext::Anywhere;
    }
    // Anywhere has no label, so a lone row in these groups shows without a context.
    const CommandGroup group = command_group(command);
    if (rows.size() == 1 && (group == CommandGroup::Edit || group == CommandGroup::Find ||
                             group == CommandGroup::FileTree))
        rows.front().context = BindingContext::Anywhere;
    return rows;
}

std::vector<ShortcutGroup> group_rows(const std::vector<KeyBinding>& bindings, KeymapPreset chosen,
                                      FallbackPresets& presets)
{
    // Holds pointers into `bindings`, which must not change while the rows are made. Each
    // command's pointers keep the sorted order, so its rows start with the lowest priority value.
    std::array<std::vector<const KeyBinding*>, command_count> by_command;
    for (const KeyBinding& binding : bindings)
        by_command[static_cast<std::size_t>(binding.command)].push_back(&binding);
    std::vector<ShortcutGroup> groups(command_group_count);
    for (std::size_t g = 0; g < command_group_count; ++g)
        groups[g].group = static_cast<CommandGroup>(g);
    for (CommandId command : command_order()) {
        std::vector<ShortcutRow> rows = command_shortcut_rows(
            command, by_command[static_cast<std::size_t>(command)], chosen, presets);
        auto& target = groups[static_cast<std::size_t>(command_group(command))].rows;
        target.insert(target.end(), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
    }
    return groups;
}

// The slot starts with a null pointer, which `keymap_current` takes as nothing installed yet. The
// local static is initialized once, on first use, even if threads race to it.
SharedGuarded<std::shared_ptr<const Keymap>>& current_keymap_slot()
{
    static SharedGuarded<std::shared_ptr<const Keymap>> slot;
    return slot;
}

bool applies_on(const KeyBinding& binding, InputSurface surface)
{
    if (!binding_context_matches(binding.context, surface))
        return false;
    // The mask of Anywhere includes the terminal's bit, so a mask match alone isn't enough there:
    // `binding_reaches_terminal` also has to let the binding through.
    return surface != InputSurface::Terminal || binding.context == BindingContext::Terminal ||
           binding_reaches_terminal(binding);
}

} // namespace

// Goes through the table because shifting by the enum value would be wrong: ReplaceField is number
// 2, but its bit is 32, not 4.
std::uint16_t input_surface_bit(InputSurface surface)
{
    const auto index = static_cast<std::size_t>(surface);
    QUORV_ASSERT(index < surface_bits.size(), "an input surface is known");
    return surface_bits[index];
}

std::uint16_t binding_context_surfaces(BindingContext context)
{
    return info_of(context).surfaces;
}

std::uint8_t binding_context_priority(BindingContext context)
{
    return info_of(context).priority;
}

std::optional<std::string_view> binding_context_label_id(BindingContext context)
{
    const std::string_view id = info_of(context).label_id;
    return id.empty() ? std::nullopt : std::optional<std::string_view>(id);
}

// One shared bit is enough. OutsideEditor has 4 + 8 + 16 + 512 = 540, so it matches FileTree (8)
// but not Editor (1).
bool binding_context_matches(BindingContext context, InputSurface surface)
{
    return (binding_context_surfaces(context) & input_surface_bit(surface)) != 0;
}

std::string_view keymap_preset_name(KeymapPreset preset)
{
    switch (preset) {
    case KeymapPreset::Vscode:
        return "vscode";
    case KeymapPreset::Eclipse:
        return "eclipse";
    case KeymapPreset::Idea:
        break;
    }
    return "idea";
}

// The comparison is exact and case-sensitive, and an empty optional equals neither literal, so it
// falls through to Idea.
KeymapPreset keymap_preset_from_name(std::optional<std::string_view> name)
{
    if (name == "vscode")
        return KeymapPreset::Vscode;
    if (name == "eclipse")
        return KeymapPreset::Eclipse;
    return KeymapPreset::Idea;
}

// Decides in steps: the context first, then the tab switching exceptions, then whether the key is
// distinctive enough, and last the command's group. Apart from double taps, only the first key of
// a sequence counts.
bool binding_reaches_terminal(const KeyBinding& binding)
{
    if (binding.context == BindingContext::Terminal ||
        binding.context == BindingContext::Everywhere)
        return true;
    if (binding.context != BindingContext::Anywhere)
        return false;
    if (binding.command == CommandId::SwitchTab || binding.command == CommandId::SwitchTabBack)
        return false;
    const KeyChord& first = binding.keys.first;
    const bool run_key = (binding.command == CommandId::RunConfiguration ||
                          binding.command == CommandId::StopConfiguration) &&
                         first.kind == KeyKind::F && first.modifiers != 0;
    const bool mouse = first.kind == KeyKind::MouseBack || first.kind == KeyKind::MouseForward;
    // Super alone is enough, but Ctrl and Shift must both be held: with Ctrl alone the masked
    // value differs from the pair, so an Anywhere binding on Ctrl and a letter stays with the
    // terminal.
    const bool strong_modifiers =
        (first.modifiers & key_mod_super) != 0 ||
        (first.modifiers & (key_mod_ctrl | key_mod_shift)) == (key_mod_ctrl | key_mod_shift);
    if (!run_key && !mouse && !is_double_tap(binding.keys) && !strong_modifiers)
        return false;
    const CommandGroup group = command_group(binding.command);
    // Edit and Find commands don't reach the terminal through Anywhere even with a strong key;
    // Paste is the exception.
    return binding.command == CommandId::Paste ||
           (group != CommandGroup::Edit && group != CommandGroup::Find);
}

bool bindings_conflict(const KeyBinding& a, const KeyBinding& b)
{
    if (!key_sequences_overlap(a.keys, b.keys))
        return false;
    // Adding a binding that reaches the terminal removes a Terminal one on the same keys, but
    // adding a Terminal binding leaves a wider one in place. Both can then coexist, and on the
    // terminal the Terminal binding comes first, with priority 1 against 9.
    if (a.context == BindingContext::Terminal)
        return b.context == BindingContext::Terminal || binding_reaches_terminal(b);
    if (b.context == BindingContext::Terminal)
        return false;
    return (binding_context_surfaces(a.context) & binding_context_surfaces(b.context)) != 0;
}

BindingContext default_binding_context(CommandId command)
{
    if (command == CommandId::DiffCopyToLeft || command == CommandId::DiffCopyToRight)
        return BindingContext::Editor;
    if (command == CommandId::CopyAsPrompt)
        return BindingContext::FileTree;
    return BindingContext::Anywhere;
}

std::shared_ptr<const Keymap> keymap_make(KeymapPreset preset,
                                          std::span<const UserShortcut> shortcuts)
{
    const std::vector<KeyBinding> preset_list = keymap_preset_bindings(preset);
    FallbackPresets presets(preset, preset_list);
    std::vector<KeyBinding> kept = preset_list;
    std::vector<KeyBinding> user;
    for (const UserShortcut& shortcut : shortcuts) {
        const std::vector<BindingContext> targets =
            user_contexts(shortcut.command, preset, presets);
        // Dropping the command's preset bindings before its keys are read makes the user's list a
        // replacement. With an empty list the loops below add nothing, and the command ends up
        // unbound.
        std::erase_if(kept, [&](const KeyBinding& w) { return w.command == shortcut.command; });
        for (const KeySequence& keys : shortcut.keys) {
            for (BindingContext context : targets) {
                const KeyBinding added{keys, shortcut.command, context};
                std::erase_if(kept,
                              [&](const KeyBinding& w) { return bindings_conflict(w, added); });
                // Among user shortcuts the later one wins, but only if the conflict holds both
                // ways; a Terminal binding and one that reaches the terminal both stay. Bindings
                // of the same command are spared, so its own keys and contexts don't remove each
                // other.
                std::erase_if(user, [&](const KeyBinding& u) {
                    return u.command != shortcut.command && bindings_conflict(u, added) &&
                           bindings_conflict(added, u);
                });
                user.push_back(added);
            }
        }
    }
    auto keymap = std::make_shared<Keymap>();
    keymap->preset = preset;
    keymap->bindings = std::move(user);
    keymap->bindings.insert(keymap->bindings.end(), kept.begin(), kept.end());
    sort_by_priority(keymap->bindings);
    // Must follow the sort, because the order of rows and of their keys comes from the binding
    // list.
    keymap->groups = group_rows(keymap->bindings, preset, presets);
    return keymap;
}

std::shared_ptr<const Keymap> keymap_build(KeymapPreset preset,
                                           std::span<const UserShortcut> shortcuts)
{
    std::shared_ptr<const Keymap> keymap = keymap_make(preset, shortcuts);
    // The previous keymap is released outside the lock, when `old` goes.
    std::shared_ptr<const Keymap> old = current_keymap_slot().write(
        [&](std::shared_ptr<const Keymap>& current) { return std::exchange(current, keymap); });
    // Returns the keymap made here, even if another thread has installed a different one since the
    // swap.
    return keymap;
}

std::shared_ptr<const Keymap> keymap_current()
{
    std::shared_ptr<const Keymap> keymap = current_keymap_slot().read(
        [](const std::shared_ptr<const Keymap>& current) { return current; });
    if (keymap)
        return keymap;
    // Uses `keymap_make` rather than `keymap_build`, which would overwrite a keymap installed
    // between the read and the write.
    std::shared_ptr<const Keymap> built = keymap_make(KeymapPreset::Idea, {});
    return current_keymap_slot().write([&](std::shared_ptr<const Keymap>& current) {
        // Another thread may have built one meanwhile; theirs stays.
        if (!current)
            current = built;
        return current;
    });
}

KeyLookup keymap_lookup(const Keymap& keymap, const KeySequence& pressed, InputSurface surface)
{
    KeyLookup found;
    bool prefix = false;
    for (const KeyBinding& binding : keymap.bindings) {
        if (!(binding.keys.first == pressed.first) || !applies_on(binding, surface))
            continue;
        // A single press meeting a two-key binding only marks a prefix; other cases need the whole
        // sequence to be equal. If a key is bound alone and also starts a pair, pressing it fills
        // `commands` and sets `prefix`, and the check after the loop prefers Bound.
        if (pressed.has_second() || !binding.keys.has_second()) {
            if (binding.keys == pressed)
                found.commands.push_back(binding.command);
        } else {
            prefix = true;
        }
    }
    if (!found.commands.empty())
        found.match = KeyMatch::Bound;
    else if (prefix)
        found.match = KeyMatch::Prefix;
    return found;
}

std::string keymap_dump_text(const Keymap& keymap)
{
    std::string text = "preset " + std::string(keymap_preset_name(keymap.preset)) + ": " +
                       std::to_string(keymap.bindings.size()) + " bindings\n";
    for (const KeyBinding& binding : keymap.bindings) {
        // Contexts are written as enum numbers, so renumbering them changes the dump. Binding
        // lines use `key_sequence_text`, while the rows further down carry the display texts from
        // `format_key_sequence`.
        text += key_sequence_text(binding.keys) + '\t' +
                std::string(command_variant_name(binding.command)) + '\t' +
                std::to_string(static_cast<int>(binding.context)) + '\n';
    }
    for (const ShortcutGroup& group : keymap.groups) {
        text += "group " + std::to_string(static_cast<int>(group.group)) + ": " +
                std::to_string(group.rows.size()) + " rows\n";
        for (const ShortcutRow& row : group.rows) {
            text += "  " + std::string(command_variant_name(row.command)) + '\t' +
                    std::to_string(static_cast<int>(row.context)) + '\t';
            for (std::size_t i = 0; i < row.keys.size(); ++i)
                text += (i == 0 ? "" : ", ") + row.keys[i];
            text += '\n';
        }
    }
    return text;
}

} // namespace quorv::app
