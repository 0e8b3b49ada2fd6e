/*
 * Reads metadata and file content through paths that may be local or on a remote host. The
 * path-based entry points split the path first: with no remote part a local function answers,
 * otherwise the target's connection is looked up and a remote function sends a request and decodes
 * its reply. Ranged reads have two halves, sending the request and gathering its replies, and the
 * read-ahead class overlaps them by sending the next range before it gathers the current one.
 * Metadata for many paths is grouped by target and packed into batch requests, so one bad path
 * need not spoil its neighbours' results.
 */
#include "quorv-backend/fs/backend.h"

#include "quorv-backend/fs/local.h"

#include <unordered_map>

namespace quorv::backend {

namespace {

IoError read_more_than_requested()
{
    return IoError(IoErrorKind::InvalidData, "read returned more than requested");
}

// Encodes the path as the sole field of a metadata request. Single requests and batch sub-requests
// both use it, so the two forms carry the same payload.
std::string path_payload(std::string_view host_path)
{
    WireWriter out;
    out.bytes(host_path);
    return out.take();
}

// Used for a reply that came alone and for one entry of a batch. The `finish` check runs after the
// fields are decoded, so metadata is returned only if the cursor accepts that point as the end of
// the payload.
IoResult<BackendMetadata> decode_metadata_reply(std::string_view payload)
{
    WireCursor cursor(payload);
    QUORV_TRY(BackendMetadata metadata, remote_decode_metadata(cursor));
    QUORV_TRY_VOID(cursor.finish());
    return metadata;
}

IoResult<BackendMetadata> metadata_of(const std::filesystem::path& path, bool follow)
{
    std::optional<RemoteSplit> split = remote_path_split(path);
    if (!split)
        return local_metadata(path, follow);
    QUORV_TRY(auto connection, remote_conn_lookup(split->target));
    return remote_metadata(*connection, split->host_path, follow);
}

} // namespace

IoResult<BackendMetadata> backend_metadata(const std::filesystem::path& path)
{
    return metadata_of(path, true);
}

IoResult<BackendMetadata> backend_symlink_metadata(const std::filesystem::path& path)
{
    return metadata_of(path, false);
}

// The lookup follows links, so a link whose target is missing counts as not existing.
bool backend_path_exists(const std::filesystem::path& path)
{
    return backend_metadata(path).ok();
}

IoResult<std::string> backend_read_file(const std::filesystem::path& path, std::uint64_t max_bytes)
{
    std::optional<RemoteSplit> split = remote_path_split(path);
    if (!split)
        return local_read_file(path, max_bytes);
    QUORV_TRY(auto connection, remote_conn_lookup(split->target));
    return remote_read_to_end(*connection, split->host_path, max_bytes);
}

std::vector<IoResult<BackendMetadata>>
backend_metadata_many(std::span<const std::filesystem::path> paths)
{
    // Every slot starts as a placeholder error so that results can be stored by index in whatever
    // order they arrive. Local paths fill their slot in the first loop, remote ones when their
    // group is answered.
    std::vector<IoResult<BackendMetadata>> slots(
        paths.size(), IoResult<BackendMetadata>(IoError(IoErrorKind::Other)));
    // The paths of one target; `slots[k]` is the position in the caller's list of `host_paths[k]`,
    // so the two vectors must grow together.
    struct Group {
        RemoteTarget target;
        std::vector<std::size_t> slots;
        std::vector<std::string> host_paths;
    };
    std::vector<Group> groups;
    // Maps a target to an index into `groups`, not to a pointer, because `groups` may reallocate
    // while it grows. For paths on A, local, B, A the groups become A with slots 0 and 3, and B
    // with slot 2.
    std::unordered_map<RemoteTarget, std::size_t> group_of;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::optional<RemoteSplit> split = remote_path_split(paths[i]);
        if (!split) {
            slots[i] = local_metadata(paths[i], true);
            continue;
        }
        // A new target gets the current size of `groups`, which is the index the `push_back` below
        // then gives it.
        auto [found, inserted] = group_of.try_emplace(split->target, groups.size());
        if (inserted)
            groups.push_back(Group{split->target, {}, {}});
        Group& group = groups[found->second];
        group.slots.push_back(i);
        group.host_paths.push_back(std::move(split->host_path));
    }
    for (const Group& group : groups) {
        // One lookup serves the whole group. If it or the batch call fails, every slot of this
        // group receives that same error, and the other groups still run.
        auto connection = remote_conn_lookup(group.target);
        IoResult<std::vector<IoResult<BackendMetadata>>> results =
            connection.ok()
                ? remote_metadata_many(**connection, group.host_paths)
                : IoResult<std::vector<IoResult<BackendMetadata>>>(connection.failure());
        for (std::size_t k = 0; k < group.slots.size(); ++k) {
            if (results.ok())
                slots[group.slots[k]] = std::move((*results)[k]);
            else
                slots[group.slots[k]] = results.failure();
        }
    }
    return slots;
}

IoResult<BackendMetadata> remote_metadata(const RemoteConnection& connection,
                                          std::string_view host_path, bool follow)
{
    QUORV_TRY(std::string reply,
              remote_call(connection, follow ? Opcode::Metadata : Opcode::SymlinkMetadata,
                          path_payload(host_path)));
    return decode_metadata_reply(reply);
}

// The bytes are copied into the chunk because the cursor hands out a view into `payload`. Any
// nonzero flag counts as the end of the file.
IoResult<ReadChunk> decode_read_reply(std::string_view payload)
{
    WireCursor cursor(payload);
    QUORV_TRY(std::string_view data, cursor.bytes());
    QUORV_TRY(std::uint8_t at_end, cursor.u8());
    QUORV_TRY_VOID(cursor.finish());
    return ReadChunk{std::string(data), at_end != 0};
}

namespace {

IoResult<SentRequest> send_read(RemoteShared& shared, std::string_view host_path,
                                std::uint64_t offset, std::uint32_t length)
{
    WireWriter payload;
    payload.bytes(host_path).u64(offset).u32(std::min(length, read_request_max));
    return remote_send_request(shared, Opcode::Read, payload.data());
}

// Takes the replies of a read request until its final one; `length` is what the caller asked
// for before the 1 MiB cap.
IoResult<ReadChunk> collect_read(RemoteShared& shared, SentRequest& request, std::uint32_t length)
{
    // Declared before the loop so that it covers all the ways out below, including the early
    // returns inside `QUORV_TRY`.
    ForgetRequestOnExit forget{shared, request.id};
    ReadChunk out;
    for (;;) {
        // With no message to take, the read fails and the partial data gathered so far is
        // discarded.
        std::optional<ReplyMessage> message = request.replies.receive();
        if (!message)
            return remote_conn_error(0);
        switch (static_cast<ReplyKind>(message->kind)) {
        case ReplyKind::Partial:
            // The size is checked before appending, so `out.data` never grows past `length`
            // however many partial replies come.
            if (out.data.size() + message->payload.size() > length)
                return read_more_than_requested();
            out.data += message->payload;
            continue;
        case ReplyKind::Final: {
            WireCursor cursor(message->payload);
            QUORV_TRY(std::string_view data, cursor.bytes());
            if (out.data.size() + data.size() > length)
                return read_more_than_requested();
            QUORV_TRY(std::uint8_t at_end, cursor.u8());
            QUORV_TRY_VOID(cursor.finish());
            if (out.data.empty()) {
                // The common single-reply case: keep the payload's buffer, without its header
                // and end flag.
                message->payload.pop_back();
                // Drops the u32 count in front. With 5 data bytes the payload is 10 long: removing
                // the flag leaves 9, and removing the count leaves the 5. `data` points into this
                // buffer, so it must not be used from here on, and the flag had to be read
                // earlier.
                message->payload.erase(0, 4);
                out.data = std::move(message->payload);
            } else {
                out.data += data;
            }
            out.at_end = at_end != 0;
            return out;
        }
        case ReplyKind::Error:
            return remote_decode_error(message->payload);
        default:
            return unknown_reply();
        }
    }
}

} // namespace

// May return less than `length` without being at the end: asking for 3 MiB sends a request for 1
// MiB. Callers must go by `at_end` and the size received.
IoResult<ReadChunk> remote_read(const RemoteConnection& connection, std::string_view host_path,
                                std::uint64_t offset, std::uint32_t length)
{
    QUORV_TRY(SentRequest request, send_read(connection.shared(), host_path, offset, length));
    return collect_read(connection.shared(), request, length);
}

RemoteReadAhead::~RemoteReadAhead()
{
    drop();
}

// Gives up the request sent ahead, if there is one. It has to be forgotten before the reset, which
// destroys the shared state pointer and the id needed for that.
void RemoteReadAhead::drop()
{
    if (m_ahead)
        remote_forget_request(*m_ahead->shared, m_ahead->request.id);
    m_ahead.reset();
}

IoResult<ReadChunk> RemoteReadAhead::read(const RemoteConnection& connection,
                                          std::string_view host_path, std::uint64_t offset,
                                          std::uint32_t length)
{
    std::optional<SentRequest> current;
    // The request sent ahead is used only if connection state, path, offset and the uncapped
    // `length` all match; any difference drops it and sends a new one.
    if (m_ahead && m_ahead->shared == connection.shared_ptr() && m_ahead->host_path == host_path &&
        m_ahead->offset == offset && m_ahead->length == length) {
        current.emplace(std::move(m_ahead->request));
        // A plain reset, not `drop`, because the request lives on in `current` and its replies are
        // still to be collected.
        m_ahead.reset();
    } else {
        drop();
        QUORV_TRY(SentRequest sent, send_read(connection.shared(), host_path, offset, length));
        current.emplace(std::move(sent));
    }
    // The next offset must advance by what the request really asks for. With a `length` of 4 MiB
    // at offset 0 only 1 MiB is asked, so the request ahead starts at 1 MiB.
    std::uint32_t asked = std::min(length, read_request_max);
    // The following range goes out before this one is collected; a failure to send it only
    // means that the next read asks again.
    IoResult<SentRequest> next = send_read(connection.shared(), host_path, offset + asked, length);
    if (next.ok())
        m_ahead.emplace(Ahead{connection.shared_ptr(), std::string(host_path), offset + asked,
                              length, std::move(next).value()});
    IoResult<ReadChunk> chunk = collect_read(connection.shared(), *current, length);
    // After a failure, at the end of the file or on a size other than `asked`, the request ahead
    // no longer starts where a sequential caller goes on, or has nothing to add.
    if (!chunk.ok() || chunk->at_end || chunk->data.size() != asked)
        drop();
    return chunk;
}

IoResult<std::string> remote_read_to_end(const RemoteConnection& connection,
                                         std::string_view host_path, std::uint64_t max_bytes)
{
    std::string out;
    for (;;) {
        // The bytes gathered so far are the next offset, so a short chunk leaves no gap. A 2.5 MiB
        // file served in full chunks is read at 0, 1 MiB and 2 MiB.
        QUORV_TRY(ReadChunk chunk,
                  remote_read(connection, host_path, out.size(), read_request_max));
        // An empty chunk does not move the offset, so going on without the end flag could repeat
        // the same request forever.
        if (chunk.data.empty()) {
            if (chunk.at_end)
                return out;
            return IoError(IoErrorKind::InvalidData, "empty read before the end");
        }
        // Content of exactly `max_bytes` is accepted. The check runs once the chunk has arrived
        // but before it is added.
        if (out.size() + chunk.data.size() > max_bytes)
            return IoError(IoErrorKind::FileTooLarge);
        out += chunk.data;
        if (chunk.at_end)
            return out;
    }
}

// Results keep the order of `host_paths`. A failed round trip fails the whole call, including
// earlier batches, while an error inside an entry stays with that path. With batches of 4096,
// 10000 paths take three trips: 4096, 4096 and 1808.
IoResult<std::vector<IoResult<BackendMetadata>>>
remote_metadata_many(const RemoteConnection& connection, std::span<const std::string> host_paths)
{
    std::vector<IoResult<BackendMetadata>> out;
    out.reserve(host_paths.size());
    for (std::size_t start = 0; start < host_paths.size(); start += metadata_batch_max) {
        std::size_t end = std::min(host_paths.size(), start + metadata_batch_max);
        std::vector<SubRequest> requests;
        requests.reserve(end - start);
        for (std::size_t i = start; i < end; ++i)
            requests.push_back(SubRequest{Opcode::Metadata, path_payload(host_paths[i])});
        QUORV_TRY(auto entries, remote_batch(connection, requests));
        for (IoResult<std::string>& entry : entries) {
            if (!entry.ok())
                out.emplace_back(std::move(entry).failure());
            else
                out.push_back(decode_metadata_reply(*entry));
        }
    }
    return out;
}

IoResult<std::vector<IoResult<std::string>>> remote_batch(const RemoteConnection& connection,
                                                          std::span<const SubRequest> requests)
{
    WireWriter payload;
    // The payload is the request count, then an opcode byte and a byte string for each request.
    payload.u32(static_cast<std::uint32_t>(requests.size()));
    for (const SubRequest& request : requests)
        payload.u8(static_cast<std::uint8_t>(request.opcode)).bytes(request.payload);
    QUORV_TRY(std::string reply, remote_call(connection, Opcode::Batch, payload.data()));
    WireCursor cursor(reply);
    std::vector<IoResult<std::string>> out;
    out.reserve(requests.size());
    // The reply is read without a count of its own: entries are matched to requests by position,
    // each one a success byte and a byte string. A reply that ends too early fails the whole
    // batch.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        QUORV_TRY(std::uint8_t ok, cursor.u8());
        QUORV_TRY(std::string_view bytes, cursor.bytes());
        if (ok == 0)
            out.emplace_back(remote_decode_error(bytes));
        else
            out.emplace_back(std::string(bytes));
    }
    QUORV_TRY_VOID(cursor.finish());
    return out;
}

} // namespace quorv::backend
