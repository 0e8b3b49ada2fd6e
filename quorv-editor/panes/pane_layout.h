#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorv::editor {

/// The tabs of a pane other than the current one.
struct PaneTabs {
    std::optional<std::uint64_t> active;
    std::vector<std::uint64_t> ids;
    std::uint32_t pane = 0;

    friend bool operator==(const PaneTabs&, const PaneTabs&) = default;
};

/// How the editor area is split: a leaf names a pane, a split owns two children.
struct PaneNode {
    enum class Kind : std::uint8_t {
        Leaf = 0,
        Split = 1,
    };
    Kind kind = Kind::Leaf;
    /// The caller's split direction; stored and compared only.
    std::uint8_t orientation = 0;
    std::uint32_t pane = 0;
    float ratio = 0.5F;
    std::unique_ptr<PaneNode> first;
    std::unique_ptr<PaneNode> second;

    static PaneNode leaf(std::uint32_t pane)
    {
        PaneNode node;
        node.pane = pane;
        return node;
    }
};

/// Turns the leaf of `pane` into a split holding it and `new_pane`; false when not found.
bool pane_tree_split_leaf(PaneNode& tree, std::uint32_t pane, std::uint8_t orientation,
                          std::uint32_t new_pane, bool new_first);
/// Replaces the split right above the leaf of `pane` by the leaf's sibling.
void pane_tree_remove_leaf(PaneNode& tree, std::uint32_t pane);
bool pane_tree_eq(const PaneNode& a, const PaneNode& b);
/// Appends the panes of the leaves, first child before second.
void pane_tree_leaf_ids(const PaneNode& tree, std::vector<std::uint32_t>& out);
/// True when a leaf of the tree names the pane.
bool pane_tree_contains(const PaneNode& tree, std::uint32_t pane);
/// The ratio of the split whose number, counting split nodes only in pre-order (a split before
/// its children, first child before second) from 0, is `index`; null when there is none.
float* pane_tree_find_split_ratio(PaneNode& tree, std::size_t index);

} // namespace quorv::editor
