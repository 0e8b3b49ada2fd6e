/*
 * Runs child processes for remote requests and relays their pipes, prompts and exit status as
 * reply frames. ProcessHost::start decodes a request, builds the environment, launches the child
 * and gives it a ServerProcess with its own thread; a failure on the way becomes an Error reply.
 * Later frames for the same id change the mutex-guarded State and wake that thread through a pipe.
 * The loop in run takes the state over, polls, sends Partial and Prompt messages and ends with one
 * Final. A finished entry stays in the map until the next start or the destructor joins its
 * thread.
 */
#include "quorv-backend/server/process_host.h"

#include "quorv-backend/fs/path_check.h"
#include "quorv-backend/remote/child.h"
#include "quorv-backend/server/askpass.h"
#include "quorv-backend/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorv::backend {

namespace {

using Clock = std::chrono::steady_clock;

// The most one read takes from an output pipe, and so the most output one Partial message carries.
constexpr std::size_t output_chunk = 64 * 1024;
// After the process has ended, output still open (held by a process it started) is read
// until it has been quiet this long.
constexpr auto drain_quiet = std::chrono::milliseconds(200);

struct StartSpec {
    std::string program;
    std::string working_directory;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string standard_input;
    // Kept in wire order; start treats the second byte, when it is 1, as the request for a
    // streamed process.
    std::uint8_t options[3] = {0, 0, 0};
};

// The fields must be read in exactly the order the client wrote them. The texts are copied out of
// the payload, because the cursor hands out views into it.
IoResult<StartSpec> decode_start(std::string_view payload)
{
    WireCursor cursor(payload);
    StartSpec spec;
    QUORV_TRY(std::string_view program, cursor.bytes());
    QUORV_TRY(std::string_view directory, cursor.bytes());
    spec.program = program;
    spec.working_directory = directory;
    QUORV_TRY(std::uint32_t arg_count, cursor.u32());
    // Nothing is reserved from the count: one larger than the payload can hold fails at the first
    // missing argument.
    for (std::uint32_t i = 0; i < arg_count; ++i) {
        QUORV_TRY(std::string_view arg, cursor.bytes());
        spec.args.emplace_back(arg);
    }
    QUORV_TRY(std::uint32_t env_count, cursor.u32());
    for (std::uint32_t i = 0; i < env_count; ++i) {
        QUORV_TRY(std::string_view name, cursor.bytes());
        QUORV_TRY(std::string_view value, cursor.bytes());
        spec.env.emplace_back(name, value);
    }
    QUORV_TRY(std::string_view input, cursor.bytes());
    spec.standard_input = input;
    for (std::uint8_t& option : spec.options) {
        QUORV_TRY(option, cursor.u8());
    }
    QUORV_TRY_VOID(cursor.finish());
    // The program would be run with every text cut at its first NUL byte.
    QUORV_TRY_VOID(check_no_nul(spec.program));
    QUORV_TRY_VOID(check_no_nul(spec.working_directory));
    QUORV_TRY_VOID(check_no_nul(spec.args, spec.env));
    return spec;
}

// Merges the server's own environment with the overrides; names in `removed` are left out of the
// inherited part only, so an override may still set them.
std::vector<std::string>
build_environment(const std::vector<std::pair<std::string, std::string>>& overrides,
                  const std::vector<std::string_view>& removed)
{
    std::vector<std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool drop = std::find(removed.begin(), removed.end(), name) != removed.end();
        for (const auto& [key, value] : overrides)
            drop = drop || key == name;
        if (!drop)
            merged.emplace_back(text);
    }
    for (const auto& [key, value] : overrides) {
        // Drops what an earlier override of the same name added, so the last one wins: A=1
        // followed by A=2 leaves just A=2. The check for '=' keeps PATH from matching PATHS.
        std::erase_if(merged, [&key](const std::string& entry) {
            return entry.size() > key.size() && entry.compare(0, key.size(), key) == 0 &&
                   entry[key.size()] == '=';
        });
        merged.push_back(key + "=" + value);
    }
    return merged;
}

std::string find_variable(const std::vector<std::string>& env, std::string_view name)
{
    for (const std::string& entry : env) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return {};
}

// Searches the PATH of the environment the child will get, which a request may have changed, not
// that of the server. A name with a slash is returned unchecked; if it is missing, the exec in
// launch reports that.
IoResult<std::string> resolve_program(const std::string& program,
                                      const std::vector<std::string>& env)
{
    if (program.empty())
        return IoError::from_errno(ENOENT);
    if (program.find('/') != std::string::npos)
        return program;
    std::string path = find_variable(env, "PATH");
    if (path.empty())
        path = "/usr/local/bin:/usr/bin:/bin";
    std::string_view rest = path;
    // A file that exists but cannot be executed turns the final error into "permission denied",
    // while the search goes on through the remaining folders.
    int failure = ENOENT;
    while (true) {
        std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            failure = EACCES;
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return IoError::from_errno(failure);
}

// First is the read end, second the write end. Close-on-exec keeps the pipes of one child from
// leaking into another, where a stray write end would hold back the end of input.
IoResult<std::pair<UniqueFd, UniqueFd>> cloexec_pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return IoError::from_errno(errno);
    return std::pair(UniqueFd(ends[0]), UniqueFd(ends[1]));
}

struct Launched {
    pid_t pid = -1;
    UniqueFd stdin_pipe;
    UniqueFd stdout_pipe;
    UniqueFd stderr_pipe;
};

// Forks and executes; the child reports a failed chdir or exec through the status pipe, so
// the request fails with the real reason. Between fork and exec the child only makes
// async-signal-safe calls on memory prepared beforehand.
IoResult<Launched> launch(const std::string& program, std::vector<std::string> argv,
                          std::vector<std::string> env, const std::string& directory)
{
    QUORV_TRY(auto in, cloexec_pipe());
    QUORV_TRY(auto out, cloexec_pipe());
    QUORV_TRY(auto err, cloexec_pipe());
    QUORV_TRY(auto status, cloexec_pipe());
    // Built before the fork, since allocating memory is not async-signal-safe in the child of a
    // threaded process. They point into argv and env, which must stay unchanged until the exec.
    std::vector<char*> arg_pointers = exec_pointers(argv);
    std::vector<char*> env_pointers = exec_pointers(env);
    const char* dir = directory.empty() ? nullptr : directory.c_str();
    pid_t pid = ::fork();
    if (pid < 0)
        return IoError::from_errno(errno);
    if (pid == 0) {
        ::setpgid(0, 0);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(in.first.get(), STDIN_FILENO);
        ::dup2(out.second.get(), STDOUT_FILENO);
        ::dup2(err.second.get(), STDERR_FILENO);
        // This descriptor is close-on-exec: a successful execve closes it and the parent reads end
        // of input, while a failure sends the errno value first.
        int report = status.second.get();
        int failed = 0;
        // The directory changes before the exec, so a relative program path containing a slash is
        // resolved against the new directory.
        if (dir && ::chdir(dir) != 0)
            failed = errno;
        if (failed == 0) {
            ::execve(program.c_str(), arg_pointers.data(), env_pointers.data());
            failed = errno;
        }
        [[maybe_unused]] ssize_t wrote = ::write(report, &failed, sizeof failed);
        ::_exit(127);
    }
    // Also set here: whichever of the two runs first, the group exists before a kill.
    ::setpgid(pid, pid);
    // The parent has to drop its own write end, or the read below would never see the end of input
    // after a successful exec. The other resets matter likewise: a kept output write end would
    // hide that the child closed its output.
    status.second.reset();
    in.first.reset();
    out.second.reset();
    err.second.reset();
    int failed = 0;
    ssize_t got = 0;
    do {
        got = ::read(status.first.get(), &failed, sizeof failed);
    } while (got < 0 && errno == EINTR);
    // A whole errno value means the program never ran. The child is exiting with 127 and is reaped
    // here, as no ServerProcess will do it.
    if (got == static_cast<ssize_t>(sizeof failed)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return IoError::from_errno(failed);
    }
    ::fcntl(in.second.get(), F_SETFL, O_NONBLOCK);
    return Launched{pid, std::move(in.second), std::move(out.first), std::move(err.first)};
}

} // namespace

// One running process: the state the reading thread hands over, and the thread that serves
// the process's pipes, its prompts and its end.
class ServerProcess {
public:
    ServerProcess(std::uint32_t id, bool streamed)
        : m_id(id)
        , m_streamed(streamed)
    {
    }

    // Sets just a flag; the signal is sent by the thread in run, which is also the one that reaps
    // the process.
    void request_kill()
    {
        with_state([](State& state) { state.kill = true; });
    }

    // Called from outside the process's thread, so each case goes through with_state and returns
    // without waiting for the effect. Malformed credit and answer payloads are dropped silently.
    void follow_up(Opcode opcode, std::string payload)
    {
        switch (opcode) {
        case Opcode::KillProcess:
            request_kill();
            return;
        case Opcode::StdinData:
            with_state([&payload](State& state) {
                // Input that arrives after the close is discarded.
                if (!state.stdin_closed)
                    state.stdin_queue.push_back(std::move(payload));
            });
            return;
        case Opcode::CloseStdin:
            with_state([](State& state) { state.stdin_closed = true; });
            return;
        case Opcode::OutputCredit: {
            WireCursor cursor(payload);
            IoResult<std::uint32_t> amount = cursor.u32();
            if (amount.ok())
                with_state([&amount](State& state) { state.credited += *amount; });
            return;
        }
        case Opcode::PromptAnswer: {
            WireCursor cursor(payload);
            IoResult<std::uint32_t> prompt = cursor.u32();
            // Each field is read only if the one before it succeeded, otherwise that failure is
            // passed along. The text field must be there even when the presence byte is 0.
            IoResult<std::uint8_t> present =
                prompt.ok() ? cursor.u8() : IoResult<std::uint8_t>(prompt.failure());
            IoResult<std::string_view> answer =
                present.ok() ? cursor.bytes() : IoResult<std::string_view>(present.failure());
            if (!answer.ok())
                return;
            std::optional<std::string> text;
            // Without a presence byte of 1 the entry holds no text, and the waiting helper is told
            // there is no answer. An empty answer with the byte set still counts as one.
            if (*present == 1)
                text.emplace(*answer);
            with_state([&](State& state) { state.answers.emplace_back(*prompt, std::move(text)); });
            return;
        }
        default:
            return;
        }
    }

    void run(const ProcessHost::Send& send, Launched launched,
             std::optional<AskpassListener> askpass);

    bool done() const { return m_done.load(); }
    std::jthread& thread() { return m_thread; }
    // Must succeed before the first follow_up and before the thread starts, because with_state
    // writes to this pipe and run polls it. Both ends are non-blocking: a full pipe must not stall
    // the caller, and draining it must stop when it is empty.
    IoResult<void> open_wake()
    {
        QUORV_TRY(auto ends, cloexec_pipe());
        ::fcntl(ends.first.get(), F_SETFL, O_NONBLOCK);
        ::fcntl(ends.second.get(), F_SETFL, O_NONBLOCK);
        m_wake_read = std::move(ends.first);
        m_wake_write = std::move(ends.second);
        return {};
    }

private:
    struct State {
        std::deque<std::string> stdin_queue;
        bool stdin_closed = false;
        // A running total of the bytes the client has granted, not the amount left.
        std::uint64_t credited = 0;
        bool kill = false;
        std::vector<std::pair<std::uint32_t, std::optional<std::string>>> answers;
    };

    // Changes the state under the lock and then writes the wake byte, in that order, so that the
    // woken loop finds the change. The result of the write is ignored: if the pipe is full, a
    // wake-up is already waiting.
    template <typename Fn>
    void with_state(Fn fn)
    {
        {
            std::lock_guard lock(m_mutex);
            fn(m_state);
        }
        char byte = 1;
        [[maybe_unused]] ssize_t wrote = ::write(m_wake_write.get(), &byte, 1);
    }

    std::uint32_t m_id;
    bool m_streamed;
    std::mutex m_mutex;
    State m_state;
    UniqueFd m_wake_read;
    UniqueFd m_wake_write;
    // Set as the last step of run; reap_finished reads it from another thread to find out whether
    // a join will be short.
    std::atomic<bool> m_done{false};
    std::jthread m_thread;
};

void ServerProcess::run(const ProcessHost::Send& send, Launched launched,
                        std::optional<AskpassListener> askpass)
{
    pid_t pid = launched.pid;
    // Becomes readable when the child exits, which lets poll wait without a time limit. If there
    // is no valid handle, the loop checks every 20 ms instead.
    UniqueFd pidfd = open_child_handle(pid);
    UniqueFd input = std::move(launched.stdin_pipe);
    UniqueFd outputs[2] = {std::move(launched.stdout_pipe), std::move(launched.stderr_pipe)};
    std::deque<std::string> pending_input;
    std::size_t input_offset = 0;
    bool input_closing = false;
    bool killed = false;
    // Counts output bytes over the whole life of the process, to be compared with the equally
    // cumulative credit.
    std::uint64_t sent = 0;
    std::uint64_t credited = 0;
    std::optional<int> status;
    Clock::time_point quiet_since{};
    bool was_allowed = true;
    std::unordered_map<std::uint32_t, UniqueFd> prompts;
    std::uint32_t next_prompt = 0;
    std::string chunk(output_chunk, '\0');

    for (;;) {
        // Queues are swapped out so the lock is held briefly and nothing is handled twice. The
        // flags and the credit total are copied, because they stay valid for later passes.
        State taken;
        {
            std::lock_guard lock(m_mutex);
            taken.stdin_queue.swap(m_state.stdin_queue);
            taken.stdin_closed = m_state.stdin_closed;
            taken.kill = m_state.kill;
            taken.answers.swap(m_state.answers);
            credited = m_state.credited;
        }
        if (taken.kill && !killed) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killed = true;
        }
        for (auto& [prompt, answer] : taken.answers) {
            // An answer to an unknown or already answered prompt is ignored. Erasing the entry
            // closes the helper's connection.
            auto found = prompts.find(prompt);
            if (found != prompts.end()) {
                askpass_reply(found->second.get(), answer);
                prompts.erase(found);
            }
        }
        for (std::string& piece : taken.stdin_queue)
            pending_input.push_back(std::move(piece));
        input_closing = input_closing || taken.stdin_closed;
        // The pipe is closed only after the queued input has been written, so a close request
        // right behind the data does not cut it off.
        if (input_closing && pending_input.empty())
            input.reset();
        if (!status) {
            int raw = 0;
            if (::waitpid(pid, &raw, WNOHANG) == pid) {
                status = raw;
                quiet_since = Clock::now();
                // An exited child's handle stays readable, so keeping it in the poll set would
                // make the loop spin.
                pidfd.reset();
            }
        }
        // Output may flow while the uncredited bytes stay below the window. The min keeps the
        // unsigned difference from wrapping: with 300 sent and 500 credited it gives 0, not a huge
        // number. This is decided once per pass, so a pass starting just under the window may
        // still read a chunk from both pipes.
        bool allowed = !m_streamed || sent - std::min(sent, credited) < server_output_window;
        // Output held back for credit is not "quiet": its time starts once it may flow again.
        if (status && allowed && !was_allowed)
            quiet_since = Clock::now();
        was_allowed = allowed;
        if (status && !outputs[0].valid() && !outputs[1].valid())
            break;
        // A killed process's output is not waited for: whatever still holds it open (and may
        // keep writing) must not delay the end, nor the server's exit that killed it.
        if (status && killed)
            break;
        // Each piece of late output restarts the 200 ms. If a leftover process writes 150 ms after
        // the exit and then falls silent, the loop ends about 350 ms after the exit.
        if (status && allowed && Clock::now() - quiet_since >= drain_quiet)
            break;

        // The wake pipe is always entry 0. The others are added only when needed, and their slots
        // stay -1 when left out, so the code after poll must check the slot before indexing.
        std::vector<pollfd> fds;
        fds.push_back({m_wake_read.get(), POLLIN, 0});
        int output_slot[2] = {-1, -1};
        for (int stream = 0; stream < 2; ++stream) {
            // Output without credit is left in its pipe; once that is full the process blocks on
            // writing, which is how the limit reaches it.
            if (allowed && outputs[stream].valid()) {
                output_slot[stream] = static_cast<int>(fds.size());
                fds.push_back({outputs[stream].get(), POLLIN, 0});
            }
        }
        int input_slot = -1;
        // An idle pipe is nearly always writable, so polling it with nothing to write would wake
        // the loop endlessly.
        if (input.valid() && !pending_input.empty()) {
            input_slot = static_cast<int>(fds.size());
            fds.push_back({input.get(), POLLOUT, 0});
        }
        int askpass_slot = -1;
        if (askpass) {
            askpass_slot = static_cast<int>(fds.size());
            fds.push_back({askpass->fd(), POLLIN, 0});
        }
        if (pidfd.valid())
            fds.push_back({pidfd.get(), POLLIN, 0});
        int timeout = -1;
        if (status && allowed) {
            // With 120 ms of quiet behind it, the wait is 80 ms. A remainder of 0.6 ms is rounded
            // up to 1, and the lower bound of 1 also covers a deadline that has just passed, since
            // a negative timeout would wait forever.
            auto left = drain_quiet - (Clock::now() - quiet_since);
            timeout = static_cast<int>(
                std::max<long>(1, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        } else if (!status && !pidfd.valid()) {
            timeout = 20;
        }
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        // Many wake bytes may have piled up; they are all removed at once, because the next pass
        // takes over the whole state anyway.
        if (fds[0].revents != 0) {
            char drain[256];
            while (::read(m_wake_read.get(), drain, sizeof drain) > 0) {
            }
        }
        for (int stream = 0; stream < 2; ++stream) {
            if (output_slot[stream] < 0 ||
                fds[static_cast<std::size_t>(output_slot[stream])].revents == 0)
                continue;
            ssize_t got = ::read(outputs[stream].get(), chunk.data(), chunk.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // Zero means that no process holds the write end any more. A read error is treated the
            // same way and ends this stream alone.
            if (got <= 0) {
                outputs[stream].reset();
                continue;
            }
            WireWriter message;
            // Stream 1 is standard output, 2 is standard error.
            message.u8(static_cast<std::uint8_t>(stream + 1))
                .bytes(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            send(ReplyKind::Partial, m_id, message.data());
            // Counts the output itself, without the 5 bytes of stream number and length in front
            // of it; the credit has to be counted the same way.
            sent += static_cast<std::uint64_t>(got);
            if (status)
                quiet_since = Clock::now();
        }
        if (input_slot >= 0 && fds[static_cast<std::size_t>(input_slot)].revents != 0) {
            while (!pending_input.empty()) {
                std::string_view piece = pending_input.front();
                // Skips what earlier writes took. If a 100,000-byte piece is accepted up to
                // 65,536, the offset keeps that figure and the next write offers the remaining
                // 34,464.
                piece.remove_prefix(input_offset);
                ssize_t wrote = ::write(input.get(), piece.data(), piece.size());
                if (wrote < 0 && errno == EINTR)
                    continue;
                // The pipe is full: the piece and its offset stay as they are until poll reports
                // room again.
                if (wrote < 0 && errno == EAGAIN)
                    break;
                if (wrote < 0) {
                    // The process closed its input; what is left has no reader.
                    pending_input.clear();
                    input_offset = 0;
                    input.reset();
                    break;
                }
                input_offset += static_cast<std::size_t>(wrote);
                if (input_offset == pending_input.front().size()) {
                    pending_input.pop_front();
                    input_offset = 0;
                }
            }
        }
        if (askpass_slot >= 0 && fds[static_cast<std::size_t>(askpass_slot)].revents != 0) {
            if (std::optional<AskpassQuestion> question = askpass_accept(askpass->fd())) {
                // Numbers start at 0 for each process, so a prompt is identified by the request id
                // together with this number.
                std::uint32_t prompt = next_prompt++;
                WireWriter message;
                message.u32(prompt).bytes(question->hint).bytes(question->prompt);
                // Sending before the connection is stored is harmless: answers are looked up by
                // this same thread, on a later pass at the earliest.
                send(ReplyKind::Prompt, m_id, message.data());
                prompts.emplace(prompt, std::move(question->connection));
            }
        }
    }
    // Output still held open by processes the child started is not waited for.
    if (!status) {
        // Only a failed poll leaves the loop without a status, so this wait blocks until the child
        // ends.
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        status = raw;
    }
    WireWriter exit;
    // An exit with code 3 is sent as 1 and 3; an end by a signal is sent as 0 and 0, without the
    // signal number.
    bool exited = WIFEXITED(*status);
    exit.u8(exited ? 1 : 0).i32(exited ? WEXITSTATUS(*status) : 0);
    send(ReplyKind::Final, m_id, exit.data());
    // Comes after the Final message, so a process that counts as finished has nothing left to
    // send.
    m_done.store(true);
}

ProcessHost::ProcessHost(Send send, std::string self_program)
    : m_send(std::move(send))
    , m_self_program(std::move(self_program))
{
}

ProcessHost::~ProcessHost()
{
    // The map is emptied under the lock, but the joins run without it. The threads borrow this
    // host's send function, so they must have ended before its members are destroyed.
    std::unordered_map<std::uint32_t, std::shared_ptr<ServerProcess>> taken;
    {
        std::lock_guard lock(m_mutex);
        taken.swap(m_processes);
    }
    // Every process is told to end before the first join, so they shut down side by side and not
    // one after another.
    for (auto& [id, process] : taken)
        process->request_kill();
    for (auto& [id, process] : taken) {
        if (process->thread().joinable())
            process->thread().join();
    }
}

// Collects the finished processes under the lock and joins them outside it. The extra shared
// pointers keep them alive after they leave the map.
void ProcessHost::reap_finished()
{
    std::vector<std::shared_ptr<ServerProcess>> finished;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_processes, [&finished](auto& entry) {
            if (!entry.second->done())
                return false;
            finished.push_back(entry.second);
            return true;
        });
    }
    for (auto& process : finished) {
        if (process->thread().joinable())
            process->thread().join();
    }
}

void ProcessHost::start(std::uint32_t id, std::string_view payload)
{
    // Comes before the id check, so the id of a process that has finished can be used again.
    reap_finished();
    IoResult<void> started = [&]() -> IoResult<void> {
        {
            // The running process keeps its id: its follow-ups and its messages could not be
            // told apart from those of a second one.
            std::lock_guard lock(m_mutex);
            if (m_processes.contains(id))
                return IoError(IoErrorKind::InvalidInput, "the request id is in use");
        }
        QUORV_TRY(StartSpec spec, decode_start(payload));
        bool streamed = spec.options[1] == 1;
        // The server's own commands run from its own executable, wherever that lies, and so need
        // no PATH search.
        bool self = spec.program == "quorv:self";
        std::string program = self ? m_self_program : spec.program;
        std::optional<AskpassListener> askpass;
        std::vector<std::pair<std::string, std::string>> overrides;
        // Streamed processes cannot be asked anything, and the server's own commands must
        // not take themselves for a prompt helper.
        if (!streamed && !self) {
            if (std::optional<AskpassListener> opened = AskpassListener::open()) {
                askpass.emplace(std::move(*opened));
                overrides = {{"SSH_ASKPASS", m_self_program},
                             {"GIT_ASKPASS", m_self_program},
                             {"SSH_ASKPASS_REQUIRE", "prefer"},
                             {std::string(askpass_socket_variable), askpass->socket_path()}};
            }
        }
        // The request's variables follow the askpass ones, so a client that sets SSH_ASKPASS
        // itself keeps its value.
        for (auto& pair : spec.env)
            overrides.push_back(std::move(pair));
        // Without a relay, an inherited socket variable is removed; otherwise the server program
        // started as a child would see it in main and act as a prompt helper.
        std::vector<std::string> env =
            build_environment(overrides, {askpass ? std::string_view() : askpass_socket_variable});
        QUORV_TRY(std::string resolved, resolve_program(program, env));
        std::vector<std::string> argv{self ? std::string("quorv-server") : spec.program};
        for (std::string& arg : spec.args)
            argv.push_back(std::move(arg));
        auto process = std::make_shared<ServerProcess>(id, streamed);
        QUORV_TRY_VOID(process->open_wake());
        QUORV_TRY(Launched launched,
                  launch(resolved, std::move(argv), std::move(env), spec.working_directory));
        // These calls only queue the input, as no thread is running yet. The data must come before
        // the close, since input after a close is dropped.
        if (!spec.standard_input.empty())
            process->follow_up(Opcode::StdinData, std::move(spec.standard_input));
        // A process that is not streamed gets just the input from the request and then sees the
        // end of its input.
        if (!streamed)
            process->follow_up(Opcode::CloseStdin, {});
        {
            // Registered before the thread starts, which is why the failure path below has to
            // erase the entry again.
            std::lock_guard lock(m_mutex);
            m_processes[id] = process;
        }
        // Held through a shared pointer so that the catch block can still reach the pid when
        // creating the thread has failed.
        auto shared_launch = std::make_shared<Launched>(std::move(launched));
        auto shared_askpass = std::make_shared<std::optional<AskpassListener>>(std::move(askpass));
        try {
            // The thread borrows the process: only this host owns it, and it joins the thread
            // before dropping it, so the last owner never lets go on the process's own thread
            // (whose destructor would then join itself).
            ServerProcess* running = process.get();
            process->thread() = std::jthread([running, shared_launch, shared_askpass, this] {
                running->run(m_send, std::move(*shared_launch), std::move(*shared_askpass));
            });
        } catch (const std::system_error&) {
            // Without a thread nobody could serve the process: it is ended at once.
            ::kill(-shared_launch->pid, SIGKILL);
            ::kill(shared_launch->pid, SIGKILL);
            while (::waitpid(shared_launch->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            std::lock_guard lock(m_mutex);
            m_processes.erase(id);
            return IoError(IoErrorKind::OutOfMemory, "cannot start a thread for the process");
        }
        return {};
    }();
    // A failed start is answered with this one Error frame; after a successful start the replies
    // come from run.
    if (!started.ok())
        m_send(ReplyKind::Error, id,
               encode_error_payload(IoError::from_failure(started.failure())));
}

// A follow-up may cross with the end of its process, so an unknown id is ignored. The copied
// pointer lets the work continue without the host's lock.
void ProcessHost::follow_up(Opcode opcode, std::uint32_t id, std::string payload)
{
    std::shared_ptr<ServerProcess> process;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_processes.find(id);
        if (found == m_processes.end())
            return;
        process = found->second;
    }
    process->follow_up(opcode, std::move(payload));
}

} // namespace quorv::backend
