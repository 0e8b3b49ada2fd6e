/*
 * Checks that highlighting can stop at a line start and go on later with the same result, and that
 * embedded languages are styled within their host. A full run collects spans and checkpoints in a
 * sink; a second run is then given one checkpoint as its pending state, the rest of the text and
 * the byte offset, and must agree with the first. The tests use real source files and a small
 * document grammar whose patterns embed other languages or its own states. The embedding tests
 * also cover overlapping output and the depth limit.
 */
#include "quorv-core/testing/temp_dir.h"
#include "welk-hl/language.h"
#include "welk-hl/testing/grammar.h"

#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

using testing::CollectSink;
using testing::TestGrammars;

/// A document grammar with fenced code blocks in a language named by the fence, inline
/// `{{...}}` pieces run by the same program, and `<...>` nesting that recurses.
const TestGrammars& documents()
{
    // In the fenced pattern, marks 0 to 1 hold the opening backticks and marks 2 to 3 the language
    // name. The body starts at mark 4, after the line break. Marks 5 and 6 are set by no mark
    // line; they come from the fence step and bound the closing line. The number 9 ending the
    // other embed lines is the style a piece gets when it is too deep to be run.
    static const TestGrammars set(R"wg(
language doc
family tests
class backtick "`"
class name a-z A-Z 0-9 _ +
class word a-z
class not_nl 0x00-0x09 0x0b-0xff
keywords kw
  keyword: if
end

pattern fenced
  mark 0
  repeat backtick 3 0
  mark 1
  mark 2
  repeat name 0 0
  mark 3
  capture 0 3 heading
  repeat not_nl 0 0
  lit "\n"
  mark 4
  fence 0 1 3 5 6
  embed 4 5 named 2 3
  capture 5 6 heading
  match
end

pattern inline
  mark 0
  lit "{{"
  mark 1
  find "}}" 2
  capture 0 1 punctuation
  embed 1 2 mode inner 9
  match
end

pattern nest
  mark 0
  lit "<"
  mark 1
  balanced < > 2 3
  capture 0 1 punctuation
  embed 1 2 mode main 9
  capture 2 3 punctuation
  match
end

rule fenced pattern fenced line-start
rule inline pattern inline
rule nest pattern nest
rule close literals punctuation "}}" -> goto main
rule word word word keywords kw

state main
  word-rule word
  on all text
  on space tab cr nl blank
  on a-z word
  on "`" rule fenced
  on "{" rule inline
  on "<" rule nest
end

state inner
  word-rule word
  style 3
  on all text
  on a-z word
  on "}" rule close
end
)wg");
    return set;
}

std::string read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The style of every byte from `from` on.
std::vector<std::uint8_t> styles_from(const std::vector<Span>& spans, std::uint32_t from,
                                      std::size_t end)
{
    // Bytes that no span covers keep style 0, so a gap and an explicit span of style 0 compare
    // equal. Comparing bytes instead of spans also lets a span of the full run begin before the
    // resume position. The start must not lie past the end, or the size would wrap around.
    std::vector<std::uint8_t> styles(end - from, 0);
    for (const Span& s : spans)
        for (std::uint32_t i = std::max(s.start, from); i < s.end && i < end; ++i)
            styles[i - from] = s.style;
    return styles;
}

/// Resumes from a sample of the line starts a full run reported and checks that the spans
/// and later resume states equal those of the full run.
void expect_resumes_like_full_run(const CompiledLanguage& language, const std::string& text,
                                  std::uint32_t seed)
{
    const Registry& registry = language_registry();
    CollectSink full;
    ResumeSlot slot;
    highlight_text(language, text, full, &slot, &registry);
    ASSERT_FALSE(full.checkpoints.empty());
    EXPECT_TRUE(slot.regions.empty());
    // The fixed seed makes the sample repeatable. The same checkpoint may be drawn more than once.
    std::mt19937 random(seed);
    for (int trial = 0; trial < 24; ++trial) {
        const std::size_t pick = random() % full.checkpoints.size();
        const auto& [position, state] = full.checkpoints[pick];
        SCOPED_TRACE(::testing::Message() << "resumed at byte " << position);
        CollectSink resumed;
        ResumeSlot again;
        // The state goes in through the pending field, and the position is passed as the offset of
        // the shortened text, so spans and checkpoints come out in positions of the whole text.
        again.pending = state;
        highlight_text(language, std::string_view(text).substr(position), resumed, &again,
                       &registry, position);
        EXPECT_EQ(styles_from(resumed.spans_seen, position, text.size()),
                  styles_from(full.spans_seen, position, text.size()));
        // Only checkpoints after the chosen one are expected: the resumed run must not report its
        // own starting point again.
        const std::vector<std::pair<std::uint32_t, ResumeState>> later(
            full.checkpoints.begin() + static_cast<std::ptrdiff_t>(pick) + 1,
            full.checkpoints.end());
        EXPECT_EQ(resumed.checkpoints, later);
    }
}

TEST(WelkResume, RealFilesResumeAtAnyLineStart)
{
    // Three steps up from the sample lead past its directory and the module directory to the
    // source root.
    const std::filesystem::path root = quorv::testing::testdata_path("welk-hl", "sample.jsonc")
                                           .parent_path()
                                           .parent_path()
                                           .parent_path();
    const CompiledLanguage* c = find_builtin_language("c");
    const CompiledLanguage* json = find_builtin_language("json");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(json, nullptr);
    const std::pair<const CompiledLanguage*, std::filesystem::path> files[] = {
        {c, root / "welk-hl/vm/pattern.cpp"},
        {c, root / "welk-hl/vm/scanners.cpp"},
        {json, root / "welk-hl/testdata/sample.jsonc"},
    };
    // Each file gets its own seed, so the draws differ between files.
    std::uint32_t seed = 1;
    for (const auto& [language, path] : files) {
        SCOPED_TRACE(path.string());
        const std::string text = read(path);
        ASSERT_FALSE(text.empty());
        expect_resumes_like_full_run(*language, text, seed++);
    }
}

// The text covers a comment that spans lines inside a fence, a fence of four backticks, an inline
// piece that crosses a line break and a last fence that is never closed.
const std::string document_text = "# notes\n"
                                  "if {{ if x }} and <a <if> b>\n"
                                  "```c\n"
                                  "int main(void)\n"
                                  "{\n"
                                  "    /* a comment\n"
                                  "       on two lines */\n"
                                  "    return 0;\n"
                                  "}\n"
                                  "```\n"
                                  "between\n"
                                  "````json\n"
                                  "{ \"a\": [1,\n"
                                  "  2] }\n"
                                  "````\n"
                                  "{{ open\n"
                                  "still inner }} if\n"
                                  "```c\n"
                                  "int unclosed;\n"
                                  "char tail;\n";

TEST(WelkResume, OpenRegionsResumeInsideTheirLanguage)
{
    CollectSink full;
    ResumeSlot slot;
    highlight_text(documents()["doc"], document_text, full, &slot, &language_registry());
    // At least one checkpoint must lie inside an embedded region, otherwise the comparison below
    // could pass without testing one.
    bool inside_c = false;
    for (const auto& [position, state] : full.checkpoints)
        inside_c = inside_c || (state.extra && !state.extra->regions.empty());
    EXPECT_TRUE(inside_c);
    expect_resumes_like_full_run(documents()["doc"], document_text, 7);
}

TEST(WelkResume, ForeignPayloadStartsInTheStartState)
{
    const CompiledLanguage* c = find_builtin_language("c");
    ASSERT_NE(c, nullptr);
    ResumeSlot slot;
    ResumeState foreign;
    // The state is marked as foreign and carries a stack length that does not belong to this
    // grammar. The run must ignore both and begin afresh: "int" becomes a keyword at 100 to 103,
    // shifted by the given offset, and the pending state is used up.
    foreign.mode = ResumeState::foreign_mode;
    foreign.stack_len = 4;
    slot.pending = foreign;
    CollectSink sink;
    highlight_text(*c, "int x;", sink, &slot, nullptr, 100);
    EXPECT_EQ(testing::styled_only(sink.spans_seen).front(), (Span{100, 103, 2}));
    EXPECT_FALSE(slot.pending.has_value());
}

TEST(WelkEmbed, EmbeddedRangeStartsAtTheOutputEnd)
{
    const CompiledLanguage* c = find_builtin_language("c");
    ASSERT_NE(c, nullptr);
    const std::string text = "xx int y";
    CollectSink sink;
    SpanBuffer buffer;
    buffer.limit = static_cast<std::uint32_t>(text.size());
    const SpanWriter writer{&buffer, &sink, nullptr, 0, buffer.limit, false};
    // Bytes 0 to 3 are written first, so the embedded range asked for from 1 may only add output
    // from 3 on: "int" takes style 2, and the remaining " y" takes the fallback style 9.
    span_emit(writer, 0, 3, 1);
    highlight_embedded_range(writer, text, 1, 8, c, 9);
    span_fill_and_flush(buffer, sink);
    EXPECT_EQ(sink.spans_seen, (std::vector<Span>{{0, 3, 1}, {3, 6, 2}, {6, 8, 9}}));

    CollectSink flat;
    SpanBuffer deep;
    deep.limit = buffer.limit;
    // With the depth already at its limit the language is not run, and the range 3 to 6 becomes a
    // single span of the fallback style. The final fill covers both sides with style 0.
    deep.depth = SpanBuffer::max_depth;
    highlight_embedded_range({&deep, &flat, nullptr, 0, deep.limit, false}, text, 3, 6, c, 9);
    span_fill_and_flush(deep, flat);
    EXPECT_EQ(flat.spans_seen, (std::vector<Span>{{0, 3, 0}, {3, 6, 9}, {6, 8, 0}}));
}

TEST(WelkEmbed, RegionsHighlightTheirLanguage)
{
    const Registry& registry = language_registry();
    // The fence naming an unknown language keeps its heading styles while its body stays plain. In
    // the inline piece, style 3 of the inner state shows on the blanks around the keyword.
    const std::string text = "```c\nint x;\n```\n```cobol\nmove\n```\n{{ if }} if";
    EXPECT_EQ(testing::describe(text, testing::styled_spans(documents()["doc"], text, &registry)),
              "```c=13 int=2 ;=12 ```=13 ```cobol=13 ```=13 {{=12  =3 if=1  =3 if=1");
}

// A fence indented inside a list item closes at its own depth; before, the closing line was
// taken for a new fence whose block swallowed the rest of the file.
TEST(WelkEmbed, IndentedFenceClosesAtItsDepth)
{
    const CompiledLanguage* md = find_builtin_language("md");
    ASSERT_NE(md, nullptr);
    // The inline code after the block gets its own style 5, which it could not if the block had
    // run on to the end.
    const std::string text = "1. item\n\n    ```sh\n    ls\n    ```\n\nit's `a`\n";
    EXPECT_EQ(testing::describe(text, testing::styled_spans(*md, text, &language_registry())),
              "1.=1 ```=1 sh=2     ```=1 `a`=5");
}

TEST(WelkEmbed, SeventeenthLevelIsOneSpan)
{
    // Returns the style at byte number levels, the first letter after the opening brackets. For
    // three levels the text is "<<<if>>>" and byte 3 is the "i".
    const auto innermost = [](int levels) {
        const std::string text = std::string(levels, '<') + "if" + std::string(levels, '>');
        const auto spans = testing::styled_spans(documents()["doc"], text);
        for (const Span& s : spans)
            if (s.start <= static_cast<std::uint32_t>(levels) &&
                s.end > static_cast<std::uint32_t>(levels))
                return s.style;
        return std::uint8_t{0};
    };
    // Sixteen levels still run the grammar and find the keyword; one more gives the fallback
    // style.
    EXPECT_EQ(innermost(16), 1);
    EXPECT_EQ(innermost(17), 9);
}

} // namespace
} // namespace welk::hl
