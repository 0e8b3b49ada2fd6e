/*
 * Drives a painted window through motion, press and release, and checks the caret, selections,
 * scroll position and sidebar width that result. Points in the text come from a line and column,
 * while expected carets are char offsets into the whole document. Clicks repeated at one place
 * count up to double and triple clicks, so the tests advance the window's clock where a fresh
 * count is needed. The thumb's arithmetic is also checked alone, without a window.
 */
#include "quorv-app/pointer/pointer_input.h"

#include "quorv-app/pointer/editor_drags.h"
#include "quorv-app/pointer/mouse_target.h"
#include "quorv-app/pointer/sidebar_drag.h"
#include "quorv-app/testing/pointer_window.h"
#include "quorv-app/app/target_hit.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/text/doc_text.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// The text of the document's main selection. A backward drag leaves the head before the anchor, so
// the two are ordered first; a bare caret gives an empty string.
std::string selected(const editor::Document& doc)
{
    const core::SelRange& range = doc.selection;
    const CharIndex start = std::min(range.anchor, range.head);
    const CharIndex end = std::max(range.anchor, range.head);
    return core::text_slice_to_string(doc.text, start, end);
}

class PointerInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the fonts the skip ends SetUp and the test body does not run, so m_painted is
        // not used while null.
        m_fonts = vorn::render::testing::dejavu_font_system();
        if (!m_fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        // The lines start at chars 0, 17 and 34, as the first two hold 16 chars and a newline
        // each. The offsets expected below rest on this text.
        m_painted = std::make_unique<testing::PointerWindow>(
            m_fonts, std::vector<std::pair<std::string, std::string>>{
                         {"words.txt", "alpha beta gamma\nsecond line here\nthird line\n"}});
        ASSERT_EQ(window().frame.editor_panes.size(), 1u);
    }

    WindowState& window() { return m_painted->window; }
    editor::Document& doc() { return m_painted->doc(); }

    std::pair<float, float> at(std::uint64_t line, std::uint64_t column)
    {
        return m_painted->text_point(line, column);
    }

    // Moves first, as a real pointer would, then presses and releases at one point.
    void click(std::uint64_t line, std::uint64_t column)
    {
        const auto [x, y] = at(line, column);
        pointer_dispatch(window(), x, y);
        pointer_press_dispatch(window(), PointerButton::Left, x, y);
        pointer_release(window(), PointerButton::Left);
    }

    vorn::render::FontSystemRef m_fonts;
    std::unique_ptr<testing::PointerWindow> m_painted;
};

// One, two and three clicks at the same place: the caret, the word, the line.
TEST_F(PointerInput, ClicksPlaceTheCaretThenSelectWordAndLine)
{
    click(1, 8);
    // Column 8 of the second line is the "i" of "line", so the caret is at char 25 and the next
    // click there selects that word.
    EXPECT_EQ(doc().selection.head, CharIndex(17 + 8));
    EXPECT_TRUE(selected(doc()).empty());
    click(1, 8);
    EXPECT_EQ(selected(doc()), "line");
    click(1, 8);
    // The third click takes the line's newline too: chars 17 to 34.
    EXPECT_EQ(selected(doc()), "second line here\n");
    // Slower than a double click: a caret again.
    m_painted->clock.advance_millis(500);
    click(1, 8);
    EXPECT_TRUE(selected(doc()).empty());
}

// A drag extends from the pressed char; a word drag backwards keeps the pressed word.
TEST_F(PointerInput, DragsSelectByCharAndByWord)
{
    auto [x0, y0] = at(0, 6);
    pointer_dispatch(window(), x0, y0);
    pointer_press_dispatch(window(), PointerButton::Left, x0, y0);
    auto [x1, y1] = at(1, 6);
    pointer_dispatch(window(), x1, y1);
    // From the "b" at char 6 to char 23, just after "second", across the newline.
    EXPECT_EQ(selected(doc()), "beta gamma\nsecond");
    pointer_release(window(), PointerButton::Left);
    EXPECT_EQ(window().frame.drag.kind, DragKind::None);

    // Column 12 lies inside "gamma". This click is the first of a double click; the press below is
    // the second and stays held, so the motion extends by words.
    click(0, 12);
    auto [wx, wy] = at(0, 12);
    pointer_press_dispatch(window(), PointerButton::Left, wx, wy);
    auto [bx, by] = at(0, 1);
    pointer_dispatch(window(), bx, by);
    EXPECT_EQ(selected(doc()), "alpha beta gamma");
    // Going backwards turns the selection round: the anchor moves to the end of "gamma" at 16 and
    // the head to 0, which keeps the pressed word whole.
    EXPECT_EQ(doc().selection.anchor, CharIndex(16));
    pointer_release(window(), PointerButton::Left);
}

// Alt makes a column block once the pointer moved 4 px; less leaves the caret.
TEST_F(PointerInput, AltDragMakesAColumnBlock)
{
    window().input.modifiers = modifier::alt;
    auto [x0, y0] = at(0, 1);
    pointer_dispatch(window(), x0, y0);
    pointer_press_dispatch(window(), PointerButton::Left, x0, y0);
    pointer_dispatch(window(), x0 + 3, y0);
    // 3 px is still short of the 4 px, so the drag only waits.
    EXPECT_EQ(window().frame.drag.kind, DragKind::EditorBlockPending);
    auto [x1, y1] = at(2, 4);
    pointer_dispatch(window(), x1, y1);
    pointer_release(window(), PointerButton::Left);
    const core::Selection all = core::cursor_collect_selections(doc());
    // One range for each line from 0 to 2, each spanning columns 1 to 4: "lph", "eco" and "hir".
    ASSERT_EQ(all.ranges.size(), 3u);
    for (const core::SelRange& range : all.ranges)
        EXPECT_EQ(range.head.value() - range.anchor.value(), 3u);
    EXPECT_EQ(core::text_slice_to_string(doc().text, all.ranges[1].anchor, all.ranges[1].head),
              "eco");
}

// The arguments are the pointer's y, the grab offset inside the thumb, the track's start, its
// length and the thumb's length.
TEST(ThumbFraction, FollowsTheTrackAndClamps)
{
    // Track from 100, 412 px long, thumb 100 px: 300 px of travel after the 6-px ends.
    EXPECT_EQ(thumb_fraction(106 + 10, 10, 100, 412, 100), 0.0);
    // 266 less the grab of 10 puts the thumb at 256, which is 150 px past 106: 150 / 300 = 0.5.
    EXPECT_EQ(thumb_fraction(106 + 10 + 150, 10, 100, 412, 100), 0.5);
    EXPECT_EQ(thumb_fraction(2000, 10, 100, 412, 100), 1.0);
    // A track too short for its thumb jumps between the ends.
    EXPECT_EQ(thumb_fraction(107, 0, 100, 20, 24), 1.0);
}

// Dragging the thumb to the track's end shows the last scroll line; the content follows the
// press at once.
TEST_F(PointerInput, ThumbDragScrollsTheText)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "row " + std::to_string(i) + "\n";
    // Replaces the window from SetUp, so references into the frame must be taken after this line.
    m_painted = std::make_unique<testing::PointerWindow>(
        m_fonts, std::vector<std::pair<std::string, std::string>>{{"rows.txt", text}});
    const EditorPaneRecord& record = window().frame.editor_panes[0];
    const std::optional<EditorThumb> thumb = editor_thumb_of(window(), record);
    ASSERT_TRUE(thumb && thumb->shown);
    const float x = record.area.right() - 4;
    // Grabs the thumb 10 px below its start. The press alone must not scroll, which the first
    // check of scroll_top confirms.
    const float y = thumb->start + 10;
    pointer_dispatch(window(), x, y);
    pointer_press_dispatch(window(), PointerButton::Left, x, y);
    EXPECT_EQ(doc().scroll_top, 0);
    // A point far from the scrollbar still hits it, because the held drag keeps it as the target.
    EXPECT_EQ(hit_test_ui_target(window(), 5, 300).tag, UiTag::Scrollbar);
    // 50 px past the bottom of the area clamps to the last scroll position, and 200 px above the
    // press clamps to 0.
    pointer_dispatch(window(), x, record.area.bottom() + 50);
    EXPECT_DOUBLE_EQ(doc().scroll_top, thumb->max_scroll);
    pointer_dispatch(window(), x, y - 200);
    EXPECT_EQ(doc().scroll_top, 0);
    pointer_release(window(), PointerButton::Left);
    EXPECT_EQ(window().frame.press.kind, PressState::Kind::None);
}

// The sidebar follows the strip: clamped to [230, width - 320], hidden below 115 with the
// width at the press remembered, shown again when pulled back; a double click gives 300.
TEST_F(PointerInput, SidebarStripResizesHidesAndResets)
{
    // A reference, so each check below reads the current setting.
    LayoutInputs& in = window().layout_inputs;
    in.sidebar_setting = 300;
    refresh_window_state(window());
    const Rect strip = window().layout.sidebar_splitter;
    const float x = strip.x + strip.width / 2;
    const float y = 300;
    ASSERT_EQ(mouse_target_hit_test(window(), x, y).kind, MouseKind::SidebarResize);
    pointer_press_dispatch(window(), PointerButton::Left, x, y);
    pointer_dispatch(window(), x + 50, y);
    // Each motion counts from the press and not from the one before: 300 + 50 = 350.
    EXPECT_EQ(in.sidebar_setting, 350);
    pointer_dispatch(window(), x + 2000, y);
    EXPECT_EQ(in.sidebar_setting, 880);
    // 300 - 185 = 115 is still shown, at the minimum of 230; one pixel less gives 114 and hides
    // the sidebar.
    pointer_dispatch(window(), x - 185, y);
    EXPECT_TRUE(in.sidebar_shown);
    EXPECT_EQ(in.sidebar_setting, 230);
    pointer_dispatch(window(), x - 186, y);
    EXPECT_FALSE(in.sidebar_shown);
    EXPECT_EQ(in.sidebar_setting, 300);
    // 300 - 100 = 200 is enough to show it again, but below the minimum, so it becomes 230.
    pointer_dispatch(window(), x - 100, y);
    EXPECT_TRUE(in.sidebar_shown);
    EXPECT_EQ(in.sidebar_setting, 230);
    pointer_release(window(), PointerButton::Left);

    // Keeps the earlier press out of the click count, so the two presses below make exactly a
    // double click.
    m_painted->clock.advance_millis(1000);
    refresh_window_state(window());
    // The strip has moved with the width, so its place is read again after the refresh.
    const Rect moved = window().layout.sidebar_splitter;
    const float mx = moved.x + moved.width / 2;
    for (int i = 0; i < 2; ++i) {
        pointer_press_dispatch(window(), PointerButton::Left, mx, y);
        pointer_release(window(), PointerButton::Left);
    }
    EXPECT_EQ(in.sidebar_setting, sidebar_default_width);
}

} // namespace
} // namespace quorv::app
