/*
 * Runs a program and hands out its standard output in pages of delimited records while it is still
 * running. A spawn yields a stream with either a local child or a remote one. Each read cuts
 * records from the shared buffer and refills it until the page is full or the output ends; after
 * the end, the exit status decides between a page and a failure. One deadline covers all waiting
 * for a page. A local child's stored status means that it has been reaped, and its pid must not be
 * signalled after that.
 */
#include "quorv-backend/process/stream.h"

#include "quorv-backend/process/run_internal.h"
#include "quorv-backend/target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorv::backend {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t stream_read_size = 8192;
// At this size standard error is left out of poll. Polling on would return at once each time, with
// no room left to read into.
constexpr std::size_t stderr_keep = 64u << 20;
constexpr std::uint64_t remote_output_limit = 64u << 20;
// How long standard error may stay open after the program ended (a process it left behind).
constexpr std::chrono::milliseconds stream_exit_grace{200};

Failure stream_timeout_error()
{
    return Failure::message("editor-process-timeout").with_kind(IoErrorKind::TimedOut);
}

int poll_timeout(Clock::time_point until)
{
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning with 0. A past deadline gives 0,
    // because poll takes a negative number as no limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

// Appends what one read of `fd` gives, at most `room` bytes: the count, 0 at its end, or -1
// with errno on an error.
ssize_t read_into(int fd, std::string& into, std::size_t room)
{
    std::array<char, stream_read_size> buffer{};
    for (;;) {
        // `room` must be above 0: a read of zero bytes returns 0 and would pass for the end of the
        // stream.
        ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), room));
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0)
            into.append(buffer.data(), static_cast<std::size_t>(got));
        return got;
    }
}

// Death by a signal is not a good end, and WEXITSTATUS means something only after WIFEXITED.
bool exited_well(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

ProcessStream::ProcessStream(Local local)
    : m_local(std::move(local))
{
}

ProcessStream::ProcessStream(RemoteChild remote)
    : m_remote(std::move(remote))
{
}

// A moved-from optional still holds a value, so the sources are emptied explicitly. Otherwise the
// old object's destructor would kill the program the new one now owns.
ProcessStream::ProcessStream(ProcessStream&& other) noexcept
    : m_local(std::exchange(other.m_local, std::nullopt))
    , m_remote(std::exchange(other.m_remote, std::nullopt))
    , m_buffer(std::move(other.m_buffer))
    , m_finished(other.m_finished)
{
}

ProcessStream::~ProcessStream()
{
    // With a status stored the child is reaped and its pid may already belong to another process.
    // A remote child is left to its own destructor.
    if (m_local && !m_local->status)
        kill_and_reap();
}

// Needs a local child that is not yet reaped. The child leads its own group, so the negative pid
// reaches its descendants there too. The kill comes before waitpid because an unreaped child keeps
// its pid from being reused. A program that had already ended keeps its real exit status.
void ProcessStream::kill_and_reap()
{
    Local& local = *m_local;
    ::kill(-local.pid, SIGKILL);
    local.out.reset();
    local.err.reset();
    int status = 0;
    while (::waitpid(local.pid, &status, 0) < 0 && errno == EINTR) {
    }
    local.status = status;
}

// Reads more standard output into the buffer: the bytes added, 0 at its end. Standard error
// is kept as it comes, so that a program writing much of it never stalls the page.
IoResult<std::size_t> ProcessStream::fill(Clock::time_point deadline)
{
    if (m_remote) {
        m_remote->set_read_deadline(deadline);
        std::array<char, stream_read_size> buffer{};
        QUORV_TRY(std::size_t got, remote_child_read(*m_remote, buffer));
        m_buffer.append(buffer.data(), got);
        return got;
    }
    Local& local = *m_local;
    for (;;) {
        // Rebuilt each round, since standard error may have closed or filled up. Standard output
        // is always entry 0; entry 1 counts only when err_open is true.
        std::array<pollfd, 2> watched{};
        nfds_t count = 0;
        watched[count++] = pollfd{local.out.get(), POLLIN, 0};
        bool err_open = local.err.valid() && local.err_bytes.size() < stderr_keep;
        if (err_open)
            watched[count++] = pollfd{local.err.get(), POLLIN, 0};
        // The wait is worked out anew from the fixed deadline, so signals and a chatty standard
        // error do not extend it.
        int ready = ::poll(watched.data(), count, poll_timeout(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return IoError::from_errno(errno);
        if (ready == 0)
            return stream_timeout_error();
        // Any event leads to a read, also a hang-up without data. At the end or on an error the
        // descriptor is closed, or poll would keep reporting it.
        if (err_open && watched[1].revents != 0 &&
            read_into(local.err.get(), local.err_bytes, stderr_keep - local.err_bytes.size()) <= 0)
            local.err.reset();
        if (watched[0].revents == 0)
            continue;
        ssize_t got = read_into(local.out.get(), m_buffer, stream_read_size);
        if (got < 0)
            return IoError::from_errno(errno);
        return static_cast<std::size_t>(got);
    }
}

// The exit check once the output has ended.
Result<void> ProcessStream::end_check(Clock::time_point deadline)
{
    if (m_remote) {
        // A missing status, or one without an exit code, counts as a failure.
        std::optional<ExitStatusRecord> status = m_remote->exit_status();
        if (status && status->has_code && status->code == 0)
            return {};
        return Failure::text(m_remote->stderr_bytes()).with_kind(StreamFailureKind::Failed);
    }
    Local& local = *m_local;
    // Later calls skip to the stored status and so give the same answer again.
    if (!local.status) {
        local.out.reset();
        UniqueFd handle = open_child_handle(local.pid);
        std::optional<Clock::time_point> grace_end;
        for (;;) {
            if (!grace_end) {
                siginfo_t info{};
                // WNOWAIT leaves the ended child unreaped, so its group can still be signalled and
                // its status collected below. While it runs, WNOHANG returns 0 and si_pid stays 0.
                if (::waitid(P_PID, static_cast<id_t>(local.pid), &info,
                             WEXITED | WNOWAIT | WNOHANG) == 0 &&
                    info.si_pid != 0)
                    grace_end = Clock::now() + stream_exit_grace;
            }
            bool err_open = local.err.valid() && local.err_bytes.size() < stderr_keep;
            if (grace_end && !err_open)
                break;
            // Before the program ends the page's deadline counts, afterwards only the grace time.
            // A program ending 10 ms before the deadline can thus keep the read up to 190 ms
            // beyond it.
            Clock::time_point until = grace_end ? *grace_end : deadline;
            if (Clock::now() >= until) {
                // The program closed its output but runs on, so it is killed and this read times
                // out.
                if (!grace_end) {
                    kill_and_reap();
                    return stream_timeout_error();
                }
                break;
            }
            std::array<pollfd, 2> watched{};
            nfds_t count = 0;
            if (err_open)
                watched[count++] = pollfd{local.err.get(), POLLIN, 0};
            if (!grace_end && handle.valid())
                watched[count++] = pollfd{handle.get(), POLLIN, 0};
            int wait = poll_timeout(until);
            // Without a process handle the end of the program is looked for now and then.
            if (!grace_end && !handle.valid())
                wait = std::min(wait, 10);
            // The result for the process handle is not looked at: waitid at the top of the loop
            // notices the end. With no entries at all, poll is just a short sleep.
            int ready = ::poll(watched.data(), count, wait);
            if (ready > 0 && err_open && watched[0].revents != 0 &&
                read_into(local.err.get(), local.err_bytes, stderr_keep - local.err_bytes.size()) <=
                    0)
                local.err.reset();
        }
        kill_and_reap();
    }
    if (exited_well(*local.status))
        return {};
    return Failure::text(local.err_bytes).with_kind(StreamFailureKind::Failed);
}

IoResult<ProcessStream> process_stream_spawn(const RunCommand& command)
{
    if (path_is_remote(command.working_directory)) {
        ProcessCommand remote = remote_command_from_local(command, {}, remote_output_limit);
        QUORV_TRY(RemoteChild child, remote_spawn_process(command.working_directory, remote));
        return ProcessStream(std::move(child));
    }
    QUORV_TRY(SpawnSpec spec, run_spawn_spec(command, false));
    // Set after the spec is built, so it overrides what the command chose for standard error.
    spec.stderr_setup = StreamSetup::Pipe;
    QUORV_TRY(SpawnedChild child, spawn_child(spec));
    ProcessStream::Local local;
    local.pid = child.pid;
    local.out = std::move(child.stdout_pipe);
    local.err = std::move(child.stderr_pipe);
    return ProcessStream(std::move(local));
}

Result<StreamPage> process_stream_read(ProcessStream& stream, char delimiter,
                                       std::size_t max_records,
                                       std::chrono::milliseconds time_limit)
{
    auto deadline = Clock::now() + time_limit;
    StreamPage page;
    std::optional<Failure> read_error;
    if (max_records > 0 && !stream.m_finished) {
        // Offset just past the last whole record. With `a|bb` buffered, delimiter `|` and a
        // maximum of 2, it is 2; after `|c|` arrives it is 5, and `c|` stays for the next page.
        std::size_t page_end = 0;
        std::size_t records = 0;
        for (;;) {
            std::size_t found;
            while (records < max_records &&
                   (found = stream.m_buffer.find(delimiter, page_end)) != std::string::npos) {
                page_end = found + 1;
                ++records;
            }
            // A full page returns without looking for the end, so after the very last record one
            // more read is needed to see `finished`.
            if (records == max_records)
                break;
            IoResult<std::size_t> got = stream.fill(deadline);
            if (!got || *got == 0) {
                stream.m_finished = true;
                // A normal end adds the incomplete last record to the page; a read error does not.
                if (got)
                    page_end = stream.m_buffer.size();
                else
                    read_error = got.failure();
                break;
            }
        }
        page.bytes = stream.m_buffer.substr(0, page_end);
        stream.m_buffer.erase(0, page_end);
    }
    if (read_error) {
        // The rest is dropped, and the stream stays finished. Killing a local child stores its
        // status for the exit checks of later reads.
        stream.m_buffer.clear();
        if (stream.m_local) {
            stream.kill_and_reap();
            return *read_error;
        }
        // Remote errors are swapped by kind, so a time-out reads the same as a local one.
        IoErrorKind kind = io_error_kind(*read_error);
        if (kind == IoErrorKind::TimedOut)
            return stream_timeout_error();
        if (kind == IoErrorKind::FileTooLarge)
            return Failure::message("editor-process-too-large")
                .with_kind(IoErrorKind::FileTooLarge);
        return *read_error;
    }
    // Runs on every read after the end. A failure is returned in place of the page, so records
    // gathered in that same read are not handed out.
    if (stream.m_finished)
        QUORV_TRY_VOID(stream.end_check(deadline));
    page.finished = stream.m_finished;
    return page;
}

} // namespace quorv::backend
