/*
 * Checks that a welcome row runs its command, first through the pointer dispatch and then by
 * calling the handler directly. The count of open documents shows whether New File ran.
 */
#include "quorv-app/workspace/start_page.h"

#include "quorv-app/app/app.h"
#include "quorv-app/command_id.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/view/ui_target.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(StartPage, AClickOnAnEntryRunsItsCommand)
{
    testing::use_test_thread_as_event_loop();
    App app{nullptr};
    WindowState& window = app_add_window(app);
    const auto entry = [](CommandId command) {
        return ui_target_words(UiTag::StartPage, start_page_welcome_row,
                               static_cast<std::uint64_t>(command));
    };
    // The row starts at 100, 100 and is 280 wide and 28 high, so the press at 150, 110 lands on
    // it.
    window.frame.hits.pane_local.push_back({{100, 100, 280, 28}, entry(CommandId::NewFile), 0});
    pointer_press_dispatch(window, PointerButton::Left, 150, 110);
    EXPECT_EQ(window.docs.open_count, 1u) << "New File opened an untitled tab";

    EXPECT_TRUE(start_page_press(window, entry(CommandId::NewFile)));
    EXPECT_EQ(window.docs.open_count, 2u);
    // Kind 3 is not the welcome row's 20, so the 16 beside it is not taken as a command.
    EXPECT_FALSE(start_page_press(window, ui_target_words(UiTag::StartPage, 3, 16)))
        << "another element of the page";
}

} // namespace
} // namespace quorv::app
