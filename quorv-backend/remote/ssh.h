#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/forward.h"
#include "quorv-backend/remote/process_command.h"
#include "quorv-backend/target.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The argument vectors of the ssh runs: the main connection's options, the options with which
// later runs share its master channel, and what the user's own configuration says.

namespace quorv::backend {

/// Which of the program's own ssh options a run gets.
struct SshOptionFlags {
    /// "BatchMode=yes": set by callers that cannot answer ssh's questions.
    bool batch_mode = false;
    /// "ServerAliveInterval=60", unless the user's configuration sets an interval.
    bool keep_alive = false;
    /// "ConnectTimeout=15", unless the user's configuration sets a time-out.
    bool connect_timeout = false;
    /// A shared master connection, unless the user's configuration has its own.
    bool control_master = false;

    friend bool operator==(const SshOptionFlags&, const SshOptionFlags&) = default;
};

/// The command for "ssh" with the options for `target`; the caller appends
/// `remote_target_host`, "--" and the remote command. Records the target as one with a master
/// connection when the master options are added.
ProcessCommand ssh_command_args(const RemoteTarget& target, const SshOptionFlags& flags);

/// "$HOME/.ssh" with "%" doubled, then "/quorv-%C". None when HOME is unset or not UTF-8, the
/// folder's path is longer than 40 bytes (the socket path must fit), or the folder is not a
/// directory owned by this user that others cannot write to.
std::optional<std::string> ssh_control_path();

/// "-o" "ControlMaster=no" "-o" "ControlPath=..." for a target whose main connection was
/// started with the master options; none otherwise.
std::optional<std::vector<std::string>> ssh_control_reuse_args(std::string_view target);

std::optional<std::string> remote_identity_file(std::string_view target);
/// Records the identity file of a target; an empty text removes the entry.
void remote_identity_file_set(std::string_view target, std::string_view file);

/// Asks "ssh -G" which options the user's configuration leaves to the program. Never fails:
/// no ssh, a run over `limit`, a failed run or empty output give all flags false.
SshOptionFlags ssh_config_lookup(const RemoteTarget& target,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5));

/// The value of `key` (ASCII case ignored) in the output of "ssh -G".
std::optional<std::string> ssh_g_value(std::string_view output, std::string_view key);

/// A local port free on both loopback addresses: the preferred one, else one the system picks
/// (8 tries); kind address in use when none was found.
IoResult<std::uint16_t> pick_local_port(std::uint16_t preferred);

/// A tail buffer filled with the last 4096 bytes `fd` delivers by a thread of its own (which
/// closes `fd` at the end of the stream); for -1 the empty buffer alone.
std::shared_ptr<StderrTail> spawn_stream_tail_reader(int fd);

} // namespace quorv::backend
