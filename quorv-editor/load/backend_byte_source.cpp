/*
 * Answers positioned reads and size queries from an open backend file handle, handing failures to
 * the caller; the size is asked for on each call, so no cached value can go stale here.
 */
#include "quorv-editor/load/backend_byte_source.h"

namespace quorv::editor {

Result<std::size_t> BackendByteSource::read_at(std::uint64_t offset, std::span<char> buffer) const
{
    backend::IoResult<std::size_t> read = backend::file_handle_read_at(m_handle, offset, buffer);
    if (!read.ok())
        return read.failure();
    return read.value();
}

Result<std::uint64_t> BackendByteSource::size() const
{
    backend::IoResult<backend::BackendMetadata> metadata = backend::file_handle_metadata(m_handle);
    if (!metadata.ok())
        return metadata.failure();
    return metadata.value().size;
}

} // namespace quorv::editor
