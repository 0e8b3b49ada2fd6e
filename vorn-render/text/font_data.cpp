/*
 * Turns a font path into immutable bytes that callers share. A load first asks the list of
 * registered in-memory fonts, then opens and examines the file, looks for a live cache entry, and
 * only then copies or maps the contents. The cache holds weak references, so a file's bytes go
 * away with their last user, while the registered list holds strong ones. Each list has its own
 * lock, and reading or mapping happens outside both.
 */
#include "vorn-render/text/font_data.h"

#include "quorv-core/guarded.h"
#include "vorn-render/text/font_source.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::render {

FontDataRef FontData::mapped(const void* address, std::size_t length)
{
    std::shared_ptr<FontData> data(new FontData());
    data->m_form = Form::Mapped;
    data->m_begin = static_cast<const std::uint8_t*>(address);
    data->m_length = length;
    return data;
}

FontDataRef FontData::owned(std::vector<std::uint8_t> bytes)
{
    std::shared_ptr<FontData> data(new FontData());
    data->m_form = Form::Owned;
    data->m_owned = std::move(bytes);
    // Taken after the move, so the pointer refers to the buffer that this object keeps.
    data->m_begin = data->m_owned.data();
    data->m_length = data->m_owned.size();
    return data;
}

FontDataRef FontData::shared(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
{
    std::shared_ptr<FontData> data(new FontData());
    data->m_form = Form::Static;
    data->m_shared = std::move(bytes);
    // bytes must not be null, since it is dereferenced here.
    data->m_begin = data->m_shared->data();
    data->m_length = data->m_shared->size();
    return data;
}

FontData::~FontData()
{
    // The vectors free themselves; a mapping has to be given back by hand, and munmap rejects a
    // zero length.
    if (m_form == Form::Mapped && m_length > 0)
        munmap(const_cast<std::uint8_t*>(m_begin), m_length);
}

namespace {

struct CacheEntry {
    std::string path;
    // Empty when the reported nanoseconds are outside 0 to 999,999,999. Two empty times compare
    // equal, so such files are matched by path and size alone.
    std::optional<std::pair<std::int64_t, std::uint32_t>> mtime;
    std::uint64_t size = 0;
    std::weak_ptr<const FontData> data;
};

quorv::Guarded<std::vector<std::pair<std::string, FontDataRef>>>& registered_fonts()
{
    static quorv::Guarded<std::vector<std::pair<std::string, FontDataRef>>> list;
    return list;
}

quorv::Guarded<std::vector<CacheEntry>>& data_cache()
{
    static quorv::Guarded<std::vector<CacheEntry>> cache;
    return cache;
}

FontDataRef find_live(std::vector<CacheEntry>& cache, const CacheEntry& key)
{
    for (const CacheEntry& entry : cache) {
        if (entry.size == key.size && entry.mtime == key.mtime && same_path(entry.path, key.path)) {
            // The entry can match although its bytes are already gone; the search then goes on to
            // later entries.
            if (FontDataRef data = entry.data.lock())
                return data;
        }
    }
    return nullptr;
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::optional<std::vector<std::uint8_t>> read_all(int fd, std::uint64_t size)
{
    // pread may deliver less than asked. If 60 of 100 bytes arrive first, the next call asks for
    // 40 at offset 60. Reaching the end early, as when the file shrank after fstat, counts as
    // failure.
    std::vector<std::uint8_t> bytes(size);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

} // namespace

std::vector<std::pair<std::string, FontDataRef>> registered_font_list_snapshot()
{
    return registered_fonts().with_lock([](const auto& list) { return list; });
}

std::string memory_font_register(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
{
    // A file system path cannot contain a NUL byte, so this key cannot collide with a real file.
    std::string path = fmt::format("{}built-in/0x{:x}/{}", '\0',
                                   reinterpret_cast<std::uintptr_t>(bytes->data()), bytes->size());
    registered_fonts().with_lock([&](auto& list) {
        for (const auto& entry : list) {
            if (entry.first == path)
                return;
        }
        list.emplace_back(path, FontData::shared(std::move(bytes)));
    });
    return path;
}

FontDataRef font_data_load(const std::string& path)
{
    for (const auto& [registered_path, data] : registered_font_list_snapshot()) {
        if (same_path(registered_path, path))
            return data;
    }
    // Still holding a NUL means an in-memory path that is not registered; c_str() would be cut at
    // the NUL and open a different name.
    if (path.find('\0') != std::string::npos)
        return nullptr;

    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return nullptr;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;

    CacheEntry key;
    key.path = path;
    key.size = static_cast<std::uint64_t>(info.st_size);
    if (info.st_mtim.tv_nsec >= 0 && info.st_mtim.tv_nsec < 1'000'000'000)
        key.mtime = std::pair{static_cast<std::int64_t>(info.st_mtim.tv_sec),
                              static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};

    if (FontDataRef hit =
            data_cache().with_lock([&](auto& cache) { return find_live(cache, key); }))
        return hit;

    // A file its owner (not root) could truncate under a mapping would crash us with SIGBUS,
    // and a writable file could change under us: both are copied. Only root-owned files that
    // nobody else may write are mapped.
    bool writable_by_others = (info.st_mode & 022) != 0;
    bool copy = writable_by_others || info.st_uid != 0;
    FontDataRef data;
    if (copy) {
        auto bytes = read_all(fd.get(), key.size);
        if (!bytes)
            return nullptr;
        data = FontData::owned(std::move(*bytes));
    } else {
        if (key.size == 0 || key.size > SIZE_MAX)
            return key.size == 0 ? FontData::owned({}) : nullptr;
        // The mapping outlives the descriptor, which is closed on return.
        void* address = mmap(nullptr, key.size, PROT_READ, MAP_SHARED, fd.get(), 0);
        if (address == MAP_FAILED)
            return nullptr;
        data = FontData::mapped(address, key.size);
    }

    // The lock was free during loading, so another thread may have stored the same file meanwhile.
    // Its entry then wins and this one's bytes are dropped, leaving both callers on one buffer.
    return data_cache().with_lock([&](auto& cache) {
        std::erase_if(cache, [](const CacheEntry& entry) { return entry.data.expired(); });
        if (FontDataRef raced = find_live(cache, key))
            return raced;
        key.data = data;
        cache.push_back(std::move(key));
        return data;
    });
}

} // namespace vorn::render
