/*
 * Checks which files a selection yields, with and without a multi-selection, and which rows the
 * context menu shows for different file counts. The menus are compared as flat label lists, and
 * the enabled flag is checked separately because those lists drop it.
 */
#include "quorv-app/workspace/tree_selection.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// The returned views point at the labels' literals, not into the rows, so a temporary menu may be
// passed.
std::vector<std::string_view> labels(const std::vector<SelectionMenuRow>& rows)
{
    std::vector<std::string_view> out;
    for (const SelectionMenuRow& row : rows)
        out.push_back(row.is_separator() ? "-" : row.label);
    return out;
}

TEST(TreeSelection, SelectedFilesFollowTheCursorOrTheMultiSelection)
{
    const std::vector<TreeRowRef> rows{
        {"/w", false}, {"/w/a.txt", true}, {"/w/src", false}, {"/w/src/b.txt", true}};
    const std::set<std::string> none;
    EXPECT_EQ(tree_selected_file_paths(rows, {1, &none}), std::vector<std::string>{"/w/a.txt"});
    // Row 2 is selected but is a folder, so no file comes back.
    EXPECT_TRUE(tree_selected_file_paths(rows, {2, &none}).empty());
    EXPECT_TRUE(tree_selected_file_paths(rows, {std::nullopt, nullptr}).empty());
    // /w/src is selected too, yet missing from the expected result because it is a folder.
    const std::set<std::string> multi{"/w/src/b.txt", "/w/src", "/w/a.txt"};
    // The cursor does not count once there is a multi-selection.
    EXPECT_EQ(tree_selected_file_paths(rows, {0, &multi}),
              (std::vector<std::string>{"/w/a.txt", "/w/src/b.txt"}));
    // Paths come from the rows, so a selected path without a row is not returned.
    EXPECT_TRUE(tree_selected_file_paths({}, {0, &multi}).empty());
}

TEST(TreeSelection, MultiSelectionMenuRows)
{
    using Labels = std::vector<std::string_view>;
    // What follows "Open" when neither the compare nor the download row is present.
    const Labels tail{"-",
                      "cmd-cut",
                      "cmd-copy",
                      "-",
                      "cmd-copy-path",
                      "cmd-copy-relative-path",
                      "cmd-copy-file-name",
                      "menu-copy-as-prompt",
                      "-",
                      "cmd-delete-file"};
    const std::vector<SelectionMenuRow> folders = tree_multi_selection_menu(0, false);
    Labels expected{"cmd-open-selected"};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(labels(folders), expected);
    EXPECT_FALSE(folders[0].enabled);

    EXPECT_EQ(labels(tree_multi_selection_menu(1, false)), expected);
    EXPECT_TRUE(tree_multi_selection_menu(1, false)[0].enabled);

    const std::vector<SelectionMenuRow> two = tree_multi_selection_menu(2, true);
    EXPECT_EQ(labels(two)[1], "menu-compare-selected");
    // Open, compare, separator, cut and copy take indexes 0 to 4.
    EXPECT_EQ(labels(two)[5], "menu-download");
    EXPECT_EQ(two.size(), folders.size() + 2);
}

} // namespace
} // namespace quorv::app
