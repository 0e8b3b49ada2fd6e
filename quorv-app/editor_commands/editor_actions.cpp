#include "quorv-app/editor_commands/editor_actions.h"

namespace quorv::app {

void editor_apply_action(WindowState& /*window*/, core::EditorAction /*action*/)
{
}

bool editor_command(WindowState& /*window*/, CommandId /*id*/)
{
    return false;
}

std::uint64_t editor_page_step(const WindowState& /*window*/)
{
    return 1;
}

} // namespace quorv::app
