/*
 * Builds ssh command lines and works out the settings they depend on. A lookup runs "ssh -G" for a
 * target and turns the answer into flags, and the command builder turns flags into options. When
 * the builder asks for a shared master connection it records the target, and reuse options are
 * given only for recorded targets. Those targets and the identity files sit in process-wide tables
 * reached under a lock. The remaining functions pick a local port and collect the tail of a stream
 * on a background thread.
 */
#include "quorv-backend/remote/ssh.h"

#include "quorv-backend/remote/child.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-core/guarded.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

namespace quorv::backend {

namespace {

using Clock = std::chrono::steady_clock;

// Created on first use and shared by all threads. Entries are added once and stay, so an entry
// means that a master was asked for, not that one is running now.
Guarded<std::vector<std::string>>& control_master_targets()
{
    static Guarded<std::vector<std::string>> s_targets;
    return s_targets;
}

Guarded<std::unordered_map<std::string, std::string>>& identity_files()
{
    static Guarded<std::unordered_map<std::string, std::string>> s_files;
    return s_files;
}

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97), so the result does not depend on the
// locale.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool blank(std::string_view text)
{
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
            return false;
    }
    return true;
}

// Runs "ssh -G" and collects its output; none when it could not run, ran too long or failed.
std::optional<std::string> run_ssh_g(const RemoteTarget& target, std::chrono::milliseconds limit)
{
    SpawnSpec spec;
    spec.argv = {"ssh"};
    if (std::optional<std::uint16_t> port = remote_target_port(target)) {
        spec.argv.push_back("-p");
        spec.argv.push_back(std::to_string(*port));
    }
    // With "-G" ssh prints the configuration it would use for the host and exits without
    // connecting.
    spec.argv.push_back("-G");
    spec.argv.push_back(remote_target_host(target));
    spec.stdin_setup = StreamSetup::Null;
    spec.stderr_setup = StreamSetup::Null;
    IoResult<SpawnedChild> started = spawn_child(spec);
    if (!started.ok())
        return std::nullopt;
    SpawnedChild child = std::move(started).value();
    auto deadline = Clock::now() + limit;
    // The wait after the kill reaps the child, so that giving up leaves no zombie behind.
    auto give_up = [&child] {
        ::kill(child.pid, SIGKILL);
        wait_child_exit(child.pid);
        return std::nullopt;
    };
    // The output first, up to its end; the child is reaped only after that, so that the
    // kill at the deadline can never reach a process that reused its number.
    std::string output;
    bool read_failed = false;
    for (;;) {
        auto now = Clock::now();
        if (now >= deadline)
            return give_up();
        pollfd entry{child.stdout_pipe.get(), POLLIN, 0};
        // Rounded up, because 0.4 ms rounded down would be a wait of 0 and the loop would spin
        // until the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // A timeout or an interrupted wait goes back to the deadline check at the top, which
        // decides whether to give up.
        if (::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX))) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = ::read(child.stdout_pipe.get(), buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            read_failed = got < 0;
            child.stdout_pipe.reset();
            break;
        }
    }
    // A process can close its output and keep running, so the exit is waited for under the same
    // deadline.
    std::optional<ChildEnd> end = wait_child_exit_until(child.pid, deadline);
    if (!end)
        return give_up();
    // Only a normal exit with code 0 counts; output from a failed read or a failed run may be
    // incomplete and is dropped.
    if (read_failed || !end->status || !WIFEXITED(*end->status) || WEXITSTATUS(*end->status) != 0)
        return std::nullopt;
    return output;
}

} // namespace

std::optional<std::string> ssh_control_path()
{
    const char* home = std::getenv("HOME");
    if (!home)
        return std::nullopt;
    std::string dir = (std::filesystem::path(home) / ".ssh").native();
    // The length is checked before escaping, since ssh turns a doubled percent sign back into one.
    // Socket paths have a small system limit, and ssh also expands "%C" to a hash.
    if (!core::utf8_is_valid(dir) || dir.size() > 40)
        return std::nullopt;
    struct stat status {};
    if (::stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    // Another user's socket folder could hand our ssh a master that someone else controls.
    if (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    std::string escaped;
    // ssh expands percent signs in this option, so those of the folder are doubled:
    // "/home/a%b/.ssh" becomes "/home/a%%b/.ssh". The "%C" added afterwards stays single because
    // ssh must expand it.
    for (char c : dir) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped + "/quorv-%C";
}

// Gives the options without the host, which the caller has to add after them. Options on the
// command line win over the user's configuration, so "RemoteCommand=none" clears a configured
// command that would clash with one given by the caller.
ProcessCommand ssh_command_args(const RemoteTarget& target, const SshOptionFlags& flags)
{
    ProcessCommand command;
    command.program = "ssh";
    std::vector<std::string>& args = command.args;
    args = {"-T", "-o", "RemoteCommand=none"};
    if (flags.batch_mode)
        args.insert(args.end(), {"-o", "BatchMode=yes"});
    if (flags.keep_alive)
        args.insert(args.end(), {"-o", "ServerAliveInterval=60"});
    if (flags.connect_timeout)
        args.insert(args.end(), {"-o", "ConnectTimeout=15"});
    if (flags.control_master) {
        // Without a usable socket path the sharing options are left out and the target is not
        // recorded, so later reuse requests get none.
        if (std::optional<std::string> path = ssh_control_path()) {
            // "auto" uses a running master or becomes one, and "ControlPersist=no" keeps a master
            // from staying in the background after its first connection closes.
            args.insert(args.end(), {"-o", "ControlMaster=auto", "-o", "ControlPersist=no", "-o",
                                     "ControlPath=" + *path});
            // The search and the insertion happen under one lock, so two threads cannot both add
            // the same target.
            control_master_targets().with_lock([&target](std::vector<std::string>& list) {
                if (std::find(list.begin(), list.end(), target.text()) == list.end())
                    list.push_back(target.text());
            });
        }
    }
    if (std::optional<std::string> identity = remote_identity_file(target.text()))
        args.insert(args.end(), {"-i", *identity});
    if (std::optional<std::uint16_t> port = remote_target_port(target))
        args.insert(args.end(), {"-p", std::to_string(*port)});
    return command;
}

// "ControlMaster=no" lets a command use an existing master without becoming one; if no master
// listens, ssh connects normally. The path is worked out again on each call, so a folder that no
// longer passes the checks gives none.
std::optional<std::vector<std::string>> ssh_control_reuse_args(std::string_view target)
{
    return control_master_targets().with_lock(
        [target](const std::vector<std::string>& list) -> std::optional<std::vector<std::string>> {
            std::optional<std::string> path = ssh_control_path();
            if (!path || std::find(list.begin(), list.end(), target) == list.end())
                return std::nullopt;
            return std::vector<std::string>{"-o", "ControlMaster=no", "-o", "ControlPath=" + *path};
        });
}

std::optional<std::string> remote_identity_file(std::string_view target)
{
    return identity_files().with_lock([target](const auto& files) -> std::optional<std::string> {
        auto found = files.find(std::string(target));
        if (found == files.end())
            return std::nullopt;
        // Returned as a copy, since another thread may change the table once the lock is released.
        return found->second;
    });
}

// An empty `file` removes the target's entry; any other value replaces it.
void remote_identity_file_set(std::string_view target, std::string_view file)
{
    identity_files().with_lock([&](auto& files) {
        if (file.empty())
            files.erase(std::string(target));
        else
            files.insert_or_assign(std::string(target), std::string(file));
    });
}

// A flag is set only where the user's configuration leaves the matter off, so that their own
// choices are kept. If ssh fails, runs too long or prints only blanks, the initial flags are
// returned. Batch mode is not decided here.
SshOptionFlags ssh_config_lookup(const RemoteTarget& target, std::chrono::milliseconds limit)
{
    SshOptionFlags flags;
    std::optional<std::string> output = run_ssh_g(target, limit);
    if (!output)
        return flags;
    std::string text = lossy_utf8(*output);
    if (blank(text))
        return flags;
    flags.keep_alive = ssh_g_value(text, "serveraliveinterval") == "0";
    std::optional<std::string> timeout = ssh_g_value(text, "connecttimeout");
    // A missing value equals none of these texts, so the flag stays off when ssh did not print the
    // key.
    flags.connect_timeout = timeout == "0" || timeout == "-1" || timeout == "none";
    std::optional<std::string> control_path = ssh_g_value(text, "controlpath");
    flags.control_master =
        ssh_g_value(text, "controlmaster") == "false" && (!control_path || *control_path == "none");
    return flags;
}

// Returns the value from the first line whose key matches, whatever the letter case. Everything
// after the first space belongs to the value, so "controlpath /a b" gives "/a b".
std::optional<std::string> ssh_g_value(std::string_view output, std::string_view key)
{
    while (!output.empty()) {
        std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        // The rest is moved on before the line is examined, so skipping a line with "continue"
        // cannot loop on it forever.
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue;
        if (ascii_equal_ignoring_case(line.substr(0, space), key))
            return std::string(line.substr(space + 1));
    }
    return std::nullopt;
}

// Tries the preferred port first and then up to eight times with port 0, which by convention lets
// the system choose. If all of that fails, the error is address in use, whatever the probes
// reported.
IoResult<std::uint16_t> pick_local_port(std::uint16_t preferred)
{
    if (IoResult<std::uint16_t> port = remote_probe_loopback_port(preferred); port.ok())
        return port;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (IoResult<std::uint16_t> port = remote_probe_loopback_port(0); port.ok())
            return port;
    }
    return IoError(IoErrorKind::AddrInUse);
}

// Takes over `fd` and returns at once; the tail is shared with the thread that fills it. A
// negative `fd` gives an empty tail and starts no thread.
std::shared_ptr<StderrTail> spawn_stream_tail_reader(int fd)
{
    auto tail = std::make_shared<StderrTail>();
    if (fd < 0)
        return tail;
    // Held through a shared pointer so that copies of the lambda still share one owner of the
    // descriptor. The body moves the descriptor out, so it is meant to run once.
    auto pipe = std::make_shared<UniqueFd>(fd);
    // The thread ends with its stream; the registry of closing threads joins it.
    remote_start_background_close([tail, pipe]() { remote_stderr_tail(tail, std::move(*pipe)); });
    return tail;
}

} // namespace quorv::backend
