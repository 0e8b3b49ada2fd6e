#include "quorv-editor/view/wrap_sync.h"

#include "quorv-core/editing/rows.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/testing/view_scenes.h"

#include <fstream>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Lines of 10 to 300 chars: at 40 columns they take 1 to 8 rows.
std::string ragged_lines(std::uint64_t count)
{
    std::string out;
    for (std::uint64_t line = 0; line < count; ++line) {
        const std::uint64_t words = 1 + (line * 7) % 30;
        for (std::uint64_t w = 0; w < words; ++w)
            out += "word" + std::to_string((line + w) % 100) + " ";
        out += "\n";
    }
    return out;
}

// A large text document over a file of ragged lines.
std::optional<Document> large_doc(const quorv::testing::TempDir& dir, std::uint64_t lines)
{
    const std::filesystem::path path = dir.path() / "big.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << ragged_lines(lines);
    }
    return testing::scene_large_doc(path);
}

WrapSyncInput wrap_input(float width)
{
    WrapSyncInput input;
    input.text_width = width;
    input.text_height = 400;
    input.char_width = 8;
    input.line_height = 20;
    input.word_wrap = true;
    return input;
}

core::LineRow top_of(const Document& doc)
{
    return core::layout_row_to_line(doc.fold_layout,
                                    static_cast<std::uint64_t>(std::floor(doc.scroll_top)));
}

TEST(WrapWidth, ColumnsOfTheTextArea)
{
    EXPECT_EQ(wrap_width_columns(812, 8, true), 99u);
    EXPECT_EQ(wrap_width_columns(812, 8, false), 99u);
    EXPECT_EQ(wrap_width_columns(100, 8, true), 10u);
    EXPECT_EQ(wrap_width_columns(0, 8, true), 10u);
    EXPECT_EQ(wrap_width_columns(812, 0, true), 10u);
}

// A rope wraps within the call; the top line stays at the top, at its row or its last one.
TEST(WrapSync, RopeKeepsTheTopLineAcrossWidthChanges)
{
    Document doc = testing::scene_doc(ragged_lines(1000));
    DocWrapSync state;
    WrapSyncInput input = wrap_input(40 * 8 + 20);
    ASSERT_FALSE(editor_sync_wrap(doc, state, input).job);
    ASSERT_TRUE(doc.fold_layout.wrap);
    EXPECT_EQ(doc.fold_layout.wrap->wrap_width, 40u);
    // Line 500 takes several rows at this width; its third one goes to the top.
    ASSERT_GE(core::line_row_count_with_virtuals(doc.fold_layout, 500), 3u);
    doc.scroll_top =
        static_cast<double>(core::layout_rows_before_line(doc.fold_layout, 500) + 2) + 0.25;

    input.text_width = 80 * 8 + 20;
    EXPECT_TRUE(editor_sync_wrap(doc, state, input).rows_changed);
    const std::uint64_t rows = core::line_row_count_with_virtuals(doc.fold_layout, 500);
    EXPECT_EQ(top_of(doc), (core::LineRow{500, std::min<std::uint64_t>(2, rows - 1)}));
    EXPECT_DOUBLE_EQ(doc.scroll_top - std::floor(doc.scroll_top), 0.25);

    // While a splitter moves, the width holds.
    input.text_width = 20 * 8 + 20;
    input.resizing = true;
    EXPECT_FALSE(editor_sync_wrap(doc, state, input).rows_changed);
    EXPECT_EQ(doc.fold_layout.wrap->wrap_width, 80u);

    // Word wrap off: no layout, still on line 500.
    input.resizing = false;
    input.word_wrap = false;
    EXPECT_TRUE(editor_sync_wrap(doc, state, input).rows_changed);
    EXPECT_FALSE(doc.fold_layout.wrap);
    EXPECT_EQ(top_of(doc).line, 500u);
}

TEST(WrapSync, AlignedColumnsStayUnwrapped)
{
    Document doc = testing::scene_doc("a,b,c\n" + std::string(300, 'x') + ",y,z\n");
    doc_set_language(doc, language_for_file_name("table.csv"));
    DocWrapSync state;
    (void)editor_sync_wrap(doc, state, wrap_input(200));
    EXPECT_FALSE(doc.fold_layout.wrap);
}

// A large text shows rows around the view at once and its whole layout once the job's result
// is applied, with the same line at the top all along.
TEST(WrapSync, LargeTextGetsProvisionalRowsThenTheJobsLayout)
{
    quorv::testing::TempDir dir;
    std::optional<Document> made = large_doc(dir, 20'000);
    ASSERT_TRUE(made);
    Document& doc = *made;
    doc.scroll_top = 5000.5;
    DocWrapSync state;
    const WrapSyncInput input = wrap_input(40 * 8 + 20);

    WrapSyncStep step = editor_sync_wrap(doc, state, input);
    ASSERT_TRUE(step.job);
    EXPECT_TRUE(step.rows_changed);
    ASSERT_TRUE(doc.fold_layout.wrap);
    EXPECT_TRUE(doc.fold_layout.wrap_pending);
    EXPECT_EQ(top_of(doc), (core::LineRow{5000, 0}));
    EXPECT_DOUBLE_EQ(doc.scroll_top - std::floor(doc.scroll_top), 0.5);
    // Only lines from the top line on were wrapped, and only enough to fill twice the view.
    const std::vector<core::WrapLine>& provisional = doc.fold_layout.wrap->lines;
    ASSERT_FALSE(provisional.empty());
    EXPECT_GE(provisional.front().line, 5000u);
    EXPECT_LT(provisional.back().line, 5000u + 40);

    // Another sync while the job runs starts no second one and keeps the rows.
    EXPECT_FALSE(editor_sync_wrap(doc, state, input).job);

    InlineExecutor executor;
    LargeWrapResult result = large_wrap_rows_parallel(std::move(*step.job), executor);
    ASSERT_TRUE(wrap_apply_result(doc, state, std::move(result)));
    EXPECT_FALSE(doc.fold_layout.wrap_pending);
    EXPECT_EQ(top_of(doc), (core::LineRow{5000, 0}));
    EXPECT_GT(core::line_row_count_with_virtuals(doc.fold_layout, 29), 1u);
    EXPECT_FALSE(editor_sync_wrap(doc, state, input).job);
    EXPECT_FALSE(state.request);
}

// A result made for a width the view no longer wants is dropped; the next sync asks again.
TEST(WrapSync, StaleJobResultsAreDropped)
{
    quorv::testing::TempDir dir;
    std::optional<Document> made = large_doc(dir, 2'000);
    ASSERT_TRUE(made);
    Document& doc = *made;
    DocWrapSync state;
    WrapSyncStep first = editor_sync_wrap(doc, state, wrap_input(40 * 8 + 20));
    ASSERT_TRUE(first.job);
    const WrapSyncInput wider = wrap_input(60 * 8 + 20);
    EXPECT_FALSE(editor_sync_wrap(doc, state, wider).job);
    EXPECT_EQ(doc.fold_layout.wrap->wrap_width, 60u);

    InlineExecutor executor;
    EXPECT_FALSE(
        wrap_apply_result(doc, state, large_wrap_rows_parallel(std::move(*first.job), executor)));
    EXPECT_TRUE(doc.fold_layout.wrap_pending);
    WrapSyncStep second = editor_sync_wrap(doc, state, wider);
    ASSERT_TRUE(second.job);
    EXPECT_EQ(second.job->wrap_width, 60u);
    EXPECT_TRUE(
        wrap_apply_result(doc, state, large_wrap_rows_parallel(std::move(*second.job), executor)));
    EXPECT_EQ(doc.fold_layout.wrap->wrap_width, 60u);
}

} // namespace
} // namespace quorv::editor
