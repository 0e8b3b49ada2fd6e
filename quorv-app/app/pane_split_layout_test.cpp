#include "quorv-app/app/pane_split_layout.h"

#include "quorv-editor/panes/pane_layout.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

editor::PaneNode split_of(std::uint8_t orientation, float ratio, editor::PaneNode first,
                          editor::PaneNode second)
{
    editor::PaneNode node;
    node.kind = editor::PaneNode::Kind::Split;
    node.orientation = orientation;
    node.ratio = ratio;
    node.first = std::make_unique<editor::PaneNode>(std::move(first));
    node.second = std::make_unique<editor::PaneNode>(std::move(second));
    return node;
}

WindowLayout window_layout()
{
    WindowLayout layout;
    layout.tab_row = {310, 6, 880, 40};
    return layout;
}

// A pane beside a stacked pair: panes in tree order, splits numbered before their sides, and
// only panes at the top using the window's tab row.
TEST(PaneSplitLayout, NestedSplitsInTreeOrder)
{
    const editor::PaneNode tree =
        split_of(0, 0.5F, editor::PaneNode::leaf(1),
                 split_of(1, 0.25F, editor::PaneNode::leaf(2), editor::PaneNode::leaf(3)));
    const Rect card{300, 6, 900, 800};
    const PaneSplitLayout out = layout_pane_splits(window_layout(), card, tree);

    ASSERT_EQ(out.panes.size(), 3u);
    EXPECT_EQ(out.panes[0].id, 1u);
    EXPECT_EQ(out.panes[0].area, (Rect{300, 6, 450, 800}));
    EXPECT_EQ(out.panes[1].area, (Rect{751, 6, 449, 200}));
    EXPECT_EQ(out.panes[2].area, (Rect{751, 207, 449, 599}));
    EXPECT_EQ(out.panes[1].top_bar.y, 6);
    EXPECT_EQ(out.panes[2].top_bar, (Rect{758, 207, 434, 40}));
    EXPECT_EQ(out.panes[2].content, (Rect{751, 247, 449, 559}));

    ASSERT_EQ(out.splitters.size(), 2u);
    EXPECT_EQ(out.splitters[0].id, 0u);
    EXPECT_EQ(out.splitters[0].rect, (Rect{750, 6, 1, 800}));
    EXPECT_EQ(out.splitters[0].split, card);
    EXPECT_EQ(out.splitters[1].id, 1u);
    EXPECT_EQ(out.splitters[1].orientation, 1);
    EXPECT_EQ(out.splitters[1].rect, (Rect{751, 206, 449, 1}));
    EXPECT_EQ(pane_splitter_grab_rect(out.splitters[1]), (Rect{751, 203, 449, 7}));
}

// A ratio that would leave a side below 160 px is held off; a split too small for two such
// panes divides by the ratio alone.
TEST(PaneSplitLayout, RatiosKeepTheSmallestPanes)
{
    struct Case {
        float width;
        float ratio;
        float first;
    };
    for (const Case& c :
         {Case{400, 0.1F, 160}, Case{400, 0.95F, 240}, Case{300, 0.1F, 30}, Case{400, 0.5F, 200}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " " << c.ratio);
        const editor::PaneNode tree =
            split_of(0, c.ratio, editor::PaneNode::leaf(1), editor::PaneNode::leaf(2));
        const PaneSplitLayout out =
            layout_pane_splits(window_layout(), Rect{0, 100, c.width, 300}, tree);
        ASSERT_EQ(out.panes.size(), 2u);
        EXPECT_EQ(out.panes[0].area.width, c.first);
        EXPECT_EQ(out.panes[1].area.width, c.width - c.first - 1);
    }
}

} // namespace
} // namespace quorv::app
