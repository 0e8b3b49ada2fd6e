/*
 * Prepares a launch: takes an activation token out of the environment and gives the remote
 * backend's connection failures localised text through a hook.
 */
#include "quorv-app/instance/process_setup.h"

#include "quorv-app/instance/open_request.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-i18n/localization.h"

#include <cstdlib>

namespace quorv::app {

std::optional<std::string> take_activation_token(const char* name)
{
    const char* value = std::getenv(name);
    // The value is copied before `unsetenv`, which may invalidate the pointer from `getenv`; a
    // rejected value leaves this empty.
    std::optional<std::string> kept;
    if (value != nullptr && text_is_single_line(value))
        kept = value;
    ::unsetenv(name);
    return kept;
}

std::string remote_error_text(bool not_connected)
{
    return i18n::format_localized_message_current(
        not_connected ? "workspace-remote-error-not-connected" : "workspace-remote-error-lost", {});
}

void install_remote_error_text()
{
    // The connection passes 0 for a lost connection and 1 for one that never came up.
    backend::remote_set_error_text_hook(
        [](std::uint8_t which) { return remote_error_text(which != 0); });
}

} // namespace quorv::app
