/*
 * Turns values into little-endian bytes and back, and moves them through pipes as frames. A frame
 * is a 4-byte length, a kind byte, a 4-byte id and the payload; the length counts everything after
 * itself. WireWriter builds a payload and FrameWriter sends it; on the receiving side read_frame
 * takes it from a BufferedFdReader and a WireCursor walks its fields in the order they were
 * written. Failures travel as IoResult values, and a pipe without a reader is reported as an error
 * instead of a signal.
 */
#include "quorv-backend/remote/wire.h"

#include "quorv-backend/target.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/uio.h>
#include <unistd.h>

namespace quorv::backend {

namespace {

// The sum of the fields in encode_metadata_record: 1 + 8 + 1 + 8 + 4 + 1 + 1 + 4 + 4 + 8 + 8 + 8.
// It has to change together with the encoder and the decoder.
constexpr std::size_t metadata_record_size = 56;

// Works on the unsigned form, so a negative value goes out as two's complement: -2 as a 32-bit
// number becomes FE FF FF FF.
template <typename T>
void put_le(std::string& out, T value)
{
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// The caller must make sure that sizeof(T) bytes exist from `pos` on; there is no check here.
template <typename T>
T get_le(std::string_view data, std::size_t pos)
{
    std::make_unsigned_t<T> bits = 0;
    // The step through unsigned char matters where char is signed: 0x80 would otherwise widen to
    // 0xFFFFFF80 and spoil the higher bytes.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(data[pos + i]))
                << (8 * i);
    return static_cast<T>(bits);
}

struct KindCode {
    IoErrorKind kind;
    std::uint8_t code;
};

// These numbers are sent between the two sides, so an existing one must keep its meaning. 0 is not
// used, as it stands for a kind without an entry.
constexpr KindCode kind_codes[] = {
    {IoErrorKind::NotFound, 1},          {IoErrorKind::PermissionDenied, 2},
    {IoErrorKind::AlreadyExists, 3},     {IoErrorKind::NotADirectory, 4},
    {IoErrorKind::IsADirectory, 5},      {IoErrorKind::InvalidInput, 6},
    {IoErrorKind::InvalidData, 7},       {IoErrorKind::Unsupported, 8},
    {IoErrorKind::DirectoryNotEmpty, 9}, {IoErrorKind::ReadOnlyFilesystem, 10},
    {IoErrorKind::StorageFull, 11},      {IoErrorKind::Interrupted, 12},
};

// Writing to a pipe whose reader is gone raises SIGPIPE, which would end the whole editor.
// The signal is blocked around the write and a SIGPIPE that the write raised is taken back,
// so the write just fails with broken pipe.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        sigset_t pending;
        // Looked up before the write, so that a signal already waiting can be told from one the
        // write raises.
        sigpending(&pending);
        m_was_pending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_only, &m_old);
    }
    ~SigpipeBlock()
    {
        // Pending signals of this kind do not add up: if one was waiting before, the new one
        // merged with it, and it is left for whoever blocked it. Otherwise it is taken out before
        // the mask is restored, as unblocking would deliver it.
        if (m_raised && !m_was_pending) {
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            // A zero time-out only polls, so the destructor does not hang when no signal is there,
            // for instance because SIGPIPE is ignored.
            timespec zero{};
            while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        // Restores the former mask rather than unblocking, so a caller that had SIGPIPE blocked
        // keeps it blocked.
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    // A copy would restore the mask a second time.
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

    void note_broken_pipe() { m_raised = true; }

private:
    sigset_t m_old{};
    bool m_was_pending = false;
    bool m_raised = false;
};

} // namespace

// An opcode that is not listed, or a byte that is no opcode at all, gives false.
bool opcode_shares_id(std::uint8_t opcode)
{
    switch (static_cast<Opcode>(opcode)) {
    case Opcode::KillProcess:
    case Opcode::SaveData:
    case Opcode::SaveEnd:
    case Opcode::Continuation:
    case Opcode::PromptAnswer:
    case Opcode::OutputCredit:
    case Opcode::StdinData:
    case Opcode::CloseStdin:
        return true;
    default:
        return false;
    }
}

// Kinds outside the table, such as UnexpectedEof, become 0, and remote_error_kind turns that into
// Other on the way back. For the kinds in the table the two functions are inverse.
std::uint8_t remote_error_code(IoErrorKind kind)
{
    for (const KindCode& entry : kind_codes) {
        if (entry.kind == kind)
            return entry.code;
    }
    return 0;
}

IoErrorKind remote_error_kind(std::uint8_t code)
{
    for (const KindCode& entry : kind_codes) {
        if (entry.code == code)
            return entry.kind;
    }
    return IoErrorKind::Other;
}

IoError payload_truncated()
{
    return IoError(IoErrorKind::InvalidData, "payload truncated");
}

IoError payload_has_trailing_bytes()
{
    return IoError(IoErrorKind::InvalidData, "payload has trailing bytes");
}

IoError unknown_reply()
{
    return IoError(IoErrorKind::InvalidData, "unknown reply");
}

WireWriter& WireWriter::u8(std::uint8_t value)
{
    m_data += static_cast<char>(value);
    return *this;
}

WireWriter& WireWriter::u32(std::uint32_t value)
{
    put_le(m_data, value);
    return *this;
}

WireWriter& WireWriter::i32(std::int32_t value)
{
    put_le(m_data, value);
    return *this;
}

WireWriter& WireWriter::u64(std::uint64_t value)
{
    put_le(m_data, value);
    return *this;
}

WireWriter& WireWriter::i64(std::int64_t value)
{
    put_le(m_data, value);
    return *this;
}

// A 32-bit length and then the bytes: "abc" becomes 03 00 00 00 61 62 63. The size must fit 32
// bits.
WireWriter& WireWriter::bytes(std::string_view value)
{
    u32(static_cast<std::uint32_t>(value.size()));
    m_data.append(value);
    return *this;
}

// Adds no length, so the reader has to know the size from elsewhere.
WireWriter& WireWriter::raw(std::string_view value)
{
    m_data.append(value);
    return *this;
}

// The one place with a bounds check; the other reads go through it. Comparing with what remains
// avoids an addition that could overflow, and a failed read leaves the position alone. The view
// points into the payload, which must outlive it.
IoResult<std::string_view> WireCursor::raw(std::size_t count)
{
    if (remaining() < count)
        return payload_truncated();
    std::string_view out = m_data.substr(m_pos, count);
    m_pos += count;
    return out;
}

IoResult<std::uint8_t> WireCursor::u8()
{
    QUORV_TRY(std::string_view field, raw(1));
    return static_cast<std::uint8_t>(field[0]);
}

IoResult<std::uint32_t> WireCursor::u32()
{
    QUORV_TRY(std::string_view field, raw(4));
    return get_le<std::uint32_t>(field, 0);
}

IoResult<std::int32_t> WireCursor::i32()
{
    QUORV_TRY(std::string_view field, raw(4));
    return get_le<std::int32_t>(field, 0);
}

IoResult<std::uint64_t> WireCursor::u64()
{
    QUORV_TRY(std::string_view field, raw(8));
    return get_le<std::uint64_t>(field, 0);
}

IoResult<std::int64_t> WireCursor::i64()
{
    QUORV_TRY(std::string_view field, raw(8));
    return get_le<std::int64_t>(field, 0);
}

// A length beyond the remaining bytes fails in raw; the cursor then stands behind the length
// field.
IoResult<std::string_view> WireCursor::bytes()
{
    QUORV_TRY(std::uint32_t length, u32());
    return raw(length);
}

// Meant for after the last field: a payload longer than its fields is an error, not ignored.
IoResult<void> WireCursor::finish() const
{
    if (remaining() != 0)
        return payload_has_trailing_bytes();
    return {};
}

// A missing time or identity is still written, with default values behind a flag of 0, so each
// record has the same size and the decoder can fetch it in one piece.
void encode_metadata_record(WireWriter& out, const BackendMetadata& metadata)
{
    FileTime modified = metadata.modified.value_or(FileTime{});
    FileIdentity identity = metadata.identity.value_or(FileIdentity{});
    out.u8(static_cast<std::uint8_t>(metadata.kind))
        .u64(metadata.size)
        .flag(metadata.modified.has_value())
        .i64(modified.seconds)
        .u32(modified.nanoseconds)
        .flag(metadata.read_only)
        .flag(metadata.identity.has_value())
        .u32(identity.mode)
        .u32(identity.owner)
        .u64(identity.links)
        .u64(identity.device)
        .u64(identity.inode);
}

IoResult<BackendMetadata> remote_decode_metadata(WireCursor& cursor)
{
    // The kind is judged first, so a bad kind wins over a short record.
    if (cursor.remaining() >= 1 && static_cast<unsigned char>(cursor.rest()[0]) > 3)
        return IoError(IoErrorKind::InvalidData, "unknown file kind");
    // Takes the whole record at once, so the cursor moves past it even if a field is refused
    // below. An empty payload passes the kind test and fails here as truncated.
    QUORV_TRY(std::string_view record, cursor.raw(metadata_record_size));
    WireCursor fields(record);
    BackendMetadata out;
    // The dereferences below need no checks, since the record is known to hold exactly the bytes
    // they read.
    out.kind = static_cast<FileKind>(*fields.u8());
    out.size = *fields.u64();
    bool has_modified = *fields.u8() != 0;
    std::int64_t seconds = *fields.i64();
    std::uint32_t nanoseconds = *fields.u32();
    // Applies even when the flag says there is no time.
    if (nanoseconds >= 1'000'000'000)
        return IoError(IoErrorKind::InvalidData, "nanoseconds out of range");
    if (has_modified)
        out.modified = FileTime{seconds, nanoseconds};
    out.read_only = *fields.u8() != 0;
    bool has_identity = *fields.u8() != 0;
    FileIdentity identity;
    identity.mode = *fields.u32();
    identity.owner = *fields.u32();
    identity.links = *fields.u64();
    identity.device = *fields.u64();
    identity.inode = *fields.u64();
    if (has_identity)
        out.identity = identity;
    return out;
}

std::string encode_error_payload(const IoError& error)
{
    WireWriter out;
    out.u8(remote_error_code(error.kind())).bytes(error.describe());
    return out.take();
}

// Returns an error either way: the one described by the payload, or the truncation error if the
// payload is too short to describe one. Bytes after the message are not looked at.
IoError remote_decode_error(std::string_view payload)
{
    WireCursor cursor(payload);
    IoResult<std::uint8_t> code = cursor.u8();
    IoResult<std::string_view> message =
        code.ok() ? cursor.bytes() : IoResult<std::string_view>(payload_truncated());
    if (!message.ok())
        return payload_truncated();
    return IoError(remote_error_kind(*code), lossy_utf8(*message));
}

// The capacity is also the size from which read_exact bypasses the buffer. It must not be 0 for
// read_line, which would take the empty read for the end of the stream.
BufferedFdReader::BufferedFdReader(UniqueFd fd, std::size_t capacity)
    : m_fd(std::move(fd))
    , m_buffer(capacity, '\0')
{
}

// True means `out` is full, false that the stream ended before the first byte; an end partway is
// an error. A count of 0 gives true without reading.
IoResult<bool> BufferedFdReader::read_exact(char* out, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        // Reads only when the buffer is used up, which keeps the bytes in order. With a buffer of
        // 4096 holding 100 bytes, a request for 10000 first copies those 100 and then reads the
        // other 9900 directly.
        if (m_start == m_end) {
            std::size_t want = count - done;
            // Large reads go straight into the destination.
            bool direct = want >= m_buffer.size();
            char* into = direct ? out + done : m_buffer.data();
            std::size_t room = direct ? want : m_buffer.size();
            ssize_t got = ::read(m_fd.get(), into, room);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return IoError::from_errno(errno);
            }
            if (got == 0) {
                if (done == 0)
                    return false;
                return IoError(IoErrorKind::UnexpectedEof);
            }
            if (direct) {
                done += static_cast<std::size_t>(got);
                continue;
            }
            m_start = 0;
            m_end = static_cast<std::size_t>(got);
        }
        std::size_t take = std::min(count - done, m_end - m_start);
        std::memcpy(out + done, m_buffer.data() + m_start, take);
        m_start += take;
        done += take;
    }
    return true;
}

// The newline is part of the result. A line without one was cut at `max` or by the end of the
// stream, and at the end the text is empty. Bytes after the newline stay buffered for the next
// read of either kind.
IoResult<std::string> BufferedFdReader::read_line(std::size_t max)
{
    std::string line;
    while (line.size() < max) {
        if (m_start == m_end) {
            ssize_t got = ::read(m_fd.get(), m_buffer.data(), m_buffer.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return IoError::from_errno(errno);
            }
            if (got == 0)
                break;
            m_start = 0;
            m_end = static_cast<std::size_t>(got);
        }
        // Limited to what `max` still allows: with a maximum of 4, "hello\n" gives "hell" and the
        // next call "o\n".
        std::string_view available(m_buffer.data() + m_start,
                                   std::min(m_end - m_start, max - line.size()));
        std::size_t newline = available.find('\n');
        std::size_t take = newline == std::string_view::npos ? available.size() : newline + 1;
        line.append(available.substr(0, take));
        m_start += take;
        if (newline != std::string_view::npos)
            break;
    }
    return line;
}

// Makes one successful write at most, which may take fewer bytes than given; the caller goes on
// from the returned count.
IoResult<std::size_t> pipe_write(int fd, std::string_view bytes)
{
    SigpipeBlock no_sigpipe;
    for (;;) {
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote >= 0)
            return static_cast<std::size_t>(wrote);
        if (errno == EINTR)
            continue;
        // Setting the mark leaves errno untouched, and the error is built before the destructor
        // makes its own system calls.
        if (errno == EPIPE)
            no_sigpipe.note_broken_pipe();
        return IoError::from_errno(errno);
    }
}

// An empty optional means the stream ended between two frames; an end anywhere inside a frame is
// an error.
IoResult<std::optional<Frame>> read_frame(BufferedFdReader& reader)
{
    char header[frame_header_size];
    QUORV_TRY(bool started, reader.read_exact(header, 1));
    if (!started)
        return std::optional<Frame>();
    // read_exact counts only its own bytes, so false here still means a frame that was cut off,
    // after its first byte.
    QUORV_TRY(bool more, reader.read_exact(header + 1, 3));
    if (!more)
        return IoError(IoErrorKind::UnexpectedEof);
    auto length = get_le<std::uint32_t>(std::string_view(header, 4), 0);
    // Kind and id take 5 bytes, the smallest valid length. Testing that first keeps the
    // subtraction from wrapping: 3 - 5 would be 4294967294. The upper limit is checked before
    // memory is reserved for the payload.
    if (length < 5 || length - 5 > frame_payload_max)
        return IoError(IoErrorKind::InvalidData, "frame length out of range");
    QUORV_TRY(bool rest, reader.read_exact(header + 4, 5));
    if (!rest)
        return IoError(IoErrorKind::UnexpectedEof);
    Frame frame;
    frame.kind = static_cast<std::uint8_t>(header[4]);
    frame.id = get_le<std::uint32_t>(std::string_view(header + 5, 4), 0);
    frame.payload.resize(length - 5);
    if (!frame.payload.empty()) {
        QUORV_TRY(bool body, reader.read_exact(frame.payload.data(), frame.payload.size()));
        if (!body)
            return IoError(IoErrorKind::UnexpectedEof);
    }
    return std::optional<Frame>(std::move(frame));
}

FrameWriter::FrameWriter(UniqueFd fd)
    : m_fd(std::move(fd))
{
    // This capacity decides in write which payloads are copied behind the header. The buffer is
    // only filled up to it, so it does not grow.
    m_buffer.reserve(8192);
}

// Calls must not overlap, as they share m_buffer and a frame may take several system calls.
IoResult<void> FrameWriter::write(std::uint8_t kind, std::uint32_t id, std::string_view payload)
{
    if (payload.size() > frame_payload_max)
        return IoError(IoErrorKind::InvalidInput, "frame too large");
    m_buffer.clear();
    // A payload of 3 bytes gives a length of 8 and 12 bytes on the wire.
    put_le(m_buffer, static_cast<std::uint32_t>(payload.size() + 5));
    m_buffer += static_cast<char>(kind);
    put_le(m_buffer, id);
    std::string_view body = payload;
    // The header takes 9 bytes, so with a capacity of 8192 payloads up to 8183 bytes go out from
    // one buffer. Larger ones are not copied but sent as a second part.
    if (m_buffer.size() + payload.size() <= m_buffer.capacity()) {
        m_buffer.append(payload);
        body = {};
    }
    // Both counters tell what is still unsent, measured from the end, so a short write simply
    // resumes there.
    std::size_t head_left = m_buffer.size();
    std::size_t body_left = body.size();
    SigpipeBlock no_sigpipe;
    while (head_left + body_left > 0) {
        iovec parts[2];
        int count = 0;
        if (head_left > 0)
            parts[count++] = {m_buffer.data() + (m_buffer.size() - head_left), head_left};
        if (body_left > 0)
            parts[count++] = {const_cast<char*>(body.data() + (body.size() - body_left)),
                              body_left};
        ssize_t written = ::writev(m_fd.get(), parts, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                no_sigpipe.note_broken_pipe();
            // Part of the frame may be out already, and the receiver could then not find the start
            // of a following one.
            return IoError::from_errno(errno);
        }
        // Something was left to send, so accepting a zero would repeat the loop without progress.
        if (written == 0)
            return IoError(IoErrorKind::WriteZero);
        auto done = static_cast<std::size_t>(written);
        // What was written belongs to the head first. With 9 and 10000 bytes left, a write of 4096
        // finishes the head and leaves 10000 - 4087 = 5913 of the body.
        std::size_t from_head = std::min(done, head_left);
        head_left -= from_head;
        body_left -= done - from_head;
    }
    return {};
}

} // namespace quorv::backend
