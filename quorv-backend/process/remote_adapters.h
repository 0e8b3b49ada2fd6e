#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/process.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <utility>

namespace quorv::backend {

/// How a process on a host ended, as its waiters see it.
struct RemoteExit {
    /// None when it ended without an exit status (killed, or the connection failed).
    std::optional<std::int32_t> code;

    bool success() const { return code == 0; }
    /// "exit status: N" or "no exit status", for logs.
    std::string text() const;
};

/// The exit of a host process, shared by its handle and its output reader: the status arrives
/// through the output stream, and waiters on other threads wake when it is known. The first
/// report wins.
class RemoteExitSlot {
public:
    void set(std::optional<std::int32_t> code);
    std::optional<RemoteExit> find() const;
    RemoteExit wait() const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_known;
    std::optional<RemoteExit> m_exit;
};

/// A host process in the shape of a local child, for code written against one (a language
/// server's client): it can be waited for and killed from any thread.
class RemoteProcessHandle {
public:
    RemoteProcessHandle(std::shared_ptr<RemoteExitSlot> slot, std::shared_ptr<RemoteShared> shared,
                        std::uint32_t id)
        : m_slot(std::move(slot))
        , m_shared(std::move(shared))
        , m_id(id)
    {
    }

    /// The process is not on this machine: never a process id.
    std::optional<pid_t> pid() const { return std::nullopt; }
    /// The exit once known; never blocks.
    std::optional<RemoteExit> try_wait() const { return m_slot->find(); }
    /// Blocks until the exit is known: at the latest when the output stream ends.
    RemoteExit wait() const { return m_slot->wait(); }
    /// Asks the host to kill the process; later waits report no exit status.
    void kill();

private:
    std::shared_ptr<RemoteExitSlot> m_slot;
    std::shared_ptr<RemoteShared> m_shared;
    std::uint32_t m_id;
};

/// The standard output of a host process as a byte reader. A failed read, the end of the
/// stream and the reader's release record the exit in the slot. Read by one thread at a time.
class RemoteOutputReader {
public:
    RemoteOutputReader(RemoteChild child, std::shared_ptr<RemoteExitSlot> slot)
        : m_child(std::move(child))
        , m_slot(std::move(slot))
    {
    }
    RemoteOutputReader(RemoteOutputReader&&) = default;
    RemoteOutputReader& operator=(RemoteOutputReader&&) = delete;
    ~RemoteOutputReader();

    /// Bytes into `buffer`; 0 at the end of the stream.
    IoResult<std::size_t> read(std::span<char> buffer);
    /// Appends everything up to the end of the stream.
    IoResult<std::size_t> read_to_end(std::string& out);
    /// As `read_to_end`, but the new bytes must be UTF-8; otherwise `out` is left as it was
    /// and the read fails with kind invalid data.
    IoResult<std::size_t> read_to_text(std::string& out);
    /// Fills the whole buffer; kind unexpected end of file when the stream ends first.
    IoResult<void> read_exact(std::span<char> buffer);

private:
    void record_end();

    RemoteChild m_child;
    std::shared_ptr<RemoteExitSlot> m_slot;
};

/// The handle and the reader of a streamed host process, sharing one exit slot.
std::pair<RemoteProcessHandle, RemoteOutputReader> remote_process_adapters(RemoteChild child);

} // namespace quorv::backend
