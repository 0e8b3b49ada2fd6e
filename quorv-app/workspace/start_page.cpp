/*
 * Turns a press on a welcome row into the command whose number the row carries.
 */
#include "quorv-app/workspace/start_page.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/command_id.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/view/ui_target.h"

namespace quorv::app {

bool start_page_press(WindowState& window, const UiTarget& target)
{
    // The number is checked against the command count before the cast, so no value past the last
    // command is run.
    if (target.tag != UiTag::StartPage || target.w1 != start_page_welcome_row ||
        target.w2 >= command_count)
        return false;
    return command_run(window, static_cast<CommandId>(target.w2));
}

} // namespace quorv::app
