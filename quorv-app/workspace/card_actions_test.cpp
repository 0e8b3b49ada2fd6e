/*
 * Checks what the buttons on the card of an unsupported file do to its document, and that a key or
 * a pointer press reaches the same actions. The fixture writes a binary file and loads it, so its
 * tests start with `unsupported` set. The outcome is read from the document: `hex_view` is
 * non-null in the hex form, and `unsupported` holds a value while the card shows.
 */
#include "quorv-app/workspace/card_actions.h"

#include "quorv-app/app/app.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/input/key_input.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/panes/document_set.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using editor::PlaceholderAction;

class CardActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        // Bytes that no text has: the file opens as a card with buttons.
        path = dir.write("blob.bin", std::string("ab\0\x01\x02\xff\xfe cd", 10)).string();
        window.docs.active = editor::docs_open_path(window.docs, path);
        // Without an event loop the load runs within the call.
        start_document_load(window, *window.docs.active);
        ASSERT_TRUE(doc().unsupported.has_value());
    }

    // Looks up the active document afresh on each call, so a check after a reload reads the
    // current state. `active` must be set.
    editor::Document& doc() { return window.docs.docs[*window.docs.active]; }

    // The order of these members matters: `window` is made from `app` and must follow it, and
    // `dir` is destroyed last, after the app that opened files in it.
    quorv::testing::TempDir dir;
    std::string path;
    App app{nullptr};
    WindowState& window = app_add_window(app);
};

TEST_F(CardActionsTest, OpenAsHexAndOpenAsTextReloadTheFileAsAsked)
{
    editor_card_action(window, PlaceholderAction::ShowHex);
    ASSERT_NE(doc().hex_view, nullptr);
    EXPECT_EQ(doc().path, path);

    // Back to the card, then the text as it is.
    editor_card_action(window, PlaceholderAction::Retry);
    EXPECT_EQ(doc().hex_view, nullptr);
    EXPECT_TRUE(doc().unsupported.has_value());
    editor_card_action(window, PlaceholderAction::OpenAnyway);
    EXPECT_FALSE(doc().unsupported.has_value());
    EXPECT_GT(core::text_len_chars(doc().text).value(), 0u);
}

TEST_F(CardActionsTest, EnterAndAPressOnAButtonRunIt)
{
    window.focus = FocusArea::Editor;
    window_key(window, testing::key_press(key::enter), 1);
    ASSERT_NE(doc().hex_view, nullptr) << "Enter runs the first button, Open as Hex";

    editor_card_action(window, PlaceholderAction::Retry);
    ASSERT_TRUE(doc().unsupported.has_value());
    // The test registers the button's hit area by hand instead of drawing a frame. The press at
    // (120, 110) lies inside x 100 to 180 and y 100 to 128.
    window.frame.hits.pane_local.push_back(
        {{100, 100, 80, 28},
         ui_target_byte(UiTag::CardButton,
                        static_cast<std::uint8_t>(PlaceholderAction::OpenAnyway)),
         0});
    pointer_press_dispatch(window, PointerButton::Left, 120, 110);
    EXPECT_FALSE(doc().unsupported.has_value());
}

TEST_F(CardActionsTest, HexViewWaitsForUnsavedChangesToBeSavedOrUndone)
{
    const std::string text = dir.write("notes.txt", "notes\n").string();
    window.docs.active = editor::docs_open_path(window.docs, text);
    start_document_load(window, *window.docs.active);
    window.focus = FocusArea::Editor;
    editor_apply_action(window, core::EditorAction::insert("x"));
    // Without a real edit here, the refusal below would prove nothing.
    ASSERT_TRUE(core::doc_is_modified(doc()));
    reopen_active_as_hex(window);
    EXPECT_EQ(doc().hex_view, nullptr);
    ASSERT_TRUE(window.notices.status.has_value());
}

} // namespace
} // namespace quorv::app
