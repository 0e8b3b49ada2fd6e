/*
 * Checks the find bar's geometry, count texts, painting and pointer handling, then the marks an
 * editor view is given and the placing of small cards beside an anchor. Geometry and counting are
 * tested on hand-made values. The golden tests fill a window's state by hand, paint several states
 * onto one canvas and compare it with a stored image. The pointer tests paint a whole window
 * first, because hit testing reads what the last paint recorded. Tests that paint are skipped when
 * the DejaVu fonts are missing.
 */
#include "quorv-app/find_bar/find_bar_painter.h"

#include "quorv-app/app/app.h"
#include "quorv-app/editor_commands/caret_hint.h"
#include "quorv-app/find_bar/find_bar.h"
#include "quorv-app/editor_commands/inline_rename.h"
#include "quorv-app/pointer/mouse_target.h"
#include "quorv-app/testing/pointer_window.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/cards/caret_hint_painter.h"
#include "quorv-app/panes/editor_marks.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-editor/find/find_state.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// Runs a test body in English and puts the language back.
class English : public ::testing::Test {
protected:
    // Reads the language before switching, since TearDown restores what was read. A derived
    // fixture calls this before it may skip, because TearDown runs after a skipped SetUp too.
    void SetUp() override
    {
        before = i18n::current_ui_language();
        (void)i18n::set_ui_language(i18n::UiLanguage::English);
    }
    void TearDown() override { (void)i18n::set_ui_language(before); }

    i18n::UiLanguage before = i18n::UiLanguage::English;
};

TEST(FindBarLayout, ButtonsFromTheRightFieldsFromTheLeft)
{
    // From the right edge: 400 - 6 - 24 puts close at 370, and filter, next and previous follow in
    // steps of 26 px (24 wide, 2 apart).
    const FindBarLayout bar = find_bar_layout({0, 0, 400, 72});
    EXPECT_EQ(bar.close, (Rect{370, 6, 24, 24}));
    EXPECT_EQ(bar.filter_lines.x, 344);
    EXPECT_EQ(bar.next.x, 318);
    EXPECT_EQ(bar.previous.x, 292);
    EXPECT_EQ(bar.separator, (Rect{286, 10, 1, 16}));
    EXPECT_EQ(bar.match_case.x, 199);
    EXPECT_EQ(bar.whole_word.x, 227);
    EXPECT_EQ(bar.regex.x, 255);
    // The find field fills the space from 36 to 8 px before the first switch: 199 - 8 - 36 = 155.
    // The replace field reaches 8 px before its first button: 344 - 8 - 36 = 300.
    EXPECT_EQ(bar.find_field, (Rect{36, 0, 155, 36}));
    EXPECT_EQ(bar.replace_field, (Rect{36, 36, 300, 36}));
    EXPECT_EQ(bar.replace, (Rect{344, 42, 24, 24}));
    EXPECT_EQ(bar.replace_all, (Rect{370, 42, 24, 24}));

    // The right edge is 250, so close stands at 250 - 30 = 220. The first switch would be at 250 -
    // 201 = 49, left of the field's start at 136, so the width is clamped to 0.
    const FindBarLayout narrow = find_bar_layout({100, 54, 150, 36});
    EXPECT_EQ(narrow.find_field.width, 0) << "never negative";
    EXPECT_EQ(narrow.close.x, 220) << "buttons keep their places from the right";
    EXPECT_FALSE(rect_has_area(narrow.replace_field)) << "one row: no replace row";
    EXPECT_FALSE(rect_has_area(narrow.replace_all));
}

class FindCount : public English {};

TEST_F(FindCount, TextsByState)
{
    struct Case {
        const char* name;
        std::string query;
        std::uint64_t total;
        bool done;
        bool invalid;
        bool gave_up;
        std::optional<std::uint64_t> current;
        std::optional<std::string> text;
        bool error;
    };
    // The rows also show which state wins: a rejected pattern hides its total of 4, and a total of
    // 0 is an error only once the search is done. `current` counts from 0, so 2 of 12 reads
    // "3/12", with an ellipsis while counting goes on.
    const Case cases[] = {
        {"empty query", "", 0, true, false, false, {}, std::nullopt, false},
        {"no results", "x", 0, true, false, false, {}, "No results", true},
        {"still searching", "x", 0, false, false, false, {}, "Searching…", false},
        {"invalid pattern", "(", 4, true, true, false, {}, "Invalid regex", true},
        {"current of total", "x", 12, true, false, false, 2, "3/12", false},
        {"counting goes on", "x", 12, false, false, false, 2, "3/12…", false},
        {"no current match", "x", 17, true, false, false, {}, "17 results", false},
        {"engine gave up", "x", 17, true, false, true, {}, "17+ results", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor::FindState find;
        find.query = c.query;
        find.total = c.total;
        find.progress.tag = c.done ? 2 : 0;
        find.gave_up = c.gave_up;
        if (c.invalid)
            find.matcher_error = Failure::text("bad");
        const std::optional<FindCountText> got = find_count_text(find, c.current);
        // ASSERT leaves the whole test, not just this row; it keeps `*c.text` below from reading
        // an empty optional.
        ASSERT_EQ(got.has_value(), c.text.has_value());
        if (got) {
            EXPECT_EQ(got->text, *c.text);
            EXPECT_EQ(got->error, c.error);
        }
    }
}

TEST(FindCurrentMatch, CountsTheMatchesBeforeTheStoredOnes)
{
    // `window_base` is the number of matches before the stored ones, so {10, 13} at index 1 is
    // number 100 + 1 = 101. Both ends must agree: the caret at 5 lies inside {4, 7} but does not
    // cover it.
    editor::FindState find;
    find.matches = {{4, 7}, {10, 13}, {20, 23}};
    find.window_base = 100;
    EXPECT_EQ(find_current_match_number(find, 10, 13), 101u);
    EXPECT_EQ(find_current_match_number(find, 10, 12), std::nullopt) << "not the whole match";
    EXPECT_EQ(find_current_match_number(find, 5, 5), std::nullopt);
}

/// A window with one document and a canvas of the card colour to paint its parts on, compared
/// with a reviewed image.
class FindBarGolden : public English {
protected:
    void SetUp() override
    {
        English::SetUp();
        m_fonts = vorn::render::testing::dejavu_font_system();
        if (!m_fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        window = &app_add_window(app);
        index = editor::docs_insert_open(
            window->docs,
            editor::doc_new(++window->docs.next_id, core::Rope("alpha beta alpha\n")));
        window->docs.active = index;
    }

    // Replaces any earlier surface, so a test calls this once, paints everything on the result and
    // then calls expect_golden, which needs the surface to exist.
    vorn::render::testing::TextCanvas& canvas(std::uint32_t width, std::uint32_t height)
    {
        m_surface.emplace(*m_fonts, width, height, 1, 5,
                          vorn::render::color_pack_argb(window->theme->card));
        // The canvas keeps a pointer to the scratch, which is declared before the surface and so
        // destroyed after it.
        m_surface->canvas.scratch = &m_scratch;
        return *m_surface;
    }

    void expect_golden(const char* name)
    {
        // Drawing may still wait in the deferred batch; without the flush those pixels would be
        // missing from the compared buffer.
        vorn::render::canvas_flush_deferred_batch(m_surface->canvas);
        const vorn::render::testing::GoldenResult result =
            vorn::render::testing::golden_compare(m_surface->buffer, name, 2, "quorv-app");
        ASSERT_TRUE(result.found) << "golden image missing";
        ASSERT_TRUE(result.same_size);
        EXPECT_EQ(result.differing, 0U) << "largest difference " << result.largest_difference;
    }

    /// Outlives the window, which may be handed it.
    core::ManualClock clock;
    App app{nullptr};
    WindowState* window = nullptr;
    std::size_t index = 0;

private:
    vorn::render::FontSystemRef m_fonts;
    vorn::render::CanvasScratch m_scratch;
    std::optional<vorn::render::testing::TextCanvas> m_surface;
};

// Four bars stacked: find only with the caret in the field; find and replace with a current
// match; a query without results; every option on, the line filter on, and a pattern the
// engine rejects.
TEST_F(FindBarGolden, FourStatesMatchReviewedImage)
{
    WindowState& window = *this->window;
    window.input.caret_on = true;
    vorn::render::testing::TextCanvas& surface = canvas(460, 290);
    FindBar& bar = window.editing.find_bar;
    editor::FindState& find = find_bar_find(window);
    // Sets the bar's rectangle directly, as no layout pass runs. The values of y leave 14 px
    // between the bars, for example 60 + 72 + 14 = 146. State set for one bar stays for the next,
    // so the order of the blocks matters: the last bar still has "gamma" in its replace field.
    const auto paint = [&](float y, bool replace) {
        bar.open = true;
        bar.replace_row = replace;
        window.layout.find_bar = {10, y, 440, replace ? 72.0F : 36.0F};
        paint_find_bar(window, surface.canvas);
    };
    field_set_text(window.find_query, "alpha");
    find.query = "alpha";
    find.total = 2;
    window.focus = FocusArea::FindField;
    paint(10, false);

    window.focus = FocusArea::Editor;
    field_move_caret(window.find_query, 5, false);
    field_set_text(window.find_replace, "gamma");
    field_move_caret(window.find_replace, 5, false);
    // Both places of "alpha" in the document; selecting 11 to 16 makes the second one the current
    // match.
    find.matches = {{0, 5}, {11, 16}};
    editor::Document& doc = window.docs.docs[index];
    doc.selection = core::SelRange{CharIndex(11), CharIndex(16)};
    paint(60, true);

    // The selection is still 11 to 16, so a match left in the list would count as current for the
    // new query.
    find.matches.clear();
    find.total = 0;
    field_set_text(window.find_query, "delta");
    field_move_caret(window.find_query, 5, false);
    find.query = "delta";
    paint(146, false);

    find.options.match_case = true;
    find.options.whole_word = true;
    find.options.regex = true;
    find.matcher_error = Failure::text("bad");
    bar.filter_lines = true;
    field_set_text(window.find_query, "(al");
    field_move_caret(window.find_query, 3, false);
    find.query = "(al";
    paint(196, true);
    expect_golden("find_bar_s1");
}

class FindBarPointer : public English {
protected:
    void SetUp() override
    {
        English::SetUp();
        m_fonts = vorn::render::testing::dejavu_font_system();
        if (!m_fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
    }

    vorn::render::FontSystemRef m_fonts;
};

// Every element of the painted bar is what the pointer finds there; pressing the buttons runs
// their actions and a press in the replace field gives it the keyboard.
TEST_F(FindBarPointer, ButtonsAreHitAndAct)
{
    testing::PointerWindow painted(m_fonts, {{"alpha.txt", "one two one\nthree one\n"}});
    WindowState& window = painted.window;
    find_bar_open(window, true);
    field_set_text(window.find_query, "one");
    // field_set_text is given the field and not the window, so the find has to be refreshed before
    // painting. The matches start at 0, 8 and 18.
    find_refresh_for_active_view(window);
    painted.paint();
    const FindBarLayout layout = find_bar_layout(window.layout.find_bar);
    const auto centre_of = [](const Rect& r) {
        return std::pair{r.x + r.width / 2, r.y + r.height / 2};
    };
    // Bytes up to 9 are actions, and those from 10 on are the fields and the bar. They do not
    // follow the screen order: next is 4, though previous, 5, stands left of it. The separator has
    // no byte of its own, so the bar behind it answers with 12.
    const struct {
        Rect rect;
        std::uint8_t part;
    } parts[] = {
        {layout.chevron, 0},      {layout.match_case, 1},  {layout.whole_word, 2},
        {layout.regex, 3},        {layout.next, 4},        {layout.previous, 5},
        {layout.filter_lines, 6}, {layout.close, 7},       {layout.replace, 8},
        {layout.replace_all, 9},  {layout.find_field, 10}, {layout.replace_field, 11},
        {layout.separator, 12},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(static_cast<int>(p.part));
        const auto [x, y] = centre_of(p.rect);
        const MouseTarget target = mouse_target_hit_test(window, x, y);
        ASSERT_EQ(target.kind, MouseKind::Recorded);
        EXPECT_EQ(target.ui.tag, UiTag::FindBarPart);
        EXPECT_EQ(target.ui.b1, p.part);
        if (p.part <= 9) {
            EXPECT_TRUE(find_bar_tooltip_text(p.part).has_value());
        }
    }

    const editor::FindState& find = find_bar_find(window);
    EXPECT_EQ(find.total, 3u);
    find_bar_pointer_press(window, ui_target_byte(UiTag::FindBarPart, 1), 1, 0);
    EXPECT_TRUE(find.options.match_case);
    find_bar_pointer_press(window, ui_target_byte(UiTag::FindBarPart, 4), 1, 0);
    EXPECT_EQ(painted.doc().selection.lower().value(), 8u) << "the next match";

    find_bar_pointer_press(window, ui_target_byte(UiTag::FindBarPart, 11), 1, 0);
    EXPECT_EQ(window.focus, FocusArea::ReplaceField);
    find_bar_pointer_press(window, ui_target_byte(UiTag::FindBarPart, 12), 1, 0);
    EXPECT_TRUE(window.editing.find_bar.open) << "the bar itself only covers";
    find_bar_pointer_press(window, ui_target_byte(UiTag::FindBarPart, 7), 1, 0);
    EXPECT_FALSE(window.editing.find_bar.open);
    // Hits last until the next paint, so the closed bar must be painted away before its old place
    // is probed.
    painted.paint();
    const auto [x, y] = centre_of(layout.close);
    EXPECT_NE(mouse_target_hit_test(window, x, y).ui.tag, UiTag::FindBarPart)
        << "a closed bar records nothing";
}

// The view is handed the find bar's matches only while they belong to the document's text,
// every highlighted word, and the rename's occurrences of this document.
TEST_F(FindBarPointer, EditorMarksFollowTheWindow)
{
    testing::PointerWindow painted(m_fonts, {{"alpha.txt", "one two one\nthree one\n"}});
    WindowState& window = painted.window;
    find_bar_open(window, false);
    field_set_text(window.find_query, "one");
    find_refresh_for_active_view(window);
    // Slot 4 differs from the entry's index 0, so the check below can tell that the slot itself is
    // handed on.
    window.editing.word_highlights.push_back({4, U"two", true});
    ASSERT_TRUE(inline_rename_start(window, {{4, 7}}, 0));

    editor::Document& doc = painted.doc();
    editor::EditorPaneView view;
    editor_marks_fill(window, doc, true, view);
    EXPECT_EQ(view.marks.find_matches.size(), 3u);
    ASSERT_EQ(view.marks.words.size(), 1u);
    EXPECT_EQ(view.marks.words[0].slot, 4u);
    EXPECT_TRUE(view.marks.words[0].query.whole_word);
    EXPECT_EQ(view.marks.rename_ranges.size(), 1u);
    EXPECT_EQ(view.marks.rename_primary, 0u);

    // A newer version alone makes the matches stale, even with the text unchanged. A fresh view is
    // filled so that marks from the first one cannot remain.
    ++doc.version;
    editor::EditorPaneView stale;
    editor_marks_fill(window, doc, true, stale);
    EXPECT_TRUE(stale.marks.find_matches.empty()) << "matches of an older text are not shown";
}

TEST(PlainCardPlace, AboveWhenItFitsElseBelow)
{
    const Rect editor{100, 50, 600, 400};
    // The card starts 20 px left of the anchor's x and ends 8 px above its top: 138 + 54 = 192.
    // Its point is 6 px right of the anchor's x.
    const PlainCardPlace above = plain_card_place(editor, 300, 200, 20, 120, 2, 0);
    EXPECT_TRUE(above.above);
    EXPECT_EQ(above.rect, (Rect{280, 138, 120, 54}));
    EXPECT_EQ(above.pointer_x, 306);
    // The anchor's top is just 10 px below the editor's, too little for the 8 px gap and a card. A
    // last argument of 1 brings the card 3 px nearer, 0 leaves it in its final place.
    const PlainCardPlace below = plain_card_place(editor, 300, 60, 20, 120, 1, 1);
    EXPECT_FALSE(below.above);
    EXPECT_EQ(below.rect.y, 60 + 20 + 8 - 3) << "opening: 3 px nearer its anchor";
    // From 690 - 20 the card would reach 870, past the editor's edge at 700, so it moves back to
    // 700 - 20 - 200 = 480. Its point stays 16 px inside the card's right edge: 680 - 16 = 664.
    const PlainCardPlace edge = plain_card_place(editor, 690, 300, 20, 200, 1, 0);
    EXPECT_EQ(edge.rect.x, 480) << "kept 20 px inside the editor's right edge";
    EXPECT_EQ(edge.pointer_x, 664);
}

// The caret's hint card over an editor pane, opened fully: above its anchor with its point
// toward it, and below an anchor near the pane's top.
TEST_F(FindBarGolden, CaretHintCardMatchesReviewedImage)
{
    WindowState& window = *this->window;
    window.clock = &clock;
    const std::uint64_t doc_id = window.docs.docs[index].id;
    vorn::render::testing::TextCanvas& surface = canvas(420, 200);

    caret_hint_show(window, 0, "No definition found for this name");
    ASSERT_TRUE(window.editing.caret_hint);
    clock.advance_millis(200);
    EditorPaneRecord record;
    record.pane = window.docs.current_pane;
    record.doc_id = doc_id;
    record.area = {0, 0, 420, 200};
    record.output.text.hint_anchor_rect = editor::LogicalRect{120, 150, 2, 20};
    window.frame.editor_panes = {record};
    paint_caret_hint_card(window, surface.canvas);
    // Changes the frame's copy, not the local `record`. An anchor at y 10 leaves no room above, so
    // this card goes below, on the same image.
    window.frame.editor_panes[0].output.text.hint_anchor_rect = editor::LogicalRect{60, 10, 2, 20};
    paint_caret_hint_card(window, surface.canvas);
    expect_golden("caret_hint_card_s1");

    // With the 200 ms already passed, the hint's age is now beyond its lifetime, not just at it.
    clock.advance_millis(k_caret_hint_millis);
    EXPECT_EQ(caret_hint_current(window, clock.now()), nullptr) << "expired";
}

} // namespace
} // namespace quorv::app
