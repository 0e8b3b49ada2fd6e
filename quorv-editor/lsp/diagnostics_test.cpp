/*
 * Checks the diagnostic store in two ways: against a naive model that keeps every start and end in
 * plain arrays and moves them one by one, and against small hand-worked cases for replacement,
 * queries and protocol conversion. The helpers build a diagnostic from two offsets and flatten a
 * query into (start, end) pairs, so whole results compare in one assertion, order included. The
 * random generator has a fixed seed, so a failure repeats with the same edits.
 */
#include "quorv-editor/lsp/diagnostics.h"

#include <random>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

ConvertedDiagnostic diagnostic(std::uint64_t start, std::uint64_t end, std::string message = {})
{
    ConvertedDiagnostic d;
    d.start = start;
    d.end = end;
    d.diagnostic.message = std::move(message);
    return d;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges(DiagnosticQuery query)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const DiagnosticHit& hit : query.collect())
        out.emplace_back(hit.start, hit.end);
    return out;
}

// The clamp rule for one position p when [s, e) is replaced and the length changes by d. With s =
// 10, e = 15 and d = -2, position 9 stays, 12 falls back to 10 and 15 becomes 13. For a pure
// insertion s equals e, so a position exactly at the insertion point moves along with the text
// behind it.
std::uint64_t shifted(std::uint64_t p, std::uint64_t s, std::uint64_t e, std::int64_t d)
{
    if (p < s)
        return p;
    if (p >= e)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + d);
    return s;
}

TEST(Diagnostics, FollowRandomEditsLikeANaiveModel)
{
    // 100,000 diagnostics under 2,000 random edits (scaled down from 10,000 edits so that
    // the naive model's full passes stay quick under the sanitizers).
    std::mt19937_64 rng(21);
    std::uint64_t length = 2'000'000;
    std::vector<ConvertedDiagnostic> list;
    for (int i = 0; i < 100'000; ++i) {
        const std::uint64_t start = rng() % length;
        list.push_back(diagnostic(start, std::min(length, start + rng() % 200)));
    }
    DiagnosticStore store;
    ASSERT_TRUE(store.set_for_server(1, list));
    // The model is filled from the store, not from the list, since the store orders by start and
    // the indexes must agree from here on.
    std::vector<std::uint64_t> starts(store.size());
    std::vector<std::uint64_t> ends(store.size());
    for (std::size_t i = 0; i < store.size(); ++i) {
        starts[i] = store.start_of(i);
        ends[i] = store.end_of(i);
        if (i > 0) {
            ASSERT_LE(starts[i - 1], starts[i]);
        }
    }
    for (int edit = 0; edit < 2'000; ++edit) {
        const std::uint64_t s = rng() % (length + 1);
        const std::uint64_t removed = rng() % 3 == 0 ? 0 : std::min(length - s, rng() % 500);
        const std::uint64_t inserted = rng() % 400;
        const std::uint64_t e = s + removed;
        const std::int64_t d =
            static_cast<std::int64_t>(inserted) - static_cast<std::int64_t>(removed);
        store.rebase(s, e, d);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            starts[i] = shifted(starts[i], s, e, d);
            ends[i] = shifted(ends[i], s, e, d);
        }
        length = length - removed + inserted;
        // The model follows each edit, but the costly comparison runs only on every 250th one,
        // starting with edit 0.
        if (edit % 250 != 0)
            continue;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            ASSERT_EQ(store.start_of(i), starts[i]) << "edit " << edit << " item " << i;
            ASSERT_EQ(store.end_of(i), ends[i]) << "edit " << edit << " item " << i;
        }
        for (int q = 0; q < 20; ++q) {
            // The length stays above 0 here: 2,000 edits remove at most 499 characters each,
            // 998,000 of 2,000,000.
            const std::uint64_t a = rng() % length;
            const std::uint64_t b = a + rng() % 3'000;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
            for (std::size_t i = 0; i < starts.size(); ++i) {
                // One that began before a counts only if it reaches past a; one that starts within
                // [a, b) counts even when empty.
                if ((starts[i] < a && ends[i] > a) || (starts[i] >= a && starts[i] < b))
                    expected.emplace_back(starts[i], ends[i]);
            }
            ASSERT_EQ(ranges(store.query(a, b, false)), expected);
        }
    }
}

TEST(Diagnostics, ServersReplaceTheirOwnAndKeepOrder)
{
    DiagnosticStore store;
    // Setting an empty list for a server that holds nothing changes nothing, hence false; the same
    // call further down empties server 1 and answers true.
    EXPECT_FALSE(store.set_for_server(1, {}));
    EXPECT_EQ(store.size(), 0u);
    ASSERT_TRUE(store.set_for_server(1, {diagnostic(5, 9, "a1"), diagnostic(0, 2, "a0")}));
    ASSERT_TRUE(store.set_for_server(2, {diagnostic(5, 6, "b")}));
    // Kept diagnostics of other servers come first among equal starts.
    ASSERT_EQ(store.size(), 3u);
    EXPECT_EQ(store.item(0).message, "a0");
    EXPECT_EQ(store.item(1).message, "a1");
    EXPECT_EQ(store.item(2).message, "b");
    ASSERT_TRUE(store.set_for_server(1, {diagnostic(5, 5, "a2")}));
    EXPECT_EQ(store.item(0).message, "b");
    EXPECT_EQ(store.item(1).message, "a2");
    EXPECT_TRUE(store.set_for_server(1, {}));
    EXPECT_EQ(store.size(), 1u);
    // Inserting before everything moves all keys, order and ranks stay.
    store.rebase(0, 0, 10);
    EXPECT_EQ(store.start_of(0), 15u);
    EXPECT_EQ(store.end_of(0), 16u);
}

TEST(Diagnostics, RangeAndLineQueries)
{
    const core::DocText text{core::Rope("ab\ncd\nef")}; // lines start at 0, 3 and 6
    DiagnosticStore store;
    ASSERT_TRUE(store.set_for_server(1, {diagnostic(0, 3), diagnostic(3, 3), diagnostic(1, 7),
                                         diagnostic(6, 6), diagnostic(8, 8)}));
    using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // Ending exactly at the range's start is out; empty at the start is in.
    EXPECT_EQ(ranges(store.query(3, 4, false)), (Pairs{{1, 7}, {3, 3}}));
    EXPECT_EQ(ranges(diagnostics_on_lines(store, text, 1, 2)), (Pairs{{1, 7}, {3, 3}}));
    // Lines 0 and 1 of three: the one at the start of line 2 is out.
    EXPECT_EQ(ranges(diagnostics_on_lines(store, text, 0, 2)), (Pairs{{0, 3}, {1, 7}, {3, 3}}));
    // The very end of the text belongs to the last line.
    EXPECT_EQ(ranges(diagnostics_on_lines(store, text, 2, 3)), (Pairs{{1, 7}, {6, 6}, {8, 8}}));
    EXPECT_TRUE(ranges(diagnostics_on_lines(store, text, 3, 4)).empty());
    DiagnosticQuery skipped = store.query(0, 9, true);
    skipped.skip(3);
    EXPECT_EQ(skipped.next()->start, 6u);
}

TEST(Diagnostics, ConversionDropsBackwardRanges)
{
    const LspPositionToOffset to_offset =
        [](std::uint64_t line, std::uint64_t character) -> std::optional<std::uint64_t> {
        if (line > 5)
            return std::nullopt;
        return line * 10 + character;
    };
    const auto make = [](std::uint64_t sl, std::uint64_t sc, std::uint64_t el, std::uint64_t ec) {
        LspDiagnostic d;
        d.start_line = sl;
        d.start_character = sc;
        d.end_line = el;
        d.end_character = ec;
        return d;
    };
    // Only the first survives, as 12 to 14. The second gives 20 to 10 and the third 15 to 14, the
    // fourth ends on a line without an offset, and the fifth runs forward by line but backward by
    // offset, 40 to 20.
    const std::vector<LspDiagnostic> list{make(1, 2, 1, 4), make(2, 0, 1, 0), make(1, 5, 1, 4),
                                          make(1, 0, 9, 0), make(1, 30, 2, 0)};
    const std::vector<ConvertedDiagnostic> out = diagnostics_from_protocol(to_offset, list, 3);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].start, 12u);
    EXPECT_EQ(out[0].end, 14u);
    EXPECT_EQ(out[0].diagnostic.effective_severity(), 1);
}

} // namespace
} // namespace quorv::editor
