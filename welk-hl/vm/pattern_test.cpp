#include "welk-hl/language.h"
#include "welk-hl/testing/grammar.h"
#include "welk-hl/vm/engine.h"

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

using testing::describe;
using testing::styled_spans;
using testing::TestGrammars;

std::string backtracking_patterns()
{
    // 33 alternatives pushed in a row: the first push is forgotten to make room for the last,
    // which is tried first.
    std::string many = "pattern many\n  mark 0\n  lit \"!\"\n";
    for (int i = 1; i <= 33; ++i)
        many += "  split alt" + std::to_string(i) + "\n";
    many += "  class digit\n";
    for (int i = 33; i >= 1; --i)
        many += "alt" + std::to_string(i) + ":\n  mark 1\n  capture 0 1 " +
                std::to_string(i == 33 ? 3 : 2) + "\n  match\n";
    many += "end\n";
    // Seventeen captures of one byte each, alternating styles: the 17th is dropped.
    std::string captures = "pattern captures\n";
    for (int i = 0; i < 17; ++i)
        captures += "  mark 0\n  any\n  mark 1\n  capture 0 1 " + std::to_string(1 + i % 2) + "\n";
    captures += "  match\nend\n";
    return many + captures;
}

const TestGrammars& grammars()
{
    static const TestGrammars set(R"wg(
language pat
family tests
class word a-z
class any_byte all
class blank space tab
class not_nl 0x00-0x09 0x0b-0xff
class digit 0-9

# A split whose first alternative is a literal longer than the rest of the region.
pattern split_long
  mark 0
  lit "s"
  split second
  lit "long literal"
  jump done
second:
  repeat word 0 0
done:
  mark 1
  capture 0 1 keyword
  match
end

pattern trim
  mark 0
  lit "t"
  mark 0
  repeat blank 0 0
  mark 1
  capture 0 1 keyword trim
  match
end

pattern brackets
  mark 0
  lit "("
  balanced ( ) 1 2
  capture 0 1 string
  capture 1 2 operator
  match
end

pattern limited
  mark 0
  lit "l"
  limit 3
  repeat any_byte 0 0
  mark 1
  capture 0 1 keyword
  match
end

pattern block
  lit "b:"
  mark 3
  repeat digit 0 1
  mark 4
  lit "\n"
  split back
  find "\x01" 5
  lit "\x01"
back:
  indented 5 3 4 0 1 2
  capture 1 2 string
  match
end

pattern ahead
  mark 0
  lit "k"
  not digit_next
  mark 1
  capture 0 1 keyword
  match
digit_next:
  class digit
  match
end

rule split_long pattern split_long
rule trim pattern trim
rule brackets pattern brackets
rule limited pattern limited
rule block pattern block
rule ahead pattern ahead
rule many pattern many
rule captures pattern captures

state main
  on all text
  on s rule split_long
  on t rule trim
  on "(" rule brackets
  on l rule limited
  on b rule block
  on k rule ahead
  on "!" rule many
  on "?" rule captures
end
)wg" + backtracking_patterns());
    return set;
}

TEST(WelkPattern, MachineCases)
{
    const struct {
        const char* what;
        std::string_view text;
        std::string_view spans;
    } cases[] = {
        {"split before a literal that cannot fit", "sab", "sab=1"},
        {"trimmed capture of blanks fails", "t  ", ""},
        {"balanced brackets", "(a(b)c)d", "(a(b)c=5 )=11"},
        {"unbalanced brackets run to the end", "(a(b", "(a(b=5"},
        {"limit counts characters",
         "la\xc3\xa9\xe2\x82\xac"
         "bc",
         "la\xc3\xa9\xe2\x82\xac=1"},
        {"negative look-ahead", "k1 kx", "k=1"},
        {"a full stack forgets its oldest alternative", "!", "!=3"},
        {"block indented by the indicator", "b:2\n  x\n\n   y\n z", "x\n\n   y=5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(c.text, styled_spans(grammars()["pat"], c.text)), c.spans);
    }
}

// A pattern that searches the rest of the text at every byte and then fails would take
// quadratic time; the line's budget keeps it linear: once it is spent the rest of the line is
// plain, and the next line is highlighted as usual.
TEST(WelkPattern, SearchingPatternsCannotMakeAScanQuadratic)
{
    const TestGrammars g(R"wg(
language slow
family tests
pattern slow
  find "\x01" 0
  lit "never"
  match
end
rule slow pattern slow
state main
  on all try slow
  on 0-9 run number
end
)wg");
    std::string text(200000, 'a');
    text += "42\n42";
    const std::uint64_t before = detail::thread_scan_work();
    const auto spans = styled_spans(g["slow"], text);
    // Each line: its budget, plus the one run that was under way when it ran out.
    EXPECT_LE(detail::thread_scan_work() - before, 64 * text.size() + 2 * (4096 + 100'000));
    EXPECT_EQ(spans, (std::vector<Span>{{200003, 200005, 4}}));
}

// The grammar sources' regular-expression shorthand compiles to the machine's instructions.
TEST(WelkPattern, ShorthandMatchesLikeARegularExpression)
{
    const TestGrammars g(R"wg(
language re
family tests
pattern hex
  mark 0
  re "0[xX][0-9a-fA-F_]+"
  mark 1
  capture 0 1 number
  match
end
pattern groups
  mark 0
  re "(ab|cd)+e?x{2,3}"
  mark 1
  capture 0 1 keyword
  match
end
pattern set
  mark 0
  re "\\[[^\\]\\n]*\\]$"
  mark 1
  capture 0 1 string
  match
end
pattern separated
  mark 0
  re "1(['.]?[0-9]+)*"
  mark 1
  capture 0 1 constant
  match
end
pattern bytes
  mark 0
  re "\\x40[a-z\\x80-\\xff]+"
  mark 1
  capture 0 1 variable
  match
end
pattern escaped
  mark 0
  re "/([^/\\\\\\n]+|\\\\.)*/"
  mark 1
  capture 0 1 string
  match
end
rule hex pattern hex
rule escaped pattern escaped
rule groups pattern groups
rule set pattern set
rule separated pattern separated
rule bytes pattern bytes
state main
  on all text
  on 0 rule hex
  on 1 rule separated
  on a c rule groups
  on "[" rule set
  on "@" rule bytes
  on "/" rule escaped
end
)wg");
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"0x1F_a z", "0x1F_a=4"},
        {"0y", ""},
        {"abcdabxxxx", "abcdabxxx=1"},
        {"cdex", ""},
        {"abex", ""},
        {"[a\\b]", "[a\\b]=5"},
        {"[ab] c", ""},
        {"1'000.25 x", "1'000.25=3"},
        // Escaped bytes, also as the ends of a range in a set; the digits and capitals
        // between the escape's letter and the range end are not in the set.
        {"@ab\xc3\xa9\xff z", "@ab\xc3\xa9\xff=9"},
        {"@aB9", "@a=9"},
        // A repeated group takes more rounds than the machine keeps choices.
        {"/a\\.b\\.c\\.d\\.e\\.f\\.g\\.h\\.i\\.j\\.k\\.l\\.m\\.n\\.o\\.p\\.q\\.r\\.s\\.t/ x",
         "/a\\.b\\.c\\.d\\.e\\.f\\.g\\.h\\.i\\.j\\.k\\.l\\.m\\.n\\.o\\.p\\.q\\.r\\.s\\.t/=5"},
        {"/a\\.b\\.c\\.d\\.e\\.f\\.g\\.h\\.i\\.j\\.k\\.l\\.m\\.n\\.o\\.p\\.q\\.r\\.s\\.t", ""},
    };
    for (const auto& [text, spans] : cases)
        EXPECT_EQ(describe(text, styled_spans(g["re"], text)), spans) << text;
}

TEST(WelkPattern, SeventeenthCaptureIsDropped)
{
    const std::string text = "?abcdefghijklmnopq";
    const auto spans = styled_spans(grammars()["pat"], text);
    ASSERT_EQ(spans.size(), 16U);
    EXPECT_EQ(spans.back().end, 16U);
}

} // namespace
} // namespace welk::hl
