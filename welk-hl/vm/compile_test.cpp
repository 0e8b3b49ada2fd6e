/*
 * Tests the grammar compiler from hand-written bytes, then the class sets and word tables it
 * builds on. Most compile tests fill a HandRecord, compile it and inspect the resulting program,
 * or the failure text if the bytes are bad. One test goes further and highlights a line of text
 * with the compiled language. The word table tests skip the bytecode and go through table_of
 * straight to build_word_table.
 */
#include "welk-hl/language.h"
#include "welk-hl/testing/grammar.h"
#include "welk-hl/vm/program.h"

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// A record over a pool of its own, for hand-written bytecode.
struct HandRecord {
    std::vector<std::string_view> strings;
    std::vector<std::string_view> classes;
    Bytes patterns;
    Bytes shared;
    Bytes bytecode;
    std::vector<KeywordEntry> entries;
    std::vector<KeywordGroup> groups;
    std::unique_ptr<GrammarPool> pool;

    // Builds the pool from the members and compiles with state 0 as the initial state. The record
    // refers to the members, so they must be filled before the call, and the HandRecord has to
    // stay alive while the result is in use.
    quorv::Result<std::shared_ptr<const CompiledLanguage>> compile(std::string_view name = "hand")
    {
        pool = std::make_unique<GrammarPool>(strings, classes, patterns, shared);
        LanguageRecord record{name, {}, pool.get(), groups, {}, bytecode, 0};
        return compile_language(record);
    }
};

// A whole minimal state: no flags, no style actions, no groups, then two runs of 128 bytes that
// both map to code 12.
const Bytes all_code_12 = {0x00, 0x00, 0x00, 0x80, 0x0C, 0x80, 0x0C};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(WelkCompile, PatternRuleAndRunLengthStateDecode)
{
    HandRecord hand;
    // One rule and one state. The rule is kind 5, a pattern, with empty head flags and the offset
    // 34 12, low byte first. The offset is stored without being followed, so the pool needs no
    // pattern code.
    hand.bytecode = join({{0x01, 0x01, 0x05, 0x00, 0x34, 0x12}, all_code_12});
    auto compiled = hand.compile();
    ASSERT_TRUE(compiled.ok()) << compiled.failure().text();
    const HighlightProgram& p = (*compiled)->program();
    ASSERT_EQ(p.rule_order.size(), 1U);
    EXPECT_EQ(p.rule_order[0].kind, rule_op::pattern);
    EXPECT_EQ(p.pattern_rules[0].pattern, 0x1234);
    ASSERT_EQ(p.states.size(), 1U);
    EXPECT_TRUE(p.style_actions.empty());
    EXPECT_TRUE(p.rule_groups.empty());
    for (std::uint8_t code : p.states[0].dispatch)
        EXPECT_EQ(code, 12);
}

TEST(WelkCompile, SharedRuleTakesTheActionOfTheBytecode)
{
    HandRecord hand;
    hand.shared = {0x05, 0x00, 0x10, 0x00};
    // Kind 7 is a shared rule with an action: offset 0 into the shared bytes, then 06 03 01, push
    // 3 with return 1. The shared bytes hold the pattern rule itself, with offset 0x10.
    hand.bytecode = join({{0x01, 0x01, 0x07, 0x00, 0x00, 0x06, 0x03, 0x01}, all_code_12});
    auto compiled = hand.compile();
    ASSERT_TRUE(compiled.ok()) << compiled.failure().text();
    const PatternRule& rule = (*compiled)->program().pattern_rules.at(0);
    EXPECT_EQ(rule.pattern, 0x10);
    EXPECT_EQ(rule.head.action, (Action{action_kind::push, 3, 1}));
}

TEST(WelkCompile, ActionsDecodeFromOneTwoOrThreeBytes)
{
    const struct {
        Bytes bytes;
        Action action;
        std::size_t length;
    } cases[] = {
        {{0x05}, {5, 0, 255}, 1},       {{0x00}, {0, 0, 255}, 1},
        {{0x02, 0x09}, {2, 9, 255}, 2}, {{0x06, 0x03, 0x01}, {2, 3, 1}, 3},
        {{0x09, 0x04}, {9, 4, 255}, 2},
    };
    for (const auto& c : cases) {
        std::size_t cursor = 0;
        EXPECT_EQ(read_action(c.bytes, cursor), c.action);
        EXPECT_EQ(cursor, c.length);
    }
    std::size_t cursor = 0;
    // An explicit push needs three bytes and gets two, so nothing is returned.
    EXPECT_FALSE(read_action(Bytes{0x06, 0x01}, cursor).has_value());
}

TEST(WelkCompile, StateCopiesAnEarlierTableWithChanges)
{
    HandRecord hand;
    // The second state has no flags, style actions or groups. Its table starts with the zero that
    // selects copying, then base state 0 and two changes: 0x41 to 29 and 0x42 to 30. 'C' is not
    // listed and shows the copied code.
    hand.bytecode = join(
        {{0x00, 0x02}, all_code_12, {0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x41, 0x1D, 0x42, 0x1E}});
    auto compiled = hand.compile();
    ASSERT_TRUE(compiled.ok()) << compiled.failure().text();
    const ScanState& s = (*compiled)->program().states.at(1);
    EXPECT_EQ(s.dispatch['A'], 29);
    EXPECT_EQ(s.dispatch['B'], 30);
    EXPECT_EQ(s.dispatch['C'], 12);
}

TEST(WelkCompile, DefectsAreRejectedWithTheirOffset)
{
    const struct {
        const char* what;
        Bytes bytecode;
        const char* failure;
    } cases[] = {
        {"table passes 256", {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x0C, 0x02, 0x0C}, "passes 256"},
        {"too short", {0x00}, "shorter than 2"},
        {"truncated rule", {0x01, 0x01, 0x05, 0x00, 0x34}, "read past the end"},
        {"later state copied",
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00},
         "does not come earlier"},
        {"bytes after the states", join({{0x00, 0x01}, all_code_12, {0x00}}), "bytes after"},
        {"string index",
         {0x01, 0x01, 0x04, 0x00, 0x00, 0x01, 0x07, 0x00, 0x00, 0x00, 0x80, 0x0C, 0x80, 0x0C},
         "string index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandRecord hand;
        hand.bytecode = c.bytecode;
        auto compiled = hand.compile();
        ASSERT_FALSE(compiled.ok());
        // The cases match a part of the reason. The first table adds up to 255 + 2 = 257 bytes,
        // the state that copies state 1 is itself state 0, and string 7 is asked of an empty pool.
        EXPECT_NE(compiled.failure().text().find(c.failure), std::string::npos)
            << compiled.failure().text();
    }
}

TEST(WelkCompile, ReservedRuleKindsLeaveNoIndex)
{
    HandRecord hand;
    // Kind 8 is reserved and takes its head byte with it. The pattern rule after it is the second
    // in the bytes but gets number 0.
    hand.bytecode = join({{0x02, 0x01, 0x08, 0x00, 0x05, 0x00, 0x34, 0x12}, all_code_12});
    auto compiled = hand.compile();
    ASSERT_TRUE(compiled.ok()) << compiled.failure().text();
    const HighlightProgram& p = (*compiled)->program();
    ASSERT_EQ(p.rule_order.size(), 1U);
    EXPECT_EQ(p.rule_order[0].kind, rule_op::pattern);
}

// A record written byte by byte: a line comment, a keyword word rule and a string with styled
// escapes, dispatched by a run-length table.
TEST(WelkCompile, HandWrittenRecordHighlights)
{
    HandRecord hand;
    hand.strings = {"//"};
    hand.classes = {"az"};
    hand.entries = {{1, "if while"}};
    hand.groups = {{hand.entries, false}};
    // The last two rows are the dispatch runs, and their lengths add up to 256. 0x20 bytes of code
    // 2 cover the control characters, one byte of code 1 is the space, then '!' has 2 and the
    // quote 0x2F. Twelve more bytes lead to '/' with 0xA0, 0x31 bytes reach up to the backquote,
    // and 0x1A bytes of code 4 are 'a' to 'z'.
    hand.bytecode = {
        0x03, 0x01, 0x04, 0x00, 0x00, 0x01, 0x00, // comment, line form, "//"
        0x01, 0x00, 0x00, 0x00, 0x00,             // word of class 0, keyword group 0
        0x03, 0x00, 0x22, 0x05, 0x02,             // string '"', style 5, styled escapes
        0x10, 0x01,                               // state: word rule 1
        0x01, 0x0C, 0x00,                         // one style action
        0x01, 0x01, 0x00,                         // one group: rule 0
        0x20, 0x02, 0x01, 0x01, 0x01, 0x02, 0x01, 0x2F, 0x0C,
        0x02, 0x01, 0xA0, 0x31, 0x02, 0x1A, 0x04, 0x85, 0x02,
    };
    auto compiled = hand.compile("Hand");
    ASSERT_TRUE(compiled.ok()) << compiled.failure().text();
    EXPECT_EQ((*compiled)->name(), "hand");
    const std::string text = "if x \"a\\n\" // c";
    // The x is scanned as a word but is not in the keyword group, so it yields no span. Styles 6
    // and 7, for the escape and the comment, are not written in the record; the highlighter
    // supplies them.
    EXPECT_EQ(testing::describe(text, testing::styled_spans(**compiled, text)),
              "if=1 \"a=5 \\n=6 \"=5 // c=7");
}

TEST(WelkCompile, NameIsLoweredAndAliasesKept)
{
    const std::string_view aliases[] = {"H"};
    HandRecord hand;
    hand.bytecode = join({{0x00, 0x01}, all_code_12});
    // The pool is built here because HandRecord::compile passes no aliases.
    hand.pool =
        std::make_unique<GrammarPool>(hand.strings, hand.classes, hand.patterns, hand.shared);
    auto compiled = compile_language({"C", aliases, hand.pool.get(), {}, {}, hand.bytecode, 0});
    ASSERT_TRUE(compiled.ok());
    EXPECT_EQ((*compiled)->name(), "c");
    EXPECT_EQ((*compiled)->aliases(), std::vector<std::string>{"H"});
}

TEST(WelkClassSet, RangesGiveTheirBytes)
{
    const ClassSet az = class_set_from_ranges("az");
    EXPECT_TRUE(az.contains('a'));
    EXPECT_TRUE(az.contains('z'));
    EXPECT_FALSE(az.contains('A'));
    // Bytes are read in pairs of first and last. A pair in the wrong order adds nothing, and the
    // odd 'q' at the end of the last case is ignored.
    EXPECT_EQ(class_set_from_ranges("za"), ClassSet{});
    // The length is given because a string_view made from the literal alone would stop at the zero
    // byte.
    const ClassSet all = class_set_from_ranges(std::string_view("\x00\xff", 2));
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_TRUE(all.contains(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(class_set_from_ranges("azq"), az);
}

// The entries vector ends with this call. Later lookups still work because the table keeps the
// characters of its words in its own pool.
WordTable table_of(std::vector<KeywordEntry> entries, bool nocase = false)
{
    return build_word_table({entries, nocase});
}

std::string words(std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += "word" + std::to_string(i) + " ";
    return out;
}

TEST(WelkWordTable, SlotCountKeepsTheTableSparse)
{
    // The counts sit on both sides of each doubling. Thirteen words in 32 slots, about 41 percent,
    // are still accepted, while seven in 16 would be 44 percent and get 32.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {1, 16}, {6, 16}, {7, 32}, {13, 32}, {14, 64}};
    for (const auto& [count, slots] : cases) {
        const std::string list = words(count);
        EXPECT_EQ(table_of({{1, list}}).slots.size(), slots) << count << " words";
    }
}

TEST(WelkWordTable, LookupsFollowStylesCaseAndLimits)
{
    // The first three words appear under two styles, and the later entry wins, so they answer 1
    // and not 3. The pool still holds each word once, in order of first appearance.
    const WordTable t = table_of({{3, "true false null"}, {1, "true false null if while"}});
    EXPECT_EQ(word_table_lookup(t, "true"), 1);
    EXPECT_EQ(word_table_lookup(t, "null"), 1);
    EXPECT_EQ(word_table_lookup(t, "if"), 1);
    EXPECT_EQ(word_table_lookup(t, "iff"), 0);
    EXPECT_EQ(word_table_lookup(t, "If"), 0);
    // Has the first letter and the length of "while", so only comparing the characters can turn it
    // down.
    EXPECT_EQ(word_table_lookup(t, "whilf"), 0);
    EXPECT_EQ(word_table_lookup(t, ""), 0);
    EXPECT_EQ(t.pool, "truefalsenullifwhile");

    const WordTable folded = table_of({{1, "Begin"}}, true);
    EXPECT_EQ(folded.pool, "begin");
    EXPECT_EQ(word_table_lookup(folded, "BEGIN"), 1);
    EXPECT_EQ(word_table_lookup(folded, "begin"), 1);
    // Bit 5 stands for words of five letters. With case folded it is set under both spellings of
    // the first letter, though the pool holds the lower-case word alone.
    EXPECT_NE(folded.first_byte_lengths['B'] & (1U << 5), 0U);
    EXPECT_NE(folded.first_byte_lengths['b'] & (1U << 5), 0U);

    // Styles 0 and 17 contribute no words, and a table without words has no slots at all.
    const WordTable disabled = table_of({{0, "a b"}, {17, "c"}});
    EXPECT_TRUE(disabled.slots.empty());
    EXPECT_EQ(word_table_lookup(disabled, "a"), 0);

    const std::string long_word(300, 'x');
    const WordTable longer = table_of({{1, long_word + " ok"}});
    // The word of 300 characters is left out, so the longest one kept is "ok".
    EXPECT_EQ(longer.max_length, 2U);
    EXPECT_EQ(word_table_lookup(longer, long_word), 0);
    const std::string word_of_40(40, 'y');
    const WordTable forty = table_of({{2, word_of_40}});
    // A length of 40 has no bit of its own and is recorded as bit 0, yet the word is still found.
    EXPECT_EQ(forty.first_byte_lengths['y'], 1U);
    EXPECT_EQ(word_table_lookup(forty, word_of_40), 2);
}

} // namespace
} // namespace welk::hl
