/*
 * Checks conflict blocks at three levels: the marker scan over plain text, the edit that resolves
 * a block, and the painted result. The scan and accept tests build documents from literal marker
 * text, so expected lines and results can be read off the strings. The cache test keeps one
 * ConflictCache across several edits, because it is the step from one version to the next that it
 * checks. The paint tests draw a scene into a pixel buffer, compare pixels or the button
 * rectangles reported beside them, and skip themselves when the scene has no fonts.
 */
#include "quorv-editor/view/conflict_blocks.h"

#include "quorv-core/editing/transaction.h"
#include "quorv-editor/testing/view_scenes.h"
#include "vorn-render/testing/golden.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

std::string text_of(const Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

TEST(ConflictRegions, FindsCompleteMarkerBlocks)
{
    struct Case {
        const char* what;
        const char* text;
        std::vector<ConflictRegion> regions;
    };
    const Case cases[] = {
        {"two sides with branch names",
         "a\n<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> topic\nz",
         {{std::nullopt, "HEAD", "topic", 1, 3, 5}}},
        {"a common ancestor and bare markers",
         "<<<<<<<\nours\n||||||| base\nold\n=======\ntheirs\n>>>>>>>\n",
         {{2, "", "", 0, 4, 6}}},
        {"CR LF endings",
         "<<<<<<< a\r\nx\r\n=======\r\ny\r\n>>>>>>> b\r\n",
         {{std::nullopt, "a", "b", 0, 2, 4}}},
        {"an unfinished block restarts at the next start",
         "<<<<<<< a\nx\n<<<<<<< b\ny\n=======\nz\n>>>>>>> c",
         {{std::nullopt, "b", "c", 2, 4, 6}}},
        {"look-alike lines are text",
         "<<<<<<<< eight\n<<<<<<<x\n=======\n>>>>>>> c\n========\n",
         {}},
        {"no separator", "<<<<<<< a\nx\n>>>>>>> b\n", {}},
        {"two blocks",
         "<<<<<<< a\n=======\n>>>>>>> b\nmid\n<<<<<<< c\nx\n=======\ny\n>>>>>>> d\n",
         {{std::nullopt, "a", "b", 0, 1, 2}, {std::nullopt, "c", "d", 4, 6, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_conflict_regions(core::DocText(core::Rope(c.text))), c.regions);
    }
}

TEST(ConflictRegions, FindsABlockWhoseStartCrossesAChunkSeam)
{
    // The text is read chunk by chunk (at most 1 KiB each): shifting the block through more
    // than a chunk puts its opening marker across a seam at some shift.
    for (std::size_t shift = 0; shift < 1100; shift += 1) {
        std::string text(2000 + shift, 'x');
        text += "\n<<<<<<< a\nours\n=======\ntheirs\n>>>>>>> b\n";
        text += std::string(3000, 'y');
        const std::vector<ConflictRegion> regions =
            find_conflict_regions(core::DocText(core::Rope(text)));
        // ASSERT stops the test here, since indexing an empty list below would be undefined
        // behaviour.
        ASSERT_EQ(regions.size(), 1U) << shift;
        EXPECT_EQ(regions[0].start_line, 1U);
    }
}

// One edit (start, removed text, inserted text) as its own undo step.
void apply(Document& doc, core::Edit edit)
{
    core::HistoryEntry entry;
    // The selection is recorded the same before and after, so the entry describes a change of text
    // only.
    entry.before_primary = doc.selection;
    entry.after_primary = doc.selection;
    entry.edits = {std::move(edit)};
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
}

TEST(ConflictRegions, TheCacheSeesABlockThatAnEditCompletes)
{
    // The opening marker lacks one '<' until an edit puts it at either end of the others.
    for (const std::uint64_t at : {3U, 9U}) {
        SCOPED_TRACE(at);
        // The six '<' stand at chars 2 to 7. Once the x is in at 1 they stand at 3 to 8, so
        // inserting at 3 puts the seventh before them and inserting at 9 puts it behind them.
        Document doc = testing::scene_doc("a\n<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> b\n");
        ConflictCache cache;
        EXPECT_TRUE(doc_conflict_regions(cache, doc)->empty());
        // The braces give removed text, inserted text, then start. This edit leaves the marker
        // lines alone, so the cache has to move to a new version and still report nothing.
        apply(doc, {"", "x", CharIndex(1)});
        EXPECT_TRUE(doc_conflict_regions(cache, doc)->empty());
        apply(doc, {"", "<", CharIndex(at)});
        ASSERT_EQ(doc_conflict_regions(cache, doc)->size(), 1U);
        apply(doc, {"x", "", CharIndex(1)});
        EXPECT_EQ(doc_conflict_regions(cache, doc)->size(), 1U);
        // Taking the x out moved the later chars back by one, so the '<' inserted at 3 or 9 is now
        // at 2 or 8.
        apply(doc, {"<", "", CharIndex(at - 1)});
        EXPECT_TRUE(doc_conflict_regions(cache, doc)->empty());
    }
}

TEST(ConflictAccept, KeepsTheChosenSidesInOneUndoableChange)
{
    const std::string text = "a\n<<<<<<< HEAD\nours 1\nours 2\n||||||| base\nold\n=======\n"
                             "theirs\n>>>>>>> topic\nz\n";
    struct Case {
        ConflictSide side;
        const char* result;
    };
    // The ancestor's line "old" is in none of the results: Both means the current and incoming
    // sides, not the base.
    const Case cases[] = {
        {ConflictSide::Current, "a\nours 1\nours 2\nz\n"},
        {ConflictSide::Incoming, "a\ntheirs\nz\n"},
        {ConflictSide::Both, "a\nours 1\nours 2\ntheirs\nz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Document doc = testing::scene_doc(text);
        const std::vector<ConflictRegion> regions = find_conflict_regions(doc.text);
        ASSERT_EQ(regions.size(), 1u);
        ASSERT_TRUE(conflict_accept(doc, regions[0], c.side));
        EXPECT_EQ(text_of(doc), c.result);
        // Char 2 is right after "a\n", where the start marker stood; the caret lands there
        // whichever side is kept.
        EXPECT_EQ(doc.selection, core::SelRange::caret(CharIndex(2)));
        EXPECT_TRUE(find_conflict_regions(doc.text).empty());
        // One undo has to bring back markers, base and both sides together, which holds only if
        // the accept was recorded as one step.
        ASSERT_TRUE(core::doc_undo(doc));
        EXPECT_EQ(text_of(doc), text);
    }
}

TEST(ConflictAccept, RefusesStaleRegionsAndReadOnlyDocuments)
{
    Document doc = testing::scene_doc("<<<<<<< a\nx\n=======\ny\n>>>>>>> b");
    // The region holds only labels and line numbers, so it also fits the copy below, which has the
    // same text.
    const ConflictRegion region = find_conflict_regions(doc.text).at(0);
    // The end marker on the last line has no line break, and neither has the kept side.
    Document last = testing::scene_doc(text_of(doc));
    ASSERT_TRUE(conflict_accept(last, region, ConflictSide::Both));
    EXPECT_EQ(text_of(last), "x\ny");

    ConflictRegion moved = region;
    moved.separator_line = 1;
    EXPECT_FALSE(conflict_accept(doc, moved, ConflictSide::Current));
    // The unmoved region is used again here, so only the read-only flag can cause this refusal.
    // The last check shows that neither refusal touched the text.
    doc.read_only = true;
    EXPECT_FALSE(conflict_accept(doc, region, ConflictSide::Current));
    EXPECT_EQ(text_of(doc), "<<<<<<< a\nx\n=======\ny\n>>>>>>> b");
}

void set_conflict_texts(testing::ViewScene& scene)
{
    // The strings are assigned by position: four button labels first, then the titles of the three
    // sides.
    scene.options.texts.conflict = {"Accept Current", "Accept Incoming", "Accept Both",
                                    "Compare",        "Current Change",  "Common Ancestor",
                                    "Incoming Change"};
}

const char* const k_conflict_text = "int merged(int v)\n"
                                    "{\n"
                                    "<<<<<<< HEAD\n"
                                    "    return v * 2;\n"
                                    "||||||| base\n"
                                    "    return v;\n"
                                    "=======\n"
                                    "    return v + 1;\n"
                                    ">>>>>>> feature/add-one\n"
                                    "}\n";

// The block's three sides on their backgrounds, the bars with their titles, the start bar's
// four buttons with "accept both" hovered and the block's number at the right.
TEST(ConflictBlocks, PaintsSidesBarsAndButtons)
{
    testing::ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    set_conflict_texts(scene);
    Document doc = testing::scene_doc(k_conflict_text);
    EditorPaneView pane;
    // The hovered button is named by its action, side and region index. Its rect stays empty, as
    // the places of the buttons only come out of the paint call.
    pane.hovered_conflict = ConflictButton{{}, ConflictAction::Accept, ConflictSide::Both, 0};
    EditorPaintOutput out;
    const vorn::render::testing::PixelBuffer pixels =
        testing::scene_paint(scene, doc, pane, 900, 230, nullptr, &out);
    const vorn::render::testing::GoldenResult result =
        vorn::render::testing::golden_compare(pixels, "conflict_block", 2, "quorv-editor");
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.differing, 0u);

    ASSERT_EQ(out.conflict_buttons.size(), 4u);
    const ConflictSide sides[] = {ConflictSide::Current, ConflictSide::Incoming,
                                  ConflictSide::Both};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(out.conflict_buttons[k].action, ConflictAction::Accept);
        EXPECT_EQ(out.conflict_buttons[k].side, sides[k]);
    }
    EXPECT_EQ(out.conflict_buttons[3].action, ConflictAction::Compare);
    // Buttons sit side by side on the start line's row, 2 px apart.
    const float row_top = 2 * scene.metrics.line_height;
    for (std::size_t k = 0; k < 4; ++k) {
        const LogicalRect& r = out.conflict_buttons[k].rect;
        // A line height of 20 gives buttons 16 high set 2 below the row's top; a line height of 14
        // would give 10, so the minimum of 12 applies and the offset is 1.
        EXPECT_EQ(r.h, std::max(scene.metrics.line_height - 4, 12.0F));
        EXPECT_EQ(r.y, row_top + (scene.metrics.line_height - r.h) / 2);
        if (k > 0) {
            const LogicalRect& before = out.conflict_buttons[k - 1].rect;
            EXPECT_FLOAT_EQ(r.x, before.x + before.w + 2);
        }
    }
}

// A pane too narrow for every button keeps the part of each button inside the text area and
// records none past its edge.
TEST(ConflictBlocks, ButtonsAreClippedToTheTextArea)
{
    testing::ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    set_conflict_texts(scene);
    Document doc = testing::scene_doc(k_conflict_text);
    EditorPaintOutput out;
    (void)testing::scene_paint(scene, doc, EditorPaneView{}, 360, 230, nullptr, &out);
    ASSERT_FALSE(out.conflict_buttons.empty());
    EXPECT_LT(out.conflict_buttons.size(), 4u);
    // Buttons are recorded from left to right, so the last one is the one that could reach past
    // the edge.
    const LogicalRect& last = out.conflict_buttons.back().rect;
    EXPECT_LE(last.x + last.w, 360.0F);
}

// The change the navigator stands on is shaded on its lines; a removal is a bar between lines.
TEST(ConflictBlocks, SelectedHunkShadesItsLines)
{
    testing::ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Document doc = testing::scene_doc("a\nb\nc\nd\ne\nf\n");
    const float h = scene.metrics.line_height;
    const auto pixel_at = [&](const vorn::render::testing::PixelBuffer& p, float y) {
        // Column 300 is well to the right of the one-letter lines, so this reads background and
        // not a glyph.
        return p.pixels[static_cast<std::size_t>(y) * p.width + 300];
    };
    EditorPaneView plain;
    plain.hunks = {{1, 1, 1, 3}, {4, 5, 4, 4}};
    // The same hunks without a selection, so differences in the later pictures come from the
    // selection alone.
    const vorn::render::testing::PixelBuffer before =
        testing::scene_paint(scene, doc, plain, 400, 160);
    EditorPaneView added = plain;
    added.selected_hunk = 0;
    const vorn::render::testing::PixelBuffer shaded =
        testing::scene_paint(scene, doc, added, 400, 160);
    EXPECT_NE(pixel_at(shaded, 1.5F * h), pixel_at(before, 1.5F * h));
    EXPECT_NE(pixel_at(shaded, 2.5F * h), pixel_at(before, 2.5F * h));
    EXPECT_EQ(pixel_at(shaded, 3.5F * h), pixel_at(before, 3.5F * h));
    EditorPaneView removed = plain;
    removed.selected_hunk = 1;
    const vorn::render::testing::PixelBuffer bar =
        testing::scene_paint(scene, doc, removed, 400, 160);
    EXPECT_NE(pixel_at(bar, 4 * h), pixel_at(before, 4 * h));
    EXPECT_EQ(pixel_at(bar, 4.5F * h), pixel_at(before, 4.5F * h));
}

} // namespace
} // namespace quorv::editor
