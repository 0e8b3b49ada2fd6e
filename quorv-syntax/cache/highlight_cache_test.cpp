/*
 * Checks the line cache from its parts up to whole documents: state ids and block splicing, then
 * texts that are highlighted, edited and highlighted again, and the per-language steps that turn
 * engine spans into tokens. Document tests share one path: build a StringText, make a highlighter,
 * call advance_to_line and compare what is cached. After an edit, cache_invalidate_from_line comes
 * first with the old and new line numbers, and the advance then runs over a new StringText. Many
 * expected numbers follow from the limits of 128 lines per block, 256 lines of back-off and 10,000
 * characters per line.
 */
#include "quorv-syntax/cache/highlight_cache.h"

#include "quorv-syntax/cache/advance.h"
#include "quorv-syntax/cache/line_run.h"
#include "quorv-syntax/cache/span_post.h"
#include "quorv-syntax/cache/token_writer.h"
#include "quorv-syntax/language.h"

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::syntax {
namespace {

const LanguageDef& c_language()
{
    const LanguageDef* language = syntax_builtin_language_by_id("c");
    EXPECT_NE(language, nullptr);
    return *language;
}

LineState state_with_mode(std::uint8_t mode)
{
    LineState state;
    state.resume.mode = mode;
    return state;
}

/// A block of `lines` lines with one token each and a distinct stored state per line.
TokenBlock numbered_block(std::uint64_t first, std::size_t lines)
{
    TokenBlock block;
    block.first_line = first;
    for (std::size_t i = 0; i < lines; ++i) {
        block.line_starts.push_back(static_cast<std::uint32_t>(block.tokens.size()));
        // One token per line makes a line's entry equal to its offset in the block, which the
        // merge test relies on. The kind runs from 1 to 20, so it is never 0.
        block.tokens.push_back({0, 1, 0, static_cast<std::uint8_t>(i % 20 + 1)});
        block.state_ids.push_back(
            intern_state(block, state_with_mode(static_cast<std::uint8_t>(i % 200))));
    }
    return block;
}

// Each line closes what it opens: no string or comment runs on into the next, so the state at a
// line start does not depend on the lines above. The final line break adds an empty line, so
// c_lines(1000) makes 1,001 lines in a StringText.
std::string c_lines(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += i % 4 == 0 ? "int f" + std::to_string(i) + "(void) { return 1; } // done\n"
                           : "    x = \"s\" + " + std::to_string(i) + ";\n";
    return text;
}

std::vector<HighlightToken> paint(const DocumentHighlighter& highlighter, std::uint64_t line)
{
    std::vector<HighlightToken> out;
    EXPECT_TRUE(line_tokens_paint(highlighter, line, out)) << "line " << line;
    return out;
}

TEST(HighlightTokens, EngineStylesMapToKinds)
{
    const std::vector<std::pair<std::uint8_t, TokenKind>> cases{
        {0, TokenKind::None},    {1, TokenKind::Keyword},  {2, TokenKind::Type},
        {3, TokenKind::Builtin}, {9, TokenKind::Variable}, {11, TokenKind::None},
        {12, TokenKind::None},   {13, TokenKind::Heading}, {16, TokenKind::Deleted},
        {17, TokenKind::None},
    };
    for (auto [style, kind] : cases) {
        SCOPED_TRACE(style);
        EXPECT_EQ(kind_for_style(style), kind);
    }
    EXPECT_EQ(kind_for_style_lang("objective-c", "@interface", 1), TokenKind::Decorator);
    EXPECT_EQ(kind_for_style_lang("c", "@interface", 1), TokenKind::Keyword);
    EXPECT_EQ(kind_for_style_lang("objective-cpp", "size_t", 2), TokenKind::Builtin);
    EXPECT_EQ(kind_for_style_lang("cpp", "size_t", 2), TokenKind::Type);
}

TEST(TokenBlock, InterningSharesRecentStatesAndStopsWhenFull)
{
    TokenBlock block;
    EXPECT_EQ(intern_state(block, LineState{}), default_state_id);
    EXPECT_TRUE(block.states.empty());
    EXPECT_EQ(intern_state(block, state_with_mode(1)), 0);
    EXPECT_EQ(intern_state(block, state_with_mode(2)), 1);
    EXPECT_EQ(intern_state(block, state_with_mode(1)), 0);
    // Modes 10 to 17 take ids 2 to 9 and push the first two states out of the newest eight.
    for (int i = 0; i < 8; ++i)
        intern_state(block, state_with_mode(static_cast<std::uint8_t>(10 + i)));
    // Beyond the eight newest entries an equal state is stored again.
    EXPECT_EQ(intern_state(block, state_with_mode(1)), 10);

    // Fills the table to 65,534 entries, where the next index would collide with default_state_id.
    // The newest entries all have mode 7, so mode 99 would need an entry of its own.
    block.states.resize(default_state_id, state_with_mode(7));
    EXPECT_EQ(intern_state(block, state_with_mode(99)), no_state_id);
    EXPECT_EQ(block.states.size(), default_state_id);
}

TEST(TokenBlock, MergeAndSpliceKeepBlocksWithin128Lines)
{
    std::vector<TokenBlock> blocks;
    blocks_push_merge(blocks, numbered_block(0, 100));
    // 100 + 28 lines are exactly 128 and merge; with 29 lines in the second part, as below, the
    // sum is 129 and two blocks stay.
    blocks_push_merge(blocks, numbered_block(100, 28));
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_EQ(blocks[0].line_count(), 128U);
    EXPECT_EQ(blocks[0].line_starts[127], 127U);
    EXPECT_EQ(blocks[0].states[blocks[0].state_ids[110]], state_with_mode(10));

    blocks.clear();
    blocks_push_merge(blocks, numbered_block(0, 100));
    blocks_push_merge(blocks, numbered_block(100, 29));
    EXPECT_EQ(blocks.size(), 2U);

    LineCache cache;
    // With a and b both 0 nothing is replaced, so this is a pure insertion. The block is longer
    // than the limit and gets cut into 128, 128 and 44 lines.
    linecache_splice(cache, 0, 0, numbered_block(0, 300));
    ASSERT_EQ(cache.blocks.size(), 3U);
    EXPECT_EQ(cache.blocks[0].line_count(), 128U);
    EXPECT_EQ(cache.blocks[1].line_count(), 128U);
    EXPECT_EQ(cache.blocks[2].line_count(), 44U);
    EXPECT_EQ(cache.blocks[2].first_line, 256U);
    // A slice re-interns its states into its own table.
    EXPECT_EQ(cache.blocks[1].states[cache.blocks[1].state_ids[0]], state_with_mode(128));
}

TEST(HighlightCache, ReadModesFilterByKindAndFlags)
{
    TokenBlock block;
    block.line_starts = {0 | starts_inside_bit};
    block.tokens = {{0, 2, 0, 0},
                    {2, 4, token_not_code, 0},
                    {4, 6, token_literal, static_cast<std::uint8_t>(TokenKind::Comment)},
                    {6, 8, 0, static_cast<std::uint8_t>(TokenKind::Keyword)}};
    block.state_ids = {default_state_id};
    HighlightCache cache;
    cache.main.hl_end = 1;
    cache.main.blocks.push_back(block);

    std::vector<HighlightToken> out;
    EXPECT_EQ(cache_line_tokens(cache, 0, out, TokenReadMode::Paint), true);
    EXPECT_EQ(
        out, (std::vector<HighlightToken>{{4, 6, TokenKind::Comment}, {6, 8, TokenKind::Keyword}}));
    out.clear();
    cache_line_tokens(cache, 0, out, TokenReadMode::Words);
    EXPECT_EQ(out, (std::vector<HighlightToken>{{2, 4, TokenKind::String},
                                                {4, 6, TokenKind::Comment},
                                                {6, 8, TokenKind::Keyword}}));
    out.clear();
    cache_line_tokens(cache, 0, out, TokenReadMode::Literals);
    EXPECT_EQ(out, (std::vector<HighlightToken>{{4, 6, TokenKind::String}}));
    out.clear();
    EXPECT_EQ(cache_line_tokens(cache, 1, out, TokenReadMode::Paint), std::nullopt);

    const std::vector<std::uint64_t> code{0, 7};
    const std::vector<std::uint64_t> comment{4, 5};
    EXPECT_TRUE(line_literal_test(cache, 0, code, comment));
    EXPECT_FALSE(line_literal_test(cache, 0, comment, {}));
    EXPECT_FALSE(line_literal_test(cache, 0, {}, code));
    EXPECT_FALSE(line_literal_test(cache, 1, {}, {}));
}

TEST(HighlightCache, BlockCommentMarksTheLinesItCrossesAndReachesAcrossBatches)
{
    const std::string text = "int a;\n"
                             "int b;\n"
                             "int c; /* open\n"
                             "inside\n"
                             "still\n"
                             "end */ int d;\n"
                             "int e;\n";
    StringText lines(text);
    DocumentHighlighter highlighter = new_document_highlighter(c_language());
    ASSERT_TRUE(highlighter.cache);
    advance_to_line(highlighter, lines, 6);

    std::vector<HighlightToken> out;
    std::vector<bool> inside;
    for (std::uint64_t line = 0; line < 7; ++line)
        inside.push_back(*cache_line_tokens(*highlighter.cache, line, out, TokenReadMode::Paint));
    EXPECT_EQ(inside, (std::vector<bool>{false, false, false, true, true, true, false}));
    EXPECT_EQ(paint(highlighter, 4), (std::vector<HighlightToken>{{0, 5, TokenKind::Comment}}));
    const auto end_line = paint(highlighter, 5);
    ASSERT_GE(end_line.size(), 2U);
    EXPECT_EQ(end_line[0], (HighlightToken{0, 6, TokenKind::Comment}));
    EXPECT_EQ(end_line[1].kind, TokenKind::Type);
}

TEST(LineRun, OmittedLineBreaksTheStateChainAndStopLineBoundsTheBlock)
{
    LineBatch batch;
    batch_push_line(batch, "/* open", true, no_line_limit);
    batch_push_line(batch, "more", true, no_line_limit);
    // Puts a line into the batch without its text. It still counts as a line, so the numbers of
    // the lines after it stay right.
    batch_push_line(batch, std::nullopt, true, no_line_limit);
    batch_push_line(batch, "int x;", true, no_line_limit);
    batch_push_line(batch, "int y;", false, no_line_limit);
    LineCache cache;
    highlight_lines(cache, c_language(), batch, LineState{}, 5);
    EXPECT_EQ(cache.hl_end, 5U);
    HighlightCache whole;
    whole.main = cache;
    std::vector<HighlightToken> out;
    cache_line_tokens(whole, 3, out, TokenReadMode::Paint);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], (HighlightToken{0, 3, TokenKind::Type}));
    EXPECT_EQ(state_at_line(cache, 3), LineState{});

    LineCache shorter;
    highlight_lines(shorter, c_language(), batch, LineState{}, 2);
    EXPECT_EQ(shorter.hl_end, 2U);
    ASSERT_EQ(shorter.blocks.size(), 1U);
    EXPECT_EQ(shorter.blocks[0].line_count(), 2U);
}

TEST(LineBatch, BudgetAndLineLengthLimits)
{
    LineBatch batch;
    // The line break counts: "abc" needs 4 bytes, exactly the budget. "de" would bring the total
    // to 7, above 6, and a refused line leaves the batch as it was.
    EXPECT_TRUE(batch_push_line(batch, "abc", true, 4));
    EXPECT_FALSE(batch_push_line(batch, "de", true, 6));
    EXPECT_EQ(batch.text, "abc\n");
    EXPECT_EQ(batch.lines.size(), 1U);

    EXPECT_FALSE(line_is_highlightable(std::string(10'001, 'a')));
    EXPECT_TRUE(line_is_highlightable(std::string(10'000, 'a')));
    // Each of these characters takes 3 bytes in UTF-8, so 10,000 of them are 30,000 bytes and
    // still pass: the limit counts characters.
    std::string wide;
    for (int i = 0; i < 10'000; ++i)
        wide += "\xe2\x82\xac";
    EXPECT_TRUE(line_is_highlightable(wide));
    EXPECT_FALSE(line_is_highlightable(wide + "\xe2\x82\xac"));
    EXPECT_FALSE(line_is_highlightable(std::string(40'009, '\x80')));
}

TEST(HighlightCache, EditKeepsLaterLinesRenumberedUntilStatesMeet)
{
    std::string text = c_lines(1000);
    StringText before(text);
    DocumentHighlighter highlighter = new_document_highlighter(c_language());
    advance_to_line(highlighter, before, 999);
    const auto line_900 = paint(highlighter, 900);
    HighlightCache& cache = *highlighter.cache;
    EXPECT_EQ(cache.main.hl_end, 1001U); // the text ends in a newline

    // Insert three lines after line 500.
    const std::size_t at = StringText(text).line_start_byte(501);
    text.insert(at, "int p;\nint q;\nint r;\n");
    cache_invalidate_from_line(cache, 501, 501, EditShift{501, 504});
    EXPECT_EQ(cache.main.hl_end, 501U);
    EXPECT_EQ(cache.main.kept_from, 504U);
    EXPECT_EQ(cache_find_line(cache, 903), nullptr);

    StringText after(text);
    advance_to_line(highlighter, after, 520);
    EXPECT_EQ(cache.main.stop_marker, 504U);
    EXPECT_EQ(cache.main.hl_end, 1004U);
    EXPECT_FALSE(cache.main.kept_from);
    EXPECT_EQ(paint(highlighter, 903), line_900);

    // An edit that keeps the line count leaves the blocks in place.
    cache_invalidate_from_line(cache, 10, 10, EditShift{11, 11});
    EXPECT_EQ(cache.main.hl_end, 10U);
    EXPECT_EQ(cache.main.kept_from, 11U);
    // A second edit while kept lines wait cuts everything from there.
    cache_invalidate_from_line(cache, 5, 5, EditShift{6, 7});
    EXPECT_EQ(cache.main.hl_end, 5U);
    EXPECT_FALSE(cache.main.kept_from);
    EXPECT_EQ(cache.main.blocks.back().end_line(), 5U);
}

TEST(HighlightCache, InvalidationWithoutEditInformationBacksOff)
{
    for (auto [line, cut] :
         std::vector<std::pair<std::uint64_t, std::uint64_t>>{{100, 0}, {1000, 744}}) {
        SCOPED_TRACE(line);
        const std::string text = c_lines(1200);
        StringText lines(text);
        DocumentHighlighter highlighter = new_document_highlighter(c_language());
        advance_to_line(highlighter, lines, 1199);
        invalidate_line(highlighter, line);
        EXPECT_EQ(highlighter.cache->main.hl_end, cut);
    }
}

TEST(HighlightCache, OpeningACommentAtTheTopAdvancesInBoundedSteps)
{
    std::string text = c_lines(5000);
    StringText before(text);
    DocumentHighlighter highlighter = new_document_highlighter(c_language());
    advance_to_line(highlighter, before, 4999);
    // The sample text has no closing mark, so each line now lies in a comment and no kept line can
    // match the new state. The run therefore cannot end by meeting kept lines and needs another
    // bound.
    text.insert(0, "/*");
    StringText after(text);
    cache_invalidate_from_line(*highlighter.cache, 0, 0, EditShift{1, 1});
    advance_to_line(highlighter, after, 59);
    const LineCache& main = highlighter.cache->main;
    // While kept lines wait, the cache grows by at most 128 lines past the target per step.
    EXPECT_GE(main.hl_end, 60U);
    EXPECT_LE(main.hl_end, 60U + 128U + 17U);
    EXPECT_TRUE(main.kept_from);
    EXPECT_EQ(paint(highlighter, 40),
              (std::vector<HighlightToken>{
                  {0, after.line_text(40, 0, text).size(), TokenKind::Comment}}));
}

TEST(HighlightCache, FarJumpsUseAlignedWindows)
{
    std::string text;
    text.reserve(2'000'000 * 4);
    for (int i = 0; i < 2'000'000; ++i)
        text += "x;\n";
    StringText lines(text);
    DocumentHighlighter highlighter = new_document_highlighter(c_language());
    advance_to_line(highlighter, lines, 100);
    advance_to_line(highlighter, lines, 1'000'000);
    const HighlightCache& cache = *highlighter.cache;
    ASSERT_EQ(cache.windows.size(), 1U);
    // The served range [999,936, 1,000,032) has multiples of 96 at both ends, and the run begins
    // another 96 lines above it. Lines in that lead, such as 999,900 below, are not served.
    EXPECT_EQ(cache.windows[0].start, 999'840U);
    EXPECT_EQ(cache.windows[0].valid_from, 999'936U);
    EXPECT_EQ(cache.windows[0].end_limit, 1'000'032U);
    EXPECT_EQ(cache_line_source(cache, 1'000'000), 999'841U);
    EXPECT_EQ(cache_line_source(cache, 999'900), std::nullopt);

    // 1,000,020 is still below the window's end_limit of 1,000,032 and is served from it;
    // 1,000,040 lies past the limit and opens a second window.
    advance_to_line(highlighter, lines, 1'000'020);
    EXPECT_EQ(cache.windows.size(), 1U);
    advance_to_line(highlighter, lines, 1'000'040);
    EXPECT_EQ(cache.windows.size(), 2U);
    for (std::uint64_t line : {1'100'000U, 1'200'000U, 1'300'000U})
        advance_to_line(highlighter, lines, line);
    ASSERT_EQ(cache.windows.size(), 4U);
    EXPECT_EQ(cache.windows[0].start, 1'000'032U - 96U);

    // An edit above the windows that changes the line count drops them.
    HighlightCache copy = cache;
    cache_invalidate_from_line(copy, 50, 50, EditShift{51, 52});
    EXPECT_TRUE(copy.windows.empty());
    copy = cache;
    cache_invalidate_from_line(copy, 50, 50, EditShift{51, 51});
    EXPECT_EQ(copy.windows.size(), 4U);
}

TEST(HighlightCache, OverlongLinesAreEmptyOrScannedWithoutTokens)
{
    const std::string text = "int a;\n" + std::string(50'000, 'a') + "\nint b;\n";
    StringText lines(text);
    DocumentHighlighter highlighter = new_document_highlighter(c_language());
    advance_to_line(highlighter, lines, 2);
    EXPECT_TRUE(paint(highlighter, 1).empty());
    EXPECT_EQ(paint(highlighter, 2).front(), (HighlightToken{0, 3, TokenKind::Type}));
}

struct PostCase {
    std::string language;
    std::string grammar;
    std::string text;
    std::vector<welk::hl::Span> spans;
    std::vector<CachedToken> tokens;
};

TEST(SpanPost, RefinesSpansPerLanguage)
{
    const auto kind = [](TokenKind k) {
        return static_cast<std::uint8_t>(k);
    };
    // Some cases pin down a condition by contrast. A span of style 9 becomes a Variable in php but
    // nothing in python. A time unit joins its number in 10ns, giving [1, 5), but not in 10nsx,
    // where another letter follows. In new Foo(FOO) the mixed-case name becomes a Type and the one
    // in capitals does not. Spans count bytes and tokens count characters, so the 5 bytes of the
    // accented word give [0, 3).
    const std::vector<PostCase> cases{
        {"sql",
         "sql",
         "\"id\" 'v'",
         {{0, 4, 5}, {5, 8, 5}},
         {{0, 4, 0, kind(TokenKind::Property)}, {5, 8, token_literal, kind(TokenKind::String)}}},
        {"php", "php", "$name", {{0, 5, 9}}, {{0, 5, 0, kind(TokenKind::Variable)}}},
        {"python", "python", "name", {{0, 4, 9}}, {}},
        {"rust", "rs", "#[derive", {{2, 8, 9}}, {{2, 8, 0, kind(TokenKind::Variable)}}},
        // The closing slash of a literal makes the next keyword-styled letters its flags.
        {"javascript",
         "js",
         "x = /a(b/gi;",
         {{4, 5, 12}, {5, 8, 0}, {8, 9, 12}, {9, 11, 1}},
         {{4, 5, 3, 0}, {5, 8, 3, 0}, {8, 9, 3, 0}, {9, 11, 3, kind(TokenKind::Keyword)}}},
        {"verilog",
         "verilog",
         "#10ns x",
         {{1, 3, 4}, {3, 5, 0}},
         {{1, 5, 0, kind(TokenKind::Number)}}},
        {"verilog", "verilog", "#10nsx", {{1, 3, 4}}, {{1, 3, 0, kind(TokenKind::Number)}}},
        {"verilog", "verilog", "#3.5ps", {{1, 4, 4}}, {{1, 6, 0, kind(TokenKind::Number)}}},
        {"typescript",
         "ts",
         "new Foo(FOO)",
         {{0, 3, 1}, {3, 12, 0}},
         {{0, 3, 0, kind(TokenKind::Keyword)}, {4, 7, 0, kind(TokenKind::Type)}}},
        {"typescript", "ts", "\xc3\x89t\xc3\xa9", {{0, 5, 0}}, {{0, 3, 0, kind(TokenKind::Type)}}},
        // JSX text between tags is literal; the element name after "<" is a variable.
        {"javascript",
         "jsx",
         "<div>hi</div>",
         {{0, 1, 12}, {1, 4, 9}, {4, 5, 12}, {5, 7, 0}, {7, 9, 12}, {9, 12, 9}, {12, 13, 12}},
         {{1, 4, 0, kind(TokenKind::Variable)},
          {5, 7, token_literal, 0},
          {9, 12, 0, kind(TokenKind::Variable)}}},
    };
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.text);
        LanguageDef language;
        language.id = c.language;
        language.caps_types = c.language == "typescript";
        std::vector<BatchLine> lines{{0, c.text.size(), 0, true, false}};
        TokenBlock block;
        block.line_starts.push_back(0);
        TokenWriter writer(c.text, 0, lines, 0, 1, block, false);
        SpanPostProcessor post(writer, language, c.grammar, PostState{});
        for (const welk::hl::Span& span : c.spans)
            post.span(span.start, span.end, span.style);
        std::vector<CachedToken> tokens;
        // Tokens with neither kind nor flags tell a reader nothing, so the cases leave them out
        // and they are skipped here. Flagged tokens of kind 0, such as JSX text, do count.
        for (const CachedToken& t : block.tokens) {
            if (t.kind != 0 || t.flags != 0)
                tokens.push_back(t);
        }
        ASSERT_EQ(tokens.size(), c.tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tokens[i].start, c.tokens[i].start);
            EXPECT_EQ(tokens[i].end, c.tokens[i].end);
            EXPECT_EQ(tokens[i].flags, c.tokens[i].flags);
            EXPECT_EQ(tokens[i].kind, c.tokens[i].kind);
        }
    }
}

TEST(SpanPost, CsvFieldsCycleColoursAndQuotesHideSeparators)
{
    std::vector<HighlightToken> out;
    // Colours go by field number: Text, Keyword, String. The quoted field covers [2, 7) with both
    // quotes, and the comma in it neither ends the field nor moves the colour on.
    csv_line_tokens(U"a,\"b,c\",d", U',', out);
    EXPECT_EQ(out, (std::vector<HighlightToken>{{0, 1, TokenKind::Text},
                                                {1, 2, TokenKind::Separator},
                                                {2, 7, TokenKind::Keyword},
                                                {7, 8, TokenKind::Separator},
                                                {8, 9, TokenKind::String}}));
    // The empty field between the two tabs gives no token but still takes its turn, so b is the
    // third field and gets String. The call also replaces what the list held before.
    csv_line_tokens(U"a\t\tb", U'\t', out);
    EXPECT_EQ(out, (std::vector<HighlightToken>{{0, 1, TokenKind::Text},
                                                {1, 2, TokenKind::Separator},
                                                {2, 3, TokenKind::Separator},
                                                {3, 4, TokenKind::String}}));
}

} // namespace
} // namespace quorv::syntax

namespace quorv::syntax {
namespace {

TEST(Snippet, OneListPerLineWhateverTheLineBreaks)
{
    EXPECT_EQ(tokenize_snippet(c_language(), ""), (std::vector<std::vector<HighlightToken>>(1)));
    const auto unix = tokenize_snippet(c_language(), "int a; /* x\ny */\n");
    // The final line break starts a third, empty line. The comment covers [7, 11) on the first
    // line and goes on at column 0 of the second.
    ASSERT_EQ(unix.size(), 3U);
    EXPECT_EQ(unix[0].back(), (HighlightToken{7, 11, TokenKind::Comment}));
    EXPECT_EQ(unix[1], (std::vector<HighlightToken>{{0, 4, TokenKind::Comment}}));
    EXPECT_TRUE(unix[2].empty());
    // A carriage return with a line feed is one break, and so is a lone carriage return; neither
    // adds a line or widens the comment token.
    EXPECT_EQ(tokenize_snippet(c_language(), "int a; /* x\r\ny */\r"), unix);
    EXPECT_EQ(tokenize_snippet(plain_text_language(), "a\nb"),
              (std::vector<std::vector<HighlightToken>>(2)));
}

} // namespace
} // namespace quorv::syntax

namespace quorv::syntax {
namespace {

struct MarkupStep {
    std::uint32_t start;
    std::uint32_t end;
    std::uint8_t style;
    TokenKind kind;
};

// The steps of a case share one PostState and build on each other, so their order matters, and a
// step that expects None may still be needed to move the state on.
struct MarkupCase {
    std::string language;
    std::string text;
    std::vector<MarkupStep> steps;
};

TEST(Markup, TagsRegionsTemplatesAndMarkdown)
{
    // Capitals matter by language: SCRIPT in html opens a region, so the b after it is a Keyword,
    // while WXS in wxml opens none and b is a Tag. Inside the markdown fence, style 1 gives
    // Keyword for text in double asterisks; once four backticks have closed it, the same style
    // gives Strong again. Backticks that follow other text on their line, as in the last case,
    // open no fence.
    const std::vector<MarkupCase> cases{
        // Tag and attribute names; inside a script only the closing script tag is a tag.
        {"html",
         "<a href=x><script>if (a<b) x</script>",
         {{1, 2, 1, TokenKind::Tag},
          {3, 7, 1, TokenKind::Attribute},
          {9, 10, 12, TokenKind::None},
          {11, 17, 1, TokenKind::Tag},
          {17, 18, 12, TokenKind::None},
          {18, 20, 1, TokenKind::Keyword},
          {24, 25, 1, TokenKind::Keyword},
          {30, 36, 1, TokenKind::Tag}}},
        // A self-closing script tag opens no region.
        {"html",
         "<script/><b>",
         {{1, 7, 1, TokenKind::Tag}, {7, 9, 12, TokenKind::None}, {10, 11, 1, TokenKind::Tag}}},
        {"html",
         "<SCRIPT><b>",
         {{1, 7, 1, TokenKind::Tag}, {7, 8, 12, TokenKind::None}, {9, 10, 1, TokenKind::Keyword}}},
        {"wxml",
         "<WXS><b>",
         {{1, 4, 1, TokenKind::Tag}, {4, 5, 12, TokenKind::None}, {6, 7, 1, TokenKind::Tag}}},
        {"liquid",
         "{%- if %}",
         {{0, 3, 11, TokenKind::Decorator}, {7, 9, 11, TokenKind::Decorator}}},
        {"markdown",
         "**b** *i* [l] ~~s~~",
         {{0, 5, 1, TokenKind::Strong},
          {6, 9, 2, TokenKind::Emphasis},
          {10, 13, 8, TokenKind::Link},
          {14, 19, 15, TokenKind::Emphasis}}},
        // Three backticks open a rust fence; a marker with an info string does not close it;
        // four backticks do.
        {"markdown",
         "  ```rust\n**x**\n```c\n````\n**y**",
         {{2, 5, 1, TokenKind::String},
          {10, 15, 1, TokenKind::Keyword},
          {16, 19, 1, TokenKind::Keyword},
          {21, 25, 1, TokenKind::String},
          {26, 31, 1, TokenKind::Strong}}},
        {"markdown", "a ```", {{2, 5, 1, TokenKind::Keyword}}},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.text);
        PostState state;
        for (const MarkupStep& step : c.steps) {
            SCOPED_TRACE(step.start);
            EXPECT_EQ(
                markup_kind_for_span(state, c.language, c.text, step.start, step.end, step.style),
                step.kind);
            // The fence has to be checked right after the step that opens it, because a later step
            // of the same case closes it.
            if (c.text.starts_with("  ```rust") && step.start == 2) {
                ASSERT_TRUE(state.fence);
                EXPECT_EQ(state.fence->language, "rust");
            }
        }
    }
}

} // namespace
} // namespace quorv::syntax

namespace quorv::syntax {
namespace {

/// Writes the given ranges over a text of joined lines; answers which lines start inside.
std::vector<bool>
tracked_lines(bool ruby, const std::string& text,
              const std::vector<std::tuple<std::uint32_t, std::uint32_t, TokenKind>>& ranges)
{
    std::vector<BatchLine> lines;
    std::uint64_t start = 0;
    // Going one past the end closes the last line, which has no line break: the letters a and b
    // with a break between them give [0, 1) and [2, 3).
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            lines.push_back({start, i, 0, true, false});
            start = i + 1;
        }
    }
    TokenBlock block;
    block.line_starts.push_back(0);
    TokenWriter writer(text, 0, lines, 0, lines.size(), block, true);
    writer.tracker.on = true;
    writer.tracker.ruby = ruby;
    for (auto [s, e, kind] : ranges)
        writer.write(s, e, kind, 0);
    std::vector<bool> inside;
    for (std::uint32_t entry : block.line_starts)
        inside.push_back((entry & starts_inside_bit) != 0);
    return inside;
}

TEST(TokenWriter, HeredocAndBlockScalarBodiesStartInside)
{
    // x = <<~EOS / "  body" / EOS
    const std::string ruby = "x = <<~EOS\n  body\nEOS";
    EXPECT_EQ(tracked_lines(true, ruby,
                            {{0, 1, TokenKind::None},
                             {7, 10, TokenKind::Keyword},
                             {10, 13, TokenKind::None},
                             {13, 17, TokenKind::String},
                             {18, 21, TokenKind::Keyword}}),
              (std::vector<bool>{false, true, false}));
    // After << comes an interpolation and no heredoc name, so the String on the second line does
    // not make that line start inside.
    EXPECT_EQ(tracked_lines(true, "x = <<#{a}\n  b",
                            {{6, 10, TokenKind::Keyword}, {13, 14, TokenKind::String}}),
              (std::vector<bool>{false, false}));

    // k: |+2 / # note / "    text" (deeper than the header line)
    const std::string yaml = "k: |+2\n# note\n    text\nz: 1";
    // The comment line under the header is not part of the body. The third line is indented deeper
    // and is; z, back at the level of k, ends it.
    EXPECT_EQ(tracked_lines(false, yaml,
                            {{0, 1, TokenKind::Keyword},
                             {3, 6, TokenKind::None},
                             {7, 13, TokenKind::Comment},
                             {18, 22, TokenKind::String},
                             {23, 24, TokenKind::Keyword}}),
              (std::vector<bool>{false, false, true, false}));
}

} // namespace
} // namespace quorv::syntax

namespace quorv::syntax {
namespace {

TEST(HighlightCache, DefinitionLanguagesHighlightOnceCompiled)
{
    const LanguageDef* ignore = syntax_builtin_language_by_id("ignore");
    ASSERT_NE(ignore, nullptr);
    DocumentHighlighter highlighter = new_document_highlighter(*ignore);
    ASSERT_TRUE(highlighter.link);
    const std::string text = "# comment\n*.o\n";
    StringText lines(text);
    // The first call may come back while the definition is still being compiled. The second call,
    // after the wait, then picks up the result; if the definition was ready at once, the wait is
    // skipped.
    if (!advance_to_line(highlighter, lines, 1)) {
        ASSERT_TRUE(highlighter.link->registry->wait_idle(std::chrono::steady_clock::now() +
                                                          std::chrono::seconds(30)));
        EXPECT_TRUE(advance_to_line(highlighter, lines, 1));
    }
    ASSERT_TRUE(highlighter.cache);
    ASSERT_TRUE(highlighter.cache->runtime);
    std::vector<HighlightToken> out;
    EXPECT_TRUE(line_tokens_paint(highlighter, 0, out));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front().kind, TokenKind::Comment);
    const auto source = line_source(highlighter, 0);
    ASSERT_TRUE(source);
    // 0 stands for the main cache. The second part ties the key to the registry version, so lines
    // painted under another version get a different key.
    EXPECT_EQ(source->first, 0U);
    EXPECT_EQ(source->second, highlighter.link->registry->version());
}

} // namespace
} // namespace quorv::syntax
