/*
 * Runs a private sshd on a loopback port with a throwaway user, fresh keys and its own
 * configuration, so remote code can be tested over real ssh. SshdFixture::start checks the
 * prerequisites, and setup then creates folder, user, keys and configuration, starts sshd and
 * finally points PATH and HOME of the test process at its own copies. Members such as m_user_made,
 * m_sshd and m_env_set record how far setup came, and the destructor undoes just those steps. The
 * free functions look up processes through /proc and connect to the fixture by way of the deploy
 * code.
 */
#include "quorv-backend/testing/sshd.h"

#include "quorv-backend/remote/child.h"
#include "quorv-backend/remote/deploy/connect.h"
#include "quorv-backend/remote/ssh.h"
#include "quorv-backend/testing/server_child.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorv::backend::testing {

namespace fs = std::filesystem;

namespace {

// An absolute path, because sshd refuses to start when called by a relative name.
constexpr const char* sshd_program = "/usr/sbin/sshd";

// Runs a command to its end with all streams on null. A non-zero exit status and death by a signal
// both count as failure, and since output is discarded the error names just the program.
IoResult<void> run(const std::vector<std::string>& argv)
{
    SpawnSpec spec;
    spec.argv = argv;
    spec.stdin_setup = StreamSetup::Null;
    spec.stdout_setup = StreamSetup::Null;
    spec.stderr_setup = StreamSetup::Null;
    QUORV_TRY(SpawnedChild child, spawn_child(spec));
    int status = 0;
    // A signal may interrupt the wait; without the retry, `status` would be read before the child
    // has ended.
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return IoError(IoErrorKind::Other, argv[0] + " failed");
    return {};
}

IoResult<void> write_file(const fs::path& path, std::string_view text, mode_t mode)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, because buffered bytes may reach the disk only now and a failed
    // write then shows in the stream state. The mode is set by chmod afterwards and so does not
    // depend on the umask.
    out.close();
    if (!out)
        return IoError(IoErrorKind::Other, "cannot write " + path.string());
    ::chmod(path.c_str(), mode);
    return {};
}

// Gives an empty string for an unreadable file. processes() relies on this when a process ends
// between the listing and the read.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Binds to port 0, which lets the kernel choose a free port, and asks for its number with
// getsockname. Closing the socket releases the port for sshd to bind.
IoResult<std::uint16_t> free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, since close may overwrite errno.
        int error = errno;
        if (fd >= 0)
            ::close(fd);
        return IoError::from_errno(error);
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

struct ProcEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    uid_t uid = 0;
    // The name as the kernel keeps it, which Linux cuts to 15 characters.
    std::string name;
};

// Takes a snapshot of /proc. Processes may end while it is read, so an entry that can no longer be
// read is skipped.
std::vector<ProcEntry> processes()
{
    std::vector<ProcEntry> out;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = read_file(entry.path() / "stat");
        std::size_t open = stat.find('(');
        // The name stands in parentheses and may itself contain spaces and ")", so the last ")"
        // ends it. "12 (a) b) S 1" has them at 3 and 8, which gives the name "a) b", and reading
        // from index 10 gives state S and parent 1.
        std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        ProcEntry process;
        process.pid = std::atoi(name.c_str());
        process.name = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        rest >> state >> process.parent;
        struct stat owner {};
        // The owner of the process's /proc entry is taken as its user.
        if (::stat(entry.path().c_str(), &owner) != 0)
            continue;
        process.uid = owner.st_uid;
        out.push_back(process);
    }
    return out;
}

// Tells apart several fixtures of one test process, whose user names share the process id:
// "qs123x0", then "qs123x1".
std::atomic<int> s_counter{0};

} // namespace

// Finds direct children of this process only; a grandchild has another parent and is not listed.
std::vector<pid_t> child_processes_named(std::string_view name)
{
    std::vector<pid_t> out;
    for (const ProcEntry& process : processes()) {
        if (process.parent == ::getpid() && process.name == name)
            out.push_back(process.pid);
    }
    return out;
}

// Joins system and machine name, for example "Linux-x86_64".
std::string local_system_name()
{
    utsname names{};
    ::uname(&names);
    return std::string(names.sysname) + "-" + names.machine;
}

IoResult<std::unique_ptr<SshdFixture>> SshdFixture::start(const SshdOptions& options)
{
    // Prerequisites are tested before anything is created, and a missing one gives Unsupported,
    // which sets it apart from a setup that broke midway.
    if (::geteuid() != 0)
        return IoError(IoErrorKind::Unsupported, "the sshd tests need root");
    for (const char* program : {sshd_program, "/usr/sbin/useradd", "/usr/bin/ssh-keygen"}) {
        if (::access(program, X_OK) != 0)
            return IoError(IoErrorKind::Unsupported, std::string(program) + " is missing");
    }
    // The object exists before setup runs, so when setup returns an error its destructor removes
    // what was already made.
    std::unique_ptr<SshdFixture> fixture(new SshdFixture());
    QUORV_TRY_VOID(fixture->setup(options));
    return fixture;
}

IoResult<void> SshdFixture::setup(const SshdOptions& options)
{
    // Short, because the control socket's folder must stay under 40 bytes.
    std::string root = "/tmp/qs-XXXXXX";
    if (!::mkdtemp(root.data()))
        return IoError::from_errno(errno);
    // Recorded only after mkdtemp has filled in the name, so the destructor has no folder to
    // delete if that failed. mkdtemp creates the folder with mode 0700; the new user needs 0755 to
    // reach the home inside it.
    m_root = root;
    ::chmod(root.c_str(), 0755);
    m_home = m_root / "home";
    fs::create_directories(m_home / ".ssh");
    fs::create_directories(m_root / "bin");
    fs::create_directories(m_root / "scratch");
    // "h" becomes HOME of the test process, the client side, while "home" belongs to the throwaway
    // user on the server side.
    fs::create_directory(m_root / "h");
    fs::create_directory(m_root / "h" / ".ssh");
    ::chmod((m_root / "h" / ".ssh").c_str(), 0700);

    m_user = "qs" + std::to_string(::getpid()) + "x" + std::to_string(s_counter++);
    // The password "*" matches no input but does not mark the account as locked. useradd's default
    // does, and sshd without PAM turns locked accounts away even with a valid key.
    QUORV_TRY_VOID(run(
        {"/usr/sbin/useradd", "-M", "-d", m_home.string(), "-s", "/bin/sh", "-p", "*", m_user}));
    // Set right after useradd, so an error in a later step still leads to userdel.
    m_user_made = true;
    passwd* entry = ::getpwnam(m_user.c_str());
    if (!entry)
        return IoError(IoErrorKind::Other, "the new user is unknown");
    // Copied out at once, because getpwnam returns storage that a later call may overwrite.
    m_uid = entry->pw_uid;
    m_gid = entry->pw_gid;

    fs::path host_key = m_root / "host_key";
    fs::path user_key = m_root / "id";
    QUORV_TRY_VOID(run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", host_key.string()}));
    QUORV_TRY_VOID(run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", user_key.string()}));
    QUORV_TRY_VOID(write_file(m_home / ".ssh" / "authorized_keys",
                              read_file(user_key.string() + ".pub"), 0600));
    ::chown(m_home.c_str(), m_uid, m_gid);
    ::chown((m_home / ".ssh").c_str(), m_uid, m_gid);
    ::chown((m_home / ".ssh" / "authorized_keys").c_str(), m_uid, m_gid);
    ::chmod((m_home / ".ssh").c_str(), 0700);

    // Chosen before the files are written, as the same number goes into known_hosts, sshd_config
    // and the target.
    QUORV_TRY(std::uint16_t port, free_port());
    // For a port other than 22 ssh looks up the host as "[address]:port". With the key listed
    // here, strict checking passes without a question.
    QUORV_TRY_VOID(write_file(
        m_root / "known_hosts",
        "[127.0.0.1]:" + std::to_string(port) + " " + read_file(host_key.string() + ".pub"), 0644));
    // Keeps the client away from the machine's own state: one identity file, one known_hosts file
    // and no prompts, which would hang a test.
    QUORV_TRY_VOID(write_file(m_root / "ssh_config",
                              "Host *\n"
                              "    IdentityFile " +
                                  user_key.string() +
                                  "\n"
                                  "    IdentitiesOnly yes\n"
                                  "    UserKnownHostsFile " +
                                  (m_root / "known_hosts").string() +
                                  "\n"
                                  "    GlobalKnownHostsFile /dev/null\n"
                                  "    StrictHostKeyChecking yes\n"
                                  "    BatchMode yes\n"
                                  "    LogLevel ERROR\n",
                              0644));
    // A wrapper that adds the private configuration to each ssh call found through PATH. It names
    // /usr/bin/ssh in full, since a plain "ssh" would find the wrapper again and loop.
    QUORV_TRY_VOID(write_file(
        m_root / "bin" / "ssh",
        "#!/bin/sh\nexec /usr/bin/ssh -F " + (m_root / "ssh_config").string() + " \"$@\"\n", 0755));
    // AuthorizedKeysFile is relative to the user's home, where the public key was put above.
    // PermitUserEnvironment makes sshd read the file that set_user_environment writes.
    std::string config = "Port " + std::to_string(port) +
                         "\n"
                         "ListenAddress 127.0.0.1\n"
                         "HostKey " +
                         host_key.string() +
                         "\n"
                         "PidFile " +
                         (m_root / "sshd.pid").string() +
                         "\n"
                         "UsePAM no\n"
                         "PasswordAuthentication no\n"
                         "KbdInteractiveAuthentication no\n"
                         "PubkeyAuthentication yes\n"
                         "AuthorizedKeysFile .ssh/authorized_keys\n"
                         "StrictModes no\n"
                         "PermitUserEnvironment yes\n"
                         "UseDNS no\n"
                         "LogLevel ERROR\n"
                         "AllowUsers " +
                         m_user + "\n";
    // ForceCommand runs this script in place of whatever command the client asks for, hence the
    // executable mode.
    if (!options.force_command.empty()) {
        QUORV_TRY_VOID(write_file(m_root / "force.sh", options.force_command, 0755));
        config += "ForceCommand " + (m_root / "force.sh").string() + "\n";
    }
    QUORV_TRY_VOID(write_file(m_root / "sshd_config", config, 0644));
    ::mkdir("/run/sshd", 0755);

    SpawnSpec spec;
    // With -D sshd stays in the foreground, so the spawned pid remains that of the server. The
    // wait below and stop_processes depend on it.
    spec.argv = {sshd_program, "-D", "-f", (m_root / "sshd_config").string()};
    spec.stdin_setup = StreamSetup::Null;
    spec.stdout_setup = StreamSetup::Null;
    spec.stderr_setup = StreamSetup::Null;
    QUORV_TRY(SpawnedChild sshd, spawn_child(spec));
    m_sshd = sshd.pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(port)) {
        // With WNOHANG the pid comes back only if sshd has already exited, and that call also
        // reaps it. m_sshd is then cleared, because the number may be reused and the destructor
        // would signal a stranger.
        if (::waitpid(m_sshd, nullptr, WNOHANG) == m_sshd) {
            m_sshd = -1;
            return IoError(IoErrorKind::Other, "sshd did not start");
        }
        // m_sshd stays set on a timeout, so the destructor still ends the server.
        if (std::chrono::steady_clock::now() > deadline)
            return IoError(IoErrorKind::TimedOut, "sshd does not answer");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_target = parse_remote_target(m_user + "@127.0.0.1:" + std::to_string(port));

    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    // An absent variable leaves the saved value empty, and the destructor then unsets it instead
    // of setting it to an empty text. The values are copied before setenv, which may invalidate
    // what getenv returned.
    if (path)
        m_saved_path = path;
    if (home)
        m_saved_home = home;
    // The wrapper's folder goes first so that it is found before the system's ssh; the old entries
    // stay for other programs.
    std::string new_path = (m_root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin");
    ::setenv("PATH", new_path.c_str(), 1);
    ::setenv("HOME", (m_root / "h").c_str(), 1);
    m_env_set = true;
    return {};
}

// Replaces the user's whole ssh environment file. sshd reads it when a session starts, so existing
// sessions keep their variables.
void SshdFixture::set_user_environment(std::string_view text) const
{
    fs::path file = m_home / ".ssh" / "environment";
    [[maybe_unused]] IoResult<void> written = write_file(file, text, 0600);
    ::chown(file.c_str(), m_uid, m_gid);
}

// Puts an executable script into the user's "fakebin" folder and returns the folder, not the
// script, in the form a PATH entry needs.
fs::path SshdFixture::write_user_program(std::string_view name, std::string_view script) const
{
    fs::path dir = m_home / "fakebin";
    fs::create_directories(dir);
    ::chown(dir.c_str(), m_uid, m_gid);
    [[maybe_unused]] IoResult<void> written = write_file(dir / name, script, 0755);
    ::chown((dir / name).c_str(), m_uid, m_gid);
    return dir;
}

void SshdFixture::give_to_user(const fs::path& path) const
{
    std::error_code error;
    ::chown(path.c_str(), m_uid, m_gid);
    // The error code overload gives false for a missing path, so the call then ends without
    // throwing.
    if (fs::is_directory(path, error)) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, error))
            ::chown(entry.path().c_str(), m_uid, m_gid);
    }
}

// Ends what this fixture started: the sessions sshd forked for our connections, sshd itself,
// and whatever still runs as the throwaway user. Each is killed by its process id.
void SshdFixture::stop_processes()
{
    // Repeats because a process may fork between the snapshot and its kill. At 5 ms a round the
    // loop gives up after roughly one second plus the time for the scans.
    for (int round = 0; round < 200; ++round) {
        std::vector<pid_t> victims;
        for (const ProcEntry& process : processes()) {
            // Each number is compared only once it is known to be set. Sessions are found by their
            // parent, so sshd has to outlive this loop: if it ended first, they would get a new
            // parent and no longer match.
            if ((m_user_made && process.uid == m_uid) || (m_sshd > 0 && process.parent == m_sshd))
                victims.push_back(process.pid);
        }
        if (victims.empty())
            break;
        for (pid_t pid : victims)
            ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (m_sshd > 0) {
        ::kill(m_sshd, SIGTERM);
        // Reaps sshd, so that no zombie stays behind as a child of the test process.
        wait_child_exit(m_sshd);
        m_sshd = -1;
    }
}

SshdFixture::~SshdFixture()
{
    if (m_env_set) {
        if (m_saved_path)
            ::setenv("PATH", m_saved_path->c_str(), 1);
        else
            ::unsetenv("PATH");
        if (m_saved_home)
            ::setenv("HOME", m_saved_home->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // Comes before userdel, which refuses to delete a user who still has running processes. If it
    // fails all the same, the second call forces it.
    stop_processes();
    if (m_user_made && !run({"/usr/sbin/userdel", m_user}).ok()) [[maybe_unused]]
        IoResult<void> forced = run({"/usr/sbin/userdel", "-f", m_user});
    // The overload with an error code reports a failed removal instead of throwing out of the
    // destructor.
    std::error_code error;
    if (!m_root.empty())
        fs::remove_all(m_root, error);
}

// Goes through the real deploy path: it wraps this build's server for the local system, builds the
// ssh command, adds the probe arguments and makes one connection attempt. The first failure ends
// it with nothing registered.
IoResult<void> sshd_connect_and_register(const SshdFixture& sshd)
{
    IoResult<ServerBuild> build = server_build_from_file(server_program(), local_system_name());
    if (!build)
        return build.failure();
    std::vector<ServerBuild> builds{std::move(*build)};
    ProcessCommand ssh = ssh_command_args(sshd.target(), ssh_config_lookup(sshd.target()));
    auto words = remote_deploy_command("", builds);
    if (!words)
        return words.failure();
    remote_deploy_probe_args(ssh, remote_target_host(sshd.target()), *words);
    ConnectOutcome outcome = remote_connect_attempt(
        ssh, builds, std::make_shared<ConnectAttempt>(), [](DeployStage) {}, HostOsKind::Posix);
    // The outcome is a variant, and each alternative other than Connected is reported as the same
    // plain failure.
    auto* connected = std::get_if<connect_outcome::Connected>(&outcome);
    if (connected == nullptr)
        return Failure::text("no connection to the test host");
    remote_conn_register(sshd.target(), connected->connection);
    return {};
}

} // namespace quorv::backend::testing
