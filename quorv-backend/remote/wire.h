#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-backend/unique_fd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The framed request/reply protocol between the editor and the remote server program: one
// copy of the encoding for both sides.

namespace quorv::backend {

/// The protocol version both sides must speak.
inline constexpr std::uint32_t remote_protocol_version = 3;
/// The largest payload of one frame (1 MiB + 1019).
inline constexpr std::size_t frame_payload_max = 1'049'595;
/// Frame header: u32 length (5 + payload), kind byte, u32 request id.
inline constexpr std::size_t frame_header_size = 9;
/// Request payloads above this travel in continuation frames of this size.
inline constexpr std::size_t continuation_chunk = 1 << 20;
/// The most one read request asks for.
inline constexpr std::uint32_t read_request_max = 1 << 20;
/// What opening a remote file fetches with its metadata.
inline constexpr std::uint32_t open_prefetch_max = 0xFF000;
/// Size of every save content frame but the last.
inline constexpr std::size_t save_stream_chunk = 262'144;
/// Most paths in one metadata batch.
inline constexpr std::size_t metadata_batch_max = 4096;

/// The kind byte of a client frame.
enum class Opcode : std::uint8_t {
    Hello = 1,
    Metadata = 2,
    SymlinkMetadata = 3,
    ReadDir = 4,
    Read = 5,
    StartProcess = 6,
    KillProcess = 7,
    ReadLink = 8,
    CreateDir = 9,
    CreateNewFile = 10,
    WriteFile = 11,
    Rename = 12,
    CopyFile = 13,
    CopySymlink = 14,
    RemoveFile = 15,
    Save = 16,
    SaveData = 17,
    SaveEnd = 18,
    RemoveAll = 19,
    Continuation = 20,
    Batch = 21,
    SetPermissions = 22,
    CreateSymlink = 23,
    PromptAnswer = 24,
    Ping = 25,
    OutputCredit = 26,
    StdinData = 27,
    CloseStdin = 28,
};

/// True for the opcodes that travel under an earlier request's id and open no request.
bool opcode_shares_id(std::uint8_t opcode);

/// The kind byte of a server frame.
enum class ReplyKind : std::uint8_t {
    Final = 128,
    Partial = 129,
    Prompt = 130,
    Error = 255,
};

/// Results of a remote save.
enum class SaveResultCode : std::uint8_t {
    Saved = 0,
    ReadOnly = 1,
    IdentityChange = 2,
    TempFileFailed = 3,
};

/// The error code sent in an error reply for a kind (kinds without a code send 0, other).
std::uint8_t remote_error_code(IoErrorKind kind);
/// The kind of a received error code; 0 and codes from 13 up are `Other`.
IoErrorKind remote_error_kind(std::uint8_t code);

IoError payload_truncated();
IoError payload_has_trailing_bytes();
IoError unknown_reply();

/// Builds a payload: little-endian integers, byte strings as u32 length and bytes.
class WireWriter {
public:
    WireWriter& u8(std::uint8_t value);
    WireWriter& u32(std::uint32_t value);
    WireWriter& i32(std::int32_t value);
    WireWriter& u64(std::uint64_t value);
    WireWriter& i64(std::int64_t value);
    WireWriter& flag(bool value) { return u8(value ? 1 : 0); }
    WireWriter& bytes(std::string_view value);
    WireWriter& raw(std::string_view value);

    const std::string& data() const& { return m_data; }
    std::string take() { return std::move(m_data); }
    std::size_t size() const { return m_data.size(); }

private:
    std::string m_data;
};

/// Reads a payload field by field; a field past the end fails with "payload truncated".
class WireCursor {
public:
    explicit WireCursor(std::string_view data)
        : m_data(data)
    {
    }

    IoResult<std::uint8_t> u8();
    IoResult<std::uint32_t> u32();
    IoResult<std::int32_t> i32();
    IoResult<std::uint64_t> u64();
    IoResult<std::int64_t> i64();
    /// A u32 length and that many bytes, viewed in the payload.
    IoResult<std::string_view> bytes();
    IoResult<std::string_view> raw(std::size_t count);

    std::size_t remaining() const { return m_data.size() - m_pos; }
    std::string_view rest() const { return m_data.substr(m_pos); }
    /// Fails with "payload has trailing bytes" unless everything was read.
    IoResult<void> finish() const;

private:
    std::string_view m_data;
    std::size_t m_pos = 0;
};

/// The 56-byte metadata record.
void encode_metadata_record(WireWriter& out, const BackendMetadata& metadata);
/// Reads one metadata record and leaves the cursor after it.
IoResult<BackendMetadata> remote_decode_metadata(WireCursor& cursor);

std::string encode_error_payload(const IoError& error);
/// The error carried by an error payload, or "payload truncated".
IoError remote_decode_error(std::string_view payload);

/// One frame as read from the stream.
struct Frame {
    std::uint8_t kind = 0;
    std::uint32_t id = 0;
    std::string payload;
};

/// Reads from a descriptor through a buffer. Ownership of the descriptor moves with it.
class BufferedFdReader {
public:
    explicit BufferedFdReader(UniqueFd fd, std::size_t capacity = 8192);

    /// Fills `out` completely; returns false at the end of input before anything was read.
    /// Ending in the middle gives kind unexpected end of file.
    IoResult<bool> read_exact(char* out, std::size_t count);
    /// Reads up to and including the next line feed, but never more than `max` bytes; the
    /// empty text at the end of input.
    IoResult<std::string> read_line(std::size_t max);
    int fd() const { return m_fd.get(); }
    /// Closes the descriptor.
    void close() { m_fd.reset(); }

private:
    UniqueFd m_fd;
    std::string m_buffer;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
};

/// One write to a pipe; a reader that is gone gives kind broken pipe, never SIGPIPE.
IoResult<std::size_t> pipe_write(int fd, std::string_view bytes);

/// Reads the next frame; none at the end of input between frames. A length outside the limits
/// fails with "frame length out of range".
IoResult<std::optional<Frame>> read_frame(BufferedFdReader& reader);

/// Writes whole frames to a descriptor it owns, each flushed before `write` returns.
class FrameWriter {
public:
    explicit FrameWriter(UniqueFd fd);
    /// Fails with kind invalid input, "frame too large", over the payload limit.
    IoResult<void> write(std::uint8_t kind, std::uint32_t id, std::string_view payload);
    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
    std::string m_buffer;
};

} // namespace quorv::backend
