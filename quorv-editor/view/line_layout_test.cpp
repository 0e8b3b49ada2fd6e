#include "quorv-editor/view/line_layout.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

LineLayout laid_out(const std::string& text, std::vector<std::uint64_t> row_starts = {})
{
    LineLayout layout;
    layout.chars = core::utf8_decode_all(text);
    layout.row_starts = std::move(row_starts);
    layout_fill_columns(layout, 0, 0, 4);
    layout.bidi = bidi_cells(layout.chars, layout.columns, layout.row_starts);
    return layout;
}

// The chars from left to right as the cells show them.
std::vector<std::uint64_t> shown_order(const LineLayout& layout)
{
    std::vector<std::uint64_t> order(layout.chars.size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
        const auto place = [&](std::uint64_t i) {
            return layout.bidi.empty() ? layout.columns[i] : layout.bidi.visual[i];
        };
        return place(a) < place(b);
    });
    return order;
}

std::vector<std::uint64_t> iota_range(std::uint64_t first, std::uint64_t end)
{
    std::vector<std::uint64_t> out(end - first);
    std::iota(out.begin(), out.end(), first);
    return out;
}

std::vector<std::uint64_t> joined(std::vector<std::vector<std::uint64_t>> parts)
{
    std::vector<std::uint64_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<std::uint64_t> reversed(std::vector<std::uint64_t> v)
{
    std::reverse(v.begin(), v.end());
    return v;
}

TEST(LineLayoutBidi, CellsFollowTheBidiAlgorithmsVisualOrder)
{
    // The expected orders are what fribidi gives for these lines under a left-to-right
    // paragraph. In the first, "123" after Arabic letters counts as an Arabic number, so it
    // stands left of the Arabic words, kept left to right itself.
    struct Case {
        const char* text;
        std::vector<std::uint64_t> order;
    };
    const std::vector<Case> cases{
        {"Arabic: مرحبا بالعالم 123 hello",
         joined({iota_range(0, 8), iota_range(22, 25), reversed(iota_range(8, 22)),
                 iota_range(25, 31)})},
        {"Hebrew: שלום עולם and back",
         joined({iota_range(0, 8), reversed(iota_range(8, 17)), iota_range(17, 26)})},
        {"plain text stays put", iota_range(0, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown_order(laid_out(c.text)), c.order);
    }
    EXPECT_TRUE(laid_out("plain text stays put").bidi.empty());
}

TEST(LineLayoutBidi, MarksStayOnTheirBaseAndRunsStayInTheirRow)
{
    // Bet with a dagesh, then gimel: the mark shares its base's cell and moves with it.
    const LineLayout marked = laid_out("x \u05D1\u05BC\u05D2 y");
    ASSERT_FALSE(marked.bidi.empty());
    EXPECT_EQ(marked.bidi.visual[2], 3U);
    EXPECT_EQ(marked.bidi.visual[3], 3U);
    EXPECT_EQ(marked.bidi.visual[4], 2U);
    EXPECT_EQ(marked.bidi.width[3], 0U);

    // Wrapped after two letters: each row reverses its own part in its own cells.
    const LineLayout wrapped = laid_out("\u05D0\u05D1\u05D2\u05D3", {2});
    ASSERT_EQ(wrapped.bidi.blocks.size(), 2U);
    EXPECT_EQ(wrapped.bidi.visual, (std::vector<std::uint64_t>{1, 0, 1, 0}));
}

TEST(LineLayoutBidi, CaretsAndPointsMeetOnMixedLines)
{
    // "ab " then alef, bet, gimel shown right to left in columns 3..5.
    const LineLayout layout = laid_out("ab \u05D0\u05D1\u05D2");
    const float cell = 10;
    // Before a right-to-left char the caret stands at its right edge; the end after it at the
    // left edge of the last one.
    const std::vector<std::uint64_t> caret_columns{0, 1, 2, 6, 5, 4, 3};
    for (std::uint64_t i = 0; i < caret_columns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bidi_caret_column(layout.bidi, layout.columns, i), caret_columns[i]);
        EXPECT_FLOAT_EQ(layout_char_place(layout, i, cell).x,
                        static_cast<float>(caret_columns[i]) * cell);
        // A point at that column comes back to the same caret position.
        EXPECT_EQ(bidi_index_at_column(layout.bidi, layout.columns, 0, layout.chars.size(),
                                       static_cast<double>(caret_columns[i])),
                  i);
    }
    // A point between two places takes the nearer.
    EXPECT_EQ(bidi_index_at_column(layout.bidi, layout.columns, 0, 6, 5.4), 4U);
}

} // namespace
} // namespace quorv::editor
