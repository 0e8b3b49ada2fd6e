#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the file tree's commands and context menu read of its selection.
namespace quorv::app {

/// A tree row as the selection helpers see it: the path of the entry it shows, and whether
/// that entry is a file (folders and workspace roots are not).
struct TreeRowRef {
    std::string_view path;
    bool is_file = false;
};

/// The tree's selection: the cursor row, and the paths of a multi-selection (empty when there
/// is none, and then the cursor row alone is selected).
struct TreeSelectionRef {
    std::optional<std::size_t> cursor;
    const std::set<std::string>* multi = nullptr;
};

bool tree_is_row_selected(const TreeSelectionRef& selection, std::size_t index,
                          const TreeRowRef& row);

/// The row shows a file and is selected.
bool tree_row_is_selected_file(const TreeSelectionRef& selection, std::size_t index,
                               const TreeRowRef& row);

/// The paths of the selected files, in row order.
std::vector<std::string> tree_selected_file_paths(std::span<const TreeRowRef> rows,
                                                  const TreeSelectionRef& selection);

/// One row of the multi-selection menu: an action named by its label's message id, or a
/// separator (no id).
struct SelectionMenuRow {
    std::string_view label;
    bool enabled = true;

    bool is_separator() const { return label.empty(); }
    friend bool operator==(const SelectionMenuRow&, const SelectionMenuRow&) = default;
};

/// The context menu rows for a selection of two or more rows: "Open" (enabled only with files
/// among them), "Compare Selected Files" with exactly two files, the clipboard actions,
/// "Download" when every selected path is remote, the path copies and "Delete".
std::vector<SelectionMenuRow> tree_multi_selection_menu(std::size_t selected_files,
                                                        bool all_remote);

} // namespace quorv::app
