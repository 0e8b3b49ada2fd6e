/*
 * Saves produced content to a local or remote path and builds file copying on top of that. A
 * remote save sends a request, streams the content in data frames through SaveStream, closes with
 * an end frame and then waits for one reply. Copying opens the source, wraps its reader in a
 * producer and hands that to the same save path.
 */
#include "quorv-backend/fs/save.h"

#include "quorv-backend/fs/change.h"
#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/fs/path_check.h"
#include "quorv-backend/target.h"

namespace quorv::backend {

namespace {

Result<BackendMetadata> remote_save(const RemoteSplit& split, const SaveOptions& options,
                                    const ContentProducer& producer)
{
    IoResult<std::shared_ptr<RemoteConnection>> connection = remote_conn_lookup(split.target);
    if (!connection.ok())
        return std::move(connection).failure();
    RemoteShared& shared = (*connection)->shared();
    WireWriter payload;
    payload.bytes(split.host_path).flag(options.bom).flag(options.in_place_fallback);
    IoResult<SentRequest> sent = remote_send_request(shared, Opcode::Save, payload.data());
    if (!sent.ok())
        return std::move(sent).failure();
    SentRequest request = std::move(sent).value();

    SaveStream stream(shared, request.id);
    IoResult<void> produced = producer(stream);
    // Sends the tail that was too short for a full chunk; it must go out before the end frame.
    if (produced.ok())
        produced = stream.finish();
    WireWriter end;
    // The end frame is sent after a failed producer as well, with the flag false, so the host
    // learns that the content is incomplete.
    end.flag(produced.ok());
    IoResult<void> ended =
        frame_write(shared, static_cast<std::uint8_t>(Opcode::SaveEnd), request.id, end.data());
    if (!ended.ok()) {
        // No reply is awaited on this path, so the request is dropped by hand.
        remote_forget_request(shared, request.id);
        return std::move(ended).failure();
    }
    std::optional<ReplyMessage> reply = request.replies.receive();
    // The reply is received first even when producing failed, but the producer's own error is the
    // one returned.
    if (!produced.ok())
        return std::move(produced).failure();
    if (!reply)
        return remote_conn_error(0);
    IoResult<std::string> checked = remote_reply_check(std::move(*reply));
    if (!checked.ok())
        return std::move(checked).failure();
    return decode_save_reply(*checked);
}

} // namespace

// Counts the bytes before looking at the cancel flag, so the record includes the last piece; false
// tells the caller to stop.
bool tree_copy_progress(CopyProgressRecord& record, std::uint64_t bytes)
{
    record.bytes.fetch_add(bytes);
    return !record.cancel.is_cancelled();
}

// Sends whole chunks and keeps the rest: two and a half chunks in the buffer go out as two frames,
// and half a chunk waits for the next write or for finish.
IoResult<void> SaveStream::write(std::string_view bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() < save_stream_chunk)
        return {};
    std::size_t sent = 0;
    IoResult<void> result;
    while (m_buffer.size() - sent >= save_stream_chunk) {
        result = frame_write(m_shared, static_cast<std::uint8_t>(Opcode::SaveData), m_id,
                             std::string_view(m_buffer).substr(sent, save_stream_chunk));
        if (!result.ok())
            break;
        sent += save_stream_chunk;
    }
    // Removes just the frames that were written, in one step after the loop, so the buffer is not
    // shifted once per frame. After a failure the unsent bytes remain.
    m_buffer.erase(0, sent);
    return result;
}

IoResult<void> SaveStream::finish()
{
    if (m_buffer.empty())
        return {};
    // One frame is enough, because a successful write leaves less than a chunk behind. The buffer
    // is cleared even if this fails, so a second call sends nothing.
    IoResult<void> result =
        frame_write(m_shared, static_cast<std::uint8_t>(Opcode::SaveData), m_id, m_buffer);
    m_buffer.clear();
    return result;
}

Result<BackendMetadata> decode_save_reply(std::string_view payload)
{
    WireCursor cursor(payload);
    IoResult<std::uint8_t> code = cursor.u8();
    if (!code.ok())
        return std::move(code).failure();
    switch (static_cast<SaveResultCode>(*code)) {
    case SaveResultCode::Saved: {
        IoResult<BackendMetadata> metadata = remote_decode_metadata(cursor);
        if (!metadata.ok())
            return std::move(metadata).failure();
        // The metadata must fill the rest of the payload; extra bytes turn the result into an
        // error.
        IoResult<void> finished = cursor.finish();
        if (!finished.ok())
            return std::move(finished).failure();
        return std::move(metadata).value();
    }
    case SaveResultCode::ReadOnly:
        return save_refusal(SaveFailureKind::ReadOnly);
    case SaveResultCode::IdentityChange:
        return save_refusal(SaveFailureKind::IdentityChange);
    case SaveResultCode::TempFileFailed:
        return save_refusal(SaveFailureKind::TempFileFailed);
    }
    return IoError(IoErrorKind::InvalidData, "unknown save result");
}

Result<BackendMetadata> file_save_atomic(const std::filesystem::path& path,
                                         const SaveOptions& options,
                                         const ContentProducer& producer)
{
    // Done before the split, so local and remote paths are both covered.
    if (IoResult<void> checked = check_no_nul(path.native()); !checked.ok())
        return std::move(checked).failure();
    std::optional<RemoteSplit> split = remote_path_split(path);
    if (!split)
        return local_save_atomic(path, options, producer);
    return remote_save(*split, options, producer);
}

IoResult<std::uint64_t> file_copy_atomic(const std::filesystem::path& from,
                                         const std::filesystem::path& to,
                                         const CopyProgress& progress)
{
    QUORV_TRY(OpenedFile source, backend_open_file(from, 0));
    if (source.metadata.kind == FileKind::Directory && path_is_remote(from))
        return IoError::from_errno(EISDIR);
    QUORV_TRY(std::unique_ptr<ByteReader> reader, open_file_reader(source));
    std::optional<std::uint32_t> permissions;
    // Keeps the read, write and execute bits and drops the others: mode 0104755 becomes 0755.
    // Without an identity the target's permissions are not touched.
    if (source.metadata.identity)
        permissions = source.metadata.identity->mode & 0777;

    std::uint64_t counter = 0;
    bool stop = false;
    // Captures locals by reference, so the producer must not be kept or called after this function
    // returns.
    ContentProducer producer = [&](ByteSink& sink) {
        return copy_reader_to_sink(*reader, sink, counter, progress, stop);
    };
    Result<BackendMetadata> saved = file_save_atomic(to, {}, producer);
    // Tested before the save result, so a save that failed because the copy was stopped is
    // reported as interrupted.
    if (stop)
        return IoError(IoErrorKind::Interrupted);
    if (!saved.ok())
        return save_failure_io_error(saved.failure());
    // Runs after the save, so an error here is returned although the new content is already in
    // place.
    if (permissions)
        QUORV_TRY_VOID(backend_set_permissions(to, *permissions));
    return counter;
}

} // namespace quorv::backend
