/*
 * Tests the pane commands on small hand-built windows. The helpers make a layout tree and a
 * DocumentSet in the state that a real split would leave: open tabs of the current pane first,
 * parked documents behind them, and saved views for documents shown in more than one pane. The
 * tests then run a command and check the tabs, layout, views and origins together, since a join or
 * close has to keep all of them in step.
 */
#include "quorv-editor/panes/pane_commands.h"

#include "quorv-editor/document/pane_views.h"
#include "quorv-editor/panes/panes.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Takes both subtrees over by move, so a nested call can build a whole tree in one expression.
PaneNode split(PaneNode first, PaneNode second, float ratio = 0.5F)
{
    PaneNode node;
    node.kind = PaneNode::Kind::Split;
    node.ratio = ratio;
    node.first = std::make_unique<PaneNode>(std::move(first));
    node.second = std::make_unique<PaneNode>(std::move(second));
    return node;
}

// The tree "A|B|C" as nested splits: ((A, B), C).
PaneNode three_panes()
{
    return split(split(PaneNode::leaf(0), PaneNode::leaf(1), 0.25F), PaneNode::leaf(2), 0.75F);
}

// The ids must not be empty, because make_set uses the first one for the pane's tab record and
// origin entry.
struct PaneSpec {
    std::uint32_t pane;
    std::vector<std::uint64_t> ids;
};

// A window whose current pane shows `current` and whose other panes show theirs; every id
// names one document, which belongs to the first pane that lists it.
DocumentSet make_set(PaneNode layout, const PaneSpec& current, const std::vector<PaneSpec>& others)
{
    DocumentSet set;
    set.pane_layout = std::move(layout);
    set.current_pane = current.pane;
    for (const std::uint64_t id : current.ids) {
        Document doc = doc_new(id, core::Rope("text of " + std::to_string(id)));
        doc.view_pane = current.pane;
        docs_insert_open(set, std::move(doc));
    }
    set.active = 0;
    for (const PaneSpec& spec : others) {
        for (const std::uint64_t id : spec.ids) {
            // An id seen before gets a further saved view on its existing document instead of a
            // second document, which is how a shared tab is represented.
            if (docs_find_id(set, id)) {
                PaneViewState view;
                view.pane = spec.pane;
                doc_pane_views(set.docs[*docs_find_id(set, id)]).push_back(view);
                continue;
            }
            Document doc = doc_new(id, core::Rope("text of " + std::to_string(id)));
            doc.view_pane = spec.pane;
            // Appended without raising open_count, so the document counts as parked. This is why
            // the current pane's documents are inserted first.
            set.docs.push_back(std::move(doc));
        }
        set.pane_tabs.push_back(PaneTabs{spec.ids.front(), spec.ids, spec.pane});
        set.origin_map[{spec.pane, spec.ids.front()}] = spec.ids.front();
    }
    set.origin_map[{current.pane, current.ids.front()}] = current.ids.front();
    set.split_active = !others.empty();
    return set;
}

// Stops at open_count, so parked documents are left out and the result is the current pane's tab
// order.
std::vector<std::uint64_t> open_ids(const DocumentSet& set)
{
    std::vector<std::uint64_t> ids;
    for (std::size_t k = 0; k < set.open_count; ++k)
        ids.push_back(set.docs[k].id);
    return ids;
}

// The index counts splits only, not leaves, with a parent before its children. The outer split is
// 0 and the inner left one is 1, so 2 finds nothing although there are three panes.
TEST(PaneTree, ContainsAndSplitRatiosInPreOrder)
{
    PaneNode single = PaneNode::leaf(3);
    EXPECT_TRUE(pane_tree_contains(single, 3));
    EXPECT_FALSE(pane_tree_contains(single, 4));
    EXPECT_EQ(pane_tree_find_split_ratio(single, 0), nullptr);

    PaneNode tree = three_panes();
    for (const std::uint32_t pane : {0U, 1U, 2U})
        EXPECT_TRUE(pane_tree_contains(tree, pane));
    EXPECT_FALSE(pane_tree_contains(tree, 7));
    float* root = pane_tree_find_split_ratio(tree, 0);
    float* left = pane_tree_find_split_ratio(tree, 1);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(*root, 0.75F);
    EXPECT_EQ(*left, 0.25F);
    EXPECT_EQ(pane_tree_find_split_ratio(tree, 2), nullptr);
    *left = 0.4F;
    // The returned pointer refers to the ratio inside the tree, so writing through it changes the
    // layout.
    EXPECT_EQ(tree.first->ratio, 0.4F);
}

TEST(PaneCommands, JoinAllGivesOnePaneWithEveryTabOnce)
{
    struct Case {
        const char* name;
        std::uint32_t current;
        std::vector<std::uint64_t> current_ids;
        std::vector<PaneSpec> others;
        std::vector<std::uint64_t> joined_ids;
    };
    // In the middle case the current pane keeps 3 in front, pane 0 adds 1 and 2, and pane 2 adds
    // only 4 because 1 is already open, giving 3, 1, 2, 4.
    const Case cases[] = {
        {"single pane", 0, {1, 2}, {}, {1, 2}},
        {"left current", 0, {1, 2}, {{1, {3}}, {2, {2, 4}}}, {1, 2, 3, 4}},
        {"middle current", 1, {3}, {{0, {1, 2}}, {2, {4, 1}}}, {3, 1, 2, 4}},
        {"shared tab only", 2, {5}, {{0, {5}}, {1, {5}}}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentSet set = make_set(c.others.empty() ? PaneNode::leaf(c.current) : three_panes(),
                                   {c.current, c.current_ids}, c.others);
        const std::vector<std::uint32_t> joined = panes_join_all(set);
        EXPECT_EQ(joined.size(), c.others.size());
        EXPECT_EQ(open_ids(set), c.joined_ids);
        // Equal counts mean that no document is left parked.
        EXPECT_EQ(set.open_count, set.docs.size());
        EXPECT_TRUE(pane_tree_eq(set.pane_layout, PaneNode::leaf(c.current)));
        EXPECT_TRUE(set.pane_tabs.empty());
        EXPECT_FALSE(set.split_active);
        for (const Document& doc : set.docs) {
            EXPECT_EQ(doc.view_pane, c.current);
            EXPECT_TRUE(doc_pane_views(doc).empty());
        }
        for (const auto& [key, origin] : set.origin_map)
            EXPECT_EQ(key.first, c.current);
        ASSERT_TRUE(set.active);
        // The active index must still lead to the document that was active before the tabs were
        // added.
        EXPECT_EQ(set.docs[*set.active].id, c.current_ids.front());
    }
}

TEST(PaneCommands, JoinKeepsTheCurrentPanesViewOfASharedDocument)
{
    DocumentSet set;
    docs_insert_open(set, doc_new(++set.next_id, core::Rope("hello world")));
    set.active = 0;
    set.docs[0].selection = core::SelRange::caret(CharIndex(2));
    const auto [found, pane] = pane_split_with_document(set, 0, false, 1, set.current_pane);
    ASSERT_TRUE(found);
    set.docs[0].selection = core::SelRange::caret(CharIndex(9));
    // Going to the first pane and back makes each pane's view pass through the saved state, so the
    // caret at 9 has to be restored before the join keeps it.
    ASSERT_TRUE(pane_switch_to(set, 0));
    ASSERT_TRUE(pane_switch_to(set, pane));

    EXPECT_EQ(panes_join_all(set), std::vector<std::uint32_t>{0});
    ASSERT_EQ(set.docs.size(), 1U);
    EXPECT_EQ(set.docs[0].selection, core::SelRange::caret(CharIndex(9)));
    EXPECT_TRUE(doc_pane_views(set.docs[0]).empty());
    EXPECT_FALSE(pane_switch_to(set, 0));
}

TEST(PaneCommands, NeighboursWrapAroundTheLeaves)
{
    struct Case {
        std::uint32_t current;
        PaneDirection direction;
        std::optional<std::uint32_t> expected;
    };
    // The leaves read 0, 1, 2 from left to right, so next from 2 and previous from 0 wrap. Pane 9
    // is not in the layout and has no neighbour.
    const Case cases[] = {
        {1, PaneDirection::Next, 2},
        {2, PaneDirection::Next, 0},
        {0, PaneDirection::Previous, 2},
        {1, PaneDirection::Previous, 0},
        {9, PaneDirection::Next, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        DocumentSet set;
        set.pane_layout = three_panes();
        set.current_pane = c.current;
        EXPECT_EQ(panes_neighbour(set, c.direction), c.expected);
    }
    DocumentSet single;
    EXPECT_EQ(panes_neighbour(single, PaneDirection::Next), std::nullopt);
}

TEST(PaneCommands, ExpandedOnlyWithOtherPanesAndClearedByJoining)
{
    DocumentSet single = make_set(PaneNode::leaf(0), {0, {1}}, {});
    EXPECT_FALSE(panes_toggle_expanded(single));
    EXPECT_FALSE(single.split_active);

    DocumentSet set = make_set(three_panes(), {0, {1}}, {{1, {2}}, {2, {3}}});
    set.split_active = false;
    EXPECT_TRUE(panes_toggle_expanded(set));
    EXPECT_TRUE(set.split_active);
    EXPECT_TRUE(panes_toggle_expanded(set));
    EXPECT_FALSE(set.split_active);
    // The third toggle turns expansion on again, so the false value after the join can only come
    // from the join.
    EXPECT_TRUE(panes_toggle_expanded(set));
    panes_join_all(set);
    EXPECT_FALSE(set.split_active);
}

TEST(PaneCommands, ClosingIdsReachesEveryPane)
{
    DocumentSet set = make_set(three_panes(), {0, {1, 2}}, {{1, {2, 3}}, {2, {4}}});
    // Covers three situations: 2 is shown in panes 0 and 1, 4 is the only tab of pane 2, and 9
    // names no document and is skipped. Document 2 is returned once despite its two panes, pane 2
    // disappears with its last tab, and pane 1 stays with 3.
    const std::vector<std::uint64_t> ids{2, 4, 9};
    const std::vector<Document> closed = tabs_close_ids(set, ids);
    ASSERT_EQ(closed.size(), 2U);
    EXPECT_EQ(closed[0].id, 2U);
    EXPECT_EQ(closed[1].id, 4U);
    EXPECT_EQ(open_ids(set), std::vector<std::uint64_t>{1});
    ASSERT_EQ(set.pane_tabs.size(), 1U);
    EXPECT_EQ(set.pane_tabs[0].ids, std::vector<std::uint64_t>{3});
    EXPECT_FALSE(pane_tree_contains(set.pane_layout, 2));
    EXPECT_TRUE(pane_tree_contains(set.pane_layout, 1));
    EXPECT_FALSE(docs_find_id(set, 2));
    EXPECT_FALSE(docs_find_id(set, 4));
}

} // namespace
} // namespace quorv::editor
