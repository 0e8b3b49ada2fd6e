#pragma once

#include "quorv-backend/fs/open.h"
#include "quorv-core/text/byte_source.h"

namespace quorv::editor {

/// The bytes of an opened file, read through the file access backend (a local descriptor or a
/// file on a host): the reader behind a large text.
class BackendByteSource final : public core::ByteSource {
public:
    explicit BackendByteSource(backend::FileHandle handle)
        : m_handle(std::move(handle))
    {
    }

    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const override;
    Result<std::uint64_t> size() const override;

    const backend::FileHandle& handle() const { return m_handle; }

private:
    backend::FileHandle m_handle;
};

} // namespace quorv::editor
