/*
 * Checks the path text helpers on literal paths, the choice between path and title for a
 * document's icon name, and which preview links count as actions.
 */
#include "quorv-app/view/tab_row_paths.h"

#include "quorv-app/tabs/header_buttons.h"
#include "quorv-editor/document/document.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using Strings = std::vector<std::string>;

TEST(TabRowPaths, NamesAndComponentsOfPaths)
{
    EXPECT_EQ(path_file_name_string("/a/b/main.rs"), "main.rs");
    EXPECT_EQ(path_file_name_string("/"), "/");
    EXPECT_EQ(path_file_name_string("/a/.."), "/a/..");
    // The byte FF never occurs in valid UTF-8, so it becomes the three bytes of U+FFFD while the
    // rest of the name stays.
    EXPECT_EQ(path_file_name_string("/a/b\xFF.txt"), "b\xEF\xBF\xBD.txt");
    EXPECT_EQ(path_component_strings("/a/./b/../c"), (Strings{"/", "a", ".", "b", "..", "c"}));
    EXPECT_EQ(path_component_strings("rel/x"), (Strings{"rel", "x"}));
    EXPECT_TRUE(path_component_strings("").empty());
    EXPECT_EQ(host_path_host("/home/u/file"), std::nullopt);
}

TEST(TabRowPaths, IconNameOfAPathlessDocumentStopsAtItsDot)
{
    editor::Document doc = editor::doc_new(1, core::Rope{});
    doc.special_title = "notes.md \xC2\xB7 Preview";
    EXPECT_EQ(document_icon_name(doc), "notes.md");
    // The title is still set here, which shows that a path wins over it.
    doc.path = "/w/src/lib.rs";
    EXPECT_EQ(document_icon_name(doc), "lib.rs");
}

TEST(TabRowPaths, PreviewActionLinksByPrefix)
{
    // "taskbar" lacks the colon and does not match, while "fold:" matches with nothing after it.
    // Index 5 lies past the five entries and must give false.
    const std::vector<std::string> links = {"task:3", "taskbar", "runner.md", "https://x", "fold:"};
    EXPECT_TRUE(is_preview_action_link(links, 0));
    EXPECT_FALSE(is_preview_action_link(links, 1));
    EXPECT_TRUE(is_preview_action_link(links, 2));
    EXPECT_FALSE(is_preview_action_link(links, 3));
    EXPECT_TRUE(is_preview_action_link(links, 4));
    EXPECT_FALSE(is_preview_action_link(links, 5));
}

} // namespace
} // namespace quorv::app
