/*
 * Starts ssh, gets the server program running on the far host through ssh's standard streams, and
 * turns those streams into a connection. The host reports in marked status lines; a loop follows
 * them, uploads the matching build on request and ends when the host is ready or cannot go on. The
 * connecting thread, a cancel and the upload watchdog may all want to end ssh, so the pid sits in
 * the attempt under its lock, and whoever takes it out is the one to kill and reap it. After the
 * handshake the connection owns the process, and a version check comes before the caller gets it.
 */
#include "quorv-backend/remote/deploy/connect.h"

#include "quorv-backend/remote/child.h"
#include "quorv-backend/target.h"
#include "quorv-core/thread.h"

#include <csignal>

namespace quorv::backend {

namespace {

using Clock = std::chrono::steady_clock;

// Limits the bytes read in search of one status line, so that a host which prints without end
// cannot hold the attempt for good.
constexpr std::size_t status_budget = 65536;
constexpr std::size_t upload_piece = 65536;

// SIGKILL to the process group of ssh (it leads one of its own) and to ssh, then reap it.
void kill_ssh(pid_t pid)
{
    // A pid of 0 would signal our own process group, and -1 every process we may signal.
    if (pid <= 0)
        return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // Reaping comes last: until then the pid stays reserved, and the signals cannot hit a newer
    // process with the same number.
    wait_child_exit(pid);
}

bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Removes trailing Unicode White_Space from valid UTF-8 text.
void trim_end(std::string& text)
{
    static constexpr std::string_view wide_spaces[] = {
        "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
        "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
        "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
    };
    // Each round removes one character, since ASCII and wide spaces may alternate: a text ending
    // in U+00A0 and a newline loses the newline first, then the two bytes of U+00A0.
    for (;;) {
        if (!text.empty() && is_ascii_space(text.back())) {
            text.pop_back();
            continue;
        }
        bool removed = false;
        for (std::string_view space : wide_spaces) {
            if (text.ends_with(space)) {
                text.resize(text.size() - space.size());
                removed = true;
                break;
            }
        }
        if (!removed)
            return;
    }
}

std::string trim(std::string text)
{
    trim_end(text);
    std::size_t start = 0;
    while (start < text.size() && is_ascii_space(text[start]))
        ++start;
    return text.substr(start);
}

struct Ready {
    HostOsKind kind = HostOsKind::Posix;
};
// Ended covers status lines that stop or make no sense, ReadError a failed read; the caller treats
// both as a failed handshake.
struct Ended {};
struct ReadError {};

using HandshakeResult = std::variant<Ready, connect_outcome::Windows, connect_outcome::Unsupported,
                                     connect_outcome::ProgramLoadFailed, Ended, ReadError>;

// Follows the status lines, beginning with one the caller has already read. A host line only
// refines the kind, a need line uploads a build and goes on, and ready, unsupported or an unknown
// line ends the loop.
HandshakeResult status_loop(std::optional<std::string> text, BufferedFdReader& reader, int input,
                            const std::vector<ServerBuild>& builds, UploadWatchdog& watchdog,
                            const DeployProgress& progress)
{
    HostOsKind kind = HostOsKind::Posix;
    auto report = [&progress](DeployStage stage) {
        if (progress)
            progress(stage);
    };
    for (;;) {
        // The shortest line with a meaning is "ready", with 5 characters.
        if (!text || text->size() < 5)
            return Ended{};
        std::string_view line = *text;
        if (line.starts_with("host ")) {
            if (line.size() >= 13 && line.substr(5).starts_with("Windows-"))
                kind = HostOsKind::WindowsPosix;
        } else if (line.starts_with("need ")) {
            std::string_view system = line.substr(5);
            const ServerBuild* build = nullptr;
            for (const ServerBuild& candidate : builds) {
                if (candidate.system == system) {
                    build = &candidate;
                    break;
                }
            }
            if (!build)
                return Ended{};
            report(DeployStage::Loading);
            IoResult<std::string> bytes =
                build->loader ? build->loader()
                              : IoResult<std::string>(IoError(IoErrorKind::NotFound));
            if (!bytes.ok())
                return connect_outcome::ProgramLoadFailed{
                    IoError::from_failure(bytes.failure()).describe()};
            // A size other than the listed one ends the attempt before any byte of the program
            // goes out.
            if (bytes->size() != build->size)
                return connect_outcome::ProgramLoadFailed{};
            // The first ping starts the time limit, after loading, so that a slow loader does not
            // use it up. The limit goes on after the last piece until the host reports ready.
            watchdog.ping();
            report(DeployStage::Uploading);
            // A failed upload makes the script report its failure.
            [[maybe_unused]] IoResult<void> sent = deploy_write_all(input, &watchdog, *bytes);
        } else if (line == "ready") {
            watchdog.stop();
            report(DeployStage::Ready);
            return Ready{kind};
        } else if (line.starts_with("unsupported ")) {
            return connect_outcome::Unsupported{std::string(line.substr(12))};
        } else {
            return Ended{};
        }
        IoResult<std::optional<std::string>> next = deploy_read_status_line(reader);
        if (!next.ok())
            return ReadError{};
        text = std::move(next).value();
    }
}

// Probe mode: the login shell's answer to the echo tells the Windows shells apart.
HandshakeResult probe(BufferedFdReader& reader, int input, const std::vector<ServerBuild>& builds,
                      UploadWatchdog& watchdog, const DeployProgress& progress)
{
    std::string script = deploy_posix_script() + "\n";
    // The result is not needed, because a host that is gone shows in the read below. Without a
    // watchdog argument the script does not start the time limit.
    [[maybe_unused]] IoResult<void> written = deploy_write_all(input, nullptr, script);
    IoResult<std::optional<std::string>> first = deploy_read_status_line(reader);
    if (!first.ok())
        return ReadError{};
    std::optional<std::string> text = std::move(first).value();
    if (text && text->starts_with("os=")) {
        // "os=Windows_NT" has 3 + 10 = 13 characters and means cmd. Another os= line decides
        // nothing, and the line after it is looked at instead.
        if (text->size() >= 13 && text->substr(3, 10) == "Windows_NT")
            return connect_outcome::Windows{HostOsKind::WindowsCmd};
        IoResult<std::optional<std::string>> second = deploy_read_status_line(reader);
        if (!second.ok())
            return ReadError{};
        text = std::move(second).value();
    }
    if (text && *text == "ps")
        return connect_outcome::Windows{HostOsKind::WindowsPowerShell};
    return status_loop(std::move(text), reader, input, builds, watchdog, progress);
}

} // namespace

// Each method works under the attempt's lock. The pid and the shared state are taken out by
// exchange, so two threads cannot both get the same process to end.
class AttemptAccess {
public:
    // Records the started ssh process unless the attempt was cancelled already.
    static bool record_child(ConnectAttempt& attempt, pid_t pid)
    {
        // Check and store share one lock: a cancel either finds the pid here or has already set
        // the flag, so no ssh process slips through between the two.
        std::lock_guard lock(attempt.m_mutex);
        if (attempt.m_cancelled)
            return false;
        attempt.m_child = pid;
        return true;
    }

    // Takes the ssh process back; none when a cancel or the watchdog has killed it.
    static std::optional<pid_t> take_child(ConnectAttempt& attempt)
    {
        std::lock_guard lock(attempt.m_mutex);
        return std::exchange(attempt.m_child, std::nullopt);
    }

    static void kill_recorded_child(ConnectAttempt& attempt)
    {
        // The lock is held until ssh is reaped, so a take_child running at the same time waits and
        // then finds none.
        std::lock_guard lock(attempt.m_mutex);
        if (std::optional<pid_t> pid = std::exchange(attempt.m_child, std::nullopt))
            kill_ssh(*pid);
    }

    static bool keep_connection(ConnectAttempt& attempt, std::shared_ptr<RemoteShared> shared)
    {
        std::lock_guard lock(attempt.m_mutex);
        if (attempt.m_cancelled)
            return false;
        attempt.m_shared = std::move(shared);
        return true;
    }

    static void forget_connection(ConnectAttempt& attempt)
    {
        std::lock_guard lock(attempt.m_mutex);
        attempt.m_shared.reset();
    }

    static void cancel(ConnectAttempt& attempt)
    {
        std::lock_guard lock(attempt.m_mutex);
        attempt.m_cancelled = true;
        if (std::optional<pid_t> pid = std::exchange(attempt.m_child, std::nullopt))
            kill_ssh(*pid);
        if (std::shared_ptr<RemoteShared> shared = std::exchange(attempt.m_shared, nullptr)) {
            // Set before the requests fail, so that this counts as a shut-down and not as a lost
            // connection. Failing them wakes a version check that waits for its reply.
            shared->shutting_down.store(true);
            remote_conn_fail_all(*shared);
            if (std::optional<pid_t> child = remote_conn_take_child(*shared))
                kill_ssh(*child);
        }
    }

    static bool is_cancelled(ConnectAttempt& attempt)
    {
        std::lock_guard lock(attempt.m_mutex);
        return attempt.m_cancelled;
    }
};

void connect_attempt_cancel(ConnectAttempt& attempt)
{
    AttemptAccess::cancel(attempt);
}

bool connect_attempt_is_cancelled(ConnectAttempt& attempt)
{
    return AttemptAccess::is_cancelled(attempt);
}

// Skips lines without the prefix, such as a login banner, and returns the rest of the first marked
// one. The end of input and a spent budget both give no value; a read error is passed on.
IoResult<std::optional<std::string>> deploy_read_status_line(BufferedFdReader& reader)
{
    std::size_t budget = status_budget;
    while (budget > 0) {
        QUORV_TRY(std::string line, reader.read_line(budget));
        if (line.empty())
            return std::nullopt;
        if (line.size() >= 6 && line.starts_with("quorv:")) {
            std::string text = lossy_utf8(std::string_view(line).substr(6));
            trim_end(text);
            return text;
        }
        budget -= line.size();
    }
    return std::nullopt;
}

IoResult<void> deploy_write_all(int fd, UploadWatchdog* watchdog, std::string_view bytes)
{
    while (!bytes.empty()) {
        // A pipe may take less than it is offered, so only the written part is removed. 150000
        // bytes go out in pieces of at most 65536, 65536 and 18928. The ping after each write
        // makes the limit apply to a stall, not to the whole upload.
        QUORV_TRY(std::size_t wrote, pipe_write(fd, bytes.substr(0, upload_piece)));
        if (wrote == 0)
            return IoError(IoErrorKind::WriteZero, "failed to write whole buffer");
        bytes.remove_prefix(wrote);
        if (watchdog)
            watchdog->ping();
    }
    return {};
}

std::string ssh_stderr_text(StderrTail& tail)
{
    tail.wait_finished_until(Clock::now() + std::chrono::milliseconds(500));
    return trim(lossy_utf8(tail.snapshot()));
}

UploadWatchdog::UploadWatchdog(std::chrono::milliseconds limit, std::function<void()> on_timeout)
    : m_limit(limit)
    , m_on_timeout(std::move(on_timeout))
{
}

// The join also waits for a running timeout callback. The callback used here takes the attempt's
// lock, so the watchdog must not be destroyed with that lock held.
UploadWatchdog::~UploadWatchdog()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void UploadWatchdog::ping()
{
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        ++m_pings;
        // Decided and marked under the lock, so at most one thread is started, and a failed start
        // is not tried again.
        start = !m_running;
        m_running = true;
    }
    if (!start) {
        m_wake.notify_one();
        return;
    }
    // Without a thread the upload simply has no time limit.
    if (auto started = spawn_thread("quorv-deploy-watch", [this] { run(); }); started.ok())
        m_thread = std::move(started).value();
}

void UploadWatchdog::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_wake.notify_one();
}

void UploadWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::uint64_t seen = m_pings;
        // Returns false only when the whole limit passes with neither a new ping nor a stop. A
        // stop is checked first, so it wins even at the last moment.
        bool woke = m_wake.wait_for(lock, m_limit, [&] { return m_stopped || m_pings != seen; });
        if (m_stopped)
            return;
        if (!woke)
            break;
    }
    // Set before the callback kills ssh, so that a thread which finds the pid gone also finds the
    // timeout. The lock is released because the callback may wait for a dying process, and stop
    // must not block on that.
    m_timed_out.store(true);
    lock.unlock();
    m_on_timeout();
}

ConnectOutcome remote_connect_attempt(const ProcessCommand& ssh,
                                      const std::vector<ServerBuild>& builds,
                                      const std::shared_ptr<ConnectAttempt>& attempt,
                                      const DeployProgress& progress, HostOsKind mode)
{
    SpawnSpec spec;
    spec.argv.push_back(ssh.program);
    spec.argv.insert(spec.argv.end(), ssh.args.begin(), ssh.args.end());
    spec.env = ssh.env;
    spec.stderr_setup = StreamSetup::Pipe;
    spec.group = ProcessGroup::Own;
    IoResult<SpawnedChild> started = spawn_child(spec);
    if (!started.ok())
        return connect_outcome::Io{IoError::from_failure(started.failure())};
    SpawnedChild child = std::move(started).value();
    if (!AttemptAccess::record_child(*attempt, child.pid)) {
        child.stdin_pipe.reset();
        kill_ssh(child.pid);
        return connect_outcome::Cancelled{};
    }
    if (!child.stdin_pipe.valid() || !child.stdout_pipe.valid() || !child.stderr_pipe.valid()) {
        AttemptAccess::kill_recorded_child(*attempt);
        return connect_outcome::Io{
            IoError(IoErrorKind::Other, "connection has no standard streams")};
    }

    auto tail = std::make_shared<StderrTail>();
    // A std::function must be copyable, so the pipe travels in a shared_ptr. Draining stderr on
    // its own thread keeps ssh from blocking on a full pipe.
    auto tail_pipe = std::make_shared<UniqueFd>(std::move(child.stderr_pipe));
    remote_start_background_close(
        [tail, tail_pipe]() { remote_stderr_tail(tail, std::move(*tail_pipe)); });
    BufferedFdReader reader(std::move(child.stdout_pipe), 8192);
    UniqueFd input = std::move(child.stdin_pipe);
    std::weak_ptr<ConnectAttempt> weak = attempt;
    // Killing ssh closes its pipe ends, which releases the connecting thread from a blocked read
    // or write.
    auto watchdog = std::make_unique<UploadWatchdog>(attempt->watchdog(), [weak] {
        if (std::shared_ptr<ConnectAttempt> alive = weak.lock())
            AttemptAccess::kill_recorded_child(*alive);
    });

    HandshakeResult result;
    if (mode == HostOsKind::Posix) {
        result = probe(reader, input.get(), builds, *watchdog, progress);
    } else {
        IoResult<std::optional<std::string>> first = deploy_read_status_line(reader);
        if (first.ok())
            result = status_loop(std::move(first).value(), reader, input.get(), builds, *watchdog,
                                 progress);
        else
            result = ReadError{};
    }
    watchdog->stop();

    // The pid is taken before the flag is read: if the watchdog took it first, the flag is already
    // set.
    std::optional<pid_t> pid = AttemptAccess::take_child(*attempt);
    bool timed_out = watchdog->timed_out();
    watchdog.reset();
    auto end_ssh = [&] {
        input.reset();
        if (pid)
            kill_ssh(*pid);
    };
    // Checked before the result, since a cancel kills ssh and would otherwise look like a failed
    // handshake.
    if (connect_attempt_is_cancelled(*attempt)) {
        end_ssh();
        return connect_outcome::Cancelled{};
    }
    auto failed = [&]() -> ConnectOutcome {
        if (timed_out)
            return connect_outcome::TimedOut{};
        return connect_outcome::Failed{ssh_stderr_text(*tail)};
    };
    if (auto* windows = std::get_if<connect_outcome::Windows>(&result)) {
        end_ssh();
        return *windows;
    }
    if (auto* unsupported = std::get_if<connect_outcome::Unsupported>(&result)) {
        end_ssh();
        return *unsupported;
    }
    if (auto* load_failed = std::get_if<connect_outcome::ProgramLoadFailed>(&result)) {
        end_ssh();
        return *load_failed;
    }
    auto* ready = std::get_if<Ready>(&result);
    // A ready line alone is not enough: without the pid, ssh has already been killed.
    if (!ready || !pid) {
        end_ssh();
        return failed();
    }

    IoResult<std::shared_ptr<RemoteConnection>> built =
        remote_conn_new(*pid, std::move(input), std::move(reader));
    if (!built.ok()) {
        kill_ssh(*pid);
        return connect_outcome::Io{IoError::from_failure(built.failure())};
    }
    std::shared_ptr<RemoteConnection> connection = std::move(built).value();
    connection->set_host_kind(mode == HostOsKind::Posix ? ready->kind : mode);
    // The connection owns ssh now, so returning drops its last reference and shuts it down. The
    // attempt keeps only the shared state, which does not prevent that.
    if (!AttemptAccess::keep_connection(*attempt, connection->shared_ptr()))
        return connect_outcome::Cancelled{};
    IoResult<void> version = remote_check_version(connection->shared());
    // Done whatever the check gave, so that a later cancel cannot tear down a connection the
    // caller already has.
    AttemptAccess::forget_connection(*attempt);
    if (version.ok())
        return connect_outcome::Connected{std::move(connection)};
    if (connect_attempt_is_cancelled(*attempt))
        return connect_outcome::Cancelled{};
    if (timed_out)
        return connect_outcome::TimedOut{};
    std::string text = ssh_stderr_text(*tail);
    if (!text.empty())
        return connect_outcome::Failed{std::move(text)};
    return connect_outcome::Io{IoError::from_failure(version.failure())};
}

} // namespace quorv::backend
