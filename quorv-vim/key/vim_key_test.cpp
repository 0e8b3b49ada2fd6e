/*
 * Pins down how keys are read from and written to two text forms: key notation, and the text kept
 * in registers, where many control keys are single raw characters. Expected keys are built with
 * the same constructors the rest of the code uses, and these bring a key to its normal form, so
 * two ways of naming one key compare equal. One test checks that normal form directly; the others
 * rely on it.
 */
#include "quorv-vim/key/vim_key.h"

#include <gtest/gtest.h>

namespace quorv::vim {
namespace {

using vim_modifier::alt;
using vim_modifier::ctrl;
using vim_modifier::shift;
using vim_modifier::super;

// Makes one unmodified key per byte, so it suits ASCII text only; the UTF-8 case below names its
// code points directly. The cast keeps a byte of 128 or more from turning negative where char is
// signed.
std::vector<VimKey> chars_of(std::string_view text)
{
    std::vector<VimKey> keys;
    for (char c : text)
        keys.push_back(vim_char_key(static_cast<unsigned char>(c)));
    return keys;
}

TEST(VimKeyNotation, ReadsKeysAndTextThatIsNoNotation)
{
    // Text in brackets that names no key comes back as its plain characters: function numbers run
    // from 1 to 35 without a leading zero, so "<F0>", "<F36>" and "<F05>" all stay text. Shift is
    // absorbed where the letter has a capital, so "<S-a>" is a bare "A", but it stays on "1" and
    // beside Ctrl. In "<C->>" the first ">" is the key and the second closes the bracket.
    const struct {
        std::string_view text;
        std::vector<VimKey> keys;
    } cases[] = {
        {"<", chars_of("<")},
        {"<>", chars_of("<>")},
        {"<a>", chars_of("<a>")},
        {"<Foo>", chars_of("<Foo>")},
        {"<F0>", chars_of("<F0>")},
        {"<F36>", chars_of("<F36>")},
        {"<F05>", chars_of("<F05>")},
        {"<Backspace1>", chars_of("<Backspace1>")}, // ten chars before ">"
        {"<BackSpace>", {vim_named_key(VimNamedKey::BackspaceKey)}},
        {"<f35><F1>", {vim_function_key(35), vim_function_key(1)}},
        {"<C-w>h", {vim_char_key(U'w', ctrl), vim_char_key(U'h')}},
        {"<C-A>", {vim_char_key(U'a', ctrl)}},
        {"<C-S-a>", {vim_char_key(U'a', ctrl | shift)}},
        {"<S-A>", {vim_char_key(U'A')}},
        {"<S-a>", {vim_char_key(U'A')}},
        {"<S-1>", {vim_char_key(U'1', shift)}},
        {"<C-i><C-m><C-[>", {vim_named_key(VimNamedKey::TabKey), vim_named_key(VimNamedKey::EnterKey),
                             vim_named_key(VimNamedKey::EscKey)}},
        {"<S-Tab>", {vim_named_key(VimNamedKey::TabKey, shift)}},
        {"<NL><Nul><newline>", {vim_char_key(U'j', ctrl), vim_char_key(U'@', ctrl),
                                vim_char_key(U'j', ctrl)}},
        {"<lt><Bar><Bslash><Space>", chars_of("<|\\ ")},
        {"<C->>", {vim_char_key(U'>', ctrl)}},
        {"<M-C-x><D-x><A-x>", {vim_char_key(U'x', alt | ctrl), vim_char_key(U'x', super),
                               vim_char_key(U'x', alt)}},
        {"<cr><ESC>", {vim_named_key(VimNamedKey::EnterKey), vim_named_key(VimNamedKey::EscKey)}},
        {"\x1b\r\t\x01\x7f", {vim_named_key(VimNamedKey::EscKey), vim_named_key(VimNamedKey::EnterKey),
                              vim_named_key(VimNamedKey::TabKey), vim_char_key(U'a', ctrl),
                              vim_char_key(U'?', ctrl)}},
        {"<C-\xC3\xA9>\xE6\x97\xA5", {vim_char_key(U'\u00E9', ctrl), vim_char_key(U'\u65E5')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vim_key_notation_parse(c.text), c.keys);
    }
}

TEST(VimKeyNotation, WritesKeysThatReadBackTheSame)
{
    // Modifiers are written in the fixed order M, C, S, D, whatever order they were combined in. A
    // "<" is written as "lt" even with a modifier, while "|" stays plain although "<Bar>" is read
    // too.
    const struct {
        VimKey key;
        std::string_view text;
    } cases[] = {
        {vim_char_key(U'w', ctrl), "<C-w>"},
        {vim_char_key(U'x', ctrl | alt), "<M-C-x>"},
        {vim_char_key(U'x', super | shift | ctrl | alt), "<M-C-S-D-x>"},
        {vim_named_key(VimNamedKey::TabKey, shift), "<S-Tab>"},
        {vim_function_key(5), "<F5>"},
        {vim_char_key(U' ', ctrl), "<C-Space>"},
        {vim_char_key(U' '), "<Space>"},
        {vim_char_key(U'<'), "<lt>"},
        {vim_char_key(U'<', ctrl), "<C-lt>"},
        {vim_char_key(U'|'), "|"},
        {vim_named_key(VimNamedKey::PageDownKey), "<PageDown>"},
        {vim_named_key(VimNamedKey::DeleteKey), "<Del>"},
        {vim_char_key(U'@', ctrl), "<C-@>"},
    };
    std::vector<VimKey> all;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vim_key_notation_format(c.key), c.text);
        all.push_back(c.key);
    }
    // Odd numbers carry Shift and even ones do not, so F1 is tried with it and F2 without.
    for (int n = 1; n <= vim_function_key_max; ++n)
        all.push_back(vim_function_key(n, n % 2 ? shift : 0));
    // Covers the named keys with values 0 to 13; one numbered higher would not be tried until this
    // bound grows.
    for (int named = 0; named < 14; ++named)
        all.push_back(vim_named_key(static_cast<VimNamedKey>(named), alt));
    // Runs over printable ASCII, 32 to 126. With Ctrl some of these become named keys, "i" turning
    // into Tab and "[" into Esc, and those must read back as well.
    for (char32_t c = 32; c < 127; ++c) {
        all.push_back(vim_char_key(c));
        all.push_back(vim_char_key(c, ctrl));
    }
    // Writes all keys as one string, which also shows that neighbours do not run together when
    // read back.
    EXPECT_EQ(vim_key_notation_parse(vim_key_notation_format(all)), all);
}

TEST(VimKeyNormalForm, KeysFromTheKeyboard)
{
    // Numbers out of range are clamped to the nearest end, 1 or 35.
    EXPECT_EQ(vim_function_key(0).function_number, 1);
    EXPECT_EQ(vim_function_key(99).function_number, 35);
    EXPECT_EQ(vim_char_key(1), vim_char_key(U'a', ctrl));
    // Only Ctrl is used up in turning "[" into Esc; Alt stays on the key.
    EXPECT_EQ(vim_char_key(U'[', ctrl | alt), vim_named_key(VimNamedKey::EscKey, alt));
    EXPECT_EQ(vim_char_key(U'M', ctrl), vim_named_key(VimNamedKey::EnterKey));
    // Character keys order before named ones.
    EXPECT_LT(vim_char_key(U'z', ctrl), vim_named_key(VimNamedKey::EscKey));
}

TEST(VimKeyRegisterText, KeysRoundTripThroughRegisters)
{
    // Ctrl with a character becomes its control code, as "w", 0x77, gives 0x17. "<C-@>" would be
    // the zero byte and is written in brackets instead.
    const struct {
        VimKey key;
        std::string_view text;
    } cases[] = {
        {vim_char_key(U'w', ctrl), "\x17"},
        {vim_char_key(U'\\', ctrl), "\x1c"},
        {vim_char_key(U'_', ctrl), "\x1f"},
        {vim_named_key(VimNamedKey::UpKey), "<Up>"},
        {vim_named_key(VimNamedKey::BackspaceKey), "<BS>"},
        {vim_named_key(VimNamedKey::EnterKey), "\r"},
        {vim_named_key(VimNamedKey::EscKey), "\x1b"},
        {vim_named_key(VimNamedKey::TabKey, shift), "<S-Tab>"},
        {vim_char_key(U'@', ctrl), "<C-@>"},
        {vim_char_key(U'x', alt), "<M-x>"},
        {vim_char_key(U'1', shift), "1"},
        {vim_function_key(2), "<F2>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text;
        vim_key_to_register_text(c.key, text);
        EXPECT_EQ(text, c.text);
        const std::vector<VimKey> back = vim_keys_from_register_text(text);
        ASSERT_EQ(back.size(), 1u);
        // Shift on "1" is lost in register text, so this key comes back as a plain "1" and only
        // the number of keys is checked.
        if (c.key != vim_char_key(U'1', shift)) {
            EXPECT_EQ(back[0], c.key);
        }
    }
}

TEST(VimKeyRegisterText, TypedNotationStaysText)
{
    // "<CR>" and "<Space>" typed as text are not read as keys: their register text is not a
    // notation. "<lt>" is the written "<"; only the first ">" is tried.
    EXPECT_EQ(vim_keys_from_register_text("<CR><Space>"), chars_of("<CR><Space>"));
    EXPECT_EQ(vim_keys_from_register_text("<lt>a"), chars_of("<a"));
    // From the first "<", the text up to the first ">" is "<a<Up>", which is no key. So that "<"
    // is taken as a character, and reading goes on until "<Up>" matches by itself.
    EXPECT_EQ(vim_keys_from_register_text("<a<Up>"),
              (std::vector<VimKey>{vim_char_key(U'<'), vim_char_key(U'a'),
                                   vim_named_key(VimNamedKey::UpKey)}));
    // A line feed reads as Enter, although Enter is written as a carriage return.
    EXPECT_EQ(vim_keys_from_register_text("x\n"),
              (std::vector<VimKey>{vim_char_key(U'x'), vim_named_key(VimNamedKey::EnterKey)}));
    ASSERT_TRUE(vim_key_from_register_text("<Up>x").has_value());
    // Counts the bytes of the key alone, 4 for "<Up>", without the "x" behind it.
    EXPECT_EQ(vim_key_from_register_text("<Up>x")->bytes, 4u);
    // A key is looked for only at the start of the text, not further in.
    EXPECT_FALSE(vim_key_from_register_text("x<Up>").has_value());

    std::vector<VimKey> typed;
    vim_append_typed_keys(":s/a/b/", typed);
    std::string text;
    // Each call appends to the text, so the keys build up the whole command.
    for (const VimKey& key : typed)
        vim_key_to_register_text(key, text);
    EXPECT_EQ(text, ":s/a/b/");
}

} // namespace
} // namespace quorv::vim
