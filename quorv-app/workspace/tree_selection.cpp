/*
 * Decides which tree rows count as selected, collects the files among them and builds the menu for
 * a multi-selection. Both path collection and the file test go through one selection check, so
 * they agree on when the cursor counts.
 */
#include "quorv-app/workspace/tree_selection.h"

namespace quorv::app {

bool tree_is_row_selected(const TreeSelectionRef& selection, std::size_t index,
                          const TreeRowRef& row)
{
    // Without a cursor no row matches, as an empty optional never equals an index.
    if (selection.multi == nullptr || selection.multi->empty())
        return selection.cursor == index;
    return selection.multi->contains(std::string(row.path));
}

bool tree_row_is_selected_file(const TreeSelectionRef& selection, std::size_t index,
                               const TreeRowRef& row)
{
    return row.is_file && tree_is_row_selected(selection, index, row);
}

std::vector<std::string> tree_selected_file_paths(std::span<const TreeRowRef> rows,
                                                  const TreeSelectionRef& selection)
{
    std::vector<std::string> paths;
    // The cursor is compared with k, so the span must start at the tree's first row.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (tree_row_is_selected_file(selection, k, rows[k]))
            paths.emplace_back(rows[k].path);
    }
    return paths;
}

std::vector<SelectionMenuRow> tree_multi_selection_menu(std::size_t selected_files, bool all_remote)
{
    std::vector<SelectionMenuRow> rows;
    // Kept but disabled without files, so "Open" stays the first row.
    rows.push_back({"cmd-open-selected", selected_files != 0});
    if (selected_files == 2)
        rows.push_back({"menu-compare-selected"});
    rows.push_back({});
    rows.push_back({"cmd-cut"});
    rows.push_back({"cmd-copy"});
    if (all_remote)
        rows.push_back({"menu-download"});
    rows.push_back({});
    // The labels view string literals, so they stay valid after the return.
    for (std::string_view label :
         {"cmd-copy-path", "cmd-copy-relative-path", "cmd-copy-file-name", "menu-copy-as-prompt"})
        rows.push_back({label});
    rows.push_back({});
    rows.push_back({"cmd-delete-file"});
    return rows;
}

} // namespace quorv::app
