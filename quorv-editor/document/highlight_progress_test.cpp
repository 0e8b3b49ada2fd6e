/*
 * Tests the progress helpers against a fake cache that records the windows it is handed. A test
 * typically builds a text, asks for a line, then compares the recorded first line, line count and
 * target with numbers that follow from the line width. The fake never refuses a window, so
 * coverage depends only on which windows the helpers choose. Later tests check when a result
 * counts as final and that tokens are read only after highlighting.
 */
#include "quorv-editor/document/highlight_progress.h"

#include "quorv-core/text/large_index.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// The highlighter is not part of this library: a small cache stands in for it. It stores every
// line a run or an island is handed, flags odd lines and gives each line one token.
class FakeCache final : public HighlightCacheAccess {
public:
    // One window handed to the cache. For an island `target` holds the first valid line instead of
    // the line to reach.
    struct Call {
        bool island = false;
        std::uint64_t first = 0;
        std::uint64_t lines = 0;
        std::uint64_t target = 0;
        std::size_t bytes = 0;
    };

    std::uint64_t valid_end() const override { return main_end; }
    bool main_covers(LineIndex line) const override { return line.value() < main_end; }
    std::optional<LineIndex> last_highlighted_line() const override
    {
        return main_end == 0 ? std::nullopt : std::optional(LineIndex(main_end - 1));
    }
    bool has_kept_lines() const override { return kept; }
    LineIndex resume_line() const override
    {
        return LineIndex(kept && main_end > 0 ? main_end - 1 : main_end);
    }
    bool run(const HighlightInput& input, LineIndex target,
             std::optional<HighlightDeadline>) override
    {
        calls.push_back(
            {false, input.first_line, input.lines.size(), target.value(), input.text.size()});
        if (seen)
            seen->push_back(calls.back());
        // The whole window counts as stored, not only the lines through `target`, and the maximum
        // keeps a window that ends earlier from shrinking the valid range.
        main_end = std::max(main_end, input.first_line + input.lines.size());
        return true;
    }
    bool start_island(const HighlightInput& input, LineIndex valid_from) override
    {
        calls.push_back(
            {true, input.first_line, input.lines.size(), valid_from.value(), input.text.size()});
        // The range is half-open and starts at `valid_from`, so lines scanned ahead of it are not
        // covered: first 1,344, valid from 1,440 and 192 lines give 1,440 to 1,536.
        islands.emplace_back(valid_from.value(), input.first_line + input.lines.size());
        if (islands.size() > 4)
            islands.erase(islands.begin());
        return true;
    }
    std::optional<bool> line_flag(LineIndex line) const override
    {
        if (!covered(line.value()))
            return std::nullopt;
        return line.value() % 2 == 1;
    }
    std::optional<bool> line_tokens(LineIndex line, std::vector<HighlightToken>& out,
                                    TokenMode) const override
    {
        // Logged before the coverage check, so a read that finds nothing counts too.
        if (reads)
            reads->push_back(calls.size());
        if (!covered(line.value()))
            return std::nullopt;
        out.push_back({0, 1, static_cast<std::uint8_t>(1 + line.value() % 5)});
        return line.value() % 2 == 1;
    }

    bool covered(std::uint64_t line) const
    {
        if (line < main_end)
            return true;
        for (const auto& [from, to] : islands) {
            if (line >= from && line < to)
                return true;
        }
        return false;
    }

    std::uint64_t main_end = 0;
    bool kept = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> islands;
    std::vector<Call> calls;
    /// Outlive the cache: every run, and the number of runs made before each token read.
    std::shared_ptr<std::vector<Call>> seen;
    std::shared_ptr<std::vector<std::size_t>> reads;
};

class FakeHighlighter final : public HighlightProgress {
public:
    explicit FakeHighlighter(std::string language = "rust")
        : m_language(std::move(language))
    {
    }

    bool reload_grammar_if_changed() override { return false; }
    HighlightCacheAccess* find_cache() override { return with_cache ? &cache : nullptr; }
    const HighlightCacheAccess* find_cache() const override
    {
        return with_cache ? &cache : nullptr;
    }
    std::optional<HighlightLink> link() const override { return registry; }
    std::string_view language_id() const override { return m_language; }
    core::ScratchLineRules line_rules() const override { return {}; }

    FakeCache cache;
    bool with_cache = true;
    std::optional<HighlightLink> registry;

private:
    std::string m_language;
};

// Builds `count` lines of `width` letters, each ended by a newline. Line i starts at byte i *
// (width + 1), which the byte limits in the tests rely on. The final newline leaves one empty line
// after them, so 1,000 lines count as 1,001.
core::DocText lines_of(std::uint64_t count, std::size_t width)
{
    std::string bytes;
    for (std::uint64_t i = 0; i < count; ++i)
        bytes += std::string(width, 'a' + i % 26) + "\n";
    return core::DocText(core::Rope(bytes));
}

TEST(HighlightProgress, ContinuesNearTheHighlightedLines)
{
    const core::DocText text = lines_of(1'000, 10);
    FakeHighlighter state;
    EXPECT_TRUE(highlight_advance_to_line(&state, text, LineIndex(500)));
    ASSERT_EQ(state.cache.calls.size(), 1u);
    const FakeCache::Call& call = state.cache.calls[0];
    EXPECT_FALSE(call.island);
    EXPECT_EQ(call.first, 0u);
    EXPECT_EQ(call.target, 500u);
    // 129 lines of look-ahead, then on over the lines that start within 256 bytes.
    EXPECT_EQ(call.lines, 629u + 23u);

    // Past the end clamps to the last line; a covered line needs nothing more.
    EXPECT_TRUE(highlight_advance_to_line(&state, text, LineIndex(50'000)));
    EXPECT_TRUE(state.cache.main_covers(LineIndex(1'000)));
    const std::size_t runs = state.cache.calls.size();
    highlight_advance_to_line(&state, text, LineIndex(10));
    EXPECT_EQ(state.cache.calls.size(), runs);
}

TEST(HighlightProgress, KeptLinesAreConfirmedInSteps)
{
    const core::DocText text = lines_of(2'000, 10);
    FakeHighlighter state;
    state.cache.main_end = 100;
    state.cache.kept = true;
    highlight_advance_to_line(&state, text, LineIndex(600));
    ASSERT_GE(state.cache.calls.size(), 2u);
    EXPECT_EQ(state.cache.calls[0].first, 99u);
    // The step goes 128 lines past the valid end: 100 + 128 = 228, well short of the requested
    // 600, so more runs must follow.
    EXPECT_EQ(state.cache.calls[0].target, 228u);
    EXPECT_EQ(state.cache.calls[0].lines, 228u + 17u + 23u - 99u);
    EXPECT_TRUE(state.cache.main_covers(LineIndex(600)));
}

TEST(HighlightProgress, FarLinesGetAnIsland)
{
    // Lines of 1,000 bytes: line 1,500 starts 1.5 MB in, far beyond the highlighted head.
    const core::DocText text = lines_of(2'000, 999);
    FakeHighlighter state;
    highlight_advance_to_line(&state, text, LineIndex(1'500));
    ASSERT_EQ(state.cache.calls.size(), 1u);
    const FakeCache::Call& island = state.cache.calls[0];
    EXPECT_TRUE(island.island);
    EXPECT_EQ(island.first, 1'344u);
    EXPECT_EQ(island.target, 1'440u);
    EXPECT_EQ(island.lines, 192u);
    EXPECT_TRUE(highlight_line_flag(&state, text, LineIndex(1'501)));
    EXPECT_EQ(state.cache.calls.size(), 1u);

    // Back at the top the main blocks continue from line 0.
    highlight_advance_to_line(&state, text, LineIndex(3));
    EXPECT_FALSE(state.cache.calls.back().island);
    EXPECT_EQ(state.cache.calls.back().first, 0u);
}

TEST(HighlightProgress, IslandsNarrowUntilTheirLinesFit)
{
    // 192 lines of 5,000 bytes exceed the budget, 96 lines fit.
    const core::DocText text = lines_of(1'000, 4'999);
    FakeHighlighter state;
    highlight_advance_to_line(&state, text, LineIndex(700));
    const FakeCache::Call& island = state.cache.calls.back();
    ASSERT_TRUE(island.island);
    EXPECT_EQ(island.target, 672u);
    EXPECT_EQ(island.first, 624u);
    EXPECT_EQ(island.lines, 96u);
    EXPECT_LE(island.bytes, 524'288u);
}

TEST(HighlightProgress, LargeTextsAlwaysJump)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    const core::DocText text(
        core::large_index_file(std::make_shared<core::MemoryByteSource>(bytes)).value());
    FakeHighlighter state;
    highlight_advance_to_line(&state, text, LineIndex(5));
    ASSERT_EQ(state.cache.calls.size(), 1u);
    EXPECT_TRUE(state.cache.calls[0].island);
    EXPECT_EQ(state.cache.calls[0].first, 0u);
    EXPECT_EQ(state.cache.calls[0].target, 0u);
}

TEST(HighlightProgress, RubyScansToTheEnd)
{
    const core::DocText text = lines_of(1'000, 10);
    FakeHighlighter state("ruby");
    highlight_advance_to_line(&state, text, LineIndex(3));
    EXPECT_EQ(state.cache.calls.at(0).lines, 1'001u);
}

TEST(HighlightProgress, FinalOnlyWhenTheRegistryIsSettled)
{
    const core::DocText text = lines_of(10, 3);
    struct Case {
        std::optional<HighlightLink> link;
        bool final;
        bool flag;
    };
    const Case cases[] = {
        {std::nullopt, true, true},
        {HighlightLink{true, 4, 4, false, 0}, true, true},
        {HighlightLink{true, 4, 4, true, 0}, false, true},
        {HighlightLink{true, 4, 4, false, 2}, false, true},
        // Out of step: the cache cannot be trusted, so no flag is read.
        {HighlightLink{true, 3, 4, false, 0}, true, false},
        {HighlightLink{false, 4, 4, false, 0}, true, false},
    };
    for (const Case& c : cases) {
        FakeHighlighter state;
        state.registry = c.link;
        EXPECT_EQ(highlight_advance_to_line(&state, text, LineIndex(1)), c.final);
        EXPECT_EQ(highlight_line_flag(&state, text, LineIndex(1)), c.flag);
    }
    FakeHighlighter without;
    without.with_cache = false;
    EXPECT_FALSE(highlight_line_flag(&without, text, LineIndex(1)));
    EXPECT_FALSE(highlight_line_flag(nullptr, text, LineIndex(1)));
}

TEST(HighlightProgress, PrefetchHighlightsTheHeadOfARope)
{
    // 600 lines of 1,000 bytes: the head ends with line 524, the first to start past 512 KiB.
    const core::DocText text = lines_of(600, 999);
    FakeHighlighter state;
    // The limit of 10,000 is above the 601 lines of the text, so only the size of the head matters
    // here.
    highlight_prefetch_head(state.cache, state, text, LineIndex(2), 10'000);
    EXPECT_TRUE(state.cache.main_covers(LineIndex(524)));
    FakeHighlighter beyond;
    highlight_prefetch_head(beyond.cache, beyond, text, LineIndex(530), 10'000);
    EXPECT_TRUE(beyond.cache.calls.empty());
}

TEST(HighlightProgress, TextLinesHighlightTheHeadBeforeReadingTokens)
{
    const core::Rope text(std::string("a\nb\nc\nd\ne\n"));
    // The highlighter lives inside the call; what it saw is kept outside.
    auto seen = std::make_shared<std::vector<FakeCache::Call>>();
    auto reads = std::make_shared<std::vector<std::size_t>>();
    int made = 0;
    const HighlighterMaker make = [&] {
        ++made;
        auto state = std::make_unique<FakeHighlighter>();
        state->cache.seen = seen;
        state->cache.reads = reads;
        return state;
    };
    EXPECT_TRUE(highlight_text_lines(text, make, {}).empty());
    EXPECT_EQ(made, 0);

    const std::vector<std::uint64_t> wanted{99, 4, 1};
    const std::vector<std::vector<HighlightToken>> tokens =
        highlight_text_lines(text, make, wanted);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_TRUE(tokens[0].empty());
    EXPECT_EQ(tokens[1], (std::vector<HighlightToken>{{0, 1, 5}}));
    EXPECT_EQ(tokens[2], (std::vector<HighlightToken>{{0, 1, 2}}));
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->at(0).first, 0u);
    EXPECT_EQ(seen->at(0).target, 1u);
    // Both reads came after the one run; the entry past the end read nothing.
    EXPECT_EQ(*reads, (std::vector<std::size_t>{1, 1}));

    const HighlighterMaker no_cache = [] {
        auto state = std::make_unique<FakeHighlighter>();
        state->with_cache = false;
        return state;
    };
    EXPECT_TRUE(highlight_text_lines(text, no_cache, wanted)[2].empty());
}

} // namespace
} // namespace quorv::editor
