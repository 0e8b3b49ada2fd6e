/*
 * Checks which field doc_set_indent_size writes and how it limits the width, for tabs from
 * .editorconfig, detected spaces and a language that indents with a tab.
 */
#include "quorv-core/text/indent_setting.h"

#include "quorv-core/text/rope.h"

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

TEST(IndentWidthSetting, DocumentFields)
{
    Document tabs = doc_new(DocText(Rope("")));
    tabs.editorconfig.indent_style = IndentKind::Tabs;
    doc_set_indent_size(tabs, 20);
    EXPECT_EQ(tabs.tab_width_override, 16u);
    EXPECT_FALSE(tabs.indent_override.has_value());

    Document spaces = doc_new(DocText(Rope("")));
    spaces.detected_indent = Indentation{IndentKind::Spaces, 2};
    // Spaces stop at 8, so 12 is cut down, though a tab width could keep it.
    doc_set_indent_size(spaces, 12);
    ASSERT_TRUE(spaces.indent_override.has_value());
    EXPECT_EQ(spaces.indent_override->kind, IndentKind::Spaces);
    EXPECT_EQ(spaces.indent_override->width, 8u);

    Document language_tab = doc_new(DocText(Rope("")));
    language_tab.language.indent_unit = "\t";
    // A width of 0 is raised to 1.
    doc_set_indent_size(language_tab, 0);
    EXPECT_EQ(language_tab.tab_width_override, 1u);
}

} // namespace
} // namespace quorv::core
