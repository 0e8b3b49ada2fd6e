/*
 * Exercises the scanner end to end with small grammars written in the grammar language. A text is
 * highlighted and its spans compared as a string, or collected by a sink that also records
 * checkpoints and batches. The cases cover rule matching, word checks, the state stack, checkpoint
 * positions and stopping, and the built-in C language.
 */
#include "welk-hl/language.h"
#include "welk-hl/testing/grammar.h"

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

using testing::describe;
using testing::styled_spans;
using testing::TestGrammars;

const TestGrammars& scan_grammars()
{
    // Static, so the grammar is built once on first use. State inner sends bytes other than digits
    // to a rule that fails on ordinary text, so that they reach its leaving fallback.
    static const TestGrammars set(R"wg(
language scan
family tests
class word a-z
class lower a-z
keywords kw
  keyword: if while
end
rule heading literals heading "==" line-start
rule after_space literals operator "@" after space_class
rule word word word keywords kw call
rule block comment block "/*" "*/" nested
rule text_string string "\"" string
rule long_string string "\"" string multiline prefix "m"
rule doubled string "'" string escape double
rule triple string "`" string triple
rule escaped string "\"" string escape styled escapes x prefix "e"
class space_class space
state main
  word-rule word
  on all text
  on space tab cr nl blank
  on a-z word
  on "=" rule heading
  on "@" rule after_space
  on "/" rule block
  on "\"" rule text_string
  on "m" try long_string word
  on "e" try escaped word
  on "'" rule doubled
  on "`" rule triple
  on "{" byte punctuation -> goto inner
end
rule never literals keyword "\x01\x02"
state inner
  fallback leave main
  on all try never
  on 0-9 run number
end
)wg");
    return set;
}

TEST(WelkScan, RulesStyleTheirText)
{
    // Spans read as text=style, separated by blanks: "===13" is "==" in style 13. Unstyled text
    // does not appear, so an empty string expects no spans.
    const struct {
        const char* what;
        std::string_view text;
        std::string_view spans;
    } cases[] = {
        {"line-start rule after indentation", "  == x", "===13"},
        {"line-start rule after a token", "a == x", ""},
        {"call of a non-keyword", "foo  (x) if (y)", "foo=8 if=1"},
        {"preceding byte at the very start", "@ a b@", "@=11"},
        {"nested block comments", "/* a /* b */ c */ d", "/* a /* b */ c */=7"},
        {"single-line string ends before the line feed", "\"ab\ncd\"", "\"ab=5 \"=5"},
        {"multi-line string runs to its quote", "m\"ab\ncd\" x", "m\"ab\ncd\"=5"},
        {"doubled quote is an escape", "'a''b' c", "'a=5 ''=6 b'=5"},
        {"triple quotes take two more", "```a``b````` c", "```a``b`````=5"},
        {"styled escape", "e\"a\\x41b\"", "e\"a=5 \\x41=6 b\"=5"},
        {"fallback leaves the state unconsumed", "{12/*c*/", "{=12 12=4 /*c*/=7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(c.text, styled_spans(scan_grammars()["scan"], c.text)), c.spans);
    }
}

// The same word rule is tested with checks that run before the keyword lookup, for keywords, and
// for other words.
TEST(WelkScan, WordChecksStyleByWhatFollows)
{
    const TestGrammars g(R"wg(
language checks
family tests
class word a-z
class colon ":"
class open "("
keywords kw
  keyword: if
  type: int
end
pattern colon
  lit ":"
  match
end
pattern args
  lit "("
  repeat word 0 0
  lit ")"
  match
end
rule word word word keywords kw \
  check keyword none args class open except types \
  check other property colon class colon \
  check before string args class open extend no-skip
keywords types
  type: int
end
state main
  word-rule word
  on all text
  on space tab cr nl blank
  on a-z word-full
end
)wg");
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"key : 1", "key=10"},       // a look-ahead after blanks; the token ends at the word
        {"f(ab) x", "f(ab)=5"},      // a check before the lookup extends the token
        {"if (x) int (y)", "int=2"}, // a keyword check answering style 0 drops the keyword
    };
    for (const auto& [text, spans] : cases)
        EXPECT_EQ(describe(text, styled_spans(g["checks"], text)), spans) << text;
}

TEST(WelkScan, StackHoldsSixtyFourStates)
{
    const TestGrammars g(R"wg(
language stack
family tests
state main
  on all text
  on a byte none -> push main return two
  on b byte none -> push main return three
  on ")" byte none -> pop
  on "]" byte none -> pop three
end
state two
  style 2
  on all text
end
state three
  style 3
  on all text
end
)wg");
    // x is the last character, so the last span carries its style. Plain text writes no span,
    // hence 0 for an empty list.
    const auto style_of_x = [&](const std::string& text) {
        const auto spans = styled_spans(g["stack"], text);
        return spans.empty() ? 0 : spans.back().style;
    };
    // After 64 pushes of "two" the stack is full, so b enters main but its "three" is lost and the
    // pop yields "two". With 63 pushes b takes the last slot and the pop yields "three".
    EXPECT_EQ(style_of_x(std::string(64, 'a') + "b)x"), 2); // the 65th push was dropped
    EXPECT_EQ(style_of_x(std::string(63, 'a') + "b)x"), 3);
    EXPECT_EQ(style_of_x("]x"), 3); // a pop on an empty stack goes to its target
}

// The line feeds stand at 4, 9 and 16, giving line starts 5, 10 and 17. Position 10 lies inside
// the comment, which is consumed in one step, so the scan does not halt there.
TEST(WelkScan, CheckpointsComeAtLineStartsAfterTheirSpans)
{
    const std::string text = "if a\n/* x\ny */ b\nwhile";
    testing::CollectSink sink;
    ResumeSlot slot;
    highlight_text(scan_grammars()["scan"], text, sink, &slot);
    std::vector<std::uint32_t> positions;
    for (const auto& [position, state] : sink.checkpoints) {
        positions.push_back(position);
        EXPECT_TRUE(state.is_default());
    }
    // No checkpoint inside the comment's line feed, none at the start.
    EXPECT_EQ(positions, (std::vector<std::uint32_t>{5, 17}));
    // One batch comes before each of the two checkpoints and one at the end; the first has to
    // reach exactly to the checkpoint at 5.
    ASSERT_EQ(sink.batch_sizes.size(), 3U);
    EXPECT_EQ(sink.spans_seen[sink.batch_sizes[0] - 1].end, 5U);

    // A sink that declines the first checkpoint ends the scan, so no span may go past position 5.
    testing::CollectSink stopping;
    stopping.stop_at_checkpoint = 1;
    highlight_text(scan_grammars()["scan"], text, stopping, &slot);
    EXPECT_EQ(stopping.checkpoints.size(), 1U);
    EXPECT_EQ(stopping.spans_seen.back().end, 5U);
}

// Checks a grammar from the library instead of one defined here. The suffix belongs to the number
// span 0x1Fu, and f is styled 8 as a word followed by a parenthesis.
TEST(WelkScan, BuiltInCStylesItsTokens)
{
    const CompiledLanguage* c = find_builtin_language("c");
    ASSERT_NE(c, nullptr);
    const std::string_view text = "#include <a.h>\nint f(void) { return 0x1Fu + 'x'; } // end\n";
    EXPECT_EQ(describe(text, styled_spans(*c, text)),
              "#include=1 <a.h>=5 int=2 f=8 (=12 void=2 )=12 {=12 return=1 0x1Fu=4 +=11 'x'=5 "
              ";=12 }=12 // end=7");
}

} // namespace
} // namespace welk::hl
