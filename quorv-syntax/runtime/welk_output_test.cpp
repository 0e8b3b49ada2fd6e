/*
 * Checks that compiled syntax definitions colour text through the welk::hl span engine. A
 * definition is compiled from inline text, a scan writes through a SpanWriter, and after a flush
 * the collecting sink is questioned offset by offset. The cases cover embedded languages, scanning
 * with no resume slot, resuming from a saved checkpoint, and a language whose queued job has not
 * run yet.
 */
#include "quorv-syntax/runtime/welk_output.h"

#include "quorv-syntax/definition/parse.h"
#include "quorv-syntax/definition_error.h"
#include "quorv-syntax/runtime/registry.h"
#include "welk-hl/language.h"
#include "welk-hl/span.h"

#include <gtest/gtest.h>

namespace quorv::syntax {
namespace {

// Failure comes back as null, so callers assert on the pointer before using it. Text that does not
// parse gives null without a message, while text that parses but does not compile also records a
// test failure with the reason.
std::shared_ptr<const CompiledSyntax> compiled_definition(std::string_view text)
{
    Result<SyntaxDefinition> def = parse_syntax_definition("t.syntax", text);
    if (!def.ok())
        return nullptr;
    Result<std::shared_ptr<const CompiledSyntax>> out = compile_syntax_modes(*def, {});
    // EXPECT is used because the ASSERT macros only work in functions that return void.
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : definition_problem(out.failure()));
    return out.ok() ? std::move(out).value() : nullptr;
}

class Collect : public welk::hl::SpanSink {
public:
    bool spans(std::span<const welk::hl::Span> batch) override
    {
        // The batch is only a view, so the spans are copied out to be read after the run.
        seen.insert(seen.end(), batch.begin(), batch.end());
        return false;
    }
    bool checkpoint(std::uint32_t position, const welk::hl::ResumeState& state) override
    {
        checkpoints.emplace_back(position, state);
        return true;
    }
    std::vector<welk::hl::Span> seen;
    std::vector<std::pair<std::uint32_t, welk::hl::ResumeState>> checkpoints;
};

// writer() hands out pointers to this object's own members, so the object must stay in place and
// outlive any writer made from it.
struct EngineRun {
    Collect sink;
    welk::hl::ResumeSlot slot;
    welk::hl::SpanBuffer buffer;

    welk::hl::SpanWriter writer(std::string_view text)
    {
        // Only the slot's address is set here, so a state put in slot.pending before scan() is
        // still there when scanning starts.
        buffer.resume = &slot;
        buffer.limit = static_cast<std::uint32_t>(text.size());
        return {.buffer = &buffer,
                .sink = &sink,
                .registry = &welk::hl::language_registry(),
                .limit = static_cast<std::uint32_t>(text.size())};
    }

    void scan(const CompiledSyntax& syntax, std::string_view text)
    {
        syntax_scan_to_writer(syntax, text, writer(text));
        // The checks read only the sink, so whatever the buffer still holds has to be flushed
        // first.
        welk::hl::span_fill_and_flush(buffer, sink);
    }

    std::uint8_t style_at(std::uint32_t offset) const
    {
        // The first span holding the offset wins, and its end is exclusive: a span from 0 to 3
        // covers 2 but not 3. The 255 below means that no span covers the offset, which keeps that
        // case apart from style 0.
        for (const welk::hl::Span& span : sink.seen) {
            if (span.start <= offset && offset < span.end)
                return span.style;
        }
        return 255;
    }
};

TEST(DefinitionWriter, EmbeddedLanguagesRunThroughTheEngine)
{
    const std::shared_ptr<const CompiledSyntax> syntax =
        compiled_definition("mode doc\n"
                            "  /<</ tag embed json delim \"<\" \">>\"\n"
                            "  /<!/ tag embed nothing-known delim \"<!\" \"!>\"\n"
                            "  /[a-z]+/ keyword\n");
    ASSERT_NE(syntax, nullptr);
    // Offsets used below: "key" is at 0, "<<" at 4, the member name's letter at 8, the number at
    // 12 and ">>" at 14. The line breaks are at 18 and 28, and two checkpoints are expected.
    const std::string text = "key <<{\"a\": 1}>> x\n<!{\"a\"}!>\nend";
    EngineRun run;
    run.scan(*syntax, text);
    EXPECT_EQ(run.style_at(0), token_kind_style(TokenKind::Keyword));
    EXPECT_EQ(run.style_at(4), token_kind_style(TokenKind::Tag));
    // The json grammar colours the member name and the number differently from the host.
    EXPECT_NE(run.style_at(8), 0);
    EXPECT_NE(run.style_at(12), 0);
    EXPECT_NE(run.style_at(8), run.style_at(12));
    EXPECT_EQ(run.style_at(14), token_kind_style(TokenKind::Tag));
    // An unknown language leaves its region in the opening rule's kind.
    EXPECT_EQ(run.style_at(text.find("{\"a\"}!>")), token_kind_style(TokenKind::Tag));
    EXPECT_EQ(run.style_at(static_cast<std::uint32_t>(text.size()) - 1),
              token_kind_style(TokenKind::Keyword));
    ASSERT_EQ(run.sink.checkpoints.size(), 2u);
    EXPECT_EQ(run.sink.checkpoints[0].second.mode, welk::hl::ResumeState::foreign_mode);
    EXPECT_EQ(run.sink.checkpoints[0].second.stack_len, 4);
}

TEST(DefinitionWriter, RunsWithoutAResumeSlotInternNoStates)
{
    const std::shared_ptr<const CompiledSyntax> syntax =
        compiled_definition("mode code\n  /\\(/ keyword push p\n  /[a-z]+/ keyword\n"
                            "mode p\n  /\\)/ keyword pop\n");
    ASSERT_NE(syntax, nullptr);
    const std::string text = "a (\nb\nc";
    EngineRun run;
    welk::hl::SpanWriter writer = run.writer(text);
    // This must follow writer(), which attaches the slot. It is also why scan() is not used here:
    // it would call writer() and attach the slot again.
    run.buffer.resume = nullptr;
    syntax_scan_to_writer(*syntax, text, writer);
    welk::hl::span_fill_and_flush(run.buffer, run.sink);
    EXPECT_TRUE(run.sink.checkpoints.empty());
    EXPECT_TRUE(
        syntax->scanner_cache.with_lock([](const ScannerCache& c) { return c.stacks.empty(); }));
    EXPECT_EQ(run.style_at(0), token_kind_style(TokenKind::Keyword));
}

TEST(DefinitionWriter, ResumesFromThePendingStackId)
{
    const std::shared_ptr<const CompiledSyntax> syntax =
        compiled_definition("mode code\n  /\\/\\*/ comment push c\n  /[a-z]+/ keyword\n"
                            "mode c kind comment\n  /\\*\\// comment pop\n");
    ASSERT_NE(syntax, nullptr);
    const std::string text = "a /* b\nc */ d";
    EngineRun full;
    full.scan(*syntax, text);
    ASSERT_EQ(full.sink.checkpoints.size(), 1u);

    // Both runs share one compiled syntax, and with it the scanner_cache that holds the stacks.
    const std::string_view rest = std::string_view(text).substr(full.sink.checkpoints[0].first);
    EngineRun resumed;
    resumed.slot.pending = full.sink.checkpoints[0].second;
    resumed.scan(*syntax, rest);
    EXPECT_FALSE(resumed.slot.pending.has_value());
    // Read from the start mode, the letter "c" would match the keyword rule, so the comment style
    // shows that the pushed mode was restored.
    EXPECT_EQ(resumed.style_at(0), token_kind_style(TokenKind::Comment));
    EXPECT_EQ(resumed.style_at(static_cast<std::uint32_t>(rest.size()) - 1),
              token_kind_style(TokenKind::Keyword));
}

TEST(DefinitionWriter, LanguageRunCompilesBeforeItColours)
{
    std::vector<std::function<void()>> jobs;
    // Jobs are stored instead of run, so the test decides when the work happens. The returned
    // jthread is empty and has nothing to join.
    const std::shared_ptr<SyntaxRegistry> registry =
        SyntaxRegistry::create([&](std::string, std::function<void()> job) -> Result<std::jthread> {
            jobs.push_back(std::move(job));
            return std::jthread();
        });
    ASSERT_TRUE(
        registry->register_text("k.syntax", "language k\nmode m\n  /[a-z]+/ keyword\n").ok());
    const std::shared_ptr<SyntaxEntry> entry = registry->find_entry("k");

    EngineRun first;
    syntax_language_run(entry, registry, "word", first.writer("word"));
    welk::hl::span_fill_and_flush(first.buffer, first.sink);
    // Style 0, not 255: the uncoloured word is still covered by a span.
    EXPECT_EQ(first.style_at(0), 0);
    // Stops the test before front() is called on an empty vector, and shows that the steps so far
    // queued exactly one job.
    ASSERT_EQ(jobs.size(), 1u);
    jobs.front()();

    EngineRun second;
    syntax_language_run(entry, registry, "word", second.writer("word"));
    welk::hl::span_fill_and_flush(second.buffer, second.sink);
    EXPECT_EQ(second.style_at(0), token_kind_style(TokenKind::Keyword));
}

} // namespace
} // namespace quorv::syntax
