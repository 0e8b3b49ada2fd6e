#pragma once

#include <optional>
#include <string>

// Process-wide preparations of a launch that opens windows.
namespace quorv::app {

/// Takes a desktop activation token out of the environment: the variable is always removed, and
/// its value is kept only when it is one non-empty line (a lone line feed is no token).
std::optional<std::string> take_activation_token(const char* name);

/// The localised text of a remote connection's failure: not connected yet, or lost.
std::string remote_error_text(bool not_connected);

/// Makes the remote file access report its connection failures in the interface language.
void install_remote_error_text();

} // namespace quorv::app
