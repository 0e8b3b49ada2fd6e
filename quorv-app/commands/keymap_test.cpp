/*
 * Checks the key binding tables and the keymaps built from them: preset contents, merging of user
 * shortcuts, display rows, key lookup and replacing the current keymap. The table tests read
 * keymap_preset_bindings directly, while the merge, row and lookup tests build their own Keymap
 * with keymap_make and inspect its bindings and groups or query keymap_lookup. Only the snapshot
 * test goes through keymap_build and keymap_current, whose keymap is shared between threads, and
 * it ends by building the Idea preset again.
 */
#include "quorv-app/commands/keymap.h"

#include "quorv-app/commands/command_table.h"
#include "quorv-app/commands/keymap_presets.h"

#include <algorithm>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// A text that does not parse records a failure but does not stop the test; the caller goes on with
// a default KeySequence.
KeySequence keys(std::string_view text)
{
    std::optional<KeySequence> sequence = key_sequence_parse(text);
    EXPECT_TRUE(sequence.has_value()) << text;
    return sequence.value_or(KeySequence{});
}

// Keeps the order of the list, so tests may index the result to check which binding of a command
// comes first.
std::vector<KeyBinding> bindings_of(std::span<const KeyBinding> list, CommandId command)
{
    std::vector<KeyBinding> found;
    std::copy_if(list.begin(), list.end(), std::back_inserter(found),
                 [&](const KeyBinding& b) { return b.command == command; });
    return found;
}

// Compares contexts for equality, not for coverage: a binding for Anywhere is not reported when
// asked about Editor, although it may apply there.
std::vector<CommandId> commands_on(std::span<const KeyBinding> list, std::string_view text,
                                   BindingContext context)
{
    std::vector<CommandId> found;
    for (const KeyBinding& binding : list) {
        if (binding.keys == keys(text) && binding.context == context)
            found.push_back(binding.command);
    }
    return found;
}

// Without a context, returns the first row of the command in group order, which matters for
// commands with several rows. The pointer leads into the keymap, so the keymap must outlive it.
const ShortcutRow* find_row(const Keymap& keymap, CommandId command,
                            std::optional<BindingContext> context = std::nullopt)
{
    for (const ShortcutGroup& group : keymap.groups) {
        for (const ShortcutRow& row : group.rows) {
            if (row.command == command && (!context || row.context == *context))
                return &row;
        }
    }
    return nullptr;
}

TEST(KeymapPresets, BindingCounts)
{
    // These totals are taken after the common bindings are merged in, so a change to the common
    // table can shift all three. UserKeysReplacePresetKeys also counts from 177.
    EXPECT_EQ(keymap_preset_bindings(KeymapPreset::Idea).size(), 177u);
    EXPECT_EQ(keymap_preset_bindings(KeymapPreset::Vscode).size(), 212u);
    EXPECT_EQ(keymap_preset_bindings(KeymapPreset::Eclipse).size(), 175u);
}

TEST(KeymapPresets, EclipseTakesOverIdeaKeys)
{
    const std::vector<KeyBinding> list = keymap_preset_bindings(KeymapPreset::Eclipse);
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const KeyBinding& b) {
        // Ctrl+B may remain only in the Markdown preview.
        return b.keys == keys("ctrl+b") && b.context != BindingContext::MarkdownPreview;
    }));
    EXPECT_EQ(commands_on(list, "ctrl+shift+f", BindingContext::Editor),
              std::vector{CommandId::Format});
    const std::vector<KeyBinding> find_in_files = bindings_of(list, CommandId::FindInFiles);
    // Exactly one binding means that no second key for the command came over from the Idea table.
    // The assertion also guards the index below.
    ASSERT_EQ(find_in_files.size(), 1u);
    EXPECT_EQ(find_in_files[0].keys, keys("ctrl+h"));
    const std::vector<KeyBinding> rename = bindings_of(list, CommandId::LspRename);
    ASSERT_EQ(rename.size(), 1u);
    EXPECT_EQ(rename[0].keys, keys("shift+alt+r"));
}

TEST(KeymapPresets, SharedViewBindings)
{
    const std::vector<KeyBinding> idea = keymap_preset_bindings(KeymapPreset::Idea);
    std::vector<KeySequence> copy_keys;
    for (const KeyBinding& b : bindings_of(idea, CommandId::TerminalCopy))
        copy_keys.push_back(b.keys);
    // Both the keys and their order are fixed here.
    EXPECT_EQ(copy_keys, (std::vector{keys("ctrl+shift+c"), keys("ctrl+insert")}));

    const std::vector<KeyBinding> vscode = keymap_preset_bindings(KeymapPreset::Vscode);
    const std::vector<KeyBinding> copy_path = bindings_of(vscode, CommandId::CopyPath);
    // One command holds a different key in each context: the single stroke outside the editor, the
    // two-stroke sequence in the editor or find field. The outside binding is expected first.
    ASSERT_EQ(copy_path.size(), 2u);
    EXPECT_EQ(copy_path[0].keys, keys("ctrl+alt+c"));
    EXPECT_EQ(copy_path[0].context, BindingContext::OutsideEditor);
    EXPECT_EQ(copy_path[1].keys, keys("ctrl+k ctrl+alt+c"));
    EXPECT_EQ(copy_path[1].context, BindingContext::EditorOrFind);
    EXPECT_TRUE(bindings_of(vscode, CommandId::ColumnSelectUp).empty());

    for (KeymapPreset preset : {KeymapPreset::Idea, KeymapPreset::Vscode, KeymapPreset::Eclipse}) {
        const std::vector<KeyBinding> list = keymap_preset_bindings(preset);
        // The mouse bindings of priority 9 come after every keyboard binding of that priority.
        auto back = std::find_if(list.begin(), list.end(), [](const KeyBinding& b) {
            return b.keys.first.kind == KeyKind::MouseBack;
        });
        // The two mouse bindings must close the whole list, back before forward, so no other
        // context may sort after them.
        ASSERT_NE(back, list.end());
        EXPECT_EQ(back->command, CommandId::GoBack);
        EXPECT_EQ((back + 1)->keys.first.kind, KeyKind::MouseForward);
        EXPECT_EQ(back + 2, list.end());
    }
}

TEST(KeymapPresets, RowsSharingAKeyKeepTheirOrder)
{
    const std::vector<KeyBinding> idea = keymap_preset_bindings(KeymapPreset::Idea);
    // Bindings with equal keys and context have equal priority, so only a stable sort keeps their
    // table order. That order is visible to callers: the Lookup test expects the same two commands
    // for escape, in the same sequence.
    EXPECT_EQ(commands_on(idea, "escape", BindingContext::Editor),
              (std::vector{CommandId::RemoveSecondaryCursors, CommandId::ClearWordHighlights}));
    EXPECT_EQ(commands_on(idea, "f2", BindingContext::Editor),
              (std::vector{CommandId::GitRewordCommit, CommandId::LspNextProblem}));
}

TEST(Keymap, ReachingTheTerminal)
{
    struct Case {
        std::string_view keys;
        CommandId command;
        BindingContext context;
        bool reaches;
    };
    // Neither the modifiers nor the context decides alone. Ctrl+Shift+K for GitPush and
    // Ctrl+Shift+F for FindInFiles are both bound for Anywhere, yet only the first reaches the
    // terminal; F10 does not reach it, but Shift+F10 does.
    const Case cases[] = {
        {"ctrl+t", CommandId::GitPull, BindingContext::Anywhere, false},
        {"ctrl+shift+k", CommandId::GitPush, BindingContext::Anywhere, true},
        {"meta+k", CommandId::Save, BindingContext::Anywhere, true},
        {"ctrl+shift+tab", CommandId::SwitchTabBack, BindingContext::Anywhere, false},
        {"shift+f10", CommandId::RunConfiguration, BindingContext::Anywhere, true},
        {"f10", CommandId::RunConfiguration, BindingContext::Anywhere, false},
        {"mouse_back", CommandId::GoBack, BindingContext::Anywhere, true},
        {"shift shift", CommandId::QuickOpen, BindingContext::Anywhere, true},
        {"ctrl+shift+v", CommandId::Paste, BindingContext::Anywhere, true},
        {"ctrl+shift+z", CommandId::Undo, BindingContext::Anywhere, false},
        {"ctrl+shift+f", CommandId::FindInFiles, BindingContext::Anywhere, false},
        {"ctrl+shift+f", CommandId::FindInFiles, BindingContext::Editor, false},
        {"ctrl+j", CommandId::ToggleTerminalPanel, BindingContext::Everywhere, true},
        {"alt+right", CommandId::NextTerminalPane, BindingContext::Terminal, true},
    };
    for (const Case& c : cases) {
        // Names the keys of the row in a failure message, since all rows fail at the same source
        // line.
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(binding_reaches_terminal(KeyBinding{keys(c.keys), c.command, c.context}),
                  c.reaches);
    }
}

TEST(Keymap, UserKeysReplacePresetKeys)
{
    // A user shortcut gives a command and its keys but no context; the resulting binding is
    // expected for Anywhere.
    const std::vector<UserShortcut> user = {
        {CommandId::Find, {keys("ctrl+alt+l")}},
    };
    const auto keymap = keymap_make(KeymapPreset::Idea, user);
    const std::vector<KeyBinding> find = bindings_of(keymap->bindings, CommandId::Find);
    ASSERT_EQ(find.size(), 1u);
    EXPECT_EQ(find[0].keys, keys("ctrl+alt+l"));
    EXPECT_EQ(find[0].context, BindingContext::Anywhere);
    // Format's key in the editor shared a surface with the new binding.
    EXPECT_TRUE(bindings_of(keymap->bindings, CommandId::Format).empty());
    // One user binding comes in and two preset bindings go out: 177 + 1 - 2 = 176.
    EXPECT_EQ(keymap->bindings.size(), 177u - 1u);
}

TEST(Keymap, TerminalBindingsGoOnlyForKeysThatReachTheTerminal)
{
    // Both keys go to Save, but they differ in whether they reach the terminal. Ctrl+Up leaves the
    // terminal's PreviousCommand binding alone, while Ctrl+Shift+T displaces NewTerminal.
    const std::vector<UserShortcut> user = {
        {CommandId::Save, {keys("ctrl+up"), keys("ctrl+shift+t")}},
    };
    const auto keymap = keymap_make(KeymapPreset::Idea, user);
    EXPECT_EQ(bindings_of(keymap->bindings, CommandId::PreviousCommand).size(), 1u);
    EXPECT_TRUE(bindings_of(keymap->bindings, CommandId::NewTerminal).empty());
}

TEST(Keymap, LaterUserShortcutWinsASharedKey)
{
    // Save and SaveAll compete for F9, and the empty key list of ShowCommands asks for no shortcut
    // at all.
    const std::vector<UserShortcut> user = {
        {CommandId::Save, {keys("f9")}},
        {CommandId::SaveAll, {keys("f9")}},
        {CommandId::Restart, {keys("ctrl+shift+f9")}},
        {CommandId::ShowCommands, {}},
    };
    const auto keymap = keymap_make(KeymapPreset::Idea, user);
    // Losing F9 to the later entry does not bring back a preset key: Save ends up with no binding.
    EXPECT_TRUE(bindings_of(keymap->bindings, CommandId::Save).empty());
    const std::vector<KeyBinding> save_all = bindings_of(keymap->bindings, CommandId::SaveAll);
    ASSERT_EQ(save_all.size(), 1u);
    EXPECT_EQ(save_all[0].context, BindingContext::Anywhere);
    // User bindings come before preset bindings of the same priority.
    EXPECT_EQ(keymap->bindings.back().command, CommandId::GoForward);
    // Priority 9 is that of Anywhere, where the user bindings land. SaveAll leads because Save has
    // dropped out and Restart follows it in the user list.
    const auto first_anywhere =
        std::find_if(keymap->bindings.begin(), keymap->bindings.end(),
                     [](const KeyBinding& b) { return binding_context_priority(b.context) == 9; });
    EXPECT_EQ(first_anywhere->command, CommandId::SaveAll);

    const ShortcutRow* restart = find_row(*keymap, CommandId::Restart);
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->context, BindingContext::Anywhere);
    EXPECT_EQ(restart->keys, std::vector<std::string>{"Ctrl+Shift+F9"});
    // Unbinding removes the bindings but not the display row, which stays with an empty key list.
    EXPECT_TRUE(bindings_of(keymap->bindings, CommandId::ShowCommands).empty());
    const ShortcutRow* show = find_row(*keymap, CommandId::ShowCommands);
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->keys.empty());
}

TEST(Keymap, SingleKeyRemovesSequencesStartingWithIt)
{
    const auto keymap = keymap_make(KeymapPreset::Vscode,
                                    std::vector<UserShortcut>{{CommandId::Save, {keys("ctrl+k")}}});
    for (const KeyBinding& binding : keymap->bindings) {
        if (binding.command != CommandId::Save) {
            // Compares only the first stroke, so it covers Ctrl+K alone as well as sequences such
            // as Ctrl+K Ctrl+L. Were one left, Ctrl+K would be both a complete shortcut and the
            // start of a longer one.
            EXPECT_FALSE(binding.keys.first == keys("ctrl+k").first)
                << command_variant_name(binding.command);
        }
    }
    // The loop above has already shown that this remaining binding does not start with Ctrl+K.
    EXPECT_EQ(bindings_of(keymap->bindings, CommandId::MarkdownLink).size(), 1u);
}

TEST(Keymap, GroupRows)
{
    const auto keymap = keymap_make(KeymapPreset::Idea, {});
    ASSERT_EQ(keymap->groups.size(), 6u);
    std::size_t rows = 0;
    for (std::size_t g = 0; g < 6; ++g) {
        // The groups stand in enum order, so a group's index equals its CommandGroup value.
        EXPECT_EQ(keymap->groups[g].group, static_cast<CommandGroup>(g));
        rows += keymap->groups[g].rows.size();
    }
    // A lower bound, because a command whose key lists differ by context has several rows. The one
    // command allowed for matches NewEditorTerminal, which has no row.
    EXPECT_GE(rows, command_count - 1);

    const ShortcutRow* quick_open = find_row(*keymap, CommandId::QuickOpen);
    ASSERT_NE(quick_open, nullptr);
    EXPECT_EQ(quick_open->keys, (std::vector<std::string>{"Ctrl+Shift+N", "Shift Shift"}));
    // Equal lists in two contexts merge into one row for anywhere.
    const ShortcutRow* toggle_case = find_row(*keymap, CommandId::ToggleCase);
    ASSERT_NE(toggle_case, nullptr);
    EXPECT_EQ(toggle_case->context, BindingContext::Anywhere);
    EXPECT_EQ(toggle_case->keys, std::vector<std::string>{"Alt+C"});
    // A lone row of an edit command is shown for anywhere.
    EXPECT_NE(find_row(*keymap, CommandId::Undo, BindingContext::Anywhere), nullptr);
    // Different lists stay apart, in the order their contexts first appear.
    EXPECT_NE(find_row(*keymap, CommandId::Copy, BindingContext::FileTree), nullptr);
    const ShortcutRow* copy = find_row(*keymap, CommandId::Copy, BindingContext::Editor);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->keys, (std::vector<std::string>{"Ctrl+C", "Ctrl+Insert"}));
    // Unlike Undo, this command keeps the context of its only row.
    EXPECT_EQ(find_row(*keymap, CommandId::CopyAsPrompt)->context, BindingContext::FileTree);
    EXPECT_EQ(find_row(*keymap, CommandId::NewEditorTerminal), nullptr);
}

TEST(Keymap, Lookup)
{
    const auto idea = keymap_make(KeymapPreset::Idea, {});
    const KeyLookup double_tap = keymap_lookup(*idea, keys("shift shift"), InputSurface::Editor);
    EXPECT_EQ(double_tap.match, KeyMatch::Bound);
    EXPECT_EQ(double_tap.commands, std::vector{CommandId::QuickOpen});
    // The first half of a sequence reports Prefix, which tells the caller to expect another
    // stroke.
    EXPECT_EQ(keymap_lookup(*idea, keys("shift"), InputSurface::FileTree).match, KeyMatch::Prefix);
    EXPECT_EQ(keymap_lookup(*idea, keys("shift shift"), InputSurface::Terminal).match,
              KeyMatch::Bound);

    const KeyLookup escape = keymap_lookup(*idea, keys("escape"), InputSurface::Editor);
    EXPECT_EQ(escape.commands,
              (std::vector{CommandId::RemoveSecondaryCursors, CommandId::ClearWordHighlights}));
    // Both escape commands are bound for the editor, so the file tree sees nothing.
    EXPECT_EQ(keymap_lookup(*idea, keys("escape"), InputSurface::FileTree).match, KeyMatch::None);

    const KeyLookup copy = keymap_lookup(*idea, keys("ctrl+shift+c"), InputSurface::Terminal);
    // Only the first command is checked, so others may follow it; the list must not be empty
    // before front is called.
    ASSERT_FALSE(copy.commands.empty());
    EXPECT_EQ(copy.commands.front(), CommandId::TerminalCopy);
    // Ctrl+C copies in the editor but is not taken from the terminal.
    EXPECT_EQ(keymap_lookup(*idea, keys("ctrl+c"), InputSurface::Terminal).match, KeyMatch::None);

    const auto vscode = keymap_make(KeymapPreset::Vscode, {});
    EXPECT_EQ(keymap_lookup(*vscode, keys("ctrl+k"), InputSurface::Editor).match, KeyMatch::Prefix);
    EXPECT_EQ(keymap_lookup(*vscode, keys("ctrl+k ctrl+l"), InputSurface::Editor).commands,
              std::vector{CommandId::ToggleFold});
    // A known first stroke with an unknown second one is None, not Prefix, so the sequence ends
    // there.
    EXPECT_EQ(keymap_lookup(*vscode, keys("ctrl+k x"), InputSurface::Editor).match, KeyMatch::None);
    // Two commands share the key in the editor and come back in binding order. In the file tree
    // only FocusTerminal1 remains.
    EXPECT_EQ(keymap_lookup(*vscode, keys("ctrl+shift+1"), InputSurface::Editor).commands,
              (std::vector{CommandId::ReplaceOne, CommandId::FocusTerminal1}));
    EXPECT_EQ(keymap_lookup(*vscode, keys("ctrl+shift+1"), InputSurface::FileTree).commands,
              std::vector{CommandId::FocusTerminal1});
}

TEST(KeymapSnapshot, RebuildWhileAReaderHoldsTheOldList)
{
    keymap_build(KeymapPreset::Idea, {});
    const std::shared_ptr<const Keymap> expected = keymap_current();
    // A copy of the list, so the final comparison does not depend on the keymap object itself.
    const std::vector<KeyBinding> expected_bindings = expected->bindings;

    // The first latch makes the rebuild wait until the reader has its pointer; without it the
    // reader could pick up the new keymap. The second keeps the reader from reading until the new
    // keymap is in place.
    std::latch holding(1);
    std::latch rebuilt(1);
    std::vector<KeyBinding> seen;
    std::thread reader([&] {
        const std::shared_ptr<const Keymap> held = keymap_current();
        holding.count_down();
        rebuilt.wait();
        // The old list stays whole and unchanged after the swap.
        seen = held->bindings;
        for (const KeyBinding& binding : held->bindings)
            (void)format_key_sequence(binding.keys);
    });
    holding.wait();
    keymap_build(KeymapPreset::Vscode, std::vector<UserShortcut>{{CommandId::Save, {keys("f9")}}});
    // Started after the rebuild has returned, so each of its 50 reads must see the Vscode preset,
    // even while the first reader still holds the old keymap.
    std::thread other_reader([] {
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(keymap_current()->preset, KeymapPreset::Vscode);
    });
    // Must come before the join, or the reader would wait on the latch forever.
    rebuilt.count_down();
    reader.join();
    other_reader.join();
    // The reader wrote this vector, and reading it here is race-free only because the thread has
    // been joined.
    EXPECT_EQ(seen, expected_bindings);
    EXPECT_EQ(keymap_current()->preset, KeymapPreset::Vscode);
    keymap_build(KeymapPreset::Idea, {});
}

} // namespace
} // namespace quorv::app
