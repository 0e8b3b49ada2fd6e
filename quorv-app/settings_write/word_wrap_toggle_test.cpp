#include "quorv-app/settings_write/word_wrap_toggle.h"

#include "quorv-app/app/app.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/editor_commands/command_test_support.h"
#include "quorv-core/editing/rows.h"
#include "quorv-i18n/localization.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using testing::notices;
using testing::open_text;

TEST(WordWrapToggle, FlipsTheSettingRewrapsAtOnceAndKeepsTheCaretInView)
{
    App app{nullptr};
    WindowState& window = app_add_window(app);
    window.layout.text = {0, 0, 200, 200};
    std::string text;
    for (int line = 0; line < 40; ++line)
        text += std::string(60, char('a' + line % 26)) + "\n";
    editor::Document& doc = open_text(window, text);
    // The caret at the end of line 8: row 8 unwrapped, far below the ten rows once each line
    // wraps into three.
    doc.selection = core::SelRange::caret(CharIndex(8 * 61 + 60));
    // The pane as the last frame painted it: ten rows of 20 px, 8-px columns.
    EditorPaneRecord record;
    record.pane = window.docs.current_pane;
    record.doc_id = doc.id;
    record.geometry.text = {0, 0, 200, 200};
    record.geometry.line_height = 20;
    record.geometry.char_width = 8;
    window.frame.editor_panes.push_back(record);
    auto caret_row = [&] {
        return double(core::editor_display_row_of_offset(doc, doc.selection.head));
    };

    ASSERT_TRUE(command_run(window, CommandId::ToggleWordWrap));
    EXPECT_EQ(window.config->editor_word_wrap, true);
    EXPECT_TRUE(doc.fold_layout.wrap) << "wrapped before the next frame";
    EXPECT_GT(caret_row(), 20);
    EXPECT_LE(doc.scroll_top, caret_row());
    EXPECT_LT(caret_row(), doc.scroll_top + 10);
    EXPECT_EQ(notices(window).back(),
              i18n::format_localized_message_current("editor-word-wrap-on"));

    ASSERT_TRUE(command_run(window, CommandId::ToggleWordWrap));
    EXPECT_EQ(window.config->editor_word_wrap, false);
    EXPECT_FALSE(doc.fold_layout.wrap);
    EXPECT_EQ(caret_row(), 8);
    EXPECT_LE(doc.scroll_top, 8);
    EXPECT_EQ(notices(window).back(),
              i18n::format_localized_message_current("editor-word-wrap-off"));
    // Both flips wait as one change of the key.
    ASSERT_EQ(window.settings_write.changes.size(), 1U);
    EXPECT_EQ(window.settings_write.changes[0].first, "editor.wordWrap");
}

} // namespace
} // namespace quorv::app
