#pragma once

#include "quorv-backend/fs/local_save.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-core/cancel_token.h"

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace quorv::backend {

/// Saves a local or remote file atomically: a temporary file beside the target, synced, given
/// the old file's mode and owner, renamed over the target, the directory synced. A remote save
/// streams the content to the host, which does the same.
Result<BackendMetadata> file_save_atomic(const std::filesystem::path& path,
                                         const SaveOptions& options,
                                         const ContentProducer& producer);

/// Copies one file, local or remote, onto `to` with progress; the callback returning false
/// stops the copy with kind interrupted. Returns the bytes copied.
IoResult<std::uint64_t> file_copy_atomic(const std::filesystem::path& from,
                                         const std::filesystem::path& to,
                                         const CopyProgress& progress);

/// The progress shared between a copy job and the interface that shows it.
struct CopyProgressRecord {
    /// Bytes written so far.
    std::atomic<std::uint64_t> bytes{0};
    /// Cancelled when the user cancels the job.
    CancelToken cancel;
};

/// The progress callback of the file tree's copy and download job: adds the chunk's byte count
/// to the record and answers true until the record's token is cancelled.
bool tree_copy_progress(CopyProgressRecord& record, std::uint64_t bytes);

/// The sink of a remote save: gathers content and sends it in frames of 262,144 bytes under
/// the save request's id.
class SaveStream final : public ByteSink {
public:
    SaveStream(RemoteShared& shared, std::uint32_t id)
        : m_shared(shared)
        , m_id(id)
    {
    }
    IoResult<void> write(std::string_view bytes) override;
    /// Sends what is left (if anything) as the last content frame.
    IoResult<void> finish();

private:
    RemoteShared& m_shared;
    std::uint32_t m_id;
    std::string m_buffer;
};

/// Decodes the final reply of a remote save.
Result<BackendMetadata> decode_save_reply(std::string_view payload);

} // namespace quorv::backend
