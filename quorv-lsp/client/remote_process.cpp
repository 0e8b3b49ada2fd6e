/*
 * Runs a language server on a remote host and exposes it through the same process and stream
 * interfaces the client uses for any server. One remote child is split into four objects: input
 * writes its stdin, output owns the child and reads it, error drains a buffer, and the process
 * object answers poll, wait and kill. They meet in two shared records, one for the end of the
 * process and one for standard error bytes. Both are filled from the output side, so someone has
 * to keep reading the output, or destroy it, before a wait can return or the error stream can end.
 */
#include "quorv-backend/remote/process.h"
#include "quorv-lsp/client/process.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quorv::lsp {
namespace {

/// How a remote process ended, learnt by the thread that reads its output and waited for by
/// the watch thread.
struct RemoteEnd {
    // Guards the three fields below; the process object reads them from other threads than the one
    // that sets them.
    std::mutex mutex;
    std::condition_variable changed;
    // Goes from false to true once; status and failure carry meaning only after that.
    bool ended = false;
    std::optional<backend::ExitStatusRecord> status;
    // Empty means the output ended without a read failure, and the status is then what counts.
    std::string failure;
};

/// Standard error arrives with the output, on the reading thread; the stderr thread takes it
/// from here.
struct RemoteErrorBytes {
    std::mutex mutex;
    std::condition_variable changed;
    // Bytes not yet handed out, oldest first; each read erases what it took from the front.
    std::string bytes;
    // Tells an empty buffer that may still fill from one that marks the end of the stream.
    bool closed = false;
};

// Only a known code of 0 counts as success: code 0 gives true with "exit status: 0", code 2 gives
// false with "exit status: 2". A missing record and a record without a code are both failures.
LspExitStatus status_of(const std::optional<backend::ExitStatusRecord>& record)
{
    if (!record)
        return {false, "exit status: unknown"};
    if (!record->has_code)
        return {false, "signal: unknown"};
    return {record->code == 0, "exit status: " + std::to_string(record->code)};
}

// Reading this stream is what drives the other objects: it brings in standard error through the
// sink and records how the process ended.
class RemoteOutput final : public LspReadStream {
public:
    RemoteOutput(backend::RemoteChild child, std::shared_ptr<RemoteEnd> end,
                 std::shared_ptr<RemoteErrorBytes> error)
        : m_child(std::move(child))
        , m_end(std::move(end))
        , m_error(std::move(error))
    {
        // The sink holds the shared buffer and not this stream, so it depends on nothing but the
        // buffer's own lifetime. The lock is released before the notification, so a woken reader
        // doesn't run straight into a held mutex.
        m_child.set_stderr_sink([error = m_error](std::string_view bytes, std::uint64_t) {
            {
                std::lock_guard lock(error->mutex);
                error->bytes.append(bytes);
            }
            error->changed.notify_all();
        });
    }
    // Dropping the stream before its end still releases whoever waits for the process or for
    // standard error. After an earlier end this changes nothing in the record.
    ~RemoteOutput() override { finish(std::nullopt); }
    RemoteOutput(const RemoteOutput&) = delete;
    RemoteOutput& operator=(const RemoteOutput&) = delete;

    Result<std::size_t> read(std::span<char> buffer) override
    {
        Result<std::size_t> got = backend::remote_child_read(m_child, buffer);
        if (!got) {
            // The failure is recorded before it is returned, so waiters see the same text as the
            // caller of this read.
            finish(backend::IoError::from_failure(got.failure()).describe());
            return Failure::text(backend::IoError::from_failure(got.failure()).describe());
        }
        // Zero bytes is the end of the output, taken as the end of the process.
        if (got.value() == 0)
            finish(std::nullopt);
        return got.value();
    }

private:
    // May run several times, for instance on a failed read and again from the destructor; the
    // first call wins, so the later empty failure can't overwrite the real one. The two mutexes
    // are held one after the other and never together, which leaves no lock order to respect.
    void finish(std::optional<std::string> failure)
    {
        {
            std::lock_guard lock(m_end->mutex);
            if (!m_end->ended) {
                m_end->ended = true;
                m_end->status = m_child.exit_status();
                m_end->failure = failure.value_or(std::string());
            }
        }
        m_end->changed.notify_all();
        {
            std::lock_guard lock(m_error->mutex);
            m_error->closed = true;
        }
        m_error->changed.notify_all();
    }

    backend::RemoteChild m_child;
    std::shared_ptr<RemoteEnd> m_end;
    std::shared_ptr<RemoteErrorBytes> m_error;
};

class RemoteError final : public LspReadStream {
public:
    explicit RemoteError(std::shared_ptr<RemoteErrorBytes> error)
        : m_error(std::move(error))
    {
    }

    Result<std::size_t> read(std::span<char> buffer) override
    {
        std::unique_lock lock(m_error->mutex);
        // Waiting bytes satisfy the condition even after closing, so what arrived before the end
        // is still delivered.
        m_error->changed.wait(lock, [&] { return !m_error->bytes.empty() || m_error->closed; });
        // With 10 bytes waiting and a buffer of 4, successive reads return 4, 4 and 2; the next
        // returns 0 if the stream is closed, and blocks otherwise.
        std::size_t take = std::min(buffer.size(), m_error->bytes.size());
        std::copy_n(m_error->bytes.data(), take, buffer.data());
        m_error->bytes.erase(0, take);
        return take;
    }

private:
    std::shared_ptr<RemoteErrorBytes> m_error;
};

class RemoteInput final : public LspWriteStream {
public:
    explicit RemoteInput(backend::RemoteChildStdin input)
        : m_input(std::move(input))
    {
    }

    Result<void> write(std::string_view head, std::string_view body) override
    {
        // A write may accept only part of what it is given: if 5 of 20 bytes go through, the loop
        // continues with the other 15. The body starts only once the whole head is accepted.
        for (std::string_view part : {head, body}) {
            while (!part.empty()) {
                Result<std::size_t> wrote = backend::remote_child_write(m_input, part);
                if (!wrote)
                    return Failure::text(
                        backend::IoError::from_failure(wrote.failure()).describe());
                part.remove_prefix(wrote.value());
            }
        }
        return {};
    }
    void close() override { backend::remote_child_close_stdin(m_input); }

private:
    backend::RemoteChildStdin m_input;
};

// Doesn't own the child; it keeps the connection and id needed to kill it, and the shared record
// to learn of its end.
class RemoteProcess final : public LspProcess {
public:
    RemoteProcess(std::shared_ptr<backend::RemoteShared> connection, std::uint32_t id,
                  std::shared_ptr<RemoteEnd> end)
        : m_connection(std::move(connection))
        , m_id(id)
        , m_end(std::move(end))
    {
    }

    // The process lives on another host, so there is no local id to offer.
    std::optional<std::uint32_t> pid() const override { return std::nullopt; }

    Result<std::optional<LspExitStatus>> poll() override
    {
        std::lock_guard lock(m_end->mutex);
        return current();
    }

    Result<LspExitStatus> wait() override
    {
        std::unique_lock lock(m_end->mutex);
        // The condition is checked before sleeping, so a process that ended earlier returns at
        // once.
        m_end->changed.wait(lock, [&] { return m_end->ended; });
        Result<std::optional<LspExitStatus>> ended = current();
        if (!ended)
            return ended.failure();
        // The fallback is never used: the flag is true and the lock still held, so current() gives
        // a failure or a status.
        return ended.value().value_or(LspExitStatus{});
    }

    Result<std::optional<LspExitStatus>> wait_for(std::chrono::milliseconds limit) override
    {
        std::unique_lock lock(m_end->mutex);
        // The result of the wait is ignored; on a timeout the flag is still false and current()
        // returns an empty optional.
        m_end->changed.wait_for(lock, limit, [&] { return m_end->ended; });
        return current();
    }

    void kill() override
    {
        // The flag is copied out so that the lock isn't held during the remote call, where it
        // would block finish().
        bool ended = false;
        {
            std::lock_guard lock(m_end->mutex);
            ended = m_end->ended;
        }
        if (!ended)
            backend::remote_process_kill(m_connection, m_id);
    }

private:
    // Under the lock.
    Result<std::optional<LspExitStatus>> current() const
    {
        // Three outcomes in this order: still running gives an empty optional, a read failure
        // gives that failure, and otherwise the status is translated.
        if (!m_end->ended)
            return std::optional<LspExitStatus>();
        if (!m_end->failure.empty())
            return Failure::text(m_end->failure);
        return std::optional<LspExitStatus>(status_of(m_end->status));
    }

    std::shared_ptr<backend::RemoteShared> m_connection;
    std::uint32_t m_id;
    std::shared_ptr<RemoteEnd> m_end;
};

} // namespace

Result<LspStartedProcess> lsp_spawn_remote(const LspCommand& command)
{
    backend::ProcessCommand process;
    process.program = command.program;
    process.args = command.args;
    process.env = command.env;
    Result<backend::RemoteChild> child =
        backend::remote_spawn_process(command.working_directory, process);
    if (!child)
        return Failure::text(backend::IoError::from_failure(child.failure()).describe());
    auto end = std::make_shared<RemoteEnd>();
    auto error = std::make_shared<RemoteErrorBytes>();
    LspStartedProcess out;
    // The connection, the id and the stdin handle have to be taken from the child here, because
    // the output stream below takes the child itself by move.
    out.process =
        std::make_unique<RemoteProcess>(child.value().connection_shared(), child.value().id(), end);
    out.input = std::make_unique<RemoteInput>(child.value().stdin_handle());
    out.output = std::make_unique<RemoteOutput>(std::move(child).value(), end, error);
    out.error = std::make_unique<RemoteError>(error);
    return out;
}

} // namespace quorv::lsp
