#pragma once

#include "quorv-backend/remote/process_command.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorv::editor {

/// What a short command on a host gave: its exit code (none when it ended without one) and its
/// standard output, decoded as UTF-8 with invalid bytes replaced.
struct RemoteProbe {
    std::optional<std::int32_t> code;
    std::string out;
};

/// Runs a short command in the remote-form folder `working_dir`, stopped after 5 s; none when
/// the run failed. Standard error is dropped. Blocks: call it on a background thread.
std::optional<RemoteProbe> remote_run_quick(const std::filesystem::path& working_dir,
                                            const backend::ProcessCommand& command);

/// The remote-form path of the home folder on the host of a remote path. Asked once per host
/// for the whole run, failures included; none for a local path or a Windows host.
std::optional<std::filesystem::path> remote_home_dir(const std::filesystem::path& remote_path);

/// The `PATH` of the user's login shell on the host of a remote path (the plain shell's when
/// the login shell fails). Asked once per host for the whole run, failures included; none for
/// a local path or a Windows host.
std::optional<std::string> remote_login_path(const std::filesystem::path& remote_path);

/// The script that prints the login `PATH` on a line of its own after anything the start-up
/// files print.
inline constexpr std::string_view remote_login_path_script =
    "s=${SHELL:-sh}; c='printf \"\\nquorv-path:%s\\n\" \"$PATH\"'\n"
    "\"$s\" -l -c \"$c\" 2>/dev/null || \"$s\" -c \"$c\"";

/// The answer in the login-path script's output.
std::optional<std::string> remote_login_path_parse(std::string_view output);

} // namespace quorv::editor
