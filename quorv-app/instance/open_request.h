#pragma once

#include "quorv-app/cli/command_line.h"
#include "quorv-core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

/// What a later launch hands to the running instance; paths are absolute byte strings.
struct OpenRequest {
    std::vector<OpenTarget> opens;
    std::vector<std::string> adds;
    std::vector<DiffPair> diffs;
    std::vector<MergeFiles> merges;
    std::optional<std::string> activation_token;
};

/// Not empty and free of NUL and line feed: a token that fits on its header line.
bool text_is_single_line(std::string_view text);

/// The request's bytes in the lowest protocol version that carries it; refused when a path
/// holds a NUL byte, which would end its field early.
Result<std::string> encode_open_request(const OpenRequest& request);

/// The private folder for the instance's socket and lock: "quorv" under $XDG_RUNTIME_DIR, else
/// "quorv-<uid>" in the temporary folder. Created with mode 0700 when missing and refused when
/// it is a symbolic link, not a folder, not the user's own or open to others.
Result<std::filesystem::path> instance_runtime_dir();

/// One connection, one request, one reply. The whole exchange shares one 3 s deadline so that a
/// stalled server cannot hold up the launch.
Result<std::string> send_open_request(const std::filesystem::path& socket_path,
                                      const OpenRequest& request);

/// Hands the request to the instance serving `socket_path`; true when it took it. A server
/// that closes without a reply does not know the version: ranges and non-positive lines are
/// dropped, and a token-only request is retried without its token.
bool forward_open_request(const std::filesystem::path& socket_path, OpenRequest request);

/// The targets as an older server can carry them: no end, and no position at all when its
/// line is not positive.
std::vector<OpenTarget> downgrade_open_targets(std::vector<OpenTarget> targets);

/// The lock that makes one process the serving instance; released when destroyed.
class InstanceLock {
public:
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    ~InstanceLock();

    /// Takes the exclusive lock on `path` without waiting; none when another holder has it or
    /// the file cannot be opened.
    static std::optional<InstanceLock> try_take(const std::filesystem::path& path);

private:
    explicit InstanceLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace quorv::app
