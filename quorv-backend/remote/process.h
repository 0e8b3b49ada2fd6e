#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-backend/remote/process_command.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Processes run on a host by the server program: to completion with their output collected,
// or streamed with credit-based flow control.

namespace quorv::backend {

/// How a remote process ended: with an exit code, or without one (killed by a signal).
struct ExitStatusRecord {
    bool has_code = false;
    std::int32_t code = 0;

    friend bool operator==(const ExitStatusRecord&, const ExitStatusRecord&) = default;
};

/// A question a running process asks through the server (a password, a user name).
struct PromptRequest {
    std::uint32_t id = 0;
    /// What the asking program gave as its hint (the askpass prompt variable), often empty.
    std::string hint;
    std::string prompt;
};

/// Streamed standard output is credited in steps of at least this many consumed bytes.
inline constexpr std::uint64_t output_credit_step = 1 << 20;
/// The most standard-input bytes one frame carries.
inline constexpr std::size_t stdin_frame_max = 1 << 20;

/// The start payload of a process request.
std::string remote_encode_command(const ProcessCommand& command);

struct ProcessRunOutput {
    std::string stdout_bytes;
    std::string stderr_bytes;
    ExitStatusRecord status;
};

/// Asked every 50 ms without a message; true kills the process (once).
using CancelCheck = std::function<bool()>;
/// Gives the answer to a prompt, or none.
using PromptCallback = std::function<std::optional<std::string>(const PromptRequest&)>;

/// A cancel check that turns true once `deadline` has passed.
CancelCheck remote_deadline_passed(std::chrono::steady_clock::time_point deadline);
/// Answers every prompt with nothing.
std::optional<std::string> prompt_answer_none(const PromptRequest& prompt);

/// Runs a process in the host folder of the remote-form path `working_directory` until it
/// ends. Blocks; never call it on the event-loop thread (the lookup refuses). Output over the
/// command's limit kills the process and fails with kind file too large.
IoResult<ProcessRunOutput> remote_run_process(const std::filesystem::path& working_directory,
                                              const ProcessCommand& command,
                                              const CancelCheck& cancel,
                                              const PromptCallback& prompt);

enum class RemoteChildState : std::uint8_t {
    Running,
    Ended,
};

/// The standard input of a streamed process. Closing it (or dropping it) ends the input.
class RemoteChildStdin {
public:
    RemoteChildStdin(std::shared_ptr<RemoteShared> shared, std::uint32_t id)
        : m_shared(std::move(shared))
        , m_id(id)
    {
    }
    RemoteChildStdin(RemoteChildStdin&& other) noexcept;
    RemoteChildStdin& operator=(RemoteChildStdin&&) = delete;
    RemoteChildStdin(const RemoteChildStdin&) = delete;
    RemoteChildStdin& operator=(const RemoteChildStdin&) = delete;
    ~RemoteChildStdin();

private:
    friend IoResult<std::size_t> remote_child_write(RemoteChildStdin& input,
                                                    std::string_view bytes);
    friend void remote_child_close_stdin(RemoteChildStdin& input);

    std::shared_ptr<RemoteShared> m_shared;
    std::uint32_t m_id;
    bool m_closed = false;
};

/// A process on a host whose standard output is read as a stream. Read by one thread at a
/// time. Dropping it while the process runs asks the host to kill it.
class RemoteChild {
public:
    RemoteChild(std::shared_ptr<RemoteShared> shared, std::uint32_t id, ReplyReceiver replies,
                std::optional<std::uint64_t> output_limit);
    RemoteChild(RemoteChild&&) = default;
    RemoteChild& operator=(RemoteChild&&) = delete;
    RemoteChild(const RemoteChild&) = delete;
    RemoteChild& operator=(const RemoteChild&) = delete;
    ~RemoteChild();

    std::uint32_t id() const { return m_id; }
    RemoteChildState state() const { return m_state; }
    /// The exit status once the process has ended.
    std::optional<ExitStatusRecord> exit_status() const;
    /// Standard error received so far, when no sink takes it.
    const std::string& stderr_bytes() const { return m_stderr; }
    /// Receives each standard-error chunk with the running total of output bytes.
    void set_stderr_sink(std::function<void(std::string_view, std::uint64_t)> sink);
    /// Reads wait at most until `deadline` (kind timed out after it); none waits without limit.
    void set_read_deadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    /// A handle to the process's standard input, sharing the connection.
    RemoteChildStdin stdin_handle() const { return RemoteChildStdin(m_shared, m_id); }
    /// The connection the process runs over, for killing it from another thread
    /// (`remote_process_kill` with `id()`).
    const std::shared_ptr<RemoteShared>& connection_shared() const { return m_shared; }

private:
    friend IoResult<std::size_t> remote_child_read(RemoteChild& child, std::span<char> buffer);
    friend void remote_child_kill(RemoteChild& child);

    void credit(std::uint64_t consumed);
    IoResult<void> take_message(ReplyMessage message);

    std::shared_ptr<RemoteShared> m_shared;
    std::uint32_t m_id;
    std::optional<ReplyReceiver> m_replies;
    std::optional<std::uint64_t> m_output_limit;
    std::string m_stdout;
    std::size_t m_stdout_pos = 0;
    std::string m_stderr;
    std::function<void(std::string_view, std::uint64_t)> m_sink;
    RemoteChildState m_state = RemoteChildState::Running;
    ExitStatusRecord m_status;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::uint64_t m_output_total = 0;
    std::uint64_t m_uncredited = 0;
};

/// Starts a streamed process in the host folder of `working_directory`: output flows as it is
/// credited, standard input stays open until closed.
IoResult<RemoteChild> remote_spawn_process(const std::filesystem::path& working_directory,
                                           const ProcessCommand& command);

/// Standard-output bytes into `buffer`: 0 at the end (or for an empty buffer). Output over the
/// limit kills the process and fails with kind file too large.
IoResult<std::size_t> remote_child_read(RemoteChild& child, std::span<char> buffer);

/// Sends at most 1 MiB of `bytes`; returns how many were taken. Kind broken pipe once closed.
IoResult<std::size_t> remote_child_write(RemoteChildStdin& input, std::string_view bytes);
void remote_child_close_stdin(RemoteChildStdin& input);

/// Stops delivery of the process's messages and asks the host to kill it, while it runs.
void remote_child_kill(RemoteChild& child);
/// Asks the host to kill the process of request `id` from a thread of its own.
void remote_process_kill(const std::shared_ptr<RemoteShared>& shared, std::uint32_t id);

/// The server program's own built-in commands: program "quorv:self"; the caller adds the
/// command's name as the first argument.
ProcessCommand process_command_server_self();

/// The program name that stands for the server program itself.
inline constexpr std::string_view server_self_program = "quorv:self";

} // namespace quorv::backend
