/*
 * Runs programs on a remote host over a shared connection, either to completion with collected
 * output or as a child whose output is streamed. Both ways begin in start_process, which sends the
 * encoded command and yields a request id and a receiver for its replies. remote_run_process
 * handles the replies in its own loop, while remote_child_read takes them one by one through
 * take_message whenever its buffer is empty and credits the host for what was consumed. Kill,
 * input, credit and prompt answers travel as frames under that same id.
 */
#include "quorv-backend/remote/process.h"

#include "quorv-backend/remote/wire.h"
#include "quorv-backend/target.h"
#include "quorv-core/thread.h"

namespace quorv::backend {

namespace {

using Clock = std::chrono::steady_clock;

// Holds the connection next to the request so that the RemoteShared reference used by
// remote_run_process stays valid through its loop.
struct Started {
    std::shared_ptr<RemoteConnection> connection;
    SentRequest request;
};

// Takes the command by value because its working directory is replaced with the path as the host
// knows it. A directory that does not split into target and host path is refused before anything
// is sent.
IoResult<Started> start_process(const std::filesystem::path& working_directory,
                                ProcessCommand command)
{
    std::optional<RemoteSplit> split = remote_path_split(working_directory);
    if (!split)
        return IoError(IoErrorKind::InvalidInput);
    command.working_directory = split->host_path;
    QUORV_TRY(std::shared_ptr<RemoteConnection> connection, remote_conn_lookup(split->target));
    QUORV_TRY(SentRequest request, remote_send_request(connection->shared(), Opcode::StartProcess,
                                                       remote_encode_command(command)));
    return Started{std::move(connection), std::move(request)};
}

// The bytes are a view into the message payload, so they must be copied or used up before that
// message goes away.
struct OutputChunk {
    std::uint8_t stream = 0;
    std::string_view bytes;
};

IoResult<OutputChunk> decode_output(std::string_view payload)
{
    WireCursor cursor(payload);
    QUORV_TRY(std::uint8_t stream, cursor.u8());
    QUORV_TRY(std::string_view bytes, cursor.bytes());
    QUORV_TRY_VOID(cursor.finish());
    // With this check callers can treat any stream other than 1 as standard error.
    if (stream != 1 && stream != 2)
        return IoError(IoErrorKind::InvalidData, "unknown output stream");
    return OutputChunk{stream, bytes};
}

IoResult<ExitStatusRecord> decode_exit(std::string_view payload)
{
    WireCursor cursor(payload);
    // The code follows even when the flag is 0, so both fields are read in either case.
    QUORV_TRY(std::uint8_t has_code, cursor.u8());
    QUORV_TRY(std::int32_t code, cursor.i32());
    QUORV_TRY_VOID(cursor.finish());
    return ExitStatusRecord{has_code != 0, code};
}

IoResult<PromptRequest> decode_prompt(std::string_view payload)
{
    WireCursor cursor(payload);
    QUORV_TRY(std::uint32_t id, cursor.u32());
    QUORV_TRY(std::string_view hint, cursor.bytes());
    QUORV_TRY(std::string_view prompt, cursor.bytes());
    QUORV_TRY_VOID(cursor.finish());
    // Copies hint and prompt out of the payload, so the callback gets strings that do not depend
    // on the message.
    return PromptRequest{id, std::string(hint), std::string(prompt)};
}

IoResult<void> send_kill(RemoteShared& shared, std::uint32_t id)
{
    return frame_write(shared, static_cast<std::uint8_t>(Opcode::KillProcess), id, {});
}

IoResult<void> answer_prompt(RemoteShared& shared, std::uint32_t request,
                             const PromptRequest& prompt, const PromptCallback& callback)
{
    // A missing callback counts as no answer. A frame goes out regardless, and its flag tells a
    // refusal from an empty answer, since both carry zero bytes of text.
    std::optional<std::string> answer = callback ? callback(prompt) : std::nullopt;
    WireWriter out;
    out.u32(prompt.id).flag(answer.has_value()).bytes(answer ? *answer : std::string_view());
    return frame_write(shared, static_cast<std::uint8_t>(Opcode::PromptAnswer), request,
                       out.data());
}

} // namespace

// The order of the writes is the wire layout. Arguments and environment are preceded by their
// counts, but the options are bare bytes at the end, so changing how many there are changes the
// format for the receiver as well.
std::string remote_encode_command(const ProcessCommand& command)
{
    WireWriter out;
    out.bytes(command.program).bytes(command.working_directory);
    out.u32(static_cast<std::uint32_t>(command.args.size()));
    for (const std::string& arg : command.args)
        out.bytes(arg);
    out.u32(static_cast<std::uint32_t>(command.env.size()));
    for (const auto& [name, value] : command.env)
        out.bytes(name).bytes(value);
    out.bytes(command.standard_input);
    for (std::uint8_t option : command.options)
        out.u8(option);
    return out.take();
}

// Uses the steady clock, so adjusting the wall clock does not move the deadline.
// remote_run_process polls such a check between replies.
CancelCheck remote_deadline_passed(std::chrono::steady_clock::time_point deadline)
{
    return [deadline] {
        return Clock::now() >= deadline;
    };
}

std::optional<std::string> prompt_answer_none(const PromptRequest&)
{
    return std::nullopt;
}

IoResult<ProcessRunOutput> remote_run_process(const std::filesystem::path& working_directory,
                                              const ProcessCommand& command,
                                              const CancelCheck& cancel,
                                              const PromptCallback& prompt)
{
    QUORV_TRY(Started started, start_process(working_directory, command));
    RemoteShared& shared = started.connection->shared();
    std::uint32_t id = started.request.id;
    ProcessRunOutput output;
    bool kill_sent = false;
    for (;;) {
        ReplyMessage message;
        // The short wait exists for the cancel check, which runs whenever 50 ms pass without a
        // reply.
        switch (started.request.replies.receive_for(std::chrono::milliseconds(50), message)) {
        case ReplyReceiver::Wait::Closed:
            return remote_conn_error(0);
        case ReplyReceiver::Wait::TimedOut:
            // At most one kill is sent after a cancel. The loop then goes on, because the run
            // still ends with a reply from the host or a closed receiver.
            if (!kill_sent && cancel && cancel()) {
                QUORV_TRY_VOID(send_kill(shared, id));
                kill_sent = true;
            }
            // Goes back to waiting, whereas the break below leaves only this switch and moves on
            // to the message.
            continue;
        case ReplyReceiver::Wait::Message:
            break;
        }
        switch (static_cast<ReplyKind>(message.kind)) {
        case ReplyKind::Partial: {
            QUORV_TRY(OutputChunk chunk, decode_output(message.payload));
            (chunk.stream == 1 ? output.stdout_bytes : output.stderr_bytes).append(chunk.bytes);
            // Both streams count together and reaching the limit exactly is allowed: with a limit
            // of 100, 60 bytes of output and 40 of errors pass, and one more byte fails.
            std::uint64_t total = output.stdout_bytes.size() + output.stderr_bytes.size();
            if (command.output_limit && total > *command.output_limit) {
                // The result is dropped because the size error is returned whether or not the kill
                // gets out.
                [[maybe_unused]] IoResult<void> killed = send_kill(shared, id);
                remote_forget_request(shared, id);
                return IoError(IoErrorKind::FileTooLarge);
            }
            break;
        }
        case ReplyKind::Prompt: {
            QUORV_TRY(PromptRequest request, decode_prompt(message.payload));
            QUORV_TRY_VOID(answer_prompt(shared, id, request, prompt));
            break;
        }
        case ReplyKind::Final: {
            QUORV_TRY(output.status, decode_exit(message.payload));
            return output;
        }
        case ReplyKind::Error:
            return remote_decode_error(message.payload);
        default:
            return unknown_reply();
        }
    }
}

IoResult<RemoteChild> remote_spawn_process(const std::filesystem::path& working_directory,
                                           const ProcessCommand& command)
{
    // Works on a copy because two options are overwritten for streaming, and the caller's command
    // must stay as it was.
    ProcessCommand streamed = command;
    streamed.options[0] = 0;
    streamed.options[1] = 1;
    QUORV_TRY(Started started, start_process(working_directory, std::move(streamed)));
    return RemoteChild(started.connection->shared_ptr(), started.request.id,
                       std::move(started.request.replies), command.output_limit);
}

RemoteChild::RemoteChild(std::shared_ptr<RemoteShared> shared, std::uint32_t id,
                         ReplyReceiver replies, std::optional<std::uint64_t> output_limit)
    : m_shared(std::move(shared))
    , m_id(id)
    , m_replies(std::move(replies))
    , m_output_limit(output_limit)
{
}

// Dropping a child that still runs kills it. For one that has ended, remote_child_kill returns at
// once and sends nothing.
RemoteChild::~RemoteChild()
{
    if (m_shared)
        remote_child_kill(*this);
}

// The state changes only when a reply is taken or the child is killed here, so a process that has
// exited on the host still counts as running until remote_child_read reaches its final reply.
std::optional<ExitStatusRecord> RemoteChild::exit_status() const
{
    if (m_state == RemoteChildState::Running)
        return std::nullopt;
    return m_status;
}

// The sink is called from within remote_child_read, on the reader's thread. Its bytes are valid
// only during the call, and the number is the running total of both streams.
void RemoteChild::set_stderr_sink(std::function<void(std::string_view, std::uint64_t)> sink)
{
    m_sink = std::move(sink);
}

// Limits waiting only: output that is already buffered is returned even after the deadline, and
// without a deadline a read waits as long as it takes.
void RemoteChild::set_read_deadline(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    m_deadline = deadline;
}

// Standard error is taken as soon as it arrives, so it counts as consumed at once: the host
// holds back both streams while too much is uncredited.
void RemoteChild::credit(std::uint64_t consumed)
{
    // Small amounts are summed until they reach output_credit_step, which saves a frame per read.
    // Once the child has ended no credit is sent.
    m_uncredited += consumed;
    if (m_uncredited < output_credit_step || m_state != RemoteChildState::Running)
        return;
    WireWriter out;
    out.u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(m_uncredited, UINT32_MAX)));
    // A failed write leaves the sum in place, so the next call tries again with it included.
    if (frame_write(*m_shared, static_cast<std::uint8_t>(Opcode::OutputCredit), m_id, out.data())
            .ok())
        m_uncredited = 0;
}

// Applies one reply to the child's state. Standard output is only stored here and credited by
// remote_child_read as it is copied out, so a slow reader slows the host down.
IoResult<void> RemoteChild::take_message(ReplyMessage message)
{
    switch (static_cast<ReplyKind>(message.kind)) {
    case ReplyKind::Final: {
        QUORV_TRY(m_status, decode_exit(message.payload));
        m_state = RemoteChildState::Ended;
        return {};
    }
    case ReplyKind::Partial: {
        QUORV_TRY(OutputChunk chunk, decode_output(message.payload));
        m_output_total += chunk.bytes.size();
        // The total covers both streams since the start, including output that was read long ago.
        if (m_output_limit && m_output_total > *m_output_limit) {
            // The host would go on producing output that nobody takes.
            remote_child_kill(*this);
            return IoError(IoErrorKind::FileTooLarge);
        }
        if (chunk.stream == 1) {
            m_stdout.append(chunk.bytes);
            return {};
        }
        if (m_sink)
            m_sink(chunk.bytes, m_output_total);
        else
            m_stderr.append(chunk.bytes);
        credit(chunk.bytes.size());
        return {};
    }
    case ReplyKind::Error: {
        IoError error = remote_decode_error(message.payload);
        // An interrupted process counts as an ordinary end without a code, the same state a local
        // kill leaves behind; other errors go to the reader.
        if (error.kind() != IoErrorKind::Interrupted)
            return error;
        m_status = ExitStatusRecord{};
        m_state = RemoteChildState::Ended;
        return {};
    }
    default:
        return unknown_reply();
    }
}

IoResult<std::size_t> remote_child_read(RemoteChild& child, std::span<char> buffer)
{
    for (;;) {
        // Stored output comes first, even if the child has ended or been killed since, so bytes
        // already received are not lost.
        if (child.m_stdout_pos < child.m_stdout.size()) {
            // Advancing a position avoids shifting the rest on each read: ten stored bytes and a
            // buffer of four give reads of 4, 4 and 2, after which the store is cleared.
            std::size_t take = std::min(buffer.size(), child.m_stdout.size() - child.m_stdout_pos);
            std::copy_n(child.m_stdout.data() + child.m_stdout_pos, take, buffer.data());
            child.m_stdout_pos += take;
            if (child.m_stdout_pos == child.m_stdout.size()) {
                child.m_stdout.clear();
                child.m_stdout_pos = 0;
            }
            child.credit(take);
            return take;
        }
        // Zero marks the end of the output, but an empty buffer gets it too, without waiting for a
        // message.
        if (buffer.empty() || child.m_state != RemoteChildState::Running || !child.m_replies)
            return 0;
        ReplyMessage message;
        if (child.m_deadline) {
            auto now = Clock::now();
            // Rounds up, so 0.4 ms left waits 1 ms instead of timing out early. A deadline already
            // passed still allows one attempt with no wait.
            auto wait = now >= *child.m_deadline
                            ? std::chrono::milliseconds(0)
                            : std::chrono::ceil<std::chrono::milliseconds>(*child.m_deadline - now);
            switch (child.m_replies->receive_for(wait, message)) {
            case ReplyReceiver::Wait::TimedOut:
                return IoError(IoErrorKind::TimedOut);
            case ReplyReceiver::Wait::Closed:
                return remote_conn_error(0);
            case ReplyReceiver::Wait::Message:
                break;
            }
        } else {
            std::optional<ReplyMessage> next = child.m_replies->receive();
            if (!next)
                return remote_conn_error(0);
            message = std::move(*next);
        }
        // The message may have brought only standard error or the exit, so the loop checks the
        // store and the state again before it waits.
        QUORV_TRY_VOID(child.take_message(std::move(message)));
    }
}

// Marks the source as closed, so its destructor does not close the input that now belongs to the
// new object.
RemoteChildStdin::RemoteChildStdin(RemoteChildStdin&& other) noexcept
    : m_shared(std::move(other.m_shared))
    , m_id(other.m_id)
    , m_closed(std::exchange(other.m_closed, true))
{
}

RemoteChildStdin::~RemoteChildStdin()
{
    if (m_shared)
        remote_child_close_stdin(*this);
}

IoResult<std::size_t> remote_child_write(RemoteChildStdin& input, std::string_view bytes)
{
    if (input.m_closed || !input.m_shared)
        return IoError(IoErrorKind::BrokenPipe);
    // One call sends one frame of at most stdin_frame_max bytes. The returned count can be smaller
    // than the input, and the caller must send the rest itself.
    std::string_view piece = bytes.substr(0, stdin_frame_max);
    QUORV_TRY_VOID(frame_write(*input.m_shared, static_cast<std::uint8_t>(Opcode::StdinData),
                               input.m_id, piece));
    return piece.size();
}

void remote_child_close_stdin(RemoteChildStdin& input)
{
    if (input.m_closed || !input.m_shared)
        return;
    // Set before the write, so neither a second call nor the destructor sends another close, even
    // if this one fails.
    input.m_closed = true;
    [[maybe_unused]] IoResult<void> written =
        frame_write(*input.m_shared, static_cast<std::uint8_t>(Opcode::CloseStdin), input.m_id, {});
}

void remote_child_kill(RemoteChild& child)
{
    // Makes repeated calls harmless, including the one from the destructor after an explicit kill.
    if (child.m_state != RemoteChildState::Running || !child.m_shared)
        return;
    remote_forget_request(*child.m_shared, child.m_id);
    remote_process_kill(child.m_shared, child.m_id);
    // No message reaches the child any more; it reads as ended without a code.
    child.m_state = RemoteChildState::Ended;
    child.m_status = ExitStatusRecord{};
}

// Returns before the frame is written. The background task holds its own reference to the shared
// state, which may therefore outlive the child that asked.
void remote_process_kill(const std::shared_ptr<RemoteShared>& shared, std::uint32_t id)
{
    if (shared->is_lost())
        return;
    // A full pipe must not hold up the caller.
    remote_start_background_close(
        [shared, id]() { [[maybe_unused]] IoResult<void> written = send_kill(*shared, id); });
}

// Sets the program alone; start_process fills in the working directory when the command is run.
ProcessCommand process_command_server_self()
{
    ProcessCommand command;
    command.program = std::string(server_self_program);
    return command;
}

} // namespace quorv::backend
