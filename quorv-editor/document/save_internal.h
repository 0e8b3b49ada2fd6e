#pragma once

#include "quorv-backend/fs/local_save.h"
#include "quorv-backend/fs/reader.h"
#include "quorv-editor/document/save.h"

#include <filesystem>
#include <functional>

namespace quorv::editor {

/// The size of the file buffer of every save (1 MiB).
inline constexpr std::size_t save_buffer_size = 1 << 20;

/// Writes the whole new content, in order, into the sink.
using ContentWriter = std::function<SaveOutcome<void>(backend::ByteSink&)>;

/// Whether a target that must keep its identity may be written in place.
enum class InPlace : bool {
    Refused = false,
    Allowed = true,
};

/// Replaces a local file with the content: through a temporary file beside it, renamed over
/// it, or in place (with a copy of the old content kept until the new one is synced) when
/// allowed and the file has several links, another owner, or no temporary file can be made.
/// Refuses to follow links that another user could have placed in a world-writable folder.
SaveOutcome<backend::BackendMetadata>
local_write_file(const std::filesystem::path& path, InPlace in_place, const ContentWriter& write);

/// The remote save request: `bom` asks the host for EF BB BF first, `whole_text` is set for
/// rope texts (the host may then write in place).
SaveOutcome<backend::BackendMetadata> remote_write_file(const std::filesystem::path& path, bool bom,
                                                        bool whole_text,
                                                        const ContentWriter& write);

DocSaveError save_error_from_backend(const backend::SaveError& error);

} // namespace quorv::editor
