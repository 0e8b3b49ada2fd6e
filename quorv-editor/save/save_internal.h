#pragma once

#include "quorv-backend/fs/local_save.h"
#include "quorv-backend/fs/reader.h"
#include "quorv-core/result.h"

#include <filesystem>
#include <functional>

namespace quorv::editor {

/// The size of the write buffer of `write_bytes_synced` (1 MiB).
inline constexpr std::size_t save_buffer_size = 1 << 20;

/// Writes the whole new content, in order, into the sink.
using ContentWriter = std::function<Result<void>(backend::ByteSink&)>;

/// Replaces a local or remote file with the content through the backend's atomic save: a
/// temporary file beside it renamed over it, or the file written in place (its old content
/// kept until the new one is on disk) when `options` allow it and the file has several links,
/// another owner, or no temporary file can be made beside it. Blocks on the file system or
/// the host.
Result<backend::BackendMetadata> write_file_atomic(const std::filesystem::path& path,
                                                   const backend::SaveOptions& options,
                                                   const ContentWriter& write);

} // namespace quorv::editor
