/*
 * Starts programs and collects their output, on this machine or on a host. Locally, run_spawn_spec
 * turns a RunCommand into a SpawnSpec, spawn_retrying starts it, and a Run moves bytes through the
 * pipes until the program has ended and its output is closed. The ended child stays unreaped until
 * Run::finish, so its process group can still be killed by id. A remote-form working folder goes
 * through run_remote instead, which filters the variables and maps the host's results to the same
 * failure kinds and raw wait status.
 */
#include "quorv-backend/process/run.h"

#include "quorv-backend/process/run_internal.h"
#include "quorv-backend/process/wake_coalescer.h"
#include "quorv-backend/remote/process.h"
#include "quorv-backend/target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; own_environment walks the array.
extern char** environ;

namespace quorv::backend {

namespace {

using Clock = std::chrono::steady_clock;

// How long output may stay open after the program ended before its group is killed.
constexpr std::chrono::milliseconds exit_grace{200};
// The most one read takes from a pipe; longer output arrives in several chunks.
constexpr std::size_t read_size = 65536;
constexpr int spawn_attempts = 5;

Failure cancelled_error()
{
    return Failure::message("editor-process-cancelled").with_kind(IoErrorKind::Interrupted);
}

Failure timeout_error()
{
    return Failure::message("editor-process-timeout").with_kind(IoErrorKind::TimedOut);
}

Failure too_large_error()
{
    return Failure::message("editor-process-too-large").with_kind(IoErrorKind::FileTooLarge);
}

// A negative id signals a whole process group. The child's pid is also its group's id because
// run_spawn_spec asks for a group of its own. Call it only before the child is reaped, since the
// id may be reused afterwards.
void kill_group(pid_t pid)
{
    ::kill(-pid, SIGKILL);
}

// The wait status of a child that has ended, read without reaping it.
std::optional<int> ended_status(pid_t pid, bool block)
{
    for (;;) {
        // Zeroed first, because with WNOHANG an si_pid of 0 is how waitid says that the child is
        // still running.
        siginfo_t info{};
        int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, flags) != 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (info.si_pid == 0)
            return std::nullopt;
        // waitid gives the code or the signal on its own, so the raw form that the wait macros
        // read is rebuilt here: exit 3 becomes 0x300, signal 9 stays 9, and signal 9 with a core
        // dump becomes 0x89.
        if (info.si_code == CLD_EXITED)
            return (info.si_status & 0xff) << 8;
        return (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? 0x80 : 0);
    }
}

// Writes to a pipe whose reader may be gone without the signal that would end this process.
ssize_t write_quietly(int fd, std::string_view bytes)
{
    // The signal is blocked for this thread only, so other threads keep their own handling of
    // SIGPIPE.
    sigset_t pipe_signal;
    sigset_t previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    int error = errno;
    if (wrote < 0 && error == EPIPE) {
        // The zero timeout takes the pending SIGPIPE without waiting; left pending, it would be
        // delivered as soon as the old mask is back.
        timespec none{};
        ::sigtimedwait(&pipe_signal, nullptr, &none);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The calls since the write may have changed errno, and feed() decides by it.
    errno = error;
    return wrote;
}

// One run's pipes, its child, and what was read.
class Run {
public:
    Run(SpawnedChild child, std::string input, const RunOptions& options)
        : m_child(std::move(child))
        , m_input(std::move(input))
        , m_options(options)
        , m_exit_handle(open_child_handle(m_child.pid))
        , m_wake(options.output_wake)
    {
        // Input is written only as far as the pipe has room. A blocking write could wait on a
        // program that itself waits for its output to be read, and neither would go on.
        if (m_child.stdin_pipe.valid())
            ::fcntl(m_child.stdin_pipe.get(), F_SETFL, O_NONBLOCK);
    }

    // Reads and writes until the program has ended, `until` passes or every pipe is closed
    // (`to_exit` false). True when the program has ended.
    bool pump(Clock::time_point until, bool to_exit)
    {
        std::array<char, read_size> buffer{};
        for (;;) {
            // Looked up at the top of each round, so a program that ended during the last poll is
            // noticed before the time limit is tested.
            if (!m_status)
                m_status = ended_status(m_child.pid, false);
            // Input that the program did not take before it ended is dropped.
            if (m_status && m_child.stdin_pipe.valid())
                m_child.stdin_pipe.reset();
            // With `to_exit` the output may still be open on return; without it the loop goes on
            // after the program's end until both outputs are closed.
            if (to_exit ? m_status.has_value() : !output_open())
                return m_status.has_value();
            auto now = Clock::now();
            m_wake.fire_due(now);
            if (now >= until)
                return m_status.has_value();
            // Room for the three pipes and the exit handle; closed ones are left out, so `count`
            // may be smaller.
            std::array<pollfd, 4> watched{};
            nfds_t count = 0;
            auto watch = [&](const UniqueFd& fd, short events) {
                if (fd.valid())
                    watched[count++] = pollfd{fd.get(), events, 0};
            };
            watch(m_child.stdin_pipe, POLLOUT);
            watch(m_child.stdout_pipe, POLLIN);
            watch(m_child.stderr_pipe, POLLIN);
            if (!m_status)
                watch(m_exit_handle, POLLIN);
            // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and spin until
            // the deadline.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            // Without an exit handle the end of the program is looked for now and then.
            if (!m_status && !m_exit_handle.valid())
                left = std::min<std::int64_t>(left, 10);
            // A held-back wake-up shortens the sleep. An overdue one counts as 0, because poll
            // takes a negative timeout as no limit.
            if (std::optional<Clock::time_point> due = m_wake.due())
                left = std::min<std::int64_t>(
                    left, std::max<std::int64_t>(
                              0, std::chrono::ceil<std::chrono::milliseconds>(*due - now).count()));
            int ready = ::poll(watched.data(), count,
                               static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
            // A timeout or an interrupted poll goes back to the top, where the status, the due
            // wake-up and the deadline are all looked at again.
            if (ready <= 0)
                continue;
            for (nfds_t i = 0; i < count; ++i) {
                // Any event counts, not just the one asked for: a hang-up or an error must reach
                // drain() or feed() too, so that the pipe gets closed.
                if (watched[i].revents == 0)
                    continue;
                // The exit handle matches none of the pipes and needs no work here; the next round
                // reads the status.
                int fd = watched[i].fd;
                if (fd == m_child.stdin_pipe.get())
                    feed();
                else if (fd == m_child.stdout_pipe.get())
                    drain(m_child.stdout_pipe, m_out, buffer);
                else if (fd == m_child.stderr_pipe.get())
                    drain(m_child.stderr_pipe, m_err, buffer);
            }
        }
    }

    // Waits without limit for the program to end (it has been killed).
    void wait_killed()
    {
        if (!m_status)
            m_status = ended_status(m_child.pid, true);
    }

    bool output_open() const { return m_child.stdout_pipe.valid() || m_child.stderr_pipe.valid(); }
    bool too_large() const { return m_too_large; }
    int status() const { return m_status.value_or(0); }
    pid_t pid() const { return m_child.pid; }

    // Called after finish(), when the status is known. It moves the collected text out, so it
    // gives the output once.
    ProcessOutput take_output()
    {
        return ProcessOutput{std::move(m_out), std::move(m_err), status()};
    }

    // Closes the pipes and reaps the program; the caller has detached it from its token.
    void finish()
    {
        // The program must have ended or been killed before this is called, because wait_killed()
        // has no time limit. It also has to read the status before wait_child_exit reaps the
        // child.
        m_wake.flush();
        m_child.stdin_pipe.reset();
        m_child.stdout_pipe.reset();
        m_child.stderr_pipe.reset();
        wait_killed();
        wait_child_exit(m_child.pid);
    }

private:
    void feed()
    {
        // Writes until the pipe is full and keeps its place in m_written for the next POLLOUT. An
        // error such as a reader that is gone drops the rest of the input.
        while (m_written < m_input.size()) {
            std::string_view rest = std::string_view(m_input).substr(m_written);
            ssize_t wrote = write_quietly(m_child.stdin_pipe.get(), rest);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote < 0 && errno == EAGAIN)
                return;
            if (wrote <= 0)
                break;
            m_written += static_cast<std::size_t>(wrote);
        }
        // Closing is what tells the program that its input has ended; a program like cat would
        // otherwise wait for more.
        m_child.stdin_pipe.reset();
    }

    void drain(UniqueFd& pipe, std::string& collected, std::array<char, read_size>& buffer)
    {
        // One read for each event, so that neither pipe starves the other and the deadline is
        // checked between chunks.
        ssize_t got = ::read(pipe.get(), buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (got <= 0) {
            pipe.reset();
            return;
        }
        auto size = static_cast<std::size_t>(got);
        // The limit holds for each output by itself. With a limit of 1000, 900 bytes plus a chunk
        // of 100 pass, while a chunk of 101 kills the group; that chunk is neither collected nor
        // given to `on_output`.
        if (collected.size() + size > m_options.output_limit) {
            m_too_large = true;
            kill_group(m_child.pid);
            pipe.reset();
            return;
        }
        std::string_view chunk(buffer.data(), size);
        if (m_options.on_output) {
            // Handed over before the wake-up is noted, so a consumer that is woken finds the chunk
            // already there.
            m_options.on_output(chunk);
            m_wake.note(Clock::now());
        }
        collected.append(chunk);
    }

    SpawnedChild m_child;
    std::string m_input;
    std::size_t m_written = 0;
    // Held by reference, so the options must outlive the run.
    const RunOptions& m_options;
    UniqueFd m_exit_handle;
    WakeCoalescer m_wake;
    // Empty until the program has ended, then set once and kept; status() reads 0 before that.
    std::optional<int> m_status;
    std::string m_out;
    std::string m_err;
    bool m_too_large = false;
};

IoResult<SpawnedChild> spawn_retrying(const SpawnSpec& spec)
{
    for (int attempt = 1;; ++attempt) {
        IoResult<SpawnedChild> child = spawn_child(spec);
        // A program file still open for writing (just written by another process) cannot
        // start yet; give the writer a moment.
        if (child.ok() || attempt == spawn_attempts ||
            io_error_kind(child.failure()) != IoErrorKind::ExecutableFileBusy)
            return child;
        // Waits 10, 20, 30 and 40 ms between the five attempts, 100 ms in all.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
    }
}

// Variables that name programs or sockets of this machine; a host cannot use them.
constexpr std::array<std::string_view, 4> askpass_variables = {
    "GIT_ASKPASS", "SSH_ASKPASS", "SSH_ASKPASS_REQUIRE", "QUORV_GIT_ASKPASS"};
// Taken to a host from wherever the command's environment has them.
constexpr std::array<std::string_view, 2> forwarded_variables = {"NO_COLOR", "LC_ALL"};

// Searched from the back because the last change of a name wins. An empty result means either that
// the command removes the variable or that it never mentions it.
std::optional<std::string> caller_value(const RunCommand& command, std::string_view name)
{
    for (auto change = command.env.rbegin(); change != command.env.rend(); ++change) {
        if (change->name == name)
            return change->value;
    }
    return std::nullopt;
}

// Answers a host program's prompt with the local askpass program the command names, when it
// names both the program and the relay's socket variable.
PromptCallback askpass_relay(const RunCommand& command, std::chrono::milliseconds time_limit)
{
    // Only the caller's own changes count here; an askpass program in the base or in this
    // process's environment is not used.
    std::optional<std::string> program = caller_value(command, "GIT_ASKPASS");
    std::optional<std::string> socket = caller_value(command, "QUORV_GIT_ASKPASS");
    if (!program || !socket || program->empty())
        return prompt_answer_none;
    // The strings are copied into the callback, so it does not depend on `command` staying alive.
    return [program = *program, socket = *socket,
            time_limit](const PromptRequest& request) -> std::optional<std::string> {
        // No working folder is set, so the askpass program runs on this machine even though the
        // command itself runs on a host.
        RunCommand ask;
        ask.program = program;
        ask.args = {lossy_utf8(request.prompt)};
        ask.set_env("QUORV_GIT_ASKPASS", socket);
        // ssh's hint (a confirmation rather than a secret) decides how the question is asked.
        if (!request.hint.empty())
            ask.set_env("SSH_ASKPASS_PROMPT", lossy_utf8(request.hint));
        RunOptions options;
        options.time_limit = time_limit;
        options.output_limit = 64 * 1024;
        IoResult<ProcessOutput> answered = process_run_collect(ask, {}, options);
        // A failed start, a timeout, more than 64 KiB of output or a nonzero exit all count as no
        // answer.
        if (!answered || !answered->success())
            return std::nullopt;
        // Only one newline is cut off: "pw\n" gives "pw", and any other whitespace stays part of
        // the answer.
        std::string answer = std::move(answered->out);
        if (answer.ends_with('\n'))
            answer.pop_back();
        return answer;
    };
}

IoResult<ProcessOutput> run_remote(const RunCommand& command, std::string input,
                                   const RunOptions& options, const CancelToken* token)
{
    ProcessCommand remote =
        remote_command_from_local(command, std::move(input), options.output_limit);
    PromptCallback prompt = askpass_relay(command, options.time_limit);
    auto deadline = Clock::now() + options.time_limit;
    // One check serves both the token and the time limit, so the host's failure alone cannot tell
    // which of them stopped the run.
    CancelCheck stop = [token, deadline] {
        return (token && token->is_cancelled()) || Clock::now() >= deadline;
    };
    IoResult<ProcessRunOutput> ran =
        remote_run_process(command.working_directory, remote, stop, prompt);
    // Asked first for that reason: once a cancel is ruled out, an interrupted run can be read
    // below as a timeout.
    if (token && token->is_cancelled())
        return cancelled_error();
    if (!ran) {
        IoErrorKind kind = io_error_kind(ran.failure());
        if (kind == IoErrorKind::Interrupted || kind == IoErrorKind::TimedOut)
            return timeout_error();
        if (kind == IoErrorKind::FileTooLarge)
            return too_large_error();
        return ran.failure();
    }
    // The stop check killed it: the host reports no code for a killed process.
    if (!ran->status.has_code && Clock::now() >= deadline)
        return timeout_error();
    // Builds a raw wait status as a local run has it: code 4 becomes 0x400, and a bare SIGKILL
    // reads as ended by that signal.
    int status = ran->status.has_code ? (ran->status.code & 0xff) << 8 : SIGKILL;
    return ProcessOutput{std::move(ran->stdout_bytes), std::move(ran->stderr_bytes), status};
}

} // namespace

IoResult<SpawnSpec> run_spawn_spec(const RunCommand& original, bool has_input)
{
    // Pruning changes WSLENV, so it works on a copy and before the variables are taken over.
    RunCommand command = original;
    process_prune_wslenv(command);
    SpawnSpec spec;
    spec.argv.push_back(command.program);
    spec.argv.insert(spec.argv.end(), command.args.begin(), command.args.end());
    if (command.base_env) {
        spec.clear_env = true;
        spec.env = *command.base_env;
    }
    // Each change first clears its name from both lists, so the last one decides and no changed
    // name ends up both set and unset. Setting A, removing it and setting it again leaves one
    // entry in `env`.
    for (const EnvChange& change : command.env) {
        std::erase_if(spec.env, [&](const auto& entry) { return entry.first == change.name; });
        std::erase(spec.unset_env, change.name);
        if (change.value)
            spec.env.emplace_back(change.name, *change.value);
        else
            spec.unset_env.push_back(change.name);
    }
    spec.working_directory = command.working_directory;
    // Without input the program reads from the null device and sees the end at once.
    spec.stdin_setup = has_input ? StreamSetup::Pipe : StreamSetup::Null;
    spec.stdout_setup = StreamSetup::Pipe;
    spec.stderr_setup = command.stderr_setup;
    spec.group = ProcessGroup::Own;
    // A bare name is looked up on the PATH that the child gets, which may differ from this
    // process's. argv[0] keeps the bare name, and a failed search gives the errno of a missing
    // program.
    if (command.program.find('/') == std::string::npos) {
        std::optional<std::string> path = command.env_value("PATH");
        std::optional<std::string> found =
            path ? find_program_on_path(*path, command.program) : std::nullopt;
        if (!found)
            return IoError::from_errno(ENOENT);
        spec.program = std::move(*found);
    }
    return spec;
}

void RunCommand::set_env(std::string name, std::string value)
{
    // Appended without replacing earlier changes; readers rely on the order and let the last one
    // win.
    env.push_back(EnvChange{std::move(name), std::move(value)});
}

// Asks the command's changes, then the base, then this process's environment. A removal ends the
// search at once, so the base value does not show through, and a base that lacks the name hides
// this process's own value.
std::optional<std::string> RunCommand::env_value(std::string_view name) const
{
    for (auto change = env.rbegin(); change != env.rend(); ++change) {
        if (change->name == name)
            return change->value;
    }
    if (base_env) {
        for (auto entry = base_env->rbegin(); entry != base_env->rend(); ++entry) {
            if (entry->first == name)
                return entry->second;
        }
        return std::nullopt;
    }
    const char* own = ::getenv(std::string(name).c_str());
    return own ? std::optional<std::string>(own) : std::nullopt;
}

bool ProcessOutput::success() const
{
    // A program ended by a signal has no exit code to read, so it is never a success.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

IoResult<ProcessOutput> process_run_collect(const RunCommand& command, std::string input,
                                            const RunOptions& options)
{
    const CancelToken* token = options.cancel ? &*options.cancel : nullptr;
    // A token cancelled beforehand means that nothing is started at all.
    if (token && token->is_cancelled())
        return cancelled_error();
    if (path_is_remote(command.working_directory))
        return run_remote(command, std::move(input), options, token);
    QUORV_TRY(SpawnSpec spec, run_spawn_spec(command, !input.empty()));
    QUORV_TRY(SpawnedChild child, spawn_retrying(spec));
    // Counted from the successful start, so the waits for a busy program file do not use up the
    // limit.
    auto deadline = Clock::now() + options.time_limit;
    Run run(std::move(child), std::move(input), options);
    // The token may be cancelled between the check above and this line. A refusal is treated as
    // that cancel, and the child is killed here.
    if (token && !token->set_child(run.pid())) {
        kill_group(run.pid());
        run.finish();
        return cancelled_error();
    }
    // Sets the order of the results: cancel, then the given error, then too large, then the
    // output. A cancel kills the group, which may look like an ordinary end to pump(), so it has
    // to be asked about first.
    auto end = [&](std::optional<Failure> error) -> IoResult<ProcessOutput> {
        // Forgotten by the token before the reap: the zombie keeps the process id (and so the
        // group id) reserved until then.
        if (token)
            token->clear_child();
        run.finish();
        if (token && token->is_cancelled())
            return cancelled_error();
        if (error)
            return *error;
        if (run.too_large())
            return too_large_error();
        return run.take_output();
    };

    // The first stage waits only for the program itself; false means that the time limit passed
    // while it was running.
    if (!run.pump(deadline, true)) {
        kill_group(run.pid());
        run.wait_killed();
        return end(timeout_error());
    }
    // A cancelled run gives no output, so there is no need to wait for its pipes.
    if (token && token->is_cancelled())
        return end(std::nullopt);
    // Processes left behind may hold the output open: they get a short grace, then the group
    // is killed; one that left the group makes the run time out.
    run.pump(Clock::now() + exit_grace, false);
    if (run.output_open()) {
        kill_group(run.pid());
        // Killed processes close their ends soon, and this pump collects what is left. If the
        // program ended after 1 s of a 5 s limit, the grace lasts to 1.2 s and this wait to 5 s at
        // most; near the deadline it still gets a full grace.
        run.pump(std::max(deadline, Clock::now() + exit_grace), false);
        if (run.output_open())
            return end(timeout_error());
    }
    return end(std::nullopt);
}

void process_prune_wslenv(RunCommand& command)
{
    // Only what the command itself says counts, not this process's environment.
    auto explicit_value = [&command](std::string_view name) -> std::optional<std::string> {
        if (std::optional<std::string> set = caller_value(command, name))
            return set;
        // caller_value was empty, so a change with this name means a removal, and the base's value
        // must not count.
        if (std::any_of(command.env.begin(), command.env.end(),
                        [&](const EnvChange& change) { return change.name == name; }))
            return std::nullopt;
        if (command.base_env) {
            for (auto entry = command.base_env->rbegin(); entry != command.base_env->rend();
                 ++entry) {
                if (entry->first == name)
                    return entry->second;
            }
        }
        return std::nullopt;
    };
    std::optional<std::string> value = explicit_value("WSLENV");
    if (!value)
        return;
    std::string kept;
    std::size_t start = 0;
    // Walks the entries between colons, each a name with optional flags after a slash. With only A
    // set, "A/p:B:C/w" becomes "A/p:C/w": B has no value to hand over, and C is marked as
    // travelling the other way.
    for (;;) {
        std::size_t colon = value->find(':', start);
        std::string_view entry = std::string_view(*value).substr(start, colon - start);
        std::size_t slash = entry.find('/');
        std::string_view name = entry.substr(0, slash);
        bool outward = slash != std::string_view::npos &&
                       entry.substr(slash + 1).find('w') != std::string_view::npos;
        // An empty name is dropped as well, so doubled or trailing colons disappear.
        if (!name.empty() && (outward || explicit_value(name))) {
            if (!kept.empty())
                kept += ':';
            kept += entry;
        }
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // Added as a later change, which wins over the value that was read, wherever that came from.
    if (kept != *value)
        command.set_env("WSLENV", std::move(kept));
}

IoResult<SpawnedChild> process_spawn_retry_busy(const RunCommand& command)
{
    // These callers have no input to send, so standard input is the null device.
    QUORV_TRY(SpawnSpec spec, run_spawn_spec(command, false));
    return spawn_retrying(spec);
}

ProcessCommand remote_command_from_local(const RunCommand& command, std::string input,
                                         std::optional<std::uint64_t> output_limit)
{
    ProcessCommand remote;
    remote.program = command.program;
    remote.args = command.args;
    remote.standard_input = std::move(input);
    remote.output_limit = output_limit;
    auto listed = [](auto& names, std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // env_value also falls back to this process's environment when the command has no base, and
    // gives nothing when the caller removed the name.
    for (std::string_view name : forwarded_variables) {
        if (std::optional<std::string> value = command.env_value(name))
            remote.env.emplace_back(std::string(name), std::move(*value));
    }
    // The forwarded names were settled above with the caller's changes already counted, so they
    // are skipped here along with the askpass ones.
    for (const EnvChange& change : command.env) {
        if (listed(askpass_variables, change.name) || listed(forwarded_variables, change.name))
            continue;
        // A later change replaces the earlier entry and moves it to the end; a removal only takes
        // back what was collected so far.
        std::erase_if(remote.env, [&](const auto& entry) { return entry.first == change.name; });
        if (change.value)
            remote.env.emplace_back(change.name, *change.value);
    }
    return remote;
}

bool process_was_cancelled(const Failure& failure)
{
    return io_error_kind(failure) == IoErrorKind::Interrupted;
}

bool is_executable_file(const std::string& path)
{
    struct stat status {};
    // stat follows links, so a link to a program counts. The regular-file test is needed because
    // folders usually carry execute permission too.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::optional<std::string> find_program_on_path(std::string_view path_value, std::string_view name)
{
    // A name with a slash would leave the folder it is joined to, so it is never searched for.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = path_value.find(':', start);
        std::string_view dir = path_value.substr(start, colon - start);
        // Skips empty entries, which shells read as the current folder, and relative ones:
        // "bin::/usr/bin/" with "git" tries only "/usr/bin/git".
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate(dir);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += name;
            if (is_executable_file(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos)
            return std::nullopt;
        start = colon + 1;
    }
}

EnvVars own_environment()
{
    EnvVars vars;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // Split at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c"; an
        // entry without one is left out.
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        vars.emplace_back(std::string(text.substr(0, equals)),
                          std::string(text.substr(equals + 1)));
    }
    return vars;
}

} // namespace quorv::backend
