#pragma once

#include "quorv-search/decoding_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace quorv::testing {

/// A file held in memory, read through the stream interface in short reads (at most
/// `read_limit` bytes, so that the loops that ask again are exercised), counting what is read.
struct MemoryFile {
    std::string bytes;
    std::size_t read_limit = 5000;
    int reads = 0;
    std::uint64_t bytes_read = 0;
    std::uint64_t furthest = 0;

    search::ReadAt reader()
    {
        return [this](std::uint64_t offset, std::span<std::uint8_t> buffer) -> Result<std::size_t> {
            ++reads;
            if (offset >= bytes.size())
                return std::size_t{0};
            std::size_t count =
                std::min<std::size_t>({buffer.size(), bytes.size() - offset, read_limit});
            std::memcpy(buffer.data(), bytes.data() + offset, count);
            bytes_read += count;
            furthest = std::max<std::uint64_t>(furthest, offset + count);
            return count;
        };
    }
};

} // namespace quorv::testing
