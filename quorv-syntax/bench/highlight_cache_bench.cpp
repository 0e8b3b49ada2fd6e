// Incremental highlighting of large C texts: re-highlighting after an edit mid-file and after
// opening a comment at the top, and the visible lines after a far jump. The whole-text runs
// beside them are the cost the cache avoids.
#include "quorv-syntax/cache/advance.h"
#include "quorv-syntax/cache/line_run.h"
#include "quorv-syntax/language.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace quorv::syntax;

const char* const c_chunk_body = "static int grow(struct buffer *b, size_t want)\n"
                                 "{\n"
                                 "    if (b->cap >= want)\n"
                                 "        return 0; // enough room\n"
                                 "    char *p = realloc(b->data, want * 2);\n"
                                 "    if (!p) {\n"
                                 "        fprintf(stderr, \"out of memory: %zu\\n\", want);\n"
                                 "        return -1;\n"
                                 "    }\n";

/// C text in chunks of ten lines, each headed by a block comment, or by a line comment so
/// that an unclosed "/*" reaches the end of the text.
std::string c_text(std::size_t lines, bool block_comments = true)
{
    std::string chunk = block_comments ? "/* Buffer helpers. */\n" : "// Buffer helpers.\n";
    chunk += c_chunk_body;
    std::string text;
    for (std::size_t i = 0; i < lines / 10; ++i)
        text += chunk;
    return text;
}

const LanguageDef& c_language()
{
    return *syntax_builtin_language_by_id("c");
}

DocumentHighlighter highlighted(const HighlightText& text, std::uint64_t through)
{
    DocumentHighlighter highlighter = new_document_highlighter(c_language());
    for (std::uint64_t line = 0; line < through; line += 1000)
        advance_to_line(highlighter, text, line);
    advance_to_line(highlighter, text, through);
    return highlighter;
}

/// Times an edit of a fully highlighted text: the edit of `text` at `offset` (one line changed,
/// none added), then one frame painting 60 lines from `first_visible`. Reports the lines
/// highlighted again.
void time_edit(benchmark::State& state, const std::string& text, std::size_t offset,
               std::string_view inserted, std::uint64_t first_visible)
{
    StringText before(text);
    const DocumentHighlighter full = highlighted(before, before.line_count() - 1);
    const std::string edited = text.substr(0, offset) + std::string(inserted) + text.substr(offset);
    StringText after(edited);
    const std::uint64_t line = first_line_after(0, before.line_count(), before, offset) - 1;
    std::uint64_t redone = 0;
    DocumentHighlighter highlighter;
    for (auto _ : state) {
        state.PauseTiming();
        highlighter = full;
        state.ResumeTiming();
        cache_invalidate_from_line(*highlighter.cache, line, line, EditShift{line + 1, line + 1});
        const std::uint64_t resume = resume_point(highlighter.cache->main, line).first;
        for (std::uint64_t visible = first_visible; visible < first_visible + 60; ++visible)
            advance_to_line(highlighter, after, visible);
        const LineCache& main = highlighter.cache->main;
        redone = main.stop_marker.value_or(main.hl_end) - resume;
        benchmark::DoNotOptimize(redone);
    }
    state.counters["lines_redone"] = static_cast<double>(redone);
}

/// One character typed in the middle of a 100,000-line file, the lines around it painted.
void EditMidFile(benchmark::State& state)
{
    const std::string text = c_text(100'000);
    const std::uint64_t line = 50'003;
    time_edit(state, text, StringText(text).line_start_byte(line) + 4, "x", line - 30);
}
BENCHMARK(EditMidFile)->Unit(benchmark::kMicrosecond);

/// "/*" typed at the top of a 100,000-line file without block comments; one frame paints
/// lines 0-59 while the rest waits as kept lines.
void CommentAtTopFrame(benchmark::State& state)
{
    time_edit(state, c_text(100'000, false), 0, "/*", 0);
}
BENCHMARK(CommentAtTopFrame)->Unit(benchmark::kMicrosecond);

/// Peer of the two above: highlighting the whole 100,000-line file from its start.
void WholeFile(benchmark::State& state)
{
    const std::string text = c_text(100'000);
    StringText lines(text);
    for (auto _ : state) {
        DocumentHighlighter highlighter = highlighted(lines, 99'999);
        benchmark::DoNotOptimize(highlighter.cache->main.hl_end);
    }
}
BENCHMARK(WholeFile)->Unit(benchmark::kMillisecond);

/// The 60 visible lines after a jump to line 1,000,000 of a 2,000,000-line file whose cache
/// holds only its first screen.
void JumpToMiddle(benchmark::State& state)
{
    const std::string text = c_text(2'000'000);
    StringText lines(text);
    const DocumentHighlighter top = highlighted(lines, 60);
    std::vector<HighlightToken> tokens;
    std::size_t painted = 0;
    DocumentHighlighter highlighter;
    for (auto _ : state) {
        state.PauseTiming();
        highlighter = top;
        state.ResumeTiming();
        painted = 0;
        for (std::uint64_t line = 1'000'000; line < 1'000'060; ++line) {
            text_line_tokens(highlighter, lines, line, tokens);
            painted += tokens.size();
        }
        benchmark::DoNotOptimize(painted);
    }
    state.counters["tokens"] = static_cast<double>(painted);
}
BENCHMARK(JumpToMiddle)->Unit(benchmark::kMicrosecond);

/// Peer of the jump: the 1,000,060 lines above the visible ones highlighted in one pass.
void HighlightUpToMiddle(benchmark::State& state)
{
    const std::string text = c_text(1'000'060);
    LineBatch batch;
    StringText lines(text);
    fill_batch(batch, lines, c_language(), 0, lines.line_count(), no_line_limit);
    for (auto _ : state) {
        LineCache cache;
        highlight_lines(cache, c_language(), batch, LineState{}, lines.line_count());
        benchmark::DoNotOptimize(cache.hl_end);
    }
}
BENCHMARK(HighlightUpToMiddle)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
