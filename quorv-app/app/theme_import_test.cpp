/*
 * Drives the receipt of theme-import results through a real one-shot channel and a window whose
 * callbacks just count their calls. Each test starts an import, sends a value or drops the sender,
 * and then wakes the window directly or through the app's message handlers. The checks read the
 * two counters, the notice stack and whether the receiver is still present.
 */
#include "quorv-app/app/theme_import.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/testing/app_testing.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using K = AppMessageKind;

// Begins with the settings page open on the import row, because a value that arrives in another
// state is dropped before it reaches a callback.
class ThemeImportReceipt : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        window.settings_open = true;
        window.settings_row = settings_row_theme_import;
        window.theme_import.apply_theme = [this](WindowState&, std::unique_ptr<BoxedPayload>) {
            ++applied;
        };
        window.theme_import.show_list = [this](WindowState&, std::unique_ptr<BoxedPayload>) {
            ++lists;
        };
    }

    // Installs the receiving end in the window and hands the sending end to the test, whose
    // lifetime then decides when the job counts as ended.
    OneShotSender<ThemeImportValue> start_import()
    {
        auto [sender, receiver] = make_one_shot<ThemeImportValue>();
        window.theme_import.receiver.emplace(std::move(receiver));
        return std::move(sender);
    }

    // `window` refers into `app`, so `app` must be declared first.
    App app{nullptr};
    WindowState& window = app_add_window(app);
    int applied = 0;
    int lists = 0;
};

// Both handlers can receive the same wake-up. The first one empties the receiver, so the count
// rises by one per import, to 1 and then 2, in either order.
TEST_F(ThemeImportReceipt, TheFirstWakeUpAppliesAndTheSecondFindsNothingEitherWay)
{
    start_import().send(ThemeImportValue{ThemeImportValue::Kind::Imported, nullptr, {}, {}});
    apply_background_result(window, AppMessage(K::ThemeImportReady));
    handle_app_message(window, AppMessage(K::ThemeImportReady));
    EXPECT_EQ(applied, 1);

    start_import().send(ThemeImportValue{ThemeImportValue::Kind::Imported, nullptr, {}, {}});
    handle_app_message(window, AppMessage(K::ThemeImportReady));
    apply_background_result(window, AppMessage(K::ThemeImportReady));
    EXPECT_EQ(applied, 2);
}

TEST_F(ThemeImportReceipt, AJobThatEndsWithoutAValueReportsAnError)
{
    OneShotSender<ThemeImportValue> sender = start_import();
    theme_import_receive(window);
    EXPECT_TRUE(window.theme_import.receiver) << "still running: kept";
    {
        // Moving the sender into this scope destroys it at the closing brace without a send, which
        // ends the wait with no value.
        OneShotSender<ThemeImportValue> gone = std::move(sender);
    }
    theme_import_receive(window);
    EXPECT_FALSE(window.theme_import.receiver);
    ASSERT_EQ(window.notices.stack.size(), 1U);
    EXPECT_EQ(window.notices.stack[0].kind, NoticeKind::Error);
}

TEST_F(ThemeImportReceipt, AResultAfterTheUserLeftIsDroppedQuietly)
{
    // A failure would normally give an error notice, so the empty stack shows that the row check
    // comes first.
    start_import().send(ThemeImportValue{ThemeImportValue::Kind::Failed, nullptr, "bad", {}});
    window.settings_open = false;
    theme_import_receive(window);
    EXPECT_TRUE(window.notices.stack.empty());
    EXPECT_FALSE(window.theme_import.receiver);
}

TEST_F(ThemeImportReceipt, AThemeListOpensItsMenuWithANoticeOnlyForProblems)
{
    start_import().send(ThemeImportValue{ThemeImportValue::Kind::ThemeList, nullptr, {}, {}});
    theme_import_receive(window);
    EXPECT_EQ(lists, 1);
    EXPECT_TRUE(window.notices.stack.empty());

    start_import().send(
        ThemeImportValue{ThemeImportValue::Kind::ThemeList, nullptr, {}, {"a: bad", "b: bad"}});
    theme_import_receive(window);
    EXPECT_EQ(lists, 2);
    ASSERT_EQ(window.notices.stack.size(), 1U);
    EXPECT_EQ(window.notices.stack[0].text, "a: bad\nb: bad");
    EXPECT_EQ(window.notices.stack[0].kind, NoticeKind::Warning);
}

} // namespace
} // namespace quorv::app
