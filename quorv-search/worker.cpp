/*
 * Searches one file per call, within the number of matches the run still has room for.
 * search_worker sends the path to a local or a remote opener; both wrap their file in a FileAccess
 * and join in search_open_file, which reads a probe and chooses between a whole decode, a UTF-8
 * stream and a decoded stream. Forward reads move a position, so a second pass from the start
 * needs `reopen`, while `read_at` works by offset. The thread's ReadBuffer carries the probe into
 * the chosen scan and is emptied at the end.
 */
#include "quorv-search/worker.h"

#include "quorv-backend/fs/open.h"
#include "quorv-search/text_decode.h"
#include "quorv-search/unicode_escapes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::search {

namespace {

/// Closes the descriptor when the file is done.
class LocalFile {
public:
    explicit LocalFile(int fd)
        : m_fd(fd)
    {
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    ~LocalFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Reads from the descriptor's current position and may return fewer bytes than asked; 0 is the end
// of the file. A read that a signal interrupts is tried again.
Result<std::size_t> read_once(int fd, std::span<char> buffer)
{
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return Failure::text(std::strerror(errno));
    }
}

// pread leaves the descriptor's position alone, so offset reads can be mixed with read_once on the
// same descriptor.
ReadAt positional_reader(int fd)
{
    return [fd](std::uint64_t offset, std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        while (true) {
            const ssize_t got =
                ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                return Failure::text(std::strerror(errno));
        }
    };
}

/// How one file is read: on from its start, again from its start, and at offsets.
struct FileAccess {
    ChunkReader read;
    // Gives a reader at byte 0, or none if the file cannot be started over. For a local file it
    // rewinds the descriptor that `read` also uses, so the two must not be used side by side.
    std::function<std::optional<ChunkReader>()> reopen;
    ReadAt read_at;
};

/// Reads on to the end with `reader` after what the buffer holds; false on a read error.
bool read_rest(const ChunkReader& reader, ReadBuffer& buffer, std::uint64_t size)
{
    // The extra byte leaves room for the read that reports the end: a 100-byte file fills 100 of
    // 101 bytes, and the next read returns 0 without growing the buffer.
    buffer.reserve(static_cast<std::size_t>(size) + 1);
    while (true) {
        // A full buffer would give the reader an empty span, and its 0 bytes would pass for the
        // end of the file. This also covers a file that grew past `size`.
        if (buffer.size() == buffer.capacity())
            buffer.reserve(buffer.capacity() + scan_chunk_size);
        const std::size_t before = buffer.size();
        buffer.resize(buffer.capacity());
        Result<std::size_t> got =
            reader(std::span<char>(buffer.data() + before, buffer.size() - before));
        // Cut back to the bytes really read, also on an error, so the unfilled tail does not count
        // as file content.
        buffer.resize(before + (got.ok() ? *got : 0));
        if (!got.ok())
            return false;
        if (*got == 0)
            return true;
    }
}

std::optional<FileMatches> answer(std::vector<SearchMatch> matches, bool lossy)
{
    if (matches.empty())
        return std::nullopt;
    return FileMatches{std::move(matches), lossy};
}

/// Decodes a whole text and searches it.
std::optional<FileMatches> search_whole(const SearchMatcher& matcher, std::string_view bytes,
                                        bool properties, std::uint64_t budget)
{
    const DecodedText decoded = decode_text_auto(bytes);
    const bool lossy = decoded.encoding().kind == TextEncodingKind::Lossy;
    // `text` views memory owned by `decoded` or `unescaped`, so both must outlive the search.
    std::string_view text = decoded.text();
    std::optional<UnescapedText> unescaped;
    if (properties) {
        unescaped = detect_unicode_escapes(text, decoded.encoding(), std::nullopt);
        if (unescaped)
            text = unescaped->text;
    }
    if (matcher.multi_line())
        return answer(search_text_whole(matcher, line_index_build(text), budget), lossy);
    std::vector<SearchMatch> matches;
    search_text_by_lines(text, matcher, matches, budget);
    return answer(std::move(matches), lossy);
}

/// Reads the whole file again from its start into a buffer of its own, then decodes it.
std::optional<FileMatches> search_whole_again(const SearchMatcher& matcher,
                                              const FileAccess& access, std::uint64_t size,
                                              std::uint64_t budget)
{
    std::optional<ChunkReader> reader = access.reopen();
    if (!reader)
        return std::nullopt;
    ReadBuffer whole;
    if (!read_rest(*reader, whole, size))
        return std::nullopt;
    // No escapes to decode here: small `.properties` files have already gone to search_whole in
    // search_open_file.
    return search_whole(matcher, whole.view(), false, budget);
}

std::optional<FileMatches> search_open_file(SearchContext& context, const FileAccess& access,
                                            const std::filesystem::path& path, std::uint64_t size,
                                            std::uint64_t budget)
{
    const SearchMatcher& matcher = context.matcher;
    const CancelToken& stop = context.run->stop;
    ReadBuffer& buffer = context.buffer;

    buffer.clear();
    const auto probe_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, search_probe_size));
    buffer.resize(probe_size);
    Result<std::size_t> got = access.read(std::span<char>(buffer.data(), probe_size));
    if (!got.ok())
        return std::nullopt;
    buffer.resize(*got);
    // A 1,000,000-byte file with a full probe of 262,144 leaves 737,856. The min keeps the
    // unsigned difference from wrapping, and an empty first read means the end whatever `size`
    // says.
    const std::uint64_t remaining = *got == 0 ? 0 : size - std::min<std::uint64_t>(size, *got);

    const std::string_view probe = buffer.view();
    // Checked before the NUL test, because plain ASCII letters in UTF-16 have a zero byte each and
    // would look binary.
    const bool utf16 = text_looks_like_utf16(probe);
    if (!utf16 && probe.substr(0, search_binary_window).find('\0') != std::string_view::npos)
        return std::nullopt;

    const bool large = size > search_whole_read_size;
    // A match across lines needs the whole text in memory, which files above the limit do not get.
    if (large && matcher.multi_line())
        return std::nullopt;
    if (!large && (matcher.multi_line() || path_has_properties_extension(path.native()))) {
        if (!read_rest(access.read, buffer, size))
            return std::nullopt;
        return search_whole(matcher, buffer.view(), path_has_properties_extension(path.native()),
                            budget);
    }
    if (utf16) {
        if (!large)
            return search_whole_again(matcher, access, size, budget);
        if (stop.is_cancelled())
            return std::nullopt;
        std::optional<ScanAnswer> scanned =
            scan_stream_decoded(matcher, buffer, access.read_at, size, budget, stop, std::nullopt);
        if (!scanned)
            return std::nullopt;
        return answer(std::move(scanned->matches), scanned->lossy);
    }

    ScanState state(matcher, budget);
    Result<bool> finished = scan_stream_utf8(state, buffer, access.read, remaining, large, stop);
    if (!large) {
        if (finished.ok() && *finished)
            return answer(std::move(state.results), state.lossy);
        // The partial results in `state` are dropped, since the second pass starts at byte 0 and
        // would find them again.
        return search_whole_again(matcher, access, size, budget);
    }
    if (stop.is_cancelled()) {
        // A cancelled scan can still end normally; what it found up to then is reported.
        if (finished.ok() && *finished)
            return answer(std::move(state.results), state.lossy);
        return std::nullopt;
    }
    if (!finished.ok() || !*finished)
        return std::nullopt;
    // A file that is not UTF-8 after all, or one whose scan stopped at the budget before it
    // saw whether the rest is, is read again through a decoder.
    if (state.lossy || (state.non_ascii && state.results.size() >= budget)) {
        // The first scan's answer goes along, moved out of `state`; `read_at` is used because the
        // forward reader is already past the start.
        std::optional<ScanAnswer> scanned =
            scan_stream_decoded(matcher, buffer, access.read_at, size, budget, stop,
                                ScanAnswer{std::move(state.results), state.lossy});
        if (!scanned)
            return std::nullopt;
        return answer(std::move(scanned->matches), scanned->lossy);
    }
    return answer(std::move(state.results), state.lossy);
}

// `file` keeps the descriptor open until search_open_file returns, so the lambdas can capture the
// bare number.
std::optional<FileMatches>
search_local_file(SearchContext& context, const std::filesystem::path& path, std::uint64_t budget)
{
    // Opening without blocking and checking the kind first: a FIFO or a device would block
    // the open or the first read for good.
    const LocalFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int fd = file.fd();
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    // Asking the open descriptor rather than the path ties kind and size to the very file that
    // will be read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::nullopt;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > search_largest_file)
        return std::nullopt;
    const ChunkReader read = [fd](std::span<char> out) {
        return read_once(fd, out);
    };
    FileAccess access{read,
                      [fd, read]() -> std::optional<ChunkReader> {
                          if (::lseek(fd, 0, SEEK_SET) != 0)
                              return std::nullopt;
                          return read;
                      },
                      positional_reader(fd)};
    return search_open_file(context, access, path, size, budget);
}

/// A file on a host: one round trip gives its metadata and first bytes, further reads go to
/// the host.
std::optional<FileMatches>
search_remote_file(SearchContext& context, const std::filesystem::path& path, std::uint64_t budget)
{
    backend::IoResult<backend::OpenedFile> opened = backend::backend_open_file(path, 0);
    if (!opened.ok() || opened->metadata.kind != backend::FileKind::File)
        return std::nullopt;
    const std::uint64_t size = opened->metadata.size;
    if (size > search_largest_file)
        return std::nullopt;
    // Each call makes a new reader on the opened file, which serves for the first read and for
    // `reopen`. It refers to `opened`, a local that lives until the search has returned.
    const auto reader_of = [&opened]() -> std::optional<ChunkReader> {
        backend::IoResult<std::unique_ptr<backend::ByteReader>> made =
            backend::open_file_reader(*opened);
        if (!made.ok())
            return std::nullopt;
        // A lambda holding a unique_ptr could not be copied; with the shared_ptr, copies of the
        // ChunkReader read on from one common position.
        std::shared_ptr<backend::ByteReader> reader = std::move(*made);
        return ChunkReader([reader](std::span<char> out) -> Result<std::size_t> {
            backend::IoResult<std::size_t> got = reader->read(out);
            if (!got.ok())
                return got.failure();
            return *got;
        });
    };
    std::optional<ChunkReader> first = reader_of();
    if (!first)
        return std::nullopt;
    const backend::FileHandle& handle = opened->handle;
    FileAccess access{
        *first, reader_of,
        [&handle](std::uint64_t offset, std::span<std::uint8_t> out) -> Result<std::size_t> {
            backend::IoResult<std::size_t> got = backend::file_handle_read_at(
                handle, offset, std::span<char>(reinterpret_cast<char*>(out.data()), out.size()));
            if (!got.ok())
                return got.failure();
            return *got;
        }};
    return search_open_file(context, access, path, size, budget);
}

} // namespace

std::optional<FileMatches> search_worker(SearchContext& context, const std::filesystem::path& path)
{
    const std::uint64_t limit = context.run->match_limit;
    // A snapshot: the count may grow during this search. With a limit of 5 and 3 delivered, the
    // budget is 2.
    const std::uint64_t delivered = context.run->delivered.load(std::memory_order_relaxed);
    if (delivered >= limit)
        return std::nullopt;
    const std::uint64_t budget = limit - delivered;

    std::optional<FileMatches> result;
    try {
        result = backend::path_is_remote(path) ? search_remote_file(context, path, budget)
                                               : search_local_file(context, path, budget);
    } catch (...) {
        // Memory for a whole file or a huge line ran out: this file has no result.
        result.reset();
    }
    context.buffer.clear();
    // Otherwise the thread would go on holding the memory of the largest file it has read.
    if (context.buffer.capacity() > search_buffer_keep_size)
        context.buffer.release();
    return result;
}

} // namespace quorv::search
