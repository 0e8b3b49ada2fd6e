/*
 * Checks syntax_scan by compiling small inline definitions or the built-in ones, scanning a text
 * into a Recorder and comparing the coloured spans and line states it collected with expected
 * ones. Two tests go further and resume a second scan from each reported line state, which must
 * give exactly the tail of the full scan. A state is only an id for an interned mode stack, so
 * those tests resume with the same compiled syntax that produced it. The remaining tests each
 * exercise one part of the definition language, with texts chosen so that a wrong stack, extent or
 * budget changes the spans or states.
 */
#include "quorv-syntax/runtime/scanner.h"

#include "quorv-syntax/definition/parse.h"
#include "quorv-syntax/definition_error.h"
#include "quorv-syntax/runtime/builtin_definitions.h"

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace quorv::syntax {
namespace {

// Parses and compiles in two steps, each recorded as a test failure if it goes wrong. The result
// is then null rather than an abort, and spans_of turns that null into an empty list.
std::shared_ptr<const CompiledSyntax> compiled(std::string_view text)
{
    Result<SyntaxDefinition> def = parse_syntax_definition("t.syntax", text);
    EXPECT_TRUE(def.ok()) << (def.ok() ? "" : definition_problem(def.failure()));
    if (!def.ok())
        return nullptr;
    Result<std::shared_ptr<const CompiledSyntax>> out = compile_syntax_modes(*def, {});
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : definition_problem(out.failure()));
    return out.ok() ? std::move(out).value() : nullptr;
}

std::shared_ptr<const CompiledSyntax> builtin(std::string_view id)
{
    return compiled(builtin_definition_text(std::string(id) + ".syntax"));
}

// Inverts rule_kind_token_kind by trying the rule kinds in numeric order, so the lowest-numbered
// one wins if several map to the same token kind. Text is skipped, and a token kind that nothing
// else maps to reads as "?".
std::string_view kind_name(TokenKind kind)
{
    // The bound has to cover the numeric values of the rule kinds: a kind numbered 25 or higher
    // would not be found and would show as "?" in the expected lists.
    for (int i = 0; i < 25; ++i) {
        const auto rule = static_cast<RuleKind>(i);
        if (rule != RuleKind::Text && rule_kind_token_kind(rule) == kind)
            return rule_kind_name(rule);
    }
    return "?";
}

// A coloured piece of text with its kind spelled as in a definition. It owns copies, so a list of
// spans can outlive the scanned text.
struct Span {
    std::string text;
    std::string kind;

    friend bool operator==(const Span&, const Span&) = default;
    // Lets gtest print a differing span in the same form as the entries of the expected lists.
    friend std::ostream& operator<<(std::ostream& out, const Span& span)
    {
        return out << "{\"" << span.text << "\", \"" << span.kind << "\"}";
    }
};

// One line_state report. The offset counts from the start of the text given to that scan, so it
// can be used directly to cut out the rest of the text for a resumed run.
struct LineState {
    std::size_t offset;
    std::uint32_t state;
    bool inside;
};

// Stores what a scan reports. It keeps only a view of the text, which must outlive the scan.
// run_embedded is not overridden, so an embedded language counts as unknown and its region stays
// in the region kind.
class Recorder : public ScanSink {
public:
    explicit Recorder(std::string_view text)
        : m_text(text)
    {
    }

    void range(std::size_t start, std::size_t end, TokenKind kind) override
    {
        // Ranges must come in text order without overlap, though they may touch: after [0, 2) the
        // next may start at 2 but not at 1. This is checked for every test that uses a Recorder.
        EXPECT_LE(last_end, start);
        last_end = end;
        spans.push_back(
            {std::string(m_text.substr(start, end - start)), std::string(kind_name(kind))});
        // Filled in step with spans, so entry i of both lists describes the same range. The resume
        // tests count offsets here and use the count as an index into spans.
        ranges.emplace_back(start, end);
    }
    bool line_state(std::size_t offset, std::uint32_t state, bool inside) override
    {
        states.push_back({offset, state, inside});
        return stop_after == 0 || states.size() < stop_after;
    }

    std::vector<Span> spans;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<LineState> states;
    std::size_t last_end = 0;
    std::size_t stop_after = 0;

private:
    std::string_view m_text;
};

// Looks under QUORV_SOURCE_DIR, or under the working directory when that is unset. A file that
// cannot be opened gives an empty string rather than an error.
std::string read_testdata(std::string_view name)
{
    const char* root = std::getenv("QUORV_SOURCE_DIR");
    std::ifstream in(std::string(root != nullptr ? root : ".") + "/quorv-syntax/testdata/" +
                     std::string(name));
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Scans from the start of a document, with no resume state, and drops the line states.
std::vector<Span> scan(const CompiledSyntax& syntax, std::string_view text)
{
    Recorder recorder(text);
    syntax_scan(syntax, text, std::nullopt, recorder);
    return recorder.spans;
}

std::vector<Span> spans_of(std::string_view definition, std::string_view text)
{
    const std::shared_ptr<const CompiledSyntax> syntax = compiled(definition);
    return syntax ? scan(*syntax, text) : std::vector<Span>{};
}

TEST(DefinitionScanner, CangjieDocument)
{
    const std::shared_ptr<const CompiledSyntax> cangjie = builtin("cangjie");
    ASSERT_NE(cangjie, nullptr);
    const std::string text = read_testdata("sample.cj");
    // A missing sample reads as empty, so this stops with a clear cause instead of a long list of
    // differing spans.
    ASSERT_FALSE(text.empty());
    const std::vector<Span> expected = {
        {"// Entry point", "comment"},
        {"package", "keyword"},
        {"import", "keyword"},
        {"@Derive", "decorator"},
        {"Equatable", "type"},
        {"public", "keyword"},
        {"class", "keyword"},
        {"Point", "type"},
        {"Hashable", "type"},
        {"let", "keyword"},
        {"Int64", "builtin"},
        {"0x1F_u8", "number"},
        {"func", "keyword"},
        {"area", "function"},
        {"Float64", "builtin"},
        {"return", "keyword"},
        {"3.5e2f64", "number"},
        {"main", "keyword"},
        {"Int64", "builtin"},
        {"let", "keyword"},
        {"\"sum ", "string"},
        {"${", "interpolation"},
        {"1", "number"},
        {"}", "interpolation"},
        {" ", "string"},
        {"\\n", "escape"},
        {"\"", "string"},
        {"'c'", "string"},
        {"let", "keyword"},
        {"##\"a \"# b\"##", "string"},
        {"b'x'", "string"},
        {"/* outer /* inner */ still */", "comment"},
        {"let", "keyword"},
        {"\"\"\"", "string"},
        {"        total: ", "string"},
        {"${", "interpolation"},
        {"count", "function"},
        {"1", "number"},
        {"}", "interpolation"},
        {"        \"\"\"", "string"},
        {"println", "function"},
        {"r'a'", "string"},
        {"r'\\u{41}'", "string"},
        {"0b1010", "number"},
        {"1_000.5", "number"},
        {"Point", "type"},
        {"1", "number"},
    };
    EXPECT_EQ(scan(*cangjie, text), expected);
}

TEST(DefinitionScanner, IgnoreDocument)
{
    const std::shared_ptr<const CompiledSyntax> ignore = builtin("ignore");
    ASSERT_NE(ignore, nullptr);
    // Patterns, negations and variables stay plain; only whole-line comments are coloured.
    const std::vector<Span> expected = {{"# Build output", "comment"},
                                        {"# indented comment", "comment"}};
    // No separate check for an empty file is needed here, since the expected list is not empty and
    // a missing sample would fail the comparison.
    EXPECT_EQ(scan(*ignore, read_testdata("sample.gitignore")), expected);
}

TEST(DefinitionScanner, ResumingFromAnyLineStateGivesTheSameSpans)
{
    const std::shared_ptr<const CompiledSyntax> cangjie = builtin("cangjie");
    ASSERT_NE(cangjie, nullptr);
    const std::string text = read_testdata("sample.cj");
    Recorder full(text);
    syntax_scan(*cangjie, text, std::nullopt, full);
    // One state per line feed, because every line but the first reports one.
    ASSERT_EQ(full.states.size(),
              static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    // The lines of the triple-quoted string start inside a string.
    EXPECT_TRUE(full.states[15].inside);
    // Entry i belongs to line i + 2, counting lines from 1, as the first line has no state. So
    // this looks at the second line, and entry 15 at the seventeenth.
    EXPECT_FALSE(full.states[0].inside);
    for (const LineState& state : full.states) {
        SCOPED_TRACE(state.offset);
        // The resumed scan sees only the rest of the text, and its offsets count from there. That
        // is why the spans are compared by text and kind, not by position.
        const std::string_view rest = std::string_view(text).substr(state.offset);
        Recorder resumed(rest);
        syntax_scan(*cangjie, rest, state.state, resumed);
        // Ranges are in text order, so the number that start before this line is also the index of
        // the first span expected from the resumed scan. This relies on no range running across a
        // line start, as such a range would be counted as earlier.
        const std::size_t first_ranges_after = static_cast<std::size_t>(
            std::count_if(full.ranges.begin(), full.ranges.end(),
                          [&](const auto& r) { return r.first < state.offset; }));
        const std::vector<Span> expected(
            full.spans.begin() + static_cast<std::ptrdiff_t>(first_ranges_after), full.spans.end());
        EXPECT_EQ(resumed.spans, expected);
    }
}

// All cases share one definition. A fresh scan begins in head, whose single rule colours one run
// of letters as a comment and pops, so the texts open with a throwaway x or z before the code mode
// takes over.
TEST(DefinitionScanner, ModeStackRules)
{
    // first-line, stack limit, open/close, eol-pop and next-line.
    const std::string_view definition = "first-line head\n"
                                        "mode code\n"
                                        "  /\\(/ keyword push nest\n"
                                        "  /e/ string push eol\n"
                                        "  /n/ number push code next-line\n"
                                        "  /[a-z]/ word\n"
                                        "mode head\n"
                                        "  /[a-z]+/ comment pop\n"
                                        "mode nest\n"
                                        "  /\\(/ keyword push nest\n"
                                        "  /\\[/ builtin open\n"
                                        "  /\\]/ builtin close\n"
                                        "  /\\)/ keyword pop\n"
                                        "  /x/ type\n"
                                        "mode eol kind string eol-pop\n"
                                        "  /e/ string push eol\n";
    const std::shared_ptr<const CompiledSyntax> syntax = compiled(definition);
    ASSERT_NE(syntax, nullptr);

    // The first-line mode is entered only at the very start, not when resuming at state 0.
    EXPECT_EQ(scan(*syntax, "ab"), (std::vector<Span>{{"ab", "comment"}}));
    // State 0 is the stack with only the bottom frame, which is not the same as having no state.
    // In the code mode a and b match nothing but the word rule, which leaves them plain.
    Recorder resumed("ab");
    syntax_scan(*syntax, "ab", 0, resumed);
    EXPECT_TRUE(resumed.spans.empty());

    // Seventeen opening parentheses: the last push is ignored but its token is emitted, so
    // sixteen closers leave the stack and the text after them is in the bottom mode.
    const std::string deep = "x" + std::string(17, '(') + "x" + std::string(16, ')') + "x";
    const std::vector<Span> deep_spans = scan(*syntax, deep);
    ASSERT_FALSE(deep_spans.empty());
    EXPECT_EQ(deep_spans.front(), (Span{"x", "comment"}));
    EXPECT_EQ(std::count(deep_spans.begin(), deep_spans.end(), Span{"(", "keyword"}), 17);
    // The last x tells the modes apart: it would be a type if a nest mode were still on the stack,
    // but is plain in code. Had the seventeenth push counted, sixteen closers would leave one nest
    // and the final span would be that x.
    EXPECT_EQ(deep_spans.back(), (Span{")", "keyword"}));

    // A close after two opens only lowers the count; a close with none pops the mode.
    EXPECT_EQ(scan(*syntax, "z([[]]x]x"), (std::vector<Span>{{"z", "comment"},
                                                             {"(", "keyword"},
                                                             {"[", "builtin"},
                                                             {"[", "builtin"},
                                                             {"]", "builtin"},
                                                             {"]", "builtin"},
                                                             {"x", "type"},
                                                             {"]", "builtin"}}));

    // eol-pop modes nested three deep all leave at the line end.
    Recorder eol("z eee\nb");
    syntax_scan(*syntax, "z eee\nb", std::nullopt, eol);
    ASSERT_EQ(eol.states.size(), 1u);
    // Popping only the innermost mode would leave two eol frames and thus a nonzero id, so 0
    // proves that the whole run was popped.
    EXPECT_EQ(eol.states[0].state, 0u);
    // The mode's string kind must not carry over to the next line once the mode is gone.
    EXPECT_FALSE(eol.states[0].inside);

    // A next-line push takes effect on the following line only.
    Recorder next("z n\nb");
    syntax_scan(*syntax, "z n\nb", std::nullopt, next);
    ASSERT_EQ(next.states.size(), 1u);
    // The pushed mode is code again, so the spans look the same with or without the push. Only the
    // state id shows the extra frame.
    EXPECT_NE(next.states[0].state, 0u);
}

TEST(DefinitionScanner, EmbeddedFenceNeedsAsLongAClosingRun)
{
    const std::string_view definition = "mode doc\n"
                                        "  /```+[a-z]*/ tag embed-info delim-run delim-line\n"
                                        "  /[a-z]+/ word\n";
    // The opening run has four backticks, so the line with three is ordinary content of the region
    // and the line with five closes it.
    const std::string text = "````nothing\n```\nbody\n`````\nafter";
    // The Recorder knows no embedded languages, so the region comes back as a single range, from
    // the line after the opening fence up to the start of the closing one, line feeds included.
    const std::vector<Span> spans = spans_of(definition, text);
    // The unknown language leaves the region in the opening rule's kind; the closing fence
    // is a tag token and the text after it is plain again.
    EXPECT_EQ(spans, (std::vector<Span>{
                         {"````nothing", "tag"}, {"```\nbody\n", "tag"}, {"`````", "tag"}}));

    // Once a region has been left in a string kind, the lines inside it start inside a
    // string; the line after the closing fence does not.
    const std::string_view string_region =
        "mode doc\n"
        "  /```+[a-z]*/ string embed-info delim-run delim-line\n";
    Recorder literal(text);
    syntax_scan(*compiled(string_region), text, std::nullopt, literal);
    // Four line feeds give four states. Entry 0 is the first line of the region, before any of it
    // has been emitted, so it does not yet count as inside a string. Entries 1 and 2 are "body"
    // and the closing fence, and entry 3 is "after".
    ASSERT_EQ(literal.states.size(), 4u);
    EXPECT_FALSE(literal.states[0].inside);
    EXPECT_TRUE(literal.states[1].inside);
    EXPECT_TRUE(literal.states[2].inside);
    EXPECT_FALSE(literal.states[3].inside);
}

// Each case has a second rule, or a blank, that would show up in the spans if the token were one
// character too long or too short.
TEST(DefinitionScanner, TokenExtents)
{
    // The pattern matches both characters, but "ahead 1" gives the last one back, so ")" is
    // scanned again and becomes a number.
    EXPECT_EQ(spans_of("mode m\n  /\\$[^a-z]/ keyword ahead 1\n  /[^a-z$]/ number\n", "$)"),
              (std::vector<Span>{{"$", "keyword"}, {")", "number"}}));
    // The text matched by "lead" must precede the token but is not coloured: a and b stay plain
    // even though the second rule would make them numbers.
    EXPECT_EQ(spans_of("mode m\n  /x/ keyword lead /[ab]+/\n  /[ab]/ number\n", "abx"),
              (std::vector<Span>{{"x", "keyword"}}));
    // Here "ahead" takes a pattern: c has to follow, but stays outside the token and is left for
    // the next rule.
    EXPECT_EQ(spans_of("mode m\n  /ab*/ keyword ahead /c/\n  /c/ number\n", "abbc"),
              (std::vector<Span>{{"abb", "keyword"}, {"c", "number"}}));
    // The match begins at the blanks, while the token begins at the "#".
    EXPECT_EQ(spans_of("mode m\n  /[ ]*#.*/ comment lead-space\n", "  # x"),
              (std::vector<Span>{{"# x", "comment"}}));
    // Value state: the division rule only applies after a value.
    const std::string_view values = "mode m\n"
                                    "  /[0-9]+/ number\n"
                                    "  /\\/[^\\/]*\\// string if-not-value\n"
                                    "  /\\// keyword if-value\n"
                                    "  /[ ]+/ skip\n";
    // The blank rule is a skip and keeps the value state, so the slashes after "4 " and "2 " are
    // both divisions. That leaves "re/", where the last slash follows no value and has no closing
    // partner, so neither slash rule applies and it stays plain.
    EXPECT_EQ(
        spans_of(values, "4 / 2 /re/"),
        (std::vector<Span>{{"4", "number"}, {"/", "keyword"}, {"2", "number"}, {"/", "keyword"}}));
    // At the start of the text there is no value yet, so the same slash opens a string.
    EXPECT_EQ(spans_of(values, "/re/ 4"), (std::vector<Span>{{"/re/", "string"}, {"4", "number"}}));
}

TEST(DefinitionScanner, RolesDecideUnresolvedWords)
{
    // In the text below, "area" satisfies both "before (" and "after func" and becomes a function
    // because that role is listed first; "go" satisfies only the latter. "x" meets no role and
    // stays plain. "42" is no keyword and meets no role either, so it takes the "else" kind.
    const std::string_view definition = "keywords keyword func\n"
                                        "role word capitalized -> type\n"
                                        "role word before ( -> function\n"
                                        "role word after func -> decorator\n"
                                        "mode m\n"
                                        "  /[A-Za-z]+/ word\n"
                                        "  /[ ]+/ skip\n"
                                        "  /[0-9]+/ word else number\n";
    // The first role that holds wins; an all-capitals word stays an unresolved word.
    EXPECT_EQ(spans_of(definition, "func area (x) MAX Point 42 func go"),
              (std::vector<Span>{{"func", "keyword"},
                                 {"area", "function"},
                                 {"Point", "type"},
                                 {"42", "number"},
                                 {"func", "keyword"},
                                 {"go", "decorator"}}));
}

TEST(DefinitionScanner, StepBudgetLeavesTheRestOfALinePlain)
{
    // With no b in the texts the first rule always fails, but only after walking the remaining run
    // of a. Ten of them cost about 55 steps in all, far below the budget. For 3000 the walks add
    // up to about 4.5 million against 64 * 3002 + 4096 = 196224, so the c ending that line stays
    // plain. The c on the next line is coloured again because the budget is per line.
    const std::string_view definition = "mode m\n  /a*b/ string\n  /c/ keyword\n";
    EXPECT_EQ(spans_of(definition, "c" + std::string(10, 'a') + "c"),
              (std::vector<Span>{{"c", "keyword"}, {"c", "keyword"}}));
    // Each position walks to the line end before giving up, so a long line runs out.
    EXPECT_EQ(spans_of(definition, "c" + std::string(3000, 'a') + "c\nc"),
              (std::vector<Span>{{"c", "keyword"}, {"c", "keyword"}}));
}

TEST(DefinitionScanner, InternedStacksRunOutQuietly)
{
    // Every line leaves a different depth of open counts, so each needs a new stack id.
    const std::string_view definition = "mode m\n  /\\[/ keyword open\n  /x/ number\n";
    const std::shared_ptr<const CompiledSyntax> syntax = compiled(definition);
    ASSERT_NE(syntax, nullptr);
    std::string text;
    // Nothing closes the brackets, so the open counts at the line starts run from 1 to 4100. None
    // of these stacks is state 0, so each needs its own entry, four more than stack_limit allows.
    for (int i = 0; i < 4100; ++i)
        text += "[\n";
    text += "x";
    Recorder recorder(text);
    syntax_scan(*syntax, text, std::nullopt, recorder);
    // Once the limit is reached, later lines report no state, but the scan goes on and still
    // colours the x on the last line.
    EXPECT_EQ(recorder.states.size(), ScannerCache::stack_limit);
    EXPECT_EQ(recorder.spans.back(), (Span{"x", "number"}));
}

TEST(DefinitionScanner, RandomTextsScanConsistently)
{
    // Bytes that open and close the built-ins' modes, blanks, line feeds, a multi-byte
    // character and bytes that are not valid UTF-8.
    static constexpr std::string_view pieces[] = {
        "\"", "'",  "\"\"\"", "#",   "##\"", "${",    "{",    "}",    "/*",    "*/",
        "//", "\\", "r'",     "b\"", "x",    "Int64", "func", "0x1F", "1.5e3", " ",
        "\t", "\n", "\n",     "é",   "\xff", "\xc3",  "@a",   "`"};
    // A fixed seed, with plain remainders instead of a library distribution, gives the same texts
    // on every platform, so a failure can be repeated.
    std::mt19937 random(42);
    for (std::string_view id : {"cangjie", "ignore"}) {
        const std::shared_ptr<const CompiledSyntax> syntax = builtin(id);
        ASSERT_NE(syntax, nullptr);
        for (int round = 0; round < 200; ++round) {
            std::string text;
            // Zero to 79 pieces, so empty texts occur too. The line feed is listed twice among the
            // pieces to get more lines, and with them more states to resume from.
            for (int i = static_cast<int>(random() % 80); i > 0; --i)
                text += pieces[random() % std::size(pieces)];
            SCOPED_TRACE(std::string(id) + ": " + text);
            Recorder full(text);
            syntax_scan(*syntax, text, std::nullopt, full);
            // A range must not be empty or pass the end of the text. Their order is already
            // checked by the Recorder.
            for (const auto& [start, end] : full.ranges) {
                ASSERT_LT(start, end);
                ASSERT_LE(end, text.size());
            }
            // Same property as in the sample document test, now also for lines that start within
            // unclosed strings, comments and interpolations.
            for (const LineState& state : full.states) {
                const std::string_view rest = std::string_view(text).substr(state.offset);
                Recorder resumed(rest);
                syntax_scan(*syntax, rest, state.state, resumed);
                const auto first =
                    std::count_if(full.ranges.begin(), full.ranges.end(),
                                  [&](const auto& r) { return r.first < state.offset; });
                EXPECT_EQ(resumed.spans,
                          std::vector<Span>(full.spans.begin() + first, full.spans.end()));
            }
        }
    }
}

} // namespace
} // namespace quorv::syntax
