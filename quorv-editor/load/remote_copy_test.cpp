/*
 * Exercises the chunked copy at two levels. The first tests call remote_copy_into on local files,
 * with a sequential reader that can return short and a positioned reader that records the ranges
 * asked for. The last test loads a file through a test server with doc_load_text and checks the
 * text, the progress and the cache folder. CopyFixture bundles source, destination and progress
 * for the direct tests.
 */
#include "quorv-editor/load/remote_copy.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/testing/server_child.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/load/load.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using quorv::testing::TempDir;

// The letters shift from block to block, so data copied to a wrong offset shows: byte 0 is 'a',
// while byte 1048576 gives (7 * 1048576 + 1048576 / 4096) % 26 = 20, which is 'u'.
std::string pattern(std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return out;
}

// Returns fewer than `size` bytes when the file is shorter, so asking for one byte too many also
// exposes a copy that is too long.
std::string read_fd(int fd, std::size_t size)
{
    std::string out(size, '\0');
    std::size_t got = backend::local_read_at(fd, 0, out).value();
    out.resize(got);
    return out;
}

/// A sequential reader that hands out at most `limit` bytes per read.
class ShortReader final : public backend::ByteReader {
public:
    ShortReader(std::string_view bytes, std::size_t limit)
        : m_bytes(bytes)
        , m_limit(limit)
    {
    }
    backend::IoResult<std::size_t> read(std::span<char> buffer) override
    {
        std::size_t count = std::min({buffer.size(), m_limit, m_bytes.size() - m_position});
        std::copy_n(m_bytes.data() + m_position, count, buffer.data());
        m_position += count;
        return count;
    }

private:
    std::string_view m_bytes;
    std::size_t m_limit;
    std::size_t m_position = 0;
};

/// Positioned reads of a local file that remember each chunk asked for.
struct RecordingSource {
    explicit RecordingSource(int fd)
        : fd(fd)
    {
    }
    // The returned function points to this object, which has to outlive it. Workers call it
    // concurrently, so the set is guarded, while on_read runs outside the lock and must cope with
    // concurrent calls itself.
    PositionedRead reader()
    {
        return [this](std::uint64_t offset, std::span<char> buffer) {
            {
                std::lock_guard lock(mutex);
                chunks.insert({offset, buffer.size()});
            }
            if (on_read)
                on_read();
            return backend::local_read_at(fd, offset, buffer);
        };
    }

    int fd;
    std::mutex mutex;
    std::set<std::pair<std::uint64_t, std::size_t>> chunks;
    std::function<void()> on_read;
};

struct CopyFixture {
    explicit CopyFixture(std::size_t size)
        : bytes(pattern(size))
        , path(dir.write("source.bin", bytes))
        , source_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
        , copy(backend::create_unlinked_scratch_file(dir.path() / "copies").value())
        , source(source_fd.get())
    {
    }

    // The order matters: members are initialized from top to bottom, and the path, the descriptors
    // and the source build on those above them. Destruction runs backwards, so `dir` goes last.
    TempDir dir;
    std::string bytes;
    std::filesystem::path path;
    backend::UniqueFd source_fd;
    backend::UniqueFd copy;
    RecordingSource source;
    LoadProgress progress;
};

TEST(RemoteCopy, FirstReadThenClaimedChunks)
{
    constexpr std::uint64_t mib = remote_copy_chunk;
    struct Case {
        std::string_view name;
        std::size_t first_limit;
        std::set<std::pair<std::uint64_t, std::size_t>> chunks;
    };
    // The file is 2.5 MiB. After a first read of 1000 bytes the claims start at 1000, and the last
    // one is 2.5 MiB - (1000 + 2 MiB) = 523288 bytes long. The first read is absent from the sets,
    // since it does not go through the recording source.
    const Case cases[] = {
        {"whole first chunk", mib, {{mib, mib}, {2 * mib, mib / 2}}},
        {"short first read",
         1000,
         {{1000, mib}, {1000 + mib, mib}, {1000 + 2 * mib, mib / 2 - 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyFixture fixture(2 * mib + mib / 2);
        ShortReader first(fixture.bytes, c.first_limit);
        backend::IoResult<void> copied =
            remote_copy_into(fixture.copy.get(), first, fixture.source.reader(),
                             fixture.bytes.size(), &fixture.progress);
        ASSERT_TRUE(copied.ok()) << copied.failure().debug_string();
        EXPECT_EQ(fixture.source.chunks, c.chunks);
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of text.
        EXPECT_TRUE(read_fd(fixture.copy.get(), fixture.bytes.size() + 1) == fixture.bytes);
        EXPECT_EQ(fixture.progress.bytes_done.load(), fixture.bytes.size());
    }
}

TEST(RemoteCopy, ShortFileAndCancel)
{
    constexpr std::uint64_t mib = remote_copy_chunk;
    CopyFixture shrunk(3 * mib);
    ShortReader first(shrunk.bytes, mib);
    // The total says 4 MiB + 10 bytes but the file ends at 3 MiB, so the claim starting there
    // reads 0 bytes.
    backend::IoResult<void> short_copy =
        remote_copy_into(shrunk.copy.get(), first, shrunk.source.reader(), 4 * mib + 10, nullptr);
    ASSERT_FALSE(short_copy.ok());
    EXPECT_EQ(backend::io_error_kind(short_copy.failure()), backend::IoErrorKind::UnexpectedEof);

    // Cancelling once the workers run stops each of them at its next chunk: of the 15 chunks
    // after the first, at most one per worker is read.
    CopyFixture big(16 * mib);
    big.source.on_read = [&] {
        big.progress.cancel.cancel();
    };
    ShortReader big_first(big.bytes, mib);
    backend::IoResult<void> cancelled = remote_copy_into(
        big.copy.get(), big_first, big.source.reader(), big.bytes.size(), &big.progress);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(backend::IoError::from_failure(cancelled.failure()).text(), "read cancelled");
    EXPECT_LE(big.source.chunks.size(), remote_copy_workers);
}

TEST(RemoteCopy, LargeRemoteFileOpensFromACacheCopy)
{
    auto server = backend::testing::ServerConnection::start("copyhost");
    ASSERT_TRUE(server.ok()) << server.failure().debug_string();
    TempDir dir;
    std::string text;
    // Goes past the rope limit so that the file loads as large text, and is long enough that the
    // first read cannot cover it.
    for (std::size_t line = 0; text.size() <= rope_size_limit + 3 * remote_copy_chunk; ++line)
        text += "line " + std::to_string(line) + " \xC3\xA9t\xC3\xA9\n";
    std::filesystem::path local = dir.write("big.log", text);
    std::filesystem::path remote = (*server)->remote(local);
    std::filesystem::path cache = dir.path() / "cache";

    auto progress = std::make_shared<LoadProgress>();
    LoadResult result = doc_load_text(remote, AllowBinary::No, search::TextEncoding::utf8(),
                                      progress, LoadEnvironment{cache, nullptr});
    ASSERT_TRUE(result.ok()) << result.failure().debug_string();
    const LoadedText& loaded = result.value();
    ASSERT_TRUE(loaded.text.is_large());
    EXPECT_EQ(loaded.encoding.kind, search::TextEncodingKind::Utf8);
    EXPECT_EQ(loaded.file_size, text.size());
    const core::LargeText& large = *loaded.text.find_large();
    EXPECT_EQ(large.len_lines(),
              static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    // Each accented letter takes two bytes, so a line has two bytes more than characters, and a
    // mapping that counted bytes would miss this line.
    EXPECT_EQ(large.slice_to_string(large.line_to_char(LineIndex(70000)).chr,
                                    large.line_to_char(LineIndex(70001)).chr),
              "line 70000 \xC3\xA9t\xC3\xA9\n");
    // The copy counts the bytes once; building the index from the local copy must not add them
    // again.
    EXPECT_EQ(progress->bytes_done.load(), text.size());
    // The copy exists only as the text's open descriptor.
    EXPECT_TRUE(std::filesystem::is_empty(cache / "remote"));

    // An empty environment names no cache folder, which a large remote file cannot do without.
    LoadResult no_cache =
        doc_load_text(remote, AllowBinary::No, search::TextEncoding::utf8(), nullptr, {});
    ASSERT_FALSE(no_cache.ok());
    EXPECT_EQ(no_cache.failure(),
              open_failure_message(Failure::message("editor-remote-copy-no-cache")));
}

} // namespace
} // namespace quorv::editor
