/*
 * Tests the grammar assembler from source text to result: the error text of broken grammars, the
 * pools and bytecode of good ones, and the styles that assembled grammars give to short texts. The
 * styling tests build a grammar from an inline source, highlight a string and compare a dump of
 * text=style pairs, in which unstyled text does not appear. The last test checks the
 * disassembler's listing of the built-in C grammar.
 */
#include "welk-hl/tools/asm/assembler.h"

#include "welk-hl/language.h"
#include "welk-hl/testing/grammar.h"
#include "welk-hl/vm/disassemble.h"

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

// Assembles one source under the name g.wg, which is why the expected messages start with it.
// Success yields the word "assembled", so a case that wrongly passes the assembler shows up as a
// failed search.
std::string failure_of(std::string source)
{
    const assembler::SourceFile file{"g.wg", std::move(source)};
    auto assembly = assembler::assemble(std::span(&file, 1));
    return assembly.ok() ? std::string("assembled") : assembly.failure().text();
}

TEST(WelkAssembler, DefectsNameTheirSourceLine)
{
    const std::string head = "language g\nfamily f\nclass w a-z\n";
    const std::pair<std::string, std::string> cases[] = {
        {head + "state main\n  on w rule nothing\nend\n", "g.wg:5: unknown rule \"nothing\""},
        {head + "rule r literals keyword \"x\" -> goto elsewhere\nstate main\nend\n",
         "g.wg:4: unknown state \"elsewhere\""},
        {head + "pattern p\n  mark 0\n  jump nowhere\nend\nstate main\nend\n",
         "g.wg:6: unknown label or pattern"},
        {head + "pattern p\n  mark 16\nend\nstate main\nend\n",
         "g.wg:5: expected a number up to 15"},
        {head + "state main\n  on w\nend\n", "g.wg:5: \"on\" names bytes and then what they do"},
        {head + "rule r string \"\\\" 5\n", "g.wg:4: unterminated string"},
        {head + "stat main\n", "g.wg:4: unknown directive \"stat\""},
        {head + "state main\n  on all text\n", "g.wg:4: \"state\" without \"end\""},
        {head + "rule r word w \\\n  keywords none\nstate main\nend\n",
         "g.wg:4: unknown keyword list \"none\""},
        {head + "pattern p\n  re \"[\\\\x8g]\"\nend\nstate main\nend\n",
         "g.wg:5: in \"re\": \\x takes two hex digits"},
        {head + "pattern p\n  re \"[a-\\\\d]\"\nend\nstate main\nend\n",
         "g.wg:5: in \"re\": a range ends at a single byte"},
    };
    // The search is for a substring, so an expected text may leave out the end of a message. The
    // trace prints the grammar of a failing case, and the remaining cases still run.
    for (const auto& [source, failure] : cases) {
        SCOPED_TRACE(source);
        EXPECT_NE(failure_of(source).find(failure), std::string::npos) << failure_of(source);
    }
}

TEST(WelkAssembler, FamiliesSharePoolsAndRules)
{
    // Both files belong to family f and define the same rule body, but only the second adds an
    // action to it.
    const assembler::SourceFile files[] = {
        {"a.wg", "language a\nfamily f\nshared rule r comment line \"#\"\n"
                 "state main\n  on \"#\" rule r\nend\n"},
        {"b.wg", "language b\nfamily f\nshared rule r comment line \"#\" -> goto main\n"
                 "state main\n  on \"#\" rule r\nend\n"},
    };
    auto assembly = assembler::assemble(files);
    ASSERT_TRUE(assembly.ok()) << assembly.failure().text();
    // One pool for two languages, with "#" stored once. This is an ASSERT because the next checks
    // index pools[0].
    ASSERT_EQ(assembly->pools.size(), 1U);
    EXPECT_EQ(assembly->pools[0].strings, std::vector<std::string>{"#"});
    EXPECT_EQ(assembly->pools[0].shared_rules.size(), 5U);
    // The 7 is rule_op::shared_with_action: b takes the body from the pool and keeps its goto in
    // its own record.
    EXPECT_EQ(assembly->records[1].bytecode[2], 7); // shared rule with an action
}

// A state made "from" another keeps the meaning of the codes it copies: the single-byte
// styles, groups, entries and word rule they point at come along.
TEST(WelkAssembler, StateFromAnotherKeepsItsCodes)
{
    const testing::TestGrammars g(R"wg(
language g
family f
class w a-z
keywords k
  keyword: if
end
rule word word w keywords k
rule hash literals comment "##"
state main
  word-rule word
  on all text
  on w word
  on "x" byte type
  on "#" try hash
  on "(" byte punctuation -> push inner
end
state inner
  from main
  on ")" byte punctuation -> pop
end
)wg");
    // The first "(" pushes inner, where "if", "x" and "##" get styles 1, 2 and 7 through the codes
    // copied from main. The next ")" pops. The last ")" is read in main, which has no entry for
    // it, so it is plain text and missing from the dump.
    const std::string_view text = "x(if x ## ) if)";
    EXPECT_EQ(testing::describe(text, testing::styled_spans(g["g"], text)),
              "x=2 (=12 if=1 x=2 ##=7 )=12 if=1");
}

// An explicit "none" as a word rule's alternative action keeps keywords of that style in
// the state, where the rule's own action moves every other word on.
TEST(WelkAssembler, AlternativeActionNoneStays)
{
    const testing::TestGrammars g(R"wg(
language g
family f
class w a-z
keywords k
  keyword: if
  type: int
end
rule word word w keywords k alt keyword none -> goto after
state main
  word-rule word
  on all text
  on w word-full
  on "/" byte operator
end
state after
  from main
  on "/" byte string
end
)wg");
    // The style of "/" tells which state read it: 11 is main's operator, 5 is the string of after.
    // "if" has the keyword style and stays; "int" is in the list too, but as a type, so it moves
    // on just as the unlisted "x" does.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"if /", "if=1 /=11"},
        {"int /", "int=2 /=5"},
        {"x /", "/=5"},
    };
    for (const auto& [text, spans] : cases)
        EXPECT_EQ(testing::describe(text, testing::styled_spans(g["g"], text)), spans) << text;
}

// A pattern may look at a pattern written after it, or skip through one inside brackets.
TEST(WelkAssembler, PatternsNameLaterPatterns)
{
    const testing::TestGrammars g(R"wg(
language g
family f
class quote "'"
pattern first
  mark 0
  lit "x"
  mark 1
  look second
  capture 0 1 keyword
  match
end
pattern group
  mark 0
  lit "("
  balanced "(" ")" skip quote quoted 1 2
  capture 0 2 string
  match
end
pattern second
  lit "y"
  match
end
pattern quoted
  re "'[^']*'"
  match
end
rule first pattern first
rule group pattern group
state main
  on all text
  on x rule first
  on "(" rule group
end
)wg");
    // In "xz" the look for "y" fails, so nothing is styled. In "xy" only the "x" lies between
    // marks 0 and 1; the "y" is looked at but not captured. The ")" inside quotes is skipped by
    // the later pattern quoted, so the bracket group runs to the ")" after "b".
    const std::string_view text = "xz xy (a')'b) c";
    EXPECT_EQ(testing::describe(text, testing::styled_spans(g["g"], text)), "x=1 (a')'b)=5");
}

TEST(WelkDisassembler, ListsRulesStatesAndPatterns)
{
    // The lookup gives null for an unknown name, so the ASSERT must come before the dereference.
    const CompiledLanguage* c = find_builtin_language("c");
    ASSERT_NE(c, nullptr);
    const std::string listing = disassemble(*c);
    // Only fragments are compared, one for each kind of content, so other changes to the C grammar
    // leave the test passing.
    for (std::string_view part : {"language c h", "comment block \"/*\" \"*/\"",
                                  "state 0:", "v-z          word", "lit \"include\""})
        EXPECT_NE(listing.find(part), std::string::npos) << part;
}

} // namespace
} // namespace welk::hl
