/*
 * Checks what the editor's text area paints, how it turns pixel positions into document positions,
 * and the layout, scroll and card helpers around it. The painting tests share one path: a
 * ViewScene supplies fonts, metrics, options and a frame cache, scene_doc builds a Document,
 * scene_paint draws it, and the checks then read the pixels, the EditorPaintOutput or the layouts
 * left in the scene's cache. That cache lives as long as the scene, so later paints in a test
 * start from what earlier ones left, and their order matters. Tests that draw check scene.fonts
 * before anything else and skip without it. The remaining tests pass hand-written numbers straight
 * to the helpers.
 */
#include "quorv-editor/view/text_area.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/layout/view_geometry.h"
#include "quorv-editor/lsp/inlay_hints.h"
#include "quorv-editor/testing/golden_check.h"
#include "quorv-editor/testing/view_scenes.h"
#include "quorv-editor/view/editor_area.h"
#include "quorv-editor/view/line_painter.h"
#include "quorv-editor/view/scroll.h"
#include "vorn-render/testing/golden.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using testing::expect_golden;
using testing::scene_at;
using testing::ViewScene;

TEST(EditorViewGolden, FramesMatchTheReviewedImages)
{
    // Declared before the loop so that the directory outlives all the frames built from its path.
    quorv::testing::TempDir temp;
    for (const testing::SceneFrame& frame : testing::scene_frames(temp.path())) {
        SCOPED_TRACE(frame.name);
        // A new scene for each frame keeps cached layouts and changed options of one frame out of
        // the next, so an image does not depend on the order of the list.
        ViewScene scene;
        if (!scene.fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        expect_golden(frame.paint(scene), frame.name);
    }
}

PointGeometry geometry_of(const ViewScene& scene, const Document& doc, float width, float height)
{
    // The last argument is the number of digits in the line count, which sets the room for the
    // line numbers: 5 lines need 1 digit, 120 lines need 3. It has to match what the painter works
    // out, or the text would start at another x than the points tested.
    const TextAreaRects rects = testing::scene_rects(
        scene, width, height, std::to_string(core::text_len_lines(doc.text)).size());
    // The closing 4 is the tab width. The cases that use this geometry count on it, since they
    // expect the char after a leading tab at column 4.
    return {rects.text, scene.metrics.line_height, scene.metrics.char_width, true, 4};
}

// Points at the middle of the cells the caret frames show carets in (and around them) map back
// to those positions.
TEST(EditorOffsetAtPoint, ReturnsTheCaretPositionsOfTheFrames)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    // The text mixes the hard cases for mapping x to a char: a tab, two-cell chars, an emoji made
    // of three code points in two cells, and an accent that takes no cell of its own.
    Document doc = testing::scene_doc("int value = 42;\n\t漢字 wide\nend of text\n"
                                      "👩‍💻 x\ncafe\u0301");
    const PointGeometry g = geometry_of(scene, doc, 360, 120);
    const float cw = scene.metrics.char_width;
    const float lh = scene.metrics.line_height;
    // Column 0 starts 8 px right of the text rectangle's edge. The same 8 px turn up wherever a
    // test here works out an x by hand.
    const float left = g.text.x + 8;
    struct Case {
        const char* what;
        float column;
        std::uint64_t row;
        std::uint64_t line;
        std::uint64_t char_in_line;
    };
    // Columns are in cells and fractions pick a half. In row 1 the tab fills columns 0 to 3 and
    // the first wide char columns 4 and 5, so 4.2 is in its left half and gives char 1, while 5.2
    // is in its right half and gives char 2. The emoji is 3 chars in 2 cells, so a point can only
    // land before it, at char 0, or after it, at char 3.
    const Case cases[] = {
        {"left edge of v", 4.1F, 0, 0, 4},
        {"right half of v lands after it", 4.6F, 0, 0, 5},
        {"left of the text", -3, 0, 0, 0},
        {"wide char after a tab", 4.2F, 1, 1, 1},
        {"right half of the wide char", 5.2F, 1, 1, 2},
        {"end of a line", 11, 2, 2, 11},
        {"past the end of a line", 40, 2, 2, 11},
        {"inside an emoji sequence", 1, 3, 3, 0},
        {"after the emoji sequence", 2, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Half a row is added so that y falls in the middle of the row, where rounding of the line
        // height cannot move the point to a neighbour.
        const CharIndex at = editor_offset_at_point(
            doc, g, left + c.column * cw, g.text.y + (static_cast<float>(c.row) + 0.5F) * lh);
        EXPECT_EQ(at, scene_at(doc, c.line, c.char_in_line));
    }
    // Row 40 is far below the five lines: such a point gives the end of the document, not the
    // nearest column of the last line.
    EXPECT_EQ(editor_offset_at_point(doc, g, left, g.text.y + 40 * lh),
              core::text_len_chars(doc.text));

    // The painted caret cells sit where the points above land.
    testing::scene_select(doc, core::SelRange::caret(scene_at(doc, 0, 4)), {});
    EditorPaintOutput out;
    (void)testing::scene_paint(scene, doc, EditorPaneView{}, 360, 120, nullptr, &out);
    ASSERT_TRUE(out.caret_rect);
    // One pixel in from the corner is inside the caret's row and still in the left half of its
    // cell, so the answer must be the caret's own position and not the next one.
    EXPECT_EQ(editor_offset_at_point(doc, g, out.caret_rect->x + 1, out.caret_rect->y + 1),
              scene_at(doc, 0, 4));
}

TEST(EditorOffsetAtPoint, FollowsScrollingFar)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string text = testing::scene_minified_js(2'000'000);
    Document doc = testing::scene_doc(text);
    doc.long_lines.lines = {0};
    // The product is taken in double and rounded to float once. With cells of 8 px it would be
    // 8,000,000, where neighbouring floats are half a pixel apart, so a position this far right is
    // only good to a fraction of a pixel.
    doc.scroll_x = static_cast<float>(1'000'000 * static_cast<double>(scene.metrics.char_width));
    const PointGeometry g = geometry_of(scene, doc, 900, 60);
    // 10.2 cells past the left edge is nearest to the boundary at column 10 and leaves room on
    // both sides for the rounding of scroll_x. The text has one cell per char, so the answer is
    // 1,000,000 + 10.
    const CharIndex at =
        editor_offset_at_point(doc, g, g.text.x + 8 + 10.2F * g.char_width, g.text.y + 1);
    EXPECT_EQ(at.value(), 1'000'010u);
}

// A line shown whole is laid out from the 1,024-char blocks around the visible columns, and
// those chars are the line's.
TEST(LongLineWindow, LaysOutTheBlocksAroundTheVisibleColumns)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string text = testing::scene_minified_js(3'000'000);
    Document doc = testing::scene_doc(text);
    doc.long_lines.lines = {0};
    doc.scroll_x = static_cast<float>(1'000'000 * static_cast<double>(scene.metrics.char_width));
    (void)testing::scene_paint(scene, doc, EditorPaneView{}, 900, 40);
    ASSERT_EQ(scene.cache.layouts.size(), 1u);
    const LineLayout& layout = scene.cache.layouts[0];
    EXPECT_EQ(layout.kind, LineLayoutKind::Window);
    // Windows start on block edges. Column 1,000,000 lies in block 976, which starts at 976 x
    // 1,024 = 999,424, so the first char must be a multiple of 1,024 that is no greater than
    // 999,999.
    EXPECT_EQ(layout.first_char % 1024, 0u);
    EXPECT_LE(layout.first_char, 999'999u);
    EXPECT_GE(layout.first_char + layout.chars.size(), 1'000'120u);
    // Three blocks is the upper limit for this width, which keeps the work per frame independent
    // of the 3,000,000 chars in the line.
    EXPECT_LE(layout.chars.size(), 3u * 1024);
    // Copies each laid out char into one byte, and substr below takes first_char as a byte offset.
    // Both hold only because the sample text is ASCII; with multi-byte text the comparison would
    // mean nothing.
    const std::string shown(layout.chars.begin(), layout.chars.end());
    EXPECT_EQ(shown, text.substr(layout.first_char, layout.chars.size()));

    // Not shown whole: cut at 10,000 chars with the notice and its link.
    Document cut = testing::scene_doc(text);
    // Scrolls to 50 columns before the cut, so that the notice after char 10,000 falls inside the
    // 900 px frame and its link is reported.
    cut.scroll_x = static_cast<float>(9'950 * static_cast<double>(scene.metrics.char_width));
    EditorPaintOutput out;
    (void)testing::scene_paint(scene, cut, EditorPaneView{}, 900, 40, nullptr, &out);
    // The cache still held the window layout of the other document before this paint, so this also
    // shows that a layout is not carried over between documents.
    EXPECT_EQ(scene.cache.layouts[0].kind, LineLayoutKind::Truncated);
    EXPECT_EQ(scene.cache.layouts[0].chars.size(), 10'000u);
    ASSERT_EQ(out.show_whole_links.size(), 1u);
    EXPECT_EQ(out.show_whole_links[0].line, 0u);
}

// The column index of line 0 as (boundaries, chars indexed).
std::pair<std::size_t, std::uint64_t> column_index_of(const Document& doc)
{
    // The two numbers are copied out inside the callback, so no reference to the entries is kept
    // after it returns.
    return doc.long_lines.with_entries([](const core::LongLineEntries& entries) {
        if (entries.columns.empty())
            return std::pair<std::size_t, std::uint64_t>{0, 0};
        return std::pair<std::size_t, std::uint64_t>{entries.columns[0].boundaries.size(),
                                                     entries.columns[0].indexed_chars};
    });
}

TEST(LongLineIndex, EditsKeepTheIndexUpToTheirStart)
{
    // Tabs and wide chars, so that columns and chars part ways.
    std::string text;
    // One unit is 7 chars in 11 bytes. The loop counts bytes and stops after 36,364 units, which
    // makes a line of 254,548 chars, or 248 full blocks of 1,024 and a rest.
    while (text.size() < 400'000)
        text += "ab\tc漢字;";
    Document doc = testing::scene_doc(text);
    doc.long_lines.lines = {0};
    // Asking for a span is also what fills the index, up to the columns asked for at least. The
    // test therefore asks once before it counts blocks, and again after the edits to make the
    // index grow back.
    const auto span_at = [](const Document& d, std::uint64_t column) {
        return long_line_span(d, 0, 4, column, column + 100);
    };
    ASSERT_TRUE(span_at(doc, 300'000));
    const std::size_t blocks = column_index_of(doc).first;
    ASSERT_GT(blocks, 200u);

    // Typing at the end keeps every block.
    const auto length = [&] {
        // Read anew at each call, because the edits below change the length.
        return core::text_len_chars(doc.text).value();
    };
    // The arguments are the position, the number of chars removed and the text put in: here one
    // char is added at the very end and nothing is removed.
    core::doc_apply_change(doc, CharIndex(length()), CharIndex(0), "x");
    EXPECT_EQ(column_index_of(doc).first, blocks);
    // An edit in the middle keeps the blocks before it, and the index grows back to the columns
    // a fresh one finds.
    core::doc_apply_change(doc, CharIndex(100'000), CharIndex(3), "\t\t");
    // The edit at char 100,000 falls in block 97, as 97 x 1,024 = 99,328 is the last block edge
    // before it. The 97 whole blocks stay, and there is one boundary more than blocks because the
    // start of the line counts too: 98.
    EXPECT_EQ(column_index_of(doc), (std::pair<std::size_t, std::uint64_t>{98, 97 * 1024}));
    // The same text in a new document has no index yet, so its spans are worked out from the start
    // of the line and serve as the reference for the kept index.
    Document fresh =
        testing::scene_doc(core::text_slice_to_string(doc.text, CharIndex(0), CharIndex(length())));
    fresh.long_lines.lines = {0};
    // After the first unit, 7 chars take 12 columns, so the edit sits near column 171,000. Columns
    // 50,000 and 150,000 are answered from kept blocks, while 300,000 needs blocks added after the
    // edit; a wrong column carried over at the joint would show up there.
    for (const std::uint64_t column : {50'000u, 150'000u, 300'000u}) {
        SCOPED_TRACE(column);
        const std::optional<LongLineSpan> kept = span_at(doc, column);
        const std::optional<LongLineSpan> fresh_span = span_at(fresh, column);
        ASSERT_TRUE(kept && fresh_span);
        EXPECT_EQ(kept->first_char, fresh_span->first_char);
        EXPECT_EQ(kept->first_column, fresh_span->first_column);
        EXPECT_EQ(kept->end_char, fresh_span->end_char);
    }
    // A line break drops the index of the line.
    core::doc_apply_change(doc, CharIndex(10), CharIndex(0), "\n");
    EXPECT_EQ(column_index_of(doc).first, 0u);
}

TEST(ColumnMode, DelimitedTextSitsOnAlignedColumns)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    // Four lines, each for one case: the header that holds the caret, a plain row, a row whose
    // first field is far over the 10,000-char cut, and a row with the delimiter inside quotes.
    const std::string text = "name,qty\nwidget,3\n" + std::string(20'000, 'v') + ",x\n\"a,b\",c";
    Document doc = testing::scene_doc(text);
    doc.language.id = "csv";
    // Char 5 is the q, right after the comma at char 4, so the caret stands at the first char of
    // the second field.
    doc.selection = core::SelRange::caret(scene_at(doc, 0, 5));
    EditorPaintOutput out;
    (void)testing::scene_paint(scene, doc, EditorPaneView{}, 900, 120, nullptr, &out);
    const std::shared_ptr<const core::CsvColumnLayout> csv = editor_csv_layout(doc, 4);
    ASSERT_TRUE(csv);
    ASSERT_GE(csv->starts.size(), 2u);
    const TextAreaRects rects = testing::scene_rects(scene, 900, 120, 1);
    // The x of display column 0 in this pane. A column start counts in cells, so it has to be
    // scaled by the cell width before it is added.
    const double origin = editor_text_origin(doc, EditorPaneView{}, rects, scene.options);
    // The caret before "qty" stands at the second column's start.
    ASSERT_TRUE(out.caret_rect);
    // The tolerance of one pixel leaves room for a caret drawn at a whole pixel.
    EXPECT_NEAR(out.caret_rect->x,
                origin + static_cast<double>(csv->starts[1]) * scene.metrics.char_width, 1.0);
    ASSERT_EQ(scene.cache.layouts.size(), 4u);
    EXPECT_TRUE(scene.cache.layouts[0].column_mode);
    // The long line is cut with its notice, and aligned columns offer no way to show it whole.
    EXPECT_EQ(scene.cache.layouts[2].kind, LineLayoutKind::Truncated);
    EXPECT_TRUE(out.show_whole_links.empty());
    // A quoted delimiter stays inside its field.
    EXPECT_EQ(scene.cache.layouts[3].columns[3], 3u);
    EXPECT_EQ(scene.cache.layouts[3].columns[6], csv->starts[1]);

    // As plain text the same long line keeps its link.
    doc.language.id = "text";
    (void)testing::scene_paint(scene, doc, EditorPaneView{}, 900, 120, nullptr, &out);
    // Document and cache are the same as before and only the language changed, so layouts made for
    // aligned columns must not be used again here.
    EXPECT_FALSE(scene.cache.layouts[0].column_mode);
    EXPECT_EQ(out.show_whole_links.size(), 1u);
}

TEST(Occurrences, AreBoxedOnlyWhenTwoShow)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    EditorPaintOutput out;
    // Each word appears once per line and both lines fit in the frame, so the word under the
    // caret, alpha, is on screen twice.
    Document twice = testing::scene_doc("alpha beta\nbeta alpha");
    twice.selection = core::SelRange::caret(scene_at(twice, 0, 2));
    (void)testing::scene_paint(scene, twice, EditorPaneView{}, 400, 60, nullptr, &out);
    EXPECT_TRUE(out.occurrences_shown);
    // A text drag over the document hides them.
    EditorPaneView dragging;
    dragging.drag_caret = CharIndex(3);
    (void)testing::scene_paint(scene, twice, dragging, 400, 60, nullptr, &out);
    EXPECT_FALSE(out.occurrences_shown);

    // Once on screen and many times below it: nothing is boxed.
    std::string text = "gamma\n";
    for (int i = 0; i < 50; ++i)
        text += "x\n";
    for (int i = 0; i < 50; ++i)
        text += "gamma\n";
    Document once = testing::scene_doc(text);
    once.selection = core::SelRange::caret(scene_at(once, 0, 1));
    (void)testing::scene_paint(scene, once, EditorPaneView{}, 400, 100, nullptr, &out);
    EXPECT_FALSE(out.occurrences_shown);
}

TEST(FocusBlock, DimsTheOtherLinesWhileTheEditorHasFocus)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Document doc = testing::scene_doc("first\nsecond\n\nthird line");
    doc.selection = core::SelRange::caret(scene_at(doc, 1, 2));
    EditorPaneView pane;
    pane.focus_mode = FocusMode::Markdown;
    EditorPaintOutput out;
    const vorn::render::testing::PixelBuffer focused =
        testing::scene_paint(scene, doc, pane, 300, 100, nullptr, &out);
    ASSERT_TRUE(out.focus_block);
    EXPECT_EQ(*out.focus_block, (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
    pane.focused = false;
    const vorn::render::testing::PixelBuffer unfocused =
        testing::scene_paint(scene, doc, pane, 300, 100, nullptr, &out);
    EXPECT_FALSE(out.focus_block);
    // Only the line outside the block changed: it is fainter with focus.
    const float h = scene.metrics.line_height;
    const auto ink = [&](const vorn::render::testing::PixelBuffer& pixels, std::uint64_t line) {
        std::uint64_t sum = 0;
        for (auto y = static_cast<std::uint32_t>(h * float(line));
             y < static_cast<std::uint32_t>(h * float(line + 1)); ++y) {
            for (std::uint32_t x = 60; x < 300; ++x)
                sum += (pixels.pixels[y * pixels.width + x] >> 8) & 0xFF;
        }
        return sum;
    };
    // Text is lighter than the background in this scene, so dimmed text lowers the sum. With a
    // light colour scheme the comparison would turn round.
    EXPECT_LT(ink(focused, 3), ink(unfocused, 3));
}

TEST(SmoothCaret, GlidesOnlyForAnEmptySelection)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    scene.options.smooth_caret = true;
    Document doc = testing::scene_doc("one\ntwo\nthree");
    EditorPaneView pane;
    // The clock comes in through the pane as seconds and nanoseconds, so the test decides how much
    // time passes between frames and does not wait.
    pane.now = {10, 0};
    EditorPaintOutput out;
    (void)testing::scene_paint(scene, doc, pane, 300, 80, nullptr, &out);
    // The first frame has no earlier caret to glide from, so it draws the caret in place and asks
    // for no further frame.
    EXPECT_FALSE(out.needs_repaint);
    doc.selection = core::SelRange::caret(scene_at(doc, 2, 4));
    (void)testing::scene_paint(scene, doc, pane, 300, 80, nullptr, &out);
    EXPECT_TRUE(out.needs_repaint) << "the caret is on its way";
    ASSERT_TRUE(out.caret_rect);
    // 200 ms after the glide began. By then it is over and the painter must stop asking for
    // frames, or an idle editor would repaint without end.
    pane.now = {10, 200'000'000};
    (void)testing::scene_paint(scene, doc, pane, 300, 80, nullptr, &out);
    EXPECT_FALSE(out.needs_repaint);
    // A selection draws its caret in place.
    doc.selection = core::SelRange{scene_at(doc, 0, 0), scene_at(doc, 1, 1)};
    (void)testing::scene_paint(scene, doc, pane, 300, 80, nullptr, &out);
    EXPECT_FALSE(out.needs_repaint);
    // The cache may keep a finished glide, so an entry alone is no failure; only a running one is.
    EXPECT_FALSE(scene.cache.caret_glide && scene.cache.caret_glide->running);
}

TEST(FoldSlide, LinesBelowTheRangeMoveWithTheSlide)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line " + std::to_string(i) + "\n";
    Document doc = testing::scene_doc(text);
    // A copy taken while nothing is folded. The slide refers to it by pointer, so it has to stay
    // alive through all the paints below.
    const core::FoldLayout open = doc.fold_layout;
    // Lines 3 to 8 fold under line 2.
    const auto line_end = [&](std::uint64_t line) {
        return scene_at(doc, line, 0).value() +
               core::text_line_len_chars(doc.text, LineIndex(line)).value();
    };
    doc.fold_layout.entries = {{2, 8, line_end(2), line_end(8)}};
    // The entries were written directly, so the index built from them has to be made again before
    // the layout is used.
    core::fold_index_rebuild(doc.fold_layout);
    const float h = scene.metrics.line_height;
    // Gives the top of a line from the last painted frame, or nothing if the line was not laid
    // out, which is how the test tells a folded line from a visible one.
    const auto top_of = [&](std::uint64_t line) -> std::optional<float> {
        for (const LineLayout& layout : scene.cache.layouts) {
            if (layout.line == line)
                return layout.top;
        }
        return std::nullopt;
    };
    struct Case {
        float progress;
        bool unfolding;
        /// Rows the lines below the range have moved up.
        float moved;
    };
    // Six lines, 3 to 8, are in the range. Folding moves the lines below up by 6 x progress, so
    // 0.5 gives 3 rows; unfolding runs the other way with 6 x (1 - progress), so 0.25 gives 4.5.
    for (const Case& c : {Case{0, false, 0}, Case{0.5F, false, 3}, Case{1, false, 6},
                          Case{0.25F, true, 4.5F}, Case{1, true, 0}}) {
        SCOPED_TRACE(c.progress);
        EditorPaneView pane;
        // The slide's range is half open: 3 is the first line in it and 9 the first line below it.
        pane.fold_slide = FoldSlide{&open, 3, 9, c.progress, c.unfolding};
        (void)testing::scene_paint(scene, doc, pane, 300, 400);
        // The range is still laid out, and the lines below it slide over it.
        ASSERT_TRUE(top_of(3));
        EXPECT_FLOAT_EQ(*top_of(3), 3 * h);
        ASSERT_TRUE(top_of(9));
        EXPECT_FLOAT_EQ(*top_of(9), (9 - c.moved) * h);
        // The document keeps its own folds.
        EXPECT_EQ(doc.fold_layout.entries.size(), 1u);
        EXPECT_TRUE(core::fold_line_hidden(doc.fold_layout, 5));
    }
    // Without a slide the range is folded away.
    (void)testing::scene_paint(scene, doc, EditorPaneView{}, 300, 400);
    EXPECT_FALSE(top_of(3));
    EXPECT_FLOAT_EQ(*top_of(9), 3 * h);
}

TEST(LargeTextLines, AreReadCappedWithInvalidBytesReplaced)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    quorv::testing::TempDir temp;
    const std::filesystem::path path = temp.path() / "log.txt";
    const std::uint64_t lines = testing::scene_write_log(path, 1u << 20);
    std::optional<Document> doc = testing::scene_large_doc(path);
    ASSERT_TRUE(doc);
    doc->scroll_top = 0;
    (void)testing::scene_paint(scene, *doc, EditorPaneView{}, 700, 100);
    // The hole of NUL bytes is one line far over the cap: read only up to it.
    ASSERT_GE(scene.cache.lines.size(), 2u);
    EXPECT_EQ(scene.cache.lines[0].text, "first line of the log");
    EXPECT_TRUE(scene.cache.lines[1].cut);
    EXPECT_LE(scene.cache.lines[1].text.size(), k_line_byte_cap);

    // Eight lines from the end, so that the last line falls inside the 200 px frame and is the
    // last one read.
    doc->scroll_top = static_cast<double>(lines) - 8;
    (void)testing::scene_paint(scene, *doc, EditorPaneView{}, 700, 200);
    ASSERT_FALSE(scene.cache.lines.empty());
    // The bad byte becomes U+FFFD, which is EF BF BD in UTF-8, and the bracket after it is kept.
    // The valid two-byte char in the same line passes through unchanged, so only what is broken
    // gets replaced.
    EXPECT_EQ(scene.cache.lines.back().text,
              "last line: \xEF\xBF\xBD( broken pair, caf\xC3\xA9 fine");
    bool saw_crlf_line = false;
    for (const FrameLine& line : scene.cache.lines) {
        EXPECT_EQ(line.text.find('\r'), std::string::npos);
        saw_crlf_line = saw_crlf_line || line.text.find("worker 35") != std::string::npos;
    }
    // Makes sure that a line ending in CR LF was among those read. Otherwise the check for a stray
    // CR could pass without having seen one.
    EXPECT_TRUE(saw_crlf_line);
}

TEST(LineByteCap, DependsOnTheTextAndHowFarTheViewScrolled)
{
    Document rope = testing::scene_doc("abc");
    EXPECT_EQ(editor_line_byte_cap(rope, false, 100, 100, 900, 8, 4), k_line_byte_cap);
    // Scrolled more than max(tab, 2) x 10,000 columns right.
    EXPECT_EQ(editor_line_byte_cap(rope, false, 100 - 4 * 10'000 * 8 - 8, 100, 900, 8, 4), 64u);
    // Aligned columns read every line up to the usual cap, however far the view scrolled.
    EXPECT_EQ(editor_line_byte_cap(rope, true, 100 - 4 * 10'000 * 8 - 8, 100, 900, 8, 4),
              k_line_byte_cap);
    // One cell short of the limit, a line full of tabs could still reach into the view, so the
    // usual cap applies.
    EXPECT_EQ(editor_line_byte_cap(rope, false, 100 - 4 * 10'000 * 8 + 8, 100, 900, 8, 4),
              k_line_byte_cap);
}

TEST(SelectionRows, ThreeLinesMergeWithSquareInnerCorners)
{
    LineLayout a;
    a.chars = {'a', 'b', 'c', 'd'};
    a.line_length = 4;
    // Fills in the column at which each char starts, plus the end of the line. The rows below take
    // their x from these columns, so this must run before the layout is copied.
    layout_fill_columns(a, 0, 0, 4);
    LineLayout b = a;
    b.top = 20;
    LineLayout c = a;
    c.top = 40;
    std::vector<SelectionRowSpan> rows;
    // The line is selected from char 2 to far past its end, which takes in the line break. With
    // cells of 10 px it spans 2 x 10 = 20 to 4 x 10 + 6 = 46.
    selection_rows_of_line(a, 2, 100, 10, 20, rows);
    selection_rows_of_line(b, 0, 100, 10, 20, rows);
    selection_rows_of_line(c, 0, 1, 10, 20, rows);
    ASSERT_EQ(rows.size(), 3u);
    // The selected line break shows as 0.6 of a cell.
    EXPECT_FLOAT_EQ(rows[0].from, 20);
    EXPECT_FLOAT_EQ(rows[0].to, 46);
    EXPECT_FLOAT_EQ(rows[2].to, 10);
    using Corners = std::array<float, 4>;
    // The corners run clockwise from the top left. The rows span 20 to 46, 0 to 46 and 0 to 10.
    // Rows 0 and 1 share the right edge, so no corner is rounded there; row 1 reaches further left
    // than row 0, which rounds its top left, and further right than row 2, which rounds its bottom
    // right.
    EXPECT_EQ(selection_row_corners(rows[0], nullptr, &rows[1]), (Corners{4, 4, 0, 0}));
    EXPECT_EQ(selection_row_corners(rows[1], &rows[0], &rows[2]), (Corners{4, 0, 4, 0}));
    EXPECT_EQ(selection_row_corners(rows[2], &rows[1], nullptr), (Corners{0, 0, 4, 4}));

    // An empty line inside the selection shows 0.6 cells; a line it only reaches the start of
    // stays unselected.
    LineLayout empty;
    empty.line_length = 0;
    layout_fill_columns(empty, 0, 0, 4);
    // The rows are appended to the vector, so it has to be emptied before the second set.
    rows.clear();
    selection_rows_of_line(empty, 0, 5, 10, 20, rows);
    selection_rows_of_line(a, 0, 0, 10, 20, rows);
    EXPECT_TRUE(rows[0].selected);
    EXPECT_FLOAT_EQ(rows[0].to - rows[0].from, 6);
    // An unselected line still adds a row, which keeps the rows in step with the lines and tells
    // the neighbours that nothing joins them there.
    EXPECT_FALSE(rows[1].selected);
}

TEST(GlyphCells, TabsWideCharsAndClusters)
{
    // A tab reaches to the next multiple of the tab width: from column 3 it takes 1 cell to column
    // 4, and from column 4 it takes 4 cells to column 8.
    EXPECT_EQ(char_cells(std::nullopt, std::nullopt, '\t', 3, 4), 1u);
    EXPECT_EQ(char_cells(std::nullopt, std::nullopt, '\t', 4, 4), 4u);
    EXPECT_EQ(char_cells(std::nullopt, std::nullopt, U'漢', 0, 4), 2u);
    // The combining accent is drawn over the e before it, which is passed as the previous char, so
    // it adds no cell.
    EXPECT_EQ(char_cells(U'e', std::nullopt, 0x0301, 1, 4), 0u);
    const std::u32string e_acute = U"e\u0301";
    EXPECT_EQ(cluster_cell_width(std::span(e_acute.data(), e_acute.size())), 1u);
    // Two regional indicators form one flag, so the pair takes 2 cells as a whole and not 2 for
    // each.
    const std::u32string flag = U"\U0001F1EF\U0001F1F5";
    EXPECT_EQ(cluster_cell_width(std::span(flag.data(), flag.size())), 2u);
    EXPECT_TRUE(is_ligature_char('-'));
    EXPECT_FALSE(is_ligature_char('a'));
    // Arabic letters change shape with their neighbours and need the shaper, while a Han char is
    // wide but stands alone.
    EXPECT_TRUE(needs_complex_shaping(0x0627));
    EXPECT_FALSE(needs_complex_shaping(U'漢'));
}

// An inline hint of 5 columns before char 2 moves it and everything after it.
TEST(LineColumns, InlineHintsAddColumnsBeforeTheirChar)
{
    LineLayout layout;
    layout.chars = {'a', 'b', 'c', '\t', 'd'};
    layout.extras = {{2, 5}};
    layout_fill_columns(layout, 0, 0, 4);
    // a and b sit at 0 and 1, c moves from 2 to 2 + 5 = 7, and the tab starts at 8 and reaches 12,
    // where d stands. The sixth value, 13, is the end of the line. The tab is measured from its
    // shifted column, so hints must be added before tab stops are worked out.
    EXPECT_EQ(layout.columns, (std::vector<std::uint64_t>{0, 1, 7, 8, 12, 13}));
}

TEST(EditorScroll, AnimatesOnlyJumpsOfTwoRowsOrMore)
{
    Document doc = testing::scene_doc("a\nb\nc");
    std::optional<EditorScrollAnim> anim;
    const core::MonoTime t0{10, 0};
    // The document already holds the new position, and the line shown until now is passed in. 11.5
    // is 1.5 rows from 10, below the limit, so no transition is recorded.
    doc.scroll_top = 11.5;
    EXPECT_DOUBLE_EQ(scroll_toward(anim, doc, 10, 2, t0, true), 10);
    EXPECT_FALSE(anim);
    doc.scroll_top = 12;
    (void)scroll_toward(anim, doc, 10, 2, t0, true);
    ASSERT_TRUE(anim);
    EXPECT_DOUBLE_EQ(anim->start_line, 10);
    // Halfway: 1 - 0.5^3 of the way, and finishing keeps the view there.
    const core::MonoTime half{10, 62'500'000};
    EXPECT_NEAR(scroll_shown_line(anim, doc, half), 10 + 2 * 0.875, 1e-5);
    // Stopping writes the line shown at that moment, 10 + 2 x 0.875 = 11.75, into the document.
    // The target of 12 is given up, so the view does not jump when the user breaks in.
    scroll_finish(anim, doc, half);
    EXPECT_FALSE(anim);
    EXPECT_NEAR(doc.scroll_top, 11.75, 1e-5);
    // Animations off: the start is recorded, no transition runs.
    doc.scroll_top = 30;
    (void)scroll_toward(anim, doc, 11.75, 2, t0, false);
    ASSERT_TRUE(anim);
    EXPECT_FALSE(anim->duration);
    // Without a duration the shown line is the target from the first moment on, even at the start
    // time itself.
    EXPECT_DOUBLE_EQ(scroll_shown_line(anim, doc, t0), 30);
}

TEST(EditorScroll, MaxScrollAndVisibleSpan)
{
    EXPECT_DOUBLE_EQ(editor_max_scroll(10, 400, 20), 0);
    // 400 px hold 20 rows. Scrolled to 88, the last 12 of the 100 lines stay in view and the 8
    // rows below them are blank.
    EXPECT_NEAR(editor_max_scroll(100, 400, 20), 88, 1e-4);
    // A line height of 0, as before any font is measured, gives 0 and no division by it.
    EXPECT_DOUBLE_EQ(editor_max_scroll(100, 400, 0), 0);
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "line\n";
    Document doc = testing::scene_doc(text, 5.5);
    EXPECT_EQ(tab_visible_line_span(doc, 3), (std::pair<std::uint64_t, std::uint64_t>{5, 8}));
    EXPECT_EQ(tab_visible_line_span(doc, 10), (std::pair<std::uint64_t, std::uint64_t>{6, 14}));
}

TEST(EditorArea, CardsOfferTheButtonsOfTheirReason)
{
    using A = PlaceholderAction;
    const UnsupportedKind binary{UnsupportedTag::Binary, 10, {}};
    const UnsupportedKind large{UnsupportedTag::TooLarge, 10, {}};
    const UnsupportedKind image{UnsupportedTag::Image, 0, {}};
    EXPECT_EQ(
        unsupported_buttons(binary, true),
        (std::vector<A>{A::ShowHex, A::OpenAnyway, A::OpenWithDefaultApp, A::RevealInFolder}));
    EXPECT_EQ(unsupported_buttons(large, true),
              (std::vector<A>{A::ShowHex, A::OpenWithDefaultApp, A::RevealInFolder}));
    // With false the two buttons that hand the file to something outside the editor are gone, and
    // the others keep their order.
    EXPECT_EQ(unsupported_buttons(binary, false), (std::vector<A>{A::ShowHex, A::OpenAnyway}));
    EXPECT_EQ(unsupported_buttons(image, true), (std::vector<A>{A::Retry, A::RevealInFolder}));
    EXPECT_EQ(welcome_entries().size(), 7u);
    EXPECT_EQ(welcome_entries()[4].command, 211u);

    const auto [out, in] = crossfade_weights(0.5F);
    // The incoming side starts at 0.45 and has 0.55 left to run, so at 0.5 it is 0.05 / 0.55 =
    // 0.091 of the way. The smooth step b x b x (3 - 2b) turns that into about 0.023. The outgoing
    // side is already at 0 by then.
    const float b = 0.05F / 0.55F;
    EXPECT_FLOAT_EQ(out, 0);
    EXPECT_NEAR(in, b * b * (3 - 2 * b), 1e-6);
}

TEST(EditorArea, RegionsStayInsideTheArea)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    vorn::render::testing::TextCanvas canvas(*scene.fonts, 300, 120, 1);
    Document doc = doc_new_for_path(3, "/tmp/x.bin");
    // Nothing is read from the path. This field and the next one put the document in the state of
    // a finished load that met a binary file.
    doc.load_pending = false;
    doc.unsupported = UnsupportedKind{UnsupportedTag::Binary, 10, {}};
    EditorAreaInput input;
    input.rects = testing::scene_rects(scene, 300, 120, 1);
    input.doc = &doc;
    input.options = &scene.options;
    input.colours = &scene.colours;
    input.metrics = &scene.metrics;
    input.cache = &scene.cache;
    input.messages = testing::scene_message;
    const EditorAreaOutput out = paint_editor_area(canvas.canvas, input);
    // The same four buttons as for a binary file above. The count comes first because a loop over
    // an empty list would prove nothing.
    ASSERT_EQ(out.placeholders.size(), 4u);
    for (const PlaceholderRegion& region : out.placeholders) {
        EXPECT_GE(region.rect.x, 0);
        // Half a pixel is allowed for the rounding of positions.
        EXPECT_LE(region.rect.x + region.rect.w, 300.5F);
    }
}

// ---- decorations

// A frame of blanks and line endings: "int a;  " (CR LF), a tab-indented line (LF), one with
// runs of spaces (lone CR) and a last line without an ending.
vorn::render::testing::PixelBuffer paint_blanks(ViewScene& scene, WhitespaceMarkers mode,
                                                std::optional<core::SelRange> selection = {})
{
    Document doc = testing::scene_doc("int a;  \r\n\tif (x)\t{\n  two  spaces\rlast \t");
    if (selection)
        testing::scene_select(doc, *selection, {});
    // The options stay set on the scene after the call. As this function sets the same ones each
    // time, several modes can be painted with one scene without the last mode showing through.
    scene.options.whitespace_markers = mode;
    scene.options.line_ending_markers = true;
    scene.options.rulers = {4, 24};
    return testing::scene_paint(scene, doc, EditorPaneView{}, 360, 100);
}

TEST(EditorViewGolden, RulersWhitespaceAndLineEndings)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    expect_golden(paint_blanks(scene, WhitespaceMarkers::All), "blanks_all");
    expect_golden(paint_blanks(scene, WhitespaceMarkers::Trailing), "blanks_trailing");
    expect_golden(paint_blanks(scene, WhitespaceMarkers::Leading), "blanks_leading");
    // Used only to turn line and char into positions for the selection. Its text must stay the
    // same as the one painted in paint_blanks, or the selection would cover other chars.
    Document probe = testing::scene_doc("int a;  \r\n\tif (x)\t{\n  two  spaces\rlast \t");
    expect_golden(paint_blanks(scene, WhitespaceMarkers::InSelection,
                               core::SelRange{scene_at(probe, 0, 5), scene_at(probe, 2, 5)}),
                  "blanks_in_selection");
}

// Markers in selections need a selection: a lone caret leaves the frame as without markers.
TEST(WhitespaceMarkers, InSelectionWithoutASelectionMarksNothing)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const auto caret = core::SelRange::caret(CharIndex(2));
    const vorn::render::testing::PixelBuffer none =
        paint_blanks(scene, WhitespaceMarkers::None, caret);
    const vorn::render::testing::PixelBuffer in_selection =
        paint_blanks(scene, WhitespaceMarkers::InSelection, caret);
    // Rulers and line-ending marks are on in both frames, so the whitespace mode is the only thing
    // that could make a pixel differ.
    EXPECT_EQ(none.pixels, in_selection.pixels);
}

// A ruler is a 1-px column at the rounded x of its display column.
TEST(Rulers, SitAtTheirColumnsRoundedToWholePixels)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    scene.options.rulers = {10};
    // An empty document, so no glyph can cover the pixels checked next to the ruler.
    Document doc = testing::scene_doc("");
    const vorn::render::testing::PixelBuffer pixels =
        testing::scene_paint(scene, doc, EditorPaneView{}, 300, 40);
    const TextAreaRects rects = testing::scene_rects(scene, 300, 40, 1);
    const auto x = static_cast<std::size_t>(
        std::lround(10 * static_cast<double>(scene.metrics.char_width) + rects.text.x + 8));
    const std::size_t y = 20;
    EXPECT_NE(pixels.pixels[y * pixels.width + x], testing::k_scene_background);
    // The neighbours on both sides must be plain background. A ruler left at a fractional x would
    // be smeared over two columns and fail here.
    EXPECT_EQ(pixels.pixels[y * pixels.width + x - 1], testing::k_scene_background);
    EXPECT_EQ(pixels.pixels[y * pixels.width + x + 1], testing::k_scene_background);
}

// The block around the caret line: the body a line opens, the block a line sits in, nothing at
// the top level; blank lines inside are kept, trailing ones left out.
TEST(ActiveIndentBlock, FollowsTheCaretLine)
{
    const std::vector<std::string> text{
        "def f():",     // 0
        "    a = 1",    // 1
        "",             // 2
        "    if a:",    // 3
        "        b()",  // 4
        "        c()",  // 5
        "    return a", // 6
        "",             // 7
        "x = f()",      // 8
    };
    std::vector<FrameLine> lines;
    for (std::size_t k = 0; k < text.size(); ++k)
        lines.push_back({k, 0, text[k], false, {}});
    struct Case {
        std::uint64_t caret;
        std::optional<IndentBlock> block;
    };
    const Case cases[] = {
        {0, IndentBlock{1, 6, 0}}, // opens the body
        {1, IndentBlock{1, 6, 0}}, // inside the body
        {2, IndentBlock{4, 5, 4}}, // a blank line goes by the next non-blank one
        {3, IndentBlock{4, 5, 4}}, // opens the inner body
        {5, IndentBlock{4, 5, 4}}, // inside the inner body
        {7, std::nullopt},         // the next non-blank line is at the top level
        {8, std::nullopt},         // at the top level
        {20, std::nullopt},        // not among the lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        const std::optional<IndentBlock> block = active_indent_block(lines, c.caret, 4, 4);
        // Checked first and fatal, so that c.block can be read below whenever block holds a value.
        ASSERT_EQ(block.has_value(), c.block.has_value());
        if (block) {
            EXPECT_EQ(block->first, c.block->first);
            EXPECT_EQ(block->last, c.block->last);
            EXPECT_EQ(block->column, c.block->column);
        }
    }
}

TEST(EditorViewGolden, IndentGuidesAndTheActiveBlock)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    // One line is indented with two tabs, which reach column 8 with a tab width of 4, as deep as
    // the eight spaces around it. Guides have to follow columns, not the number of blanks.
    Document doc = testing::scene_doc("def parse(items):\n    total = 0\n\n    for item in items:\n"
                                      "        if item:\n            total += item\n"
                                      "        else:\n\t\tpass\n    return total\n\nparse([])");
    // The caret is on the inner if, which opens a body, so the active block is that body and not
    // the one the line itself sits in.
    testing::scene_select(doc, core::SelRange::caret(scene_at(doc, 4, 10)), {});
    expect_golden(testing::scene_paint(scene, doc, EditorPaneView{}, 360, 240),
                  "indent_active_block");
}

// Underlines by severity; an information diagnostic tagged unnecessary is not underlined but
// still leaves a region the pointer can hover.
TEST(EditorViewGolden, DiagnosticUnderlines)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Document doc = testing::scene_doc("int error_here = 1;\nint warned = 2;\nint info = 3;\n"
                                      "int hint = 4;\nint unused = 5;");
    // Turns a line and a range of chars in it into document positions. Severity follows the
    // language server protocol: 1 error, 2 warning, 3 information, 4 hint.
    const auto diagnostic = [&](std::uint64_t line, std::uint64_t a, std::uint64_t b,
                                std::uint8_t severity, bool unnecessary) {
        ConvertedDiagnostic d;
        d.start = scene_at(doc, line, a).value();
        d.end = scene_at(doc, line, b).value();
        d.diagnostic.severity = severity;
        d.diagnostic.unnecessary = unnecessary;
        return d;
    };
    std::vector<ConvertedDiagnostic> list{
        diagnostic(0, 4, 14, 1, false), diagnostic(1, 4, 10, 2, false),
        diagnostic(2, 4, 8, 3, false), diagnostic(3, 4, 8, 4, false),
        diagnostic(4, 4, 10, 3, true)};
    // The document takes ownership of the state, and the call returns a reference to it through
    // which the list is stored.
    doc_attach_lsp_state(doc, std::make_unique<DocLspState>())
        .diagnostics.set_for_server(1, std::move(list));
    EditorPaintOutput out;
    expect_golden(testing::scene_paint(scene, doc, EditorPaneView{}, 300, 110, nullptr, &out),
                  "diagnostic_underlines");
    ASSERT_EQ(out.diagnostic_regions.size(), 5u);
    const DiagnosticRegion& unused = out.diagnostic_regions[4];
    EXPECT_EQ(unused.line, 4u);
    EXPECT_EQ(unused.kind, 0u);
    // The word has 6 chars, from 4 to 10, so its region is 6 cells wide although no underline is
    // drawn.
    EXPECT_NEAR(unused.rect.w, 6 * scene.metrics.char_width, 0.01);
}

// Type and parameter hints in the columns the layout leaves for them; a hint with both
// paddings is a cell narrower on each side.
TEST(EditorViewGolden, InlineHints)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Document doc = testing::scene_doc("let total = add(a, b);\nlet n = 1;");
    const auto hint = [&](std::uint64_t column, std::string label, bool left, bool right) {
        StoredHint h;
        h.anchor = scene_at(doc, 0, column).value();
        h.padding_left = left;
        h.padding_right = right;
        // The width is taken before the label is moved into the hint on the next line; the other
        // way round it would measure a moved-from string.
        h.width = hint_label_width(label, left, right);
        h.label = std::move(label);
        return h;
    };
    auto state = std::make_unique<DocLspState>();
    // Two hints share char 19. The regions are read by index below, y: at 2 and z at 3, so sorting
    // must leave hints with the same anchor in the order given.
    state->hints.hints = {hint(9, ": i32", true, false), hint(16, "x:", false, true),
                          hint(19, "y:", false, true), hint(19, "z", true, true)};
    hints_sort(state->hints.hints);
    // Comes after the sort, since the index is built over the list in its final order, and before
    // the state is moved into the document.
    hints_rebuild_index(state->hints, doc.text);
    doc_attach_lsp_state(doc, std::move(state));
    EditorPaintOutput out;
    expect_golden(testing::scene_paint(scene, doc, EditorPaneView{}, 400, 60, nullptr, &out),
                  "inline_hints");
    ASSERT_EQ(out.hint_regions.size(), 4u);
    const float cw = scene.metrics.char_width;
    // "z" with both paddings: 3 columns drawn one cell wide, after the padding cell that ends
    // "y:" and its own padding cell.
    const InlineHintRegion& z = out.hint_regions[3];
    const InlineHintRegion& y = out.hint_regions[2];
    EXPECT_NEAR(z.rect.w, cw, 0.01);
    EXPECT_NEAR(z.rect.x, y.rect.x + y.rect.w + 2 * cw, 0.01);

    // The hovered hint is lit.
    EditorPaneView pane;
    pane.hovered_hint = std::pair<std::uint64_t, std::size_t>(0, 0);
    expect_golden(testing::scene_paint(scene, doc, pane, 400, 60), "inline_hints_hovered");
}

// Scope headers of the top line pinned above the text, at most 2 of 5 rows here; the inner
// scope's header is pushed up as its last line scrolls under it.
TEST(EditorViewGolden, StickyHeaders)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string text = "namespace outer {\nclass Box {\n    void run()\n    {\n"
                             "        step(1);\n        step(2);\n        step(3);\n"
                             "        step(4);\n    }\n    int size = 0;\n    int more = 1;\n"
                             "    int last = 2;\n};\n}\n";
    scene.options.sticky_scroll = true;
    // With 5 the top line is step(2), which lies in three scopes, one more than may be pinned.
    // With 7 it is step(4), and the brace that closes run is on the next row, so that scope is
    // about to leave.
    for (const double top : {5.0, 7.0}) {
        SCOPED_TRACE(top);
        Document doc = testing::scene_doc(text, top);
        doc_set_language(doc, language_for_file_name("box.cpp"));
        // Made after the language is set, so that it belongs to the right highlighter. It is
        // declared after the document and therefore destroyed before it.
        const std::unique_ptr<LineColourSource> colours = highlight_cache_colours(doc);
        EditorPaintOutput out;
        const vorn::render::testing::PixelBuffer pixels =
            testing::scene_paint(scene, doc, EditorPaneView{}, 360, 140, colours.get(), &out);
        expect_golden(pixels, "sticky_headers_top_" + std::to_string(static_cast<int>(top)));
        EXPECT_LE(out.sticky_headers.size(), 2u);
    }
}

// Guides of the pairs around the caret only, then of every pair; a bracket in a string draws
// nothing, and an indent guide gives way to a pair's guide at its column.
TEST(EditorViewGolden, BracketGuidesInBothModes)
{
    ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string text = "int run(int n) {\n    for (int i = 0; i < n; ++i) {\n"
                             "        call(i, \"(\",\n             [i] {\n"
                             "                 return i;\n             });\n    }\n"
                             "    return std::max(\n        n,\n        0);\n}";
    Document doc = testing::scene_doc(text);
    doc_set_language(doc, language_for_file_name("run.cpp"));
    // The caret is in the return inside the lambda. The braces of the lambda, the call, the loop
    // and the function enclose it, while the brackets of std::max open further down and get a
    // guide only in the mode for every pair.
    testing::scene_select(doc, core::SelRange::caret(scene_at(doc, 4, 20)), {});
    const std::unique_ptr<LineColourSource> colours = highlight_cache_colours(doc);
    for (const auto& [mode, name] : {std::pair{BracketGuideMode::Active, "bracket_guides_active"},
                                     std::pair{BracketGuideMode::All, "bracket_guides_all"}}) {
        SCOPED_TRACE(name);
        // Only the option changes between the two rounds; document, colours and cache are shared,
        // so the guides must follow the option and not an earlier frame.
        scene.options.bracket_guides = mode;
        EditorPaintOutput out;
        // The first frame may leave the index for the next one.
        (void)testing::scene_paint(scene, doc, EditorPaneView{}, 420, 240, colours.get(), &out);
        expect_golden(
            testing::scene_paint(scene, doc, EditorPaneView{}, 420, 240, colours.get(), &out),
            name);
        // The second frame must be complete. A request for another one would mean that the image
        // compared above was painted from an unfinished index.
        EXPECT_FALSE(out.needs_repaint);
    }
}

} // namespace
} // namespace quorv::editor
