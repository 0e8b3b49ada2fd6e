/*
 * Tests the hex view's reads, its cache order and its page loader. Local reads run against a
 * sparse file on disk, while loader tests use an in-memory source whose bytes can be computed for
 * any offset. That source has a gate that holds a read in place, so a test can queue requests or
 * reset the view at a known moment. Inline and threaded executors show the loader finishing inside
 * a call and beside it.
 */
#include "quorv-editor/hex/hex_view.h"

#include "quorv-core/testing/temp_dir.h"

#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <random>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

/// A file of a known size whose byte i is (i * 7) mod 251, served from memory.
class PatternSource final : public HexPageSource {
public:
    explicit PatternSource(std::uint64_t size)
        : m_size(size)
    {
    }
    // Fills the whole buffer in one call except at the end of the file, and gives 0 past it. The
    // gate is checked once, for the page that holds `offset`.
    backend::IoResult<std::size_t> read_at(std::uint64_t offset,
                                           std::span<char> buffer) const override
    {
        wait_for_gate(offset / k_hex_page_size);
        std::size_t n = 0;
        // 251 does not divide the page size, so equal positions in neighbouring pages differ: page
        // 0 starts with 0, page 1 with 175. A mixed-up page therefore fails the comparison.
        for (; n < buffer.size() && offset + n < m_size; ++n)
            buffer[n] = static_cast<char>(((offset + n) * 7) % 251);
        return n;
    }
    /// Reads block until `open` once closed; `entered` tells which page a read waits on.
    void close_gate()
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
    }
    void open_gate()
    {
        std::lock_guard lock(m_lock);
        m_closed = false;
        m_changed.notify_all();
    }
    // Has no timeout, so the gate must be closed and a read must be under way on another thread.
    std::uint64_t wait_until_blocked() const
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_blocked.has_value(); });
        return *m_blocked;
    }

private:
    void wait_for_gate(std::uint64_t page) const
    {
        std::unique_lock lock(m_lock);
        if (!m_closed)
            return;
        // Announced before waiting. The wait releases the lock, which lets `wait_until_blocked`
        // see the page and `open_gate` reopen the gate.
        m_blocked = page;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_closed; });
        m_blocked.reset();
    }

    std::uint64_t m_size;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_closed = false;
    mutable std::optional<std::uint64_t> m_blocked;
};

std::string expected_bytes(std::uint64_t offset, std::uint64_t length)
{
    std::string out;
    for (std::uint64_t i = 0; i < length; ++i)
        out.push_back(static_cast<char>(((offset + i) * 7) % 251));
    return out;
}

TEST(HexView, ReadsRandomOffsetsOfAFourGigabyteFileWithinTheCache)
{
    quorv::testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "big.bin";
    const std::uint64_t size = (4ull << 30) + 100;
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Extends the file without writing data, so it reads as zeros apart from the bytes marked
        // below.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }
    // The fixed seed repeats the same offsets on each run.
    std::mt19937_64 rng(11);
    std::map<std::uint64_t, char> marks;
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        std::vector<std::uint64_t> offsets{0,        k_hex_page_size - 1, k_hex_page_size,
                                           size - 1, (4ull << 30) - 1,    4ull << 30};
        for (int i = 0; i < 40; ++i)
            offsets.push_back(rng() % size);
        for (std::uint64_t at : offsets) {
            // The letter depends on the offset alone, so an offset drawn twice writes the same
            // byte and the map still matches the file.
            const char c = static_cast<char>('A' + at % 26);
            ASSERT_EQ(::pwrite(fd, &c, 1, static_cast<off_t>(at)), 1);
            marks[at] = c;
        }
        ::close(fd);
    }
    // A local file without an executor is read on the spot, so one call must return the full
    // range.
    HexView view = hex_view_open(path, nullptr);
    ASSERT_FALSE(view.error.has_value());
    EXPECT_EQ(view.size, size);
    const auto expect_range = [&](std::uint64_t offset, std::uint64_t length) {
        // Builds the expected bytes as zeros, cut at the end of the file, then puts in the marks
        // that fall inside the range.
        std::string expected(std::min(length, offset < size ? size - offset : 0), '\0');
        for (auto it = marks.lower_bound(offset);
             it != marks.end() && it->first < offset + expected.size(); ++it)
            expected[it->first - offset] = it->second;
        EXPECT_EQ(hex_read_range(view, offset, length), expected) << "at " << offset;
        EXPECT_LE(view.cache.size(), k_hex_cached_pages);
    };
    for (const auto& [at, c] : marks)
        expect_range(at >= 5 ? at - 5 : 0, 16);
    for (int i = 0; i < 300; ++i)
        expect_range(rng() % size, 1 + rng() % 100);
    // A range across a page boundary, the end, past the end and an overflowing length.
    expect_range(k_hex_page_size - 8, 16);
    expect_range(size - 10, 16);
    EXPECT_EQ(hex_read_range(view, size, 16), "");
    EXPECT_EQ(hex_read_range(view, size - 3, ~0ull).size(), 3u);
}

TEST(HexView, KeepsTheMostRecentlyUsedPages)
{
    InlineExecutor inline_executor;
    const std::uint64_t size = 100 * k_hex_page_size;
    HexView view =
        hex_view_with_prefetch("f", size, std::make_shared<PatternSource>(size), inline_executor);
    // Swaps the loader for a direct reader, so each read below fills the cache within its own
    // call.
    view.prefetch = nullptr;
    view.reader = std::make_shared<PatternSource>(size);
    for (std::uint64_t page = 0; page < 64; ++page)
        hex_read_range(view, page * k_hex_page_size, 16);
    hex_read_range(view, 0, 16); // page 0 becomes the newest
    // The cache is full with 1 at the front, so this 65th page evicts it. The order is then 2 to
    // 63, 0, 64.
    hex_read_range(view, 64 * k_hex_page_size, 16);
    ASSERT_EQ(view.cache.size(), 64u);
    EXPECT_EQ(view.cache.front().first, 2u); // page 1 was the least recently used
    EXPECT_EQ(view.cache[view.cache.size() - 2].first, 0u);
    EXPECT_EQ(view.cache.back().first, 64u);
    // Page 1 is gone and must be read again, which evicts page 2, the next one needed. The range
    // still has to come out whole.
    EXPECT_EQ(hex_read_range(view, 2 * k_hex_page_size - 4, 8),
              expected_bytes(2 * k_hex_page_size - 4, 8));
}

TEST(HexView, RemotePagesArriveThroughTheLoader)
{
    const std::uint64_t size = 10 * k_hex_page_size + 5;
    auto source = std::make_shared<PatternSource>(size);
    InlineExecutor inline_executor;
    HexView view = hex_view_with_prefetch("remote", size, source, inline_executor);
    int wakes = 0;
    view.prefetch->queue.with_lock([&wakes](HexPrefetchQueue& queue) {
        queue.waker = [&wakes] {
            ++wakes;
        };
    });
    // The first read asks for the page and shows nothing; the next one has it.
    EXPECT_EQ(hex_read_range(view, 10, 16), "");
    // The inline executor ran the loader inside the first read, so the wake has already happened.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(hex_read_range(view, 10, 16), expected_bytes(10, 16));
    EXPECT_EQ(hex_read_range(view, size - 2, 16), "");
    // Page 10 holds the 5 bytes after the last full page, and the request for 16 is cut to the 2
    // that remain.
    EXPECT_EQ(hex_read_range(view, size - 2, 16), expected_bytes(size - 2, 2));
}

TEST(HexView, OnlyTheNewestRequestsWaitAndResetsDropPagesInFlight)
{
    const std::uint64_t size = 10 * k_hex_page_size;
    auto source = std::make_shared<PatternSource>(size);
    std::optional<ThreadExecutor> loader(std::in_place, 1);
    HexView view = hex_view_with_prefetch("remote", size, source, *loader);
    source->close_gate();
    EXPECT_EQ(hex_read_range(view, 0, 16), "");
    // Makes sure the loader has taken page 0 off the queue. If it were still waiting there, the
    // later requests would push it out.
    EXPECT_EQ(source->wait_until_blocked(), 0u);
    // Scrolling past pages 1, 2 and 3 while page 0 is read: page 1 is dropped.
    for (std::uint64_t page = 1; page <= 3; ++page)
        EXPECT_EQ(hex_read_range(view, page * k_hex_page_size, 16), "");
    view.prefetch->queue.with_lock([](const HexPrefetchQueue& queue) {
        // Page 0 is being read, so it is pending but no longer queued; the dropped page 1 is in
        // neither.
        EXPECT_EQ(queue.requests, (std::deque<std::uint64_t>{2, 3}));
        EXPECT_EQ(queue.pending, (std::set<std::uint64_t>{0, 2, 3}));
    });
    // A reset while page 0 is read: what the loader reads now is thrown away.
    hex_view_reset(view, size, std::nullopt);
    // Opened after the reset, so the read of page 0 ends under the old generation.
    source->open_gate();
    loader.reset(); // joins the loader
    view.prefetch->queue.with_lock([](const HexPrefetchQueue& queue) {
        EXPECT_TRUE(queue.finished.empty());
        EXPECT_FALSE(queue.running);
    });
    loader.emplace(1);
    // The view holds a plain pointer, so it is set again for the new executor.
    view.loader_executor = &*loader;
    EXPECT_EQ(hex_read_range(view, 0, 16), "");
    // Joining leaves page 0 in `finished`, where the next read picks it up.
    loader.reset();
    EXPECT_EQ(hex_read_range(view, 0, 16), expected_bytes(0, 16));
}

TEST(HexView, EmptyAndMissingFiles)
{
    quorv::testing::TempDir dir;
    HexView empty = hex_view_open(dir.write("empty", ""), nullptr);
    EXPECT_EQ(hex_read_range(empty, 0, 16), "");
    empty.anchor = 5;
    // With size 0 the clamp must give 0 and not wrap, so the anchor goes from 5 to 0.
    hex_view_reset(empty, 0, std::nullopt);
    EXPECT_EQ(empty.anchor, 0u);
    EXPECT_EQ(empty.head, 0u);

    HexView missing = hex_view_open(dir.path() / "missing", nullptr);
    ASSERT_TRUE(missing.error.has_value());
    EXPECT_EQ(hex_read_range(missing, 0, 16), "");
}

} // namespace
} // namespace quorv::editor
