/*
 * Pins down what compile_syntax_modes and resolve_syntax_extends accept, what they build and the
 * text of the problems they report. Definitions are written as source text and go through
 * parse_syntax_definition first, so the line numbers checked here come from the parser even when
 * the compiler reports the problem. The table tests compare the single problem that comes back,
 * with an empty string standing for success. The limit tests generate text at a bound and just
 * past it, and the remaining tests look inside merged definitions, keyword maps and matcher sets.
 */
#include "quorv-syntax/definition/compile.h"

#include "quorv-syntax/definition/parse.h"
#include "quorv-syntax/definition_error.h"

#include <gtest/gtest.h>

namespace quorv::syntax {
namespace {

// Builds the source path from `id`, which is why expected problems start with `t.syntax:` or
// `d1.syntax:`. A parse failure is recorded with EXPECT, which does not stop the test, so an empty
// definition is returned and the caller carries on with it.
SyntaxDefinition parsed(std::string_view id, std::string_view text)
{
    Result<SyntaxDefinition> def = parse_syntax_definition(std::string(id) + ".syntax", text);
    EXPECT_TRUE(def.ok()) << (def.ok() ? "" : definition_problem(def.failure()));
    return def.ok() ? std::move(def).value() : SyntaxDefinition{};
}

/// The compile problem of a definition text ("" when it compiles).
std::string compile_problem(std::string_view text, const DefinitionsById& registered = {})
{
    const Result<std::shared_ptr<const CompiledSyntax>> compiled =
        compile_syntax_modes(parsed("t", text), registered);
    return compiled.ok() ? "" : std::string(definition_problem(compiled.failure()));
}

// Calls `line` with 0 to count - 1 and joins the results without a separator, so each result has
// to bring its own newline or the generated line numbers shift.
std::string repeated(int count, auto&& line)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line(i);
    return text;
}

TEST(DefinitionCompile, RuleWordProblems)
{
    const struct {
        std::string_view rule;
        std::string_view problem;
    } cases[] = {
        {"/a/ Keyword",
         "t.syntax:2: unknown kind `Keyword` (one of text, skip, word, keyword, builtin, type, "
         "string, escape, number, comment, function, decorator, property, variable, tag, "
         "attribute, heading, emphasis, strong, link, inserted, deleted, warning, separator, "
         "interpolation)"},
        {"/a/ \"text\"", "t.syntax:2: unknown kind `\"text` (one of text, skip, word, keyword, "
                         "builtin, type, string, escape, number, comment, function, decorator, "
                         "property, variable, tag, attribute, heading, emphasis, strong, link, "
                         "inserted, deleted, warning, separator, interpolation)"},
        {"/a/ text jump", "t.syntax:2: unknown action `jump`"},
        {"/a/ text push m pop",
         "t.syntax:2: a rule has at most one of push/pop/switch/open/close/embed"},
        {"/a/ text push", "t.syntax:2: expected a mode name"},
        {"/a/ text switch nowhere", "t.syntax:2: unknown mode `nowhere`"},
        {"/a/ string else keyword", "t.syntax:2: `else` applies only to `word` rules"},
        {"/a/ string else", "t.syntax:2: `else` needs a kind"},
        {"/a/ text embed", "t.syntax:2: `embed` needs a language id"},
        {"/a/ text delim x", "t.syntax:2: `delim` needs \"trim\" \"template\""},
        {"/a/ text lead", "t.syntax:2: `lead` needs a byte count or /regex/"},
        {"/a/ text ahead 256", "t.syntax:2: `ahead` needs a byte count or /regex/"},
        {"/a/ text ahead -1", "t.syntax:2: `ahead` needs a byte count or /regex/"},
        {"/a/ text ahead 7b", "t.syntax:2: `ahead` needs a byte count or /regex/"},
        {"/a/ text ahead +", "t.syntax:2: `ahead` needs a byte count or /regex/"},
        {"/a/ text ahead 255", ""},
        {"/a/ text ahead +7", ""},
        {"/a*/ text", "t.syntax:2: regex can match empty text"},
        {"/\\b/ text", ""},
        {"/(a/ text", "t.syntax:2: regex parse error at byte 2: unclosed group"},
        {"/a/ word else keyword value if-value", ""},
        {"@missing", "t.syntax:2: unknown fragment `@missing`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule));
        EXPECT_EQ(compile_problem("mode m\n  " + std::string(c.rule) + "\n"), c.problem);
    }
}

TEST(DefinitionCompile, ModeAndRoleProblems)
{
    const struct {
        std::string_view text;
        std::string_view problem;
    } cases[] = {
        {"language t", "t.syntax:1: a language needs at least one mode"},
        {"mode a\n  /a/ text\nmode a\n  /b/ text", "t.syntax:3: duplicate mode `a`"},
        {"mode a base b\nmode b base a",
         "t.syntax:1: `base` modes form a cycle or nest too deeply"},
        {"first-line nowhere\nmode a\n  /a/ text", "t.syntax:1: unknown first-line mode `nowhere`"},
        {"mode a kind", "t.syntax:1: `kind` needs a value"},
        {"mode a sticky\n  /a/ text", "t.syntax:1: unknown mode option `sticky`"},
        {"mode a base nowhere\n  /a/ text", "t.syntax:1: unknown base mode `nowhere`"},
        {"mode a\n  /a/ text\nmode raw kind string", "t.syntax:3: a mode needs at least one rule"},
        {"mode a\n  /a/ text\nmode raw kind string until-delim", ""},
        {"mode a\n  /a/ text\nmode b base a", ""},
        {"role word sometimes -> type\nmode a\n  /a/ text",
         "t.syntax:1: unknown role condition `sometimes`"},
        {"keywords Keyword if\nmode a\n  /a/ text",
         "t.syntax:1: unknown kind `Keyword` (one of "
         "text, skip, word, keyword, builtin, type, "
         "string, escape, number, comment, function, "
         "decorator, property, variable, tag, attribute, "
         "heading, emphasis, strong, link, inserted, "
         "deleted, warning, separator, interpolation)"},
        {"fragment f\n  @f\nmode a\n  @f", "t.syntax:2: fragments nest too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(compile_problem(c.text), c.problem);
    }
}

TEST(DefinitionCompile, Limits)
{
    const auto mode_line = [](int i) {
        return "mode m" + std::to_string(i) + "\n  /a/ text\n";
    };
    // Modes without rules of their own build no matcher.
    const auto based_mode = [](int i) {
        // m0 holds the one rule and the other modes borrow it. With a rule in every mode, the
        // matcher limit tested below would be reached at 65 modes, long before the mode limit of
        // 128.
        return i == 0 ? std::string("mode m0\n  /a/ text\n")
                      : "mode m" + std::to_string(i) + " base m0\n";
    };
    EXPECT_EQ(compile_problem(repeated(128, based_mode)), "");
    EXPECT_EQ(compile_problem(repeated(129, based_mode)),
              "t.syntax:1: a language can have at most 128 modes");

    // A chain of base links: m0 -> m1 -> ... -> mN.
    const auto chain = [](int links) {
        // `links` base links need links + 1 modes, and the last mode has no base. chain(8)
        // therefore writes m0 to m8, and compiling m0 follows eight links, which equals
        // max_base_links.
        return repeated(links + 1, [&](int i) {
            return "mode m" + std::to_string(i) +
                   (i < links ? " base m" + std::to_string(i + 1) : std::string()) +
                   "\n  /a/ text\n";
        });
    };
    EXPECT_EQ(compile_problem(chain(8)), "");
    EXPECT_EQ(compile_problem(chain(9)),
              "t.syntax:1: `base` modes form a cycle or nest too deeply");

    // Fragments nested eight levels below a mode compile; nine do not.
    const auto fragments = [](int levels) {
        // Writes f0 to f(levels), each referring to the next, with the one real rule in the last.
        // For 8 levels that is nine fragments joined by eight references, and the mode enters at
        // f0.
        std::string text = repeated(levels, [&](int i) {
            return "fragment f" + std::to_string(i) + "\n  @f" + std::to_string(i + 1) + "\n";
        });
        return text + "fragment f" + std::to_string(levels) + "\n  /a/ text\nmode m\n  @f0\n";
    };
    EXPECT_EQ(compile_problem(fragments(8)), "");
    EXPECT_NE(compile_problem(fragments(9)).find("fragments nest too deeply"), std::string::npos);

    // 512 rules over several modes (fragments copied into each count), then one more.
    const std::string rules_text =
        "fragment four\n  /b/ text\n  /c/ text\n  /d/ text\n  /e/ text\n" + repeated(4, [](int i) {
            return "mode m" + std::to_string(i) + "\n" +
                   repeated(31, [](int) { return "  @four\n"; }) +
                   "  /f/ text\n  /g/ text\n  /h/ text\n  /i/ text\n";
        });
    EXPECT_EQ(compile_problem(rules_text), "");
    EXPECT_EQ(compile_problem(rules_text + "mode extra\n  /x/ text\n"),
              "t.syntax:150: too many expanded rules");
    const std::string one_mode =
        "mode m\n" + repeated(513, [](int i) { return "  /a" + std::to_string(i) + "/ text\n"; });
    EXPECT_EQ(compile_problem(one_mode), "t.syntax:514: too many expanded rules");

    // Matchers: one per mode, one per value state, and two for a rule with lead and ahead.
    EXPECT_EQ(compile_problem(repeated(64, mode_line)), "");
    EXPECT_EQ(compile_problem(repeated(65, mode_line)), "t.syntax:129: too many matchers");
    EXPECT_EQ(compile_problem(repeated(61, mode_line) +
                              "mode v\n  /a/ text if-value\n  /b/ text lead /x/ ahead /y/\n"),
              "t.syntax:125: too many matchers");
    EXPECT_EQ(compile_problem(repeated(60, mode_line) +
                              "mode v\n  /a/ text if-value\n  /b/ text lead /x/ ahead /y/\n"),
              "");
}

// Merges three levels and checks what is inherited. Line comments come through from base but its
// extensions do not. `keywords builtin replace nil` drops the builtin list of base, leaving
// keyword, then builtin, then the type list added by top. Mode `code` exists in both base and
// middle and stays one mode, with the rule of middle in front.
TEST(DefinitionCompile, ExtendsMerges)
{
    DefinitionsById registered;
    registered.emplace("base", parsed("base", "language base\n"
                                              "extensions b\n"
                                              "comment line //\n"
                                              "keywords builtin true\n"
                                              "keywords keyword if\n"
                                              "mode code\n  /[a-z]+/ word\n"));
    registered.emplace("middle", parsed("middle", "language middle\n"
                                                  "extends base\n"
                                                  "keywords builtin replace nil\n"
                                                  "mode code\n  /if/ keyword\n"
                                                  "mode extra\n  /x/ text\n"));
    const SyntaxDefinition top = parsed("top", "language top\nextends middle\n"
                                               "keywords type Int\n");
    const Result<SyntaxDefinition> merged = resolve_syntax_extends(top, registered, 0);
    ASSERT_TRUE(merged.ok());
    EXPECT_TRUE(merged->extensions.empty());
    EXPECT_EQ(merged->line_comments, (std::vector<std::string>{"//"}));
    ASSERT_EQ(merged->keyword_lists.size(), 3u);
    EXPECT_EQ(merged->keyword_lists[0].kind, "keyword");
    EXPECT_EQ(merged->keyword_lists[1].words, (std::vector<std::string>{"nil"}));
    EXPECT_EQ(merged->keyword_lists[2].kind, "type");
    ASSERT_EQ(merged->modes.size(), 2u);
    EXPECT_EQ(std::get<RuleDef>(merged->modes[0].items[0]).regex, "if");

    const Result<std::shared_ptr<const CompiledSyntax>> compiled =
        compile_syntax_modes(top, registered);
    ASSERT_TRUE(compiled.ok());
    // The replaced list has to be gone from the compiled map as well, not just from the merged
    // definition.
    EXPECT_EQ((*compiled)->keywords.count("true"), 0u);
    EXPECT_EQ((*compiled)->keywords.at("Int"), RuleKind::Type);

    // Five links compile; six do not.
    DefinitionsById chain;
    chain.emplace("d0", parsed("d0", "language d0\nmode m\n  /a/ text\n"));
    // d0 stands alone and each later definition extends the one before, so dN has N links.
    // Compiling d6 reaches d1 at depth 5, past max_extends_depth of 4. The problem names
    // d1.syntax, where the offending `extends` is written, rather than the definition being
    // compiled.
    for (int i = 1; i <= 6; ++i) {
        const std::string id = "d" + std::to_string(i);
        chain.emplace(id, parsed(id, "language " + id + "\nextends d" + std::to_string(i - 1)));
    }
    EXPECT_TRUE(compile_syntax_modes(chain.at("d5"), chain).ok());
    const auto six = compile_syntax_modes(chain.at("d6"), chain);
    ASSERT_FALSE(six.ok());
    EXPECT_EQ(definition_problem(six.failure()), "d1.syntax:2: `extends` nests too deeply");
    EXPECT_EQ(compile_problem("extends nowhere\nmode m\n  /a/ text"),
              "t.syntax:1: unknown runtime language `nowhere` in `extends`");
}

// With ignore-case, `If` and `if` fold to one key, so three listed words give two entries. The
// keyword list comes first and decides the kind of `if`; the later builtin list still contributes
// `nil`.
TEST(DefinitionCompile, KeywordsKeepTheFirstKind)
{
    const auto compiled = compile_syntax_modes(parsed("t", "ignore-case\n"
                                                           "keywords keyword If\n"
                                                           "keywords builtin if Nil\n"
                                                           "mode m\n  /[a-z]+/ word\n"),
                                               {});
    ASSERT_TRUE(compiled.ok());
    EXPECT_EQ((*compiled)->keywords.size(), 2u);
    EXPECT_EQ((*compiled)->keywords.at("if"), RuleKind::Keyword);
    EXPECT_EQ((*compiled)->keywords.at("nil"), RuleKind::Builtin);
}

// The numbers in `rules` are positions within the mode. Mode plain has no value conditions, so one
// matcher is built, stored under non_value, and value stays empty. Mode only-value has nothing to
// match outside the value state, so its non_value is empty. In mode mixed, rule 0 is
// `if-not-value` and drops out of the value matcher, while the unconditional rule 1 is in both.
TEST(DefinitionCompile, MatchersPerValueState)
{
    const auto compiled = compile_syntax_modes(parsed("t", "mode plain\n  /a/ text\n  /b/ text\n"
                                                           "mode only-value\n  /c/ text if-value\n"
                                                           "mode mixed\n  /d/ text if-not-value\n"
                                                           "  /e/ text\n"),
                                               {});
    ASSERT_TRUE(compiled.ok());
    const std::vector<ModeMatcherSet>& sets = (*compiled)->matchers;
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_FALSE(sets[0].value_dependent);
    EXPECT_EQ(sets[0].non_value->rules, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(sets[0].value.has_value());
    EXPECT_FALSE(sets[1].non_value.has_value());
    EXPECT_EQ(sets[1].value->rules, (std::vector<std::size_t>{0}));
    EXPECT_EQ(sets[2].non_value->rules, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(sets[2].value->rules, (std::vector<std::size_t>{1}));
}

} // namespace
} // namespace quorv::syntax
