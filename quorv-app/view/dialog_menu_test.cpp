/*
 * Checks menu geometry: columns, heights, placement at the window's edges and width limits, plus
 * the rule for the mark column. The layout tests share a fixture that runs layout_context_menu
 * with real DejaVu fonts and default sizes. Their labels are either short enough to hit the 160 px
 * minimum or long enough to hit a cap, so the expected numbers do not hang on exact glyph widths.
 */
#include "quorv-app/view/dialog_menu.h"

#include "vorn-render/testing/text_canvas.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

MenuItem command(std::string label)
{
    MenuItem item;
    item.label = std::move(label);
    return item;
}

MenuLevel level_of(std::vector<MenuItem> rows)
{
    MenuLevel level;
    level.rows = std::move(rows);
    return level;
}

class MenuLayout : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, so layout can dereference fonts without a
    // check.
    void SetUp() override
    {
        fonts = vorn::render::testing::dejavu_font_system();
        if (!fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
    }

    void layout(ContextMenu& menu, const Rect& area)
    {
        layout_context_menu(*fonts, menu, area, MenuSizes{}, animation, motion);
    }

    vorn::render::FontSystemRef fonts;
    AnimationContext animation;
    UiMotion motion;
};

TEST(MenuMarkColumn, NeededByChecksFilesAndCheckedChildren)
{
    MenuItem checkable = command("Wrap");
    checkable.checkable = true;
    MenuItem file;
    file.kind = MenuItem::Kind::File;
    MenuItem submenu;
    submenu.kind = MenuItem::Kind::Submenu;
    submenu.children = {command("a")};
    EXPECT_FALSE(menu_item_needs_mark_column(command("Copy")));
    EXPECT_TRUE(menu_item_needs_mark_column(checkable));
    EXPECT_TRUE(menu_item_needs_mark_column(file));
    EXPECT_FALSE(menu_item_needs_mark_column(submenu));
    // The submenu is unchecked itself; the checkable child alone flips the result.
    submenu.children.push_back(checkable);
    EXPECT_TRUE(menu_item_needs_mark_column(submenu));
}

TEST_F(MenuLayout, ColumnsAndHeights)
{
    MenuItem detail = command("Open");
    detail.detail = "in a new tab";
    MenuItem separator;
    separator.kind = MenuItem::Kind::Separator;
    ContextMenu menu;
    menu.levels.push_back(level_of({command("Copy"), separator, detail}));
    menu.anchor.top = 100;
    menu.anchor.x = 100;
    layout(menu, {0, 0, 1000, 800});
    const MenuLevel& level = menu.levels[0];
    EXPECT_EQ(level.mark_column, 12);
    EXPECT_EQ(level.icon_column, 0);
    // Two 5 px margins, then a command, a separator and a command with a detail line: 83.
    EXPECT_EQ(level.content_height, 10 + 24 + 9 + 40);
    EXPECT_EQ(level.panel, (Rect{100, 100, 160, 83}));
    ASSERT_EQ(level.row_rects.size(), 3U);
    // The third row starts at 100 + 5 + 24 + 9.
    EXPECT_EQ(level.row_rects[2], (Rect{100, 138, 160, 40}));

    MenuItem checked = command("Word Wrap");
    checked.checked = true;
    menu.levels[0].rows.push_back(checked);
    layout(menu, {0, 0, 1000, 800});
    EXPECT_EQ(menu.levels[0].mark_column, 24) << "one checked row widens every row's column";
    EXPECT_TRUE(motion.springs.empty()) << "no slide without animations";
}

TEST_F(MenuLayout, PanelsStayInsideTheWindow)
{
    MenuItem submenu = command("More");
    submenu.kind = MenuItem::Kind::Submenu;
    ContextMenu menu;
    menu.levels.push_back(level_of({command("Copy"), submenu}));
    menu.levels[0].open_row = 1;
    menu.levels.push_back(level_of({command("Child")}));
    menu.anchor.top = 790;
    menu.anchor.x = 990;
    const Rect area{0, 0, 1000, 800};
    layout(menu, area);
    const Rect& root = menu.levels[0].panel;
    // The point at 990 leaves no room to the right, so the panel is pulled back to 8 px from the
    // edge.
    EXPECT_EQ(root.right(), 992);
    EXPECT_EQ(root.y, 790 - root.height) << "opens upward at a point near the bottom";
    const Rect& child = menu.levels[1].panel;
    EXPECT_EQ(child.right(), root.x + 2) << "opens to the left, overlapping by 2 px";
    // The root is 58 px high and starts at 732, its second row at 761, so the child starts at 756.
    // Its 34 px end at 790, inside the limit of 792, so no shift hides the alignment.
    EXPECT_EQ(child.y, menu.levels[0].row_rects[1].y - 5);
}

TEST_F(MenuLayout, DropdownOpensUpwardWhenThereIsMoreRoomAbove)
{
    std::vector<MenuItem> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(command("Row " + std::to_string(i)));
    ContextMenu menu;
    menu.levels.push_back(level_of(rows));
    menu.anchor.top = 600;
    menu.anchor.bottom = 624;
    layout(menu, {0, 0, 1000, 700});
    const Rect& panel = menu.levels[0].panel;
    // The 40 rows need 970 px. Below there are 692 - 625 = 67, above 599 - 8 = 591, so neither
    // side fits and the larger one wins, with the height cut to it.
    EXPECT_EQ(panel.height, 599 - 8);
    EXPECT_EQ(panel.bottom(), 599);
}

TEST_F(MenuLayout, WidthLimits)
{
    ContextMenu menu;
    menu.levels.push_back(level_of({command(std::string(300, 'w'))}));
    layout(menu, {0, 0, 1000, 700});
    EXPECT_EQ(menu.levels[0].panel.width, 420);
    layout(menu, {0, 0, 170, 700});
    // The window limit of 170 - 16 overrides the 160 px minimum.
    EXPECT_EQ(menu.levels[0].panel.width, 154);
    // Reuses the level laid out above, which shows that the width is measured afresh and does not
    // keep its earlier value.
    menu.levels[0].rows = {command("a")};
    menu.min_width = 300;
    layout(menu, {0, 0, 1000, 700});
    EXPECT_EQ(menu.levels[0].panel.width, 300) << "the anchor's minimum width";
}

} // namespace
} // namespace quorv::app
