#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-backend/unique_fd.h"
#include "quorv-core/result.h"
#include "quorv-core/text/rope.h"
#include "quorv-search/text_encoding.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::editor {

/// A save's failure: a message marked with the `backend::IoErrorKind` that callers act on
/// (permission denied offers saving as administrator).
inline Failure save_failure(backend::IoErrorKind kind, std::string id,
                            std::vector<FailureArg> args = {})
{
    return Failure::message(std::move(id), std::move(args)).with_kind(kind);
}

/// Writes the bytes through a 1 MiB buffer, then flushes the file to storage. On failure the
/// file is closed (dropped) and the error returned.
backend::IoResult<backend::UniqueFd> write_bytes_synced(backend::UniqueFd file,
                                                        std::string_view bytes);

/// Writes a rope text to a local or remote file in `encoding`: through a temporary file
/// beside the target, or in place when the target's identity must survive (several hard
/// links, another owner, no temporary file possible). A character the encoding cannot hold
/// fails before any file is touched. Blocks on the file system or the host.
Result<backend::BackendMetadata> rope_write_file(const std::filesystem::path& target,
                                                 const core::Rope& rope,
                                                 const search::TextEncoding& encoding,
                                                 const search::EscapeRecord* escape_record);

/// The canonical form of a local path (kept as given when it cannot be made canonical, for
/// instance because the file does not exist yet); remote-form paths are kept as given.
std::filesystem::path save_target_path(const std::filesystem::path& path);

} // namespace quorv::editor
