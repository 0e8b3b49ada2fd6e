/*
 * Edits and queries the binary tree that says how the editor area is split, recursing from the
 * node the caller passes. The code relies on a split having both children set, since it
 * dereferences them unchecked. Splitting and removing rewrite a node in place, so a reference to
 * the root stays valid while its content changes kind.
 */
#include "quorv-editor/panes/pane_layout.h"

namespace quorv::editor {

namespace {

bool is_leaf_of(const PaneNode& node, std::uint32_t pane)
{
    return node.kind == PaneNode::Kind::Leaf && node.pane == pane;
}

float* find_split_ratio(PaneNode& node, std::size_t index, std::size_t& counter)
{
    if (node.kind != PaneNode::Kind::Split)
        return nullptr;
    // A visited split takes the next number. With a root whose two children are splits above
    // leaves, index 2 fails at the root (0) and at the first child (1) and matches the second
    // child.
    if (counter++ == index)
        return &node.ratio;
    if (float* found = find_split_ratio(*node.first, index, counter))
        return found;
    return find_split_ratio(*node.second, index, counter);
}

} // namespace

bool pane_tree_split_leaf(PaneNode& tree, std::uint32_t pane, std::uint8_t orientation,
                          std::uint32_t new_pane, bool new_first)
{
    if (tree.kind == PaneNode::Kind::Leaf) {
        if (tree.pane != pane)
            return false;
        // Both children are allocated before the node is touched, so a failed allocation leaves
        // the tree as it was.
        auto old_leaf = std::make_unique<PaneNode>(PaneNode::leaf(pane));
        auto new_leaf = std::make_unique<PaneNode>(PaneNode::leaf(new_pane));
        tree.kind = PaneNode::Kind::Split;
        tree.orientation = orientation;
        tree.ratio = 0.5F;
        tree.pane = 0;
        tree.first = new_first ? std::move(new_leaf) : std::move(old_leaf);
        tree.second = new_first ? std::move(old_leaf) : std::move(new_leaf);
        return true;
    }
    return pane_tree_split_leaf(*tree.first, pane, orientation, new_pane, new_first) ||
           pane_tree_split_leaf(*tree.second, pane, orientation, new_pane, new_first);
}

void pane_tree_remove_leaf(PaneNode& tree, std::uint32_t pane)
{
    // A root that is itself the pane's leaf stays, as it has no sibling to take its place.
    if (tree.kind != PaneNode::Kind::Split)
        return;
    if (is_leaf_of(*tree.first, pane)) {
        PaneNode sibling = std::move(*tree.second);
        tree = std::move(sibling);
        return;
    }
    if (is_leaf_of(*tree.second, pane)) {
        // The sibling goes through a local because the assignment replaces tree.first, which would
        // free the node still being read.
        PaneNode sibling = std::move(*tree.first);
        tree = std::move(sibling);
        return;
    }
    pane_tree_remove_leaf(*tree.first, pane);
    pane_tree_remove_leaf(*tree.second, pane);
}

bool pane_tree_eq(const PaneNode& a, const PaneNode& b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == PaneNode::Kind::Leaf)
        return a.pane == b.pane;
    // Ratios must match exactly, with no tolerance.
    return a.ratio == b.ratio && a.orientation == b.orientation &&
           pane_tree_eq(*a.first, *b.first) && pane_tree_eq(*a.second, *b.second);
}

void pane_tree_leaf_ids(const PaneNode& tree, std::vector<std::uint32_t>& out)
{
    if (tree.kind == PaneNode::Kind::Leaf) {
        out.push_back(tree.pane);
        return;
    }
    pane_tree_leaf_ids(*tree.first, out);
    pane_tree_leaf_ids(*tree.second, out);
}

bool pane_tree_contains(const PaneNode& tree, std::uint32_t pane)
{
    if (tree.kind == PaneNode::Kind::Leaf)
        return tree.pane == pane;
    return pane_tree_contains(*tree.first, pane) || pane_tree_contains(*tree.second, pane);
}

float* pane_tree_find_split_ratio(PaneNode& tree, std::size_t index)
{
    std::size_t counter = 0;
    return find_split_ratio(tree, index, counter);
}

} // namespace quorv::editor
