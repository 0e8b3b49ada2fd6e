/*
 * Lists directories and opens and reads files through one interface for local paths and paths on a
 * remote host. Each entry point splits the path first: no split means system calls on a
 * descriptor, otherwise a connection is looked up by target and requests are sent. An opened
 * remote file carries its prefetched bytes, and RemoteReader serves those before it asks the host
 * for more. A remote handle is just a name, so later operations look the connection up again.
 */
#include "quorv-backend/fs/open.h"

#include "quorv-backend/fs/path_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace quorv::backend {

namespace {

IoError invalid_entry_name()
{
    return IoError(IoErrorKind::InvalidData, "invalid entry name");
}

IoError unknown_file_kind()
{
    return IoError(IoErrorKind::InvalidData, "unknown file kind");
}

// Appends to the caller's list as it decodes, so a failure midway leaves the earlier entries in
// it; remote_read_dir then returns the error and drops the list.
IoResult<void> decode_dir_batch(std::string_view payload, std::vector<DirEntries::RemoteEntry>& out)
{
    WireCursor cursor(payload);
    QUORV_TRY(std::uint32_t count, cursor.u32());
    for (std::uint32_t i = 0; i < count; ++i) {
        QUORV_TRY(std::uint8_t kind, cursor.u8());
        // Must come before the cast below: kinds 0 to 3 are accepted, and a byte such as 4 fails
        // the whole batch.
        if (kind > 3)
            return unknown_file_kind();
        QUORV_TRY(std::string_view name, cursor.bytes());
        // Upholds the rule stated for DirEntry names on data from the host. "a/b" and ".." are
        // refused, while "..a" passes.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
            return invalid_entry_name();
        out.push_back({std::string(name), static_cast<FileKind>(kind)});
    }
    return cursor.finish();
}

IoResult<std::shared_ptr<RemoteConnection>> connection_of(const RemoteHandle& remote)
{
    return remote_conn_lookup(remote.target);
}

} // namespace

DirEntries::DirEntries(std::shared_ptr<const std::filesystem::path> dir, LocalDirStream stream)
    : m_dir(std::move(dir))
    , m_source(std::move(stream))
{
}

DirEntries::DirEntries(std::shared_ptr<const std::filesystem::path> dir,
                       std::vector<RemoteEntry> entries)
    : m_dir(std::move(dir))
    , m_source(std::move(entries))
{
}

// An error from the local stream is handed on as one item and does not end the listing here; only
// an empty result does.
std::optional<IoResult<DirEntry>> DirEntries::next()
{
    if (auto* stream = std::get_if<LocalDirStream>(&m_source)) {
        std::optional<IoResult<LocalDirStream::Entry>> entry = stream->next();
        if (!entry)
            return std::nullopt;
        if (!entry->ok())
            return IoResult<DirEntry>(std::move(*entry).failure());
        LocalDirStream::Entry value = std::move(*entry).value();
        return IoResult<DirEntry>(DirEntry{std::move(value.name), value.kind, m_dir});
    }
    auto& list = std::get<std::vector<RemoteEntry>>(m_source);
    if (m_position >= list.size())
        return std::nullopt;
    // The name is moved out of the list, which works because the position only grows and no slot
    // is visited twice.
    RemoteEntry& entry = list[m_position++];
    return IoResult<DirEntry>(DirEntry{std::move(entry.name), entry.kind, m_dir});
}

IoResult<DirEntries> backend_read_dir(const std::filesystem::path& path)
{
    // Copied once for the whole listing; the entries then share this pointer instead of holding a
    // path each.
    auto dir = std::make_shared<const std::filesystem::path>(path);
    std::optional<RemoteSplit> split = remote_path_split(path);
    if (!split) {
        QUORV_TRY(LocalDirStream stream, LocalDirStream::open(path));
        return DirEntries(std::move(dir), std::move(stream));
    }
    QUORV_TRY(auto connection, remote_conn_lookup(split->target));
    QUORV_TRY(auto entries, remote_read_dir(*connection, split->host_path));
    return DirEntries(std::move(dir), std::move(entries));
}

IoResult<std::vector<DirEntries::RemoteEntry>> remote_read_dir(const RemoteConnection& connection,
                                                               std::string_view host_path)
{
    WireWriter payload;
    payload.bytes(host_path);
    QUORV_TRY(SentRequest request,
              remote_send_request(connection.shared(), Opcode::ReadDir, payload.data()));
    ForgetRequestOnExit forget{connection.shared(), request.id};
    std::vector<DirEntries::RemoteEntry> out;
    // Entries arrive in any number of partial replies and are gathered until the final one, which
    // must be empty. An error reply or a bad batch discards what was gathered so far.
    for (;;) {
        std::optional<ReplyMessage> message = request.replies.receive();
        if (!message)
            return remote_conn_error(0);
        switch (static_cast<ReplyKind>(message->kind)) {
        case ReplyKind::Partial:
            QUORV_TRY_VOID(decode_dir_batch(message->payload, out));
            continue;
        case ReplyKind::Final:
            if (!message->payload.empty())
                return payload_has_trailing_bytes();
            return out;
        case ReplyKind::Error:
            return remote_decode_error(message->payload);
        default:
            return unknown_reply();
        }
    }
}

int FileHandle::local_fd() const
{
    // The functions below take 0 or more as local and otherwise dereference find_remote() without
    // a check, so a local handle must hold an open descriptor.
    const UniqueFd* fd = std::get_if<UniqueFd>(&m_handle);
    return fd == nullptr ? -1 : fd->get();
}

IoResult<OpenedFile> backend_open_file(const std::filesystem::path& path, std::size_t head_length)
{
    std::optional<RemoteSplit> split = remote_path_split(path);
    if (!split) {
        // Has to precede the open, which would see the path only up to its first NUL byte.
        QUORV_TRY_VOID(check_no_nul(path.native()));
        int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (raw < 0)
            return IoError::from_errno(errno);
        UniqueFd fd(raw);
        // Asks the descriptor, not the path, so the metadata belongs to the file just opened even
        // if the path is replaced meanwhile.
        QUORV_TRY(BackendMetadata metadata, local_fd_metadata(fd.get()));
        std::string head;
        // With length 0 nothing is read, so a local directory opens; with a larger length the read
        // fails on it. The second resize trims a short file: 4 bytes asked of a 2-byte file leave
        // a head of 2.
        if (head_length > 0) {
            head.resize(head_length);
            QUORV_TRY(std::size_t got, read_full(fd.get(), head));
            head.resize(got);
        }
        return OpenedFile{
            std::move(metadata), std::move(head), {}, false, FileHandle(std::move(fd))};
    }
    QUORV_TRY(auto connection, remote_conn_lookup(split->target));
    QUORV_TRY(RemoteOpened opened, remote_open_file(*connection, split->host_path));
    // Tested before the prefetch result, so a directory is reported as such and not by whatever
    // error its read gave.
    if (opened.metadata.kind == FileKind::Directory)
        return IoError::from_errno(EISDIR);
    if (!opened.prefetch.ok())
        return std::move(opened.prefetch).failure();
    ReadChunk prefetch = std::move(opened.prefetch).value();
    // Cut before the data is moved into the result below. A head length of 4 takes 4 bytes of a
    // 10-byte prefetch, or both bytes of a 2-byte one.
    std::string head = prefetch.data.substr(0, std::min(head_length, prefetch.data.size()));
    return OpenedFile{
        std::move(opened.metadata), std::move(head), std::move(prefetch.data), prefetch.at_end,
        FileHandle(RemoteHandle{std::move(split->target), std::move(split->host_path)})};
}

IoResult<RemoteOpened> remote_open_file(const RemoteConnection& connection,
                                        std::string_view host_path)
{
    WireWriter path;
    path.bytes(host_path);
    WireWriter read;
    read.bytes(host_path).u64(0).u32(open_prefetch_max);
    // The order matters: the replies are read by position, metadata at 0 and the first bytes at 1.
    SubRequest requests[] = {{Opcode::Metadata, path.take()}, {Opcode::Read, read.take()}};
    QUORV_TRY(auto entries, remote_batch(connection, requests));
    if (entries.size() < 2)
        return IoError(IoErrorKind::InvalidData, "short batch reply");
    if (!entries[0].ok())
        return std::move(entries[0]).failure();
    WireCursor cursor(*entries[0]);
    QUORV_TRY(BackendMetadata metadata, remote_decode_metadata(cursor));
    QUORV_TRY_VOID(cursor.finish());
    // A failed read does not fail this call. The metadata is returned beside the error, so the
    // caller can look at the file kind first.
    if (!entries[1].ok())
        return RemoteOpened{std::move(metadata), std::move(entries[1]).failure()};
    QUORV_TRY(ReadChunk chunk, decode_read_reply(*entries[1]));
    if (chunk.data.size() > open_prefetch_max)
        return IoError(IoErrorKind::InvalidData, "read returned more than requested");
    return RemoteOpened{std::move(metadata), std::move(chunk)};
}

// Valid for remote files alone, as the handle is dereferenced unchecked. An empty file with a
// complete prefetch starts at its end and needs no request; an empty but incomplete prefetch sends
// the first read to the host at offset 0.
RemoteReader::RemoteReader(const OpenedFile& file)
    : m_remote(*file.handle.find_remote())
    , m_prefetch(file.prefetch)
    , m_prefetch_complete(file.prefetch_complete)
    , m_at_end(file.prefetch.empty() && file.prefetch_complete)
{
}

IoResult<std::size_t> RemoteReader::read(std::span<char> buffer)
{
    if (buffer.empty() || m_at_end)
        return std::size_t{0};
    // The position is both the index into the prefetch and the file offset for the host. One call
    // does not mix the two sources: with a 10-byte prefetch and an 8-byte buffer the calls return
    // 8, then 2, and only then is the host asked.
    if (m_position < m_prefetch.size()) {
        std::size_t left = m_prefetch.size() - static_cast<std::size_t>(m_position);
        std::size_t take = std::min(buffer.size(), left);
        std::memcpy(buffer.data(), m_prefetch.data() + m_position, take);
        m_position += take;
        // Spares a request to the host just to learn that the file has ended.
        if (take == left && m_prefetch_complete)
            m_at_end = true;
        return take;
    }
    QUORV_TRY(auto connection, connection_of(m_remote));
    // The length travels as 32 bits, so a larger buffer is clipped before the cast and gets a
    // short read instead of a wrapped length.
    auto length = static_cast<std::uint32_t>(
        std::min<std::size_t>(buffer.size(), std::numeric_limits<std::uint32_t>::max()));
    QUORV_TRY(ReadChunk chunk, m_reads.read(*connection, m_remote.host_path, m_position, length));
    std::memcpy(buffer.data(), chunk.data.data(), chunk.data.size());
    m_position += chunk.data.size();
    m_at_end = chunk.at_end;
    return chunk.data.size();
}

IoResult<std::unique_ptr<ByteReader>> open_file_reader(const OpenedFile& file)
{
    int fd = file.handle.local_fd();
    if (fd >= 0) {
        // Reading the head moved the position: after a 4-byte head the reader would otherwise
        // begin at byte 4. A descriptor that cannot seek fails here.
        if (::lseek(fd, 0, SEEK_SET) < 0)
            return IoError::from_errno(errno);
        return std::unique_ptr<ByteReader>(std::make_unique<FdReader>(fd));
    }
    return std::unique_ptr<ByteReader>(std::make_unique<RemoteReader>(file));
}

FileHandle opened_file_into_handle(OpenedFile&& file)
{
    return std::move(file.handle);
}

IoResult<std::size_t> file_handle_read_at(const FileHandle& handle, std::uint64_t offset,
                                          std::span<char> buffer)
{
    int fd = handle.local_fd();
    if (fd >= 0)
        return local_read_at(fd, offset, buffer);
    const RemoteHandle& remote = *handle.find_remote();
    QUORV_TRY(auto connection, connection_of(remote));
    auto length = static_cast<std::uint32_t>(
        std::min<std::size_t>(buffer.size(), std::numeric_limits<std::uint32_t>::max()));
    QUORV_TRY(ReadChunk chunk, remote_read(*connection, remote.host_path, offset, length));
    std::memcpy(buffer.data(), chunk.data.data(), chunk.data.size());
    return chunk.data.size();
}

// With 100 bytes of room at offset 5 of a 10-byte file, the first read gives 5, the next one at
// offset 10 gives 0, and the total is 5.
IoResult<std::size_t> file_handle_read_full_at(const FileHandle& handle, std::uint64_t offset,
                                               std::span<char> buffer)
{
    std::size_t total = 0;
    while (total < buffer.size()) {
        IoResult<std::size_t> got =
            file_handle_read_at(handle, offset + total, buffer.subspan(total));
        if (!got.ok()) {
            // The total has not changed, so the retry asks for the same offset. Any other error is
            // returned without the count of bytes already placed.
            if (io_error_kind(got.failure()) == IoErrorKind::Interrupted)
                continue;
            return std::move(got).failure();
        }
        if (*got == 0)
            break;
        total += *got;
    }
    return total;
}

// A local handle describes the opened file itself; a remote one describes whatever its path names
// at the time of the call.
IoResult<BackendMetadata> file_handle_metadata(const FileHandle& handle)
{
    int fd = handle.local_fd();
    if (fd >= 0)
        return local_fd_metadata(fd);
    const RemoteHandle& remote = *handle.find_remote();
    QUORV_TRY(auto connection, connection_of(remote));
    return remote_metadata(*connection, remote.host_path, true);
}

IoResult<FileHandle> file_handle_clone(const FileHandle& handle)
{
    int fd = handle.local_fd();
    if (fd >= 0) {
        // Starting at 3 keeps the copy off the standard streams. Both descriptors share one file
        // position, so a sequential reader on one moves the other.
        int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (copy < 0)
            return IoError::from_errno(errno);
        return FileHandle(UniqueFd(copy));
    }
    return FileHandle(*handle.find_remote());
}

} // namespace quorv::backend
