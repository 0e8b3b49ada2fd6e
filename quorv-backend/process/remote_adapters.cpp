/*
 * Splits a host process into a handle for waiting and killing and a reader for its output, joined
 * by one exit slot. The reader asks the child for the exit status once the stream ends, so a
 * waiter returns only after someone has read to the end, killed the process or released the
 * reader. A failed read also ends the wait, without a status.
 */
#include "quorv-backend/process/remote_adapters.h"

#include "quorv-core/text/utf8.h"

#include <array>

namespace quorv::backend {

std::string RemoteExit::text() const
{
    if (!code)
        return "no exit status";
    return "exit status: " + std::to_string(*code);
}

void RemoteExitSlot::set(std::optional<std::int32_t> code)
{
    {
        std::lock_guard guard(m_lock);
        // The first report stays: after kill() has stored no status, a later end of stream cannot
        // replace it.
        if (m_exit)
            return;
        m_exit = RemoteExit{code};
    }
    m_known.notify_all();
}

std::optional<RemoteExit> RemoteExitSlot::find() const
{
    std::lock_guard guard(m_lock);
    return m_exit;
}

RemoteExit RemoteExitSlot::wait() const
{
    std::unique_lock guard(m_lock);
    // The predicate covers spurious wake-ups and an exit stored before the wait began.
    m_known.wait(guard, [&] { return m_exit.has_value(); });
    return *m_exit;
}

void RemoteProcessHandle::kill()
{
    remote_process_kill(m_shared, m_id);
    m_slot->set(std::nullopt);
}

RemoteOutputReader::~RemoteOutputReader()
{
    // Null after a move, so a moved-from reader reports nothing while its successor is still
    // reading.
    if (m_slot)
        record_end();
}

void RemoteOutputReader::record_end()
{
    std::optional<ExitStatusRecord> status = m_child.exit_status();
    m_slot->set(status && status->has_code ? std::optional<std::int32_t>(status->code)
                                           : std::nullopt);
}

IoResult<std::size_t> RemoteOutputReader::read(std::span<char> buffer)
{
    // Zero bytes mean the end only for a non-empty buffer; a successful read into an empty one
    // records nothing.
    IoResult<std::size_t> got = remote_child_read(m_child, buffer);
    if (!got)
        m_slot->set(std::nullopt);
    else if (*got == 0 && !buffer.empty())
        record_end();
    return got;
}

IoResult<std::size_t> RemoteOutputReader::read_to_end(std::string& out)
{
    std::array<char, 65536> buffer{};
    std::size_t total = 0;
    for (;;) {
        QUORV_TRY(std::size_t got, read(buffer));
        if (got == 0)
            return total;
        out.append(buffer.data(), got);
        total += got;
    }
}

IoResult<std::size_t> RemoteOutputReader::read_to_text(std::string& out)
{
    std::size_t before = out.size();
    IoResult<std::size_t> got = read_to_end(out);
    // Only what was appended is checked: with 3 bytes in `out` beforehand, the check starts at
    // offset 3.
    if (got && !core::utf8_is_valid(std::string_view(out).substr(before))) {
        out.resize(before);
        return IoError(IoErrorKind::InvalidData);
    }
    return got;
}

IoResult<void> RemoteOutputReader::read_exact(std::span<char> buffer)
{
    while (!buffer.empty()) {
        IoResult<std::size_t> got = read(buffer);
        if (!got && io_error_kind(got.failure()) == IoErrorKind::Interrupted)
            continue;
        QUORV_TRY(std::size_t taken, std::move(got));
        if (taken == 0)
            return IoError(IoErrorKind::UnexpectedEof);
        buffer = buffer.subspan(taken);
    }
    return {};
}

std::pair<RemoteProcessHandle, RemoteOutputReader> remote_process_adapters(RemoteChild child)
{
    auto slot = std::make_shared<RemoteExitSlot>();
    // Must come before `child` is moved into the reader below, as it takes the connection and id
    // from it.
    RemoteProcessHandle handle(slot, child.connection_shared(), child.id());
    return {std::move(handle), RemoteOutputReader(std::move(child), slot)};
}

} // namespace quorv::backend
