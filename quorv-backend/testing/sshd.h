#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/target.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quorv::backend::testing {

struct SshdOptions {
    /// When not empty: a shell script that sshd runs instead of every command (the original
    /// command is in $SSH_ORIGINAL_COMMAND), to stand in for other login shells.
    std::string force_command;
};

/// A private sshd on 127.0.0.1 with throwaway host and user keys and a throwaway user whose
/// home is a fresh folder. While it lives, PATH starts with an `ssh` wrapper that uses its
/// client configuration (known host key, strict checking, the user key), and HOME is a short
/// folder with a private ".ssh" for control sockets. Everything is removed when it goes.
class SshdFixture {
public:
    /// Fails with kind unsupported when this machine cannot run it (not root, no sshd, no
    /// useradd); callers skip then. Other kinds are real failures.
    static IoResult<std::unique_ptr<SshdFixture>> start(const SshdOptions& options = {});
    ~SshdFixture();
    SshdFixture(const SshdFixture&) = delete;
    SshdFixture& operator=(const SshdFixture&) = delete;

    /// user@127.0.0.1:port
    const RemoteTarget& target() const { return *m_target; }
    const std::string& user() const { return m_user; }
    uid_t uid() const { return m_uid; }
    /// The throwaway user's home on the "host".
    const std::filesystem::path& home() const { return m_home; }
    /// A folder for test files beside the fixture's own.
    std::filesystem::path scratch() const { return m_root / "scratch"; }

    /// Writes the user's ~/.ssh/environment (read by sshd at login), e.g. "PATH=...".
    void set_user_environment(std::string_view text) const;
    /// Writes an executable script into a folder of the home (owned by the user) and returns
    /// the folder.
    std::filesystem::path write_user_program(std::string_view name, std::string_view script) const;
    /// Gives a path below the home to the user (after a test created it as root).
    void give_to_user(const std::filesystem::path& path) const;

private:
    SshdFixture() = default;
    IoResult<void> setup(const SshdOptions& options);
    void stop_processes();

    std::filesystem::path m_root;
    std::filesystem::path m_home;
    std::string m_user;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_user_made = false;
    pid_t m_sshd = -1;
    std::optional<RemoteTarget> m_target;
    std::optional<std::string> m_saved_path;
    std::optional<std::string> m_saved_home;
    bool m_env_set = false;
};

/// Deploys this build's server program to the fixture's host over ssh, connects, and registers
/// the connection for the host's target, as a remote workspace would.
IoResult<void> sshd_connect_and_register(const SshdFixture& sshd);

/// The process ids of this process's children whose program name is `name`.
std::vector<pid_t> child_processes_named(std::string_view name);

/// "uname -s" "-" "uname -m" of this machine, as the deploy script computes it.
std::string local_system_name();

} // namespace quorv::backend::testing
