#pragma once

#include "quorv-backend/io_error.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace quorv::backend {

/// A sequential source of bytes. `read` returns how many bytes it placed at the start of the
/// buffer; 0 means the end (or an empty buffer).
class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual IoResult<std::size_t> read(std::span<char> buffer) = 0;
};

/// Where a save's content goes: the temporary file, the file itself, or the remote stream.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual IoResult<void> write(std::string_view bytes) = 0;
};

} // namespace quorv::backend
