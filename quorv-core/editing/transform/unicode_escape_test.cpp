/*
 * Tests the commands that turn chars into escapes and back, and the pair of functions that convert
 * a whole text. The command cases are written as marked text: the marks become a selection, the
 * command returns edits, and the edited result is compared as marked text again, so a case checks
 * the resulting selection along with the text. The codec cases compare plain strings and have no
 * selection.
 */
#include "quorv-core/editing/transform/unicode_escape.h"

#include "quorv-core/editing/transform/transform_testing.h"

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using testing_support::annotated;

// Runs a command on the selection, or on the whole text at a caret.
template <typename Command>
std::string run_on_selection(Command command, std::string_view marked)
{
    // The selection counts chars while the view is cut in bytes, so both ends are converted before
    // the cut. In the first case the selection starts at char 1, after the "x".
    const auto input = annotated(marked);
    const SelRange selection{input.anchor, input.head};
    std::string_view range = input.text;
    CharIndex start(0);
    if (!selection.is_caret()) {
        start = selection.lower();
        const std::size_t begin = utf8_byte_of_char(input.text, start.value());
        const std::size_t end = utf8_byte_of_char(input.text, selection.upper().value());
        range = range.substr(begin, end - begin);
    }
    return testing_support::outcome(input.text,
                                    command(range, start, selection, system_monotonic_clock()));
}

TEST(UnicodeEscape, Commands)
{
    const auto unescape = [](auto&&... args) {
        return unescape_unicode(args...);
    };
    const auto escape = [](auto&&... args) {
        return escape_unicode(args...);
    };
    struct Case {
        const char* input;
        bool unescaping;
        const char* expected;
    };
    const Case cases[] = {
        {"x#[\\u00e9|]#y", true, "x#[é|]#y"},
        {"#[\\u0041|]#", true, "#[A|]#"},
        {"#[\\u200B\\u0000\\uFEFF|]#", true, "(none)"},
        {"a #[|]#\\uD83D\\uDE00 b", true, "a #[|]#😀 b"},
        {"#[\\uD83D x|]#", true, "(none)"},
        {"#[\\\\u00e9|]#", true, "(none)"},
        {"#[\\u00e9\\u00e8 \\u00e0|]#", true, "#[éè à|]#"},
        {"#[plain|]#", true, "(none)"},
        {"#[é|]#", false, "#[\\u00E9|]#"},
        {"#[\\é|]#", false, "#[\\u005C\\u00E9|]#"},
        {"#[\\\\é|]#", false, "#[\\\\\\u00E9|]#"},
        {"#[\\\\\\é|]#", false, "#[\\\\\\u005C\\u00E9|]#"},
        {"#[😀|]#", false, "#[\\uD83D\\uDE00|]#"},
        {"#[ascii \\n|]#", false, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.unescaping ? run_on_selection(unescape, c.input)
                               : run_on_selection(escape, c.input),
                  c.expected);
    }
}

TEST(UnicodeEscape, RoundTripThroughTheCommands)
{
    const std::string text = "\\é\\\\ü 😀 \\u0041";
    const auto escaped = escape_unicode(text, CharIndex(0), SelRange::caret(CharIndex(0)));
    ASSERT_TRUE(escaped);
    const std::string once = testing_support::apply_edits(text, escaped->edits);
    const auto unescaped = unescape_unicode(once, CharIndex(0), SelRange::caret(CharIndex(0)));
    ASSERT_TRUE(unescaped);
    // The command also decodes the ASCII escape that was in the text to begin with.
    EXPECT_EQ(testing_support::apply_edits(once, unescaped->edits), "\\é\\\\ü 😀 A");
}

TEST(UnicodeEscape, FileCodec)
{
    EXPECT_EQ(unicode_escapes_decode_text("caf\\u00e9 \\u0041 \\\\u00e9 \\u200b"),
              "café \\u0041 \\\\u00e9 \\u200b");
    EXPECT_EQ(unicode_escapes_encode_text("café ÿ 😀", EscapeCase::Upper, EscapeLatin1::No),
              "caf\\u00E9 \\u00FF \\uD83D\\uDE00");
    // With Yes, é and ÿ stay as chars and Ā, U+0100, is escaped.
    EXPECT_EQ(unicode_escapes_encode_text("café ÿ Ā", EscapeCase::Lower, EscapeLatin1::Yes),
              "café ÿ \\u0100");
    // An odd run_on_selection of backslashes before an escaped char loses its last backslash.
    EXPECT_EQ(unicode_escapes_encode_text("\\é \\\\é", EscapeCase::Upper, EscapeLatin1::No),
              "\\u00E9 \\\\\\u00E9");
}

} // namespace
} // namespace quorv::core
