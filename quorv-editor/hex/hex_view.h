#pragma once

#include "quorv-backend/fs/open.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-core/guarded.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/result.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The hex view of a file: bytes read in 64 KiB pages, the 64 most recently used kept; for a
// remote file the pages are loaded by a background job while the window paints what it has.
namespace quorv::editor {

inline constexpr std::uint64_t k_hex_page_size = 65'536;
inline constexpr std::size_t k_hex_cached_pages = 64;
inline constexpr std::size_t k_hex_queued_requests = 2;

/// Reads a file at offsets: the positioned read behind a hex view's pages.
class HexPageSource {
public:
    virtual ~HexPageSource() = default;
    /// Bytes placed at the start of the buffer (0 at the end of the file).
    virtual backend::IoResult<std::size_t> read_at(std::uint64_t offset,
                                                   std::span<char> buffer) const = 0;
};

/// A page source over an opened file (local descriptor or remote handle).
class FileHandlePageSource final : public HexPageSource {
public:
    explicit FileHandlePageSource(backend::FileHandle handle)
        : m_handle(std::move(handle))
    {
    }
    backend::IoResult<std::size_t> read_at(std::uint64_t offset,
                                           std::span<char> buffer) const override;

private:
    backend::FileHandle m_handle;
};

using HexPage = std::shared_ptr<const std::string>;

/// The page requests and results a remote view and its page loader pass each other.
struct HexPrefetchQueue {
    /// Pages asked for, oldest first; at most two.
    std::deque<std::uint64_t> requests;
    std::vector<std::pair<std::uint64_t, HexPage>> finished;
    std::set<std::uint64_t> pending;
    std::set<std::uint64_t> failed;
    /// Grows on every reset; a page read under an older generation is thrown away.
    std::uint64_t generation = 0;
    std::uint64_t size = 0;
    /// Called after every page (from the loader), to have the window paint again.
    std::function<void()> waker;
    bool running = false;
};

/// What a remote view and its page loader share.
struct HexPrefetch {
    std::shared_ptr<const HexPageSource> reader;
    Guarded<HexPrefetchQueue> queue;
};

/// The hex view model a document holds. Event-loop thread only (except the shared prefetch).
struct HexView {
    std::optional<backend::FileTime> stamp;
    std::filesystem::path path;
    /// Opening or examining the file failed; shown instead of bytes.
    std::optional<Failure> error;
    /// Local files: opened when the view is made and again on first use after a reset.
    std::shared_ptr<const HexPageSource> reader;
    /// Remote files.
    std::shared_ptr<HexPrefetch> prefetch;
    /// Runs the remote page loader (the background pool).
    JobExecutor* loader_executor = nullptr;
    std::uint64_t size = 0;
    /// Most recently used last.
    std::vector<std::pair<std::uint64_t, HexPage>> cache;
    std::uint64_t anchor = 0;
    std::uint64_t head = 0;
    /// Guards against re-entrant use of the cache and reader.
    bool busy = false;
};

/// Opens the file behind a hex view; a failure becomes the view's error. With an executor the
/// file gets a prefetch whose loader runs there; a remote file needs one.
HexView hex_view_open(const std::filesystem::path& path, JobExecutor* executor);
/// A view of a file that has a prefetch over `source` (remote files, and tests).
HexView hex_view_with_prefetch(std::filesystem::path path, std::uint64_t size,
                               std::shared_ptr<const HexPageSource> source, JobExecutor& executor);

/// The bytes from `offset` that are available now, at most `length` and never past the end:
/// always a prefix of the range.
std::string hex_read_range(HexView& view, std::uint64_t offset, std::uint64_t length);
void hex_cache_insert(HexView& view, std::uint64_t page, HexPage bytes);
/// The page loader's body: reads the newest request until none is left.
void hex_prefetch_worker(const std::shared_ptr<HexPrefetch>& prefetch);
/// The file changed on disk: the cache and reader are dropped, pending pages forgotten, the
/// size and stamp replaced and the selection clamped.
void hex_view_reset(HexView& view, std::uint64_t size, std::optional<backend::FileTime> stamp);

} // namespace quorv::editor
