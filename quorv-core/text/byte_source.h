#pragma once

#include "quorv-core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace quorv::core {

/// Bytes read at an offset: the file behind a large text. Reads are positioned and never move
/// a shared position, so several threads may read one source at once.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    /// Reads up to `buffer.size()` bytes at `offset` and returns how many arrived; 0 means the
    /// end of the source. An interrupted read is retried inside; other errors are failures.
    virtual Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const = 0;

    /// The current size in bytes.
    virtual Result<std::uint64_t> size() const = 0;
};

/// A local file read through its descriptor with positioned reads.
class FdByteSource final : public ByteSource {
public:
    /// Opens `path` for reading. Fails with "editor-large-open-failed".
    static Result<std::shared_ptr<FdByteSource>> open(const std::filesystem::path& path);

    /// Takes ownership of an open descriptor.
    explicit FdByteSource(int fd);
    ~FdByteSource() override;
    FdByteSource(const FdByteSource&) = delete;
    FdByteSource& operator=(const FdByteSource&) = delete;

    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const override;
    Result<std::uint64_t> size() const override;

private:
    int m_fd = -1;
};

/// Bytes held in memory; tests and decoded copies use it.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string bytes)
        : m_bytes(std::move(bytes))
    {
    }

    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const override;
    Result<std::uint64_t> size() const override { return std::uint64_t{m_bytes.size()}; }

private:
    std::string m_bytes;
};

} // namespace quorv::core
