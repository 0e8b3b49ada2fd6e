#pragma once

#include "quorv-core/cancel_token.h"
#include "quorv-core/result.h"
#include "quorv-search/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quorv::search {

/// Reads up to `buffer.size()` bytes at `offset`; 0 means the end of the file. Implementations
/// retry reads interrupted by a signal.
using ReadAt =
    std::function<Result<std::size_t>(std::uint64_t offset, std::span<std::uint8_t> buffer)>;

/// How a stream decodes a file.
struct DecodingPlan {
    TextEncoding encoding;
    /// The converter to run, none when the bytes are read as UTF-8 by the caller.
    std::optional<Charset> decoder;
    /// Leading bytes to skip: the byte-order mark.
    std::uint64_t skip = 0;
};

/// The size of the raw blocks a stream reads.
inline constexpr std::size_t decoding_block_size = 65536;

/// Reads exactly `buffer.size()` bytes at `offset`; a file that ends first is an error.
Result<void> read_exact_at(const ReadAt& read_at, std::uint64_t offset,
                           std::span<std::uint8_t> buffer);

/// The encoding of a file too large to hold, from statistics over all of it (read again in
/// blocks); `requested` is a UTF-8 kind to check, or none to detect.
Result<TextEncoding> guess_stream_encoding(const ReadAt& read_at, std::uint64_t size,
                                           std::span<const std::uint8_t> first_block,
                                           std::optional<TextEncodingKind> requested,
                                           const CancelToken& cancel);

/// Decides how to decode a file: the requested encoding, or detection when none is given.
/// Unicode escapes cannot be streamed and fail.
Result<DecodingPlan> open_decoding_stream(const ReadAt& read_at, std::uint64_t size,
                                          const std::optional<TextEncoding>& requested,
                                          const CancelToken& cancel);

/// Decides how to decode a file too large to hold from its first `decoding_block_size` bytes
/// alone, so that opening a huge file costs no extra pass over it: a hint is honoured, else a
/// byte-order mark or the UTF-16 pattern, else a declared encoding, else statistics over the
/// head. A plan without a converter means the bytes read as UTF-8 (its kind `Utf8` or
/// `Utf8Bom` says nothing about bytes beyond the head; the caller knows whether the whole
/// file is valid). Unicode escapes cannot be streamed and fail.
Result<DecodingPlan> large_decode_setup(const ReadAt& read_at, std::uint64_t size,
                                        const std::optional<TextEncoding>& hint,
                                        const CancelToken& cancel);

/// A file read block by block and decoded to UTF-8 with its plan's converter.
class DecodingStream {
public:
    /// Each block read first looks at `cancel`: once it is cancelled the read fails with
    /// "editor-read-cancelled".
    DecodingStream(ReadAt read_at, std::uint64_t size, const DecodingPlan& plan,
                   CancelToken cancel);

    /// Fills `buffer` with decoded UTF-8; 0 at the end of the text. Without a converter the
    /// file's bytes are passed on as they are.
    Result<std::size_t> read(std::span<std::uint8_t> buffer);

    /// True once the converter replaced malformed input.
    bool replaced() const { return m_replaced; }

private:
    ReadAt m_read_at;
    std::uint64_t m_size;
    std::uint64_t m_offset;
    std::optional<Decoder> m_decoder;
    CancelToken m_cancel;
    std::vector<std::uint8_t> m_raw;
    std::string m_decoded;
    std::size_t m_position = 0;
    bool m_end = false;
    bool m_replaced = false;
};

} // namespace quorv::search
