/*
 * Checks how key sequence text is parsed, how chords compare, and how a sequence is written back,
 * both as text that parses again and as the form shown to people. Texts expected to be valid go
 * through `parsed`, which records a failure and carries on, while invalid ones call the parser
 * directly. The round-trip tests rely on the equality the earlier tests pin down, so a fault in
 * comparing chords can hide or cause failures there.
 */
#include "quorv-app/key_chord.h"

#include "quorv-app/commands/keymap_presets.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Uses EXPECT because the ASSERT macros return void and don't compile in a function with a result.
// After a failed parse the caller gets a default sequence, so its own comparisons may fail as
// well.
KeySequence parsed(std::string_view text)
{
    std::optional<KeySequence> sequence = key_sequence_parse(text);
    EXPECT_TRUE(sequence.has_value()) << text;
    return sequence.value_or(KeySequence{});
}

TEST(KeyText, SpellingsOfOneChordAreEqual)
{
    const KeySequence expected = parsed("ctrl+shift+k");
    EXPECT_EQ(expected.first.kind, KeyKind::Char);
    EXPECT_EQ(expected.first.character, U'k');
    EXPECT_EQ(expected.first.modifiers, key_mod_ctrl | key_mod_shift);
    EXPECT_FALSE(expected.has_second());
    // Covers letter case, the `control` alias, modifier order and outer whitespace, including the
    // non-ASCII spaces U+3000 and U+00A0.
    for (std::string_view text : {"Ctrl+Shift+K", "  ctrl+shift+k\t", "control+SHIFT+k",
                                  "shift+ctrl+k", "\u3000ctrl+shift+k\u00a0"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parsed(text), expected);
    }
    EXPECT_EQ(parsed("numpad5"), parsed("numpad_5"));
    EXPECT_EQ(parsed("numpad5"), parsed("numpad__5"));
    EXPECT_EQ(parsed("f5"), parsed("f05"));
    EXPECT_EQ(parsed("cmd+k"), parsed("win+k"));
    EXPECT_EQ(parsed("opt+k"), parsed("alt+k"));
    EXPECT_EQ(parsed("del"), parsed("delete"));
}

TEST(KeyText, InvalidTexts)
{
    // A lone modifier is a valid tap, but two modifiers without a key, as in "ctrl+shift", are
    // not. Function keys 0 and 13 lie just outside the accepted range.
    for (std::string_view text :
         {"", "   ", "a b c", "ctrl+shift", "f0", "f13", "f+5", "numpad", "numpad_", "numpadx", "+",
          "ctrl+", "++", "ctrl+=+", "é", "ctrl+é", "ctrl+foo", "ctrl++ +", "meta+ctrl"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(key_sequence_parse(text).has_value());
    }
}

TEST(KeyText, SpecialForms)
{
    const KeySequence two = parsed("ctrl+k r");
    // Has to be an ASSERT, as the next checks read the second chord.
    ASSERT_TRUE(two.has_second());
    EXPECT_EQ(two.second.character, U'r');
    // The ctrl of the first chord does not carry over to the second.
    EXPECT_EQ(two.second.modifiers, 0);

    const KeySequence tap = parsed("shift shift");
    EXPECT_EQ(tap.first.kind, KeyKind::Tap);
    EXPECT_EQ(tap.first.modifiers, key_mod_shift);
    EXPECT_EQ(tap.second, tap.first);
    EXPECT_EQ(parsed("shift").first.kind, KeyKind::Tap);

    EXPECT_EQ(parsed("f").first.kind, KeyKind::Char);
    // The first '+' separates and the second is the key; "ctrl+" alone is rejected above.
    const KeySequence plus = parsed("ctrl++");
    EXPECT_EQ(plus.first.character, U'+');
    EXPECT_EQ(plus.first.modifiers, key_mod_ctrl);
    EXPECT_EQ(parsed("ctrl+=").first.character, U'=');
    EXPECT_EQ(parsed("numpad_add").first.kind, KeyKind::Numpad);
    EXPECT_EQ(parsed("mouse_back").first.kind, KeyKind::MouseBack);
}

TEST(KeyText, ChordsCompareOnlyWhatTheirKindUses)
{
    KeyChord a{KeyKind::Enter, 0, U'x', key_mod_ctrl};
    KeyChord b{KeyKind::Enter, 7, U'y', key_mod_ctrl};
    // The number and character differ, but Enter uses neither; its modifiers do count.
    EXPECT_EQ(a, b);
    b.modifiers = 0;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(parsed("f5").first == parsed("f6").first);
}

TEST(KeyText, WrittenTextParsesBack)
{
    struct Case {
        std::string_view text;
        std::string_view written;
        std::string_view shown;
    };
    // The written form has one modifier order and one spelling per key: alt before shift comes
    // back as "ctrl+shift+alt+v", and "cmd" as "meta".
    const Case cases[] = {
        {"ctrl+shift+p", "ctrl+shift+p", "Ctrl+Shift+P"},
        {"shift shift", "shift shift", "Shift Shift"},
        {"ctrl+k ctrl+s", "ctrl+k ctrl+s", "Ctrl+K Ctrl+S"},
        {"ctrl+alt+shift+v", "ctrl+shift+alt+v", "Ctrl+Shift+Alt+V"},
        {"ctrl+shift+pagedown", "ctrl+shift+pagedown", "Ctrl+Shift+PageDown"},
        {"cmd+k", "meta+k", "Super+K"},
        {"ctrl+numpad_add", "ctrl+numpad_add", "Ctrl+NumPad+"},
        {"numpad__5", "numpad5", "NumPad5"},
        {"f05", "f5", "F5"},
        {"esc", "escape", "Esc"},
        {"shift+alt+up", "shift+alt+up", "Shift+Alt+\u2191"},
        {"ctrl++", "ctrl++", "Ctrl++"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KeySequence sequence = parsed(c.text);
        EXPECT_EQ(key_sequence_text(sequence), c.written);
        EXPECT_EQ(format_key_sequence(sequence), c.shown);
        EXPECT_EQ(parsed(key_sequence_text(sequence)), sequence);
    }
    // The bare '+' key is the one chord whose text does not parse back.
    EXPECT_EQ(chord_key_text(KeyChord{KeyKind::Char, 0, U'+', 0}), "+");
    EXPECT_FALSE(key_chord_parse("+").has_value());
}

TEST(KeyText, EveryPresetKeyRoundTrips)
{
    for (KeymapPreset preset : {KeymapPreset::Idea, KeymapPreset::Vscode, KeymapPreset::Eclipse}) {
        for (const KeyBinding& binding : keymap_preset_bindings(preset)) {
            const std::string text = key_sequence_text(binding.keys);
            SCOPED_TRACE(text);
            EXPECT_EQ(parsed(text), binding.keys);
            EXPECT_FALSE(format_key_sequence(binding.keys).empty());
        }
    }
}

TEST(KeyText, Overlap)
{
    EXPECT_TRUE(key_sequences_overlap(parsed("ctrl+k"), parsed("ctrl+k r")));
    EXPECT_TRUE(key_sequences_overlap(parsed("ctrl+k r"), parsed("ctrl+k")));
    EXPECT_TRUE(key_sequences_overlap(parsed("ctrl+k r"), parsed("ctrl+k r")));
    // A shared first chord is not enough: sequences overlap when they are equal or one is the
    // start of the other.
    EXPECT_FALSE(key_sequences_overlap(parsed("ctrl+k r"), parsed("ctrl+k s")));
    EXPECT_FALSE(key_sequences_overlap(parsed("ctrl+k"), parsed("ctrl+j")));
    const std::vector<KeySequence> list = {parsed("ctrl+k r"), parsed("f1")};
    EXPECT_TRUE(key_sequence_list_contains(list, parsed("F1")));
    // The list test wants an equal sequence; the overlap with "ctrl+k r" does not count.
    EXPECT_FALSE(key_sequence_list_contains(list, parsed("ctrl+k")));
}

} // namespace
} // namespace quorv::app
