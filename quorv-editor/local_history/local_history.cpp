/*
 * Keeps earlier versions of edited files as text files in one shared folder and reads them back.
 * history_location decides whether a file gets a history and supplies the folder and a key, the
 * hash of its path. A snapshot's name holds that key, a time stamp and the hash of its text, so
 * the folder listing is the whole index. Listing also prunes, across the snapshots of every key,
 * and reading checks the text against the hash in the name. Two mutexes order stamps and prunes
 * within one process.
 */
#include "quorv-editor/local_history/local_history.h"

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/deploy/deploy.h"
#include "quorv-backend/target.h"
#include "quorv-backend/unique_fd.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::editor {

namespace {

constexpr std::string_view k_max_128 = "340282366920938463463374607431768211455";
constexpr std::string_view k_suffix = ".txt";
constexpr std::size_t k_digest_length = 64;
constexpr std::size_t k_temp_attempts = 65536;

std::mutex& stamp_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex& prune_mutex()
{
    static std::mutex mutex;
    return mutex;
}

/// The next stamp: the clock, raised past the last one this process issued.
std::uint64_t next_stamp()
{
    // Guarded by stamp_mutex. If the last stamp was 1000 and the clock now says 990, the result is
    // 1001, so two snapshots of one process do not share a stamp even when the clock steps back.
    static std::uint64_t last = 0;
    const std::lock_guard lock(stamp_mutex());
    std::uint64_t stamp = unix_time_nanos();
    if (stamp <= last)
        stamp = last + 1;
    last = stamp;
    return stamp;
}

bool is_hex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

/// One snapshot file found while pruning.
struct HistoryFile {
    std::string key;
    std::string digest;
    HistoryStamp stamp;
    std::filesystem::path path;
    std::uint64_t size = 0;
};

/// The parts of a snapshot name; none for anything else.
std::optional<HistoryFile> parse_name(std::string_view name)
{
    // A temporary file lacks the suffix and drops out here, so pruning does not touch one that is
    // still being written.
    if (name.size() <= k_suffix.size() || !name.ends_with(k_suffix) || !core::utf8_is_valid(name))
        return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - k_suffix.size());
    const std::size_t first = stem.find('-');
    // The first dash has to sit right after 64 hex digits; the second ends the stamp, and the hash
    // of the text fills the rest.
    if (first != k_digest_length || !is_hex(stem.substr(0, first)))
        return std::nullopt;
    const std::size_t second = stem.find('-', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    std::optional<HistoryStamp> stamp =
        HistoryStamp::parse(stem.substr(first + 1, second - first - 1));
    const std::string_view digest = stem.substr(second + 1);
    if (!stamp || digest.size() != k_digest_length || !is_hex(digest))
        return std::nullopt;
    return HistoryFile{
        std::string(stem.substr(0, first)), std::string(digest), std::move(*stamp), {}, 0};
}

// Compares whole path components, so "/a/history2" is not inside "/a/history". The folder itself
// counts as inside.
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue;
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

/// Makes the folder and its missing parents, each private to the user.
Result<void> make_private_folder(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        // An existing folder is no error and keeps its mode; 0700 applies to the ones made here.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return backend::IoError::from_errno(errno);
    }
    return {};
}

/// A new file in the folder under an unused ".tmpXXXXXX" name, created 0600.
Result<std::pair<backend::UniqueFd, std::filesystem::path>>
create_temp(const std::filesystem::path& folder)
{
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (std::size_t attempt = 0; attempt < k_temp_attempts; ++attempt) {
        // After three taken names in a row, a new seed leaves the sequence that produced them.
        if (attempt == 3)
            random.seed(std::random_device{}());
        std::string name = ".tmp";
        for (int i = 0; i < 6; ++i)
            name += alphabet[pick(random)];
        std::filesystem::path path = folder / name;
        // O_EXCL makes the call fail with EEXIST when the name is taken, so an existing file is
        // not reused.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            return std::pair{backend::UniqueFd(fd), std::move(path)};
        if (errno != EEXIST)
            return backend::IoError::from_errno(errno);
    }
    return backend::IoError(backend::IoErrorKind::AlreadyExists, "too many temporary files exist")
        .to_failure();
}

Result<void> write_all(int fd, std::string_view bytes)
{
    // write may take fewer bytes than offered, so the loop goes on with the remainder.
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return backend::IoError::from_errno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

Failure invalid_data(std::string text)
{
    return backend::IoError(backend::IoErrorKind::InvalidData, std::move(text)).to_failure();
}

} // namespace

HistoryStamp HistoryStamp::from_nanos(std::uint64_t nanos)
{
    return HistoryStamp{std::to_string(nanos)};
}

// Brings a number to one form, so equal values have equal digits: "+007" becomes "7" and "000"
// becomes "0". An empty text, a lone "+" or other characters give none, as does a value that does
// not fit into 128 bits.
std::optional<HistoryStamp> HistoryStamp::parse(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos)
        return HistoryStamp{"0"};
    text.remove_prefix(first);
    if (text.size() > k_max_128.size() || (text.size() == k_max_128.size() && text > k_max_128))
        return std::nullopt;
    return HistoryStamp{std::string(text)};
}

std::optional<std::uint64_t> HistoryStamp::nanos() const
{
    constexpr std::string_view max64 = "18446744073709551615";
    // Has to come before stoull, which throws when the value does not fit.
    if (digits.size() > max64.size() || (digits.size() == max64.size() && digits > max64))
        return std::nullopt;
    return std::stoull(digits);
}

// Length decides first, since as plain text "9" would sort after "10". This relies on digits
// without leading zeros, which from_nanos and parse both produce.
std::strong_ordering operator<=>(const HistoryStamp& a, const HistoryStamp& b)
{
    if (const auto order = a.digits.size() <=> b.digits.size(); order != 0)
        return order;
    return a.digits.compare(b.digits) <=> 0;
}

std::optional<HistoryLocation>
history_location(const std::optional<std::filesystem::path>& backup_folder,
                 const std::filesystem::path& file)
{
    // The variable turns history off by being set, whatever its value.
    if (backend::path_is_remote(file) || std::getenv("QUORV_DISABLE_LOCAL_HISTORY") != nullptr)
        return std::nullopt;
    // The history folder is a sibling of the backup folder: "/d/backup" gives "/d/history". A bare
    // relative name and the root are turned away because they have no separate parent.
    if (!backup_folder || !backup_folder->has_parent_path() ||
        backup_folder->parent_path() == *backup_folder)
        return std::nullopt;
    HistoryLocation location{backup_folder->parent_path() / "history", {}};
    std::error_code error;
    // Resolving links gives one key to a file reached by different paths. When that fails, for
    // example because the file does not exist, the path is used as given.
    std::filesystem::path canonical = std::filesystem::canonical(file, error);
    if (error)
        canonical = file;
    std::filesystem::path folder = std::filesystem::absolute(location.folder, error);
    if (error)
        folder = location.folder;
    // Snapshots opened from the history folder get no history of their own.
    if (path_inside(canonical, folder.lexically_normal()))
        return std::nullopt;
    location.key = backend::sha256_hex(canonical.native());
    return location;
}

std::uint64_t unix_time_nanos()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock set before 1970 gives a negative count, which the cast alone would turn into a huge
    // stamp.
    return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

std::string history_snapshot_name(std::string_view key, const HistoryStamp& stamp,
                                  std::string_view text)
{
    std::string name(key);
    name += '-';
    // Pads to 20 digits, the length of the largest 64-bit value, so that names with the same key
    // sort by time. HistoryStamp::parse strips the zeros again.
    if (stamp.digits.size() < 20)
        name.append(20 - stamp.digits.size(), '0');
    name += stamp.digits;
    name += '-';
    name += backend::sha256_hex(text);
    name += k_suffix;
    return name;
}

Result<void> history_write_snapshot(const HistoryLocation& location, std::string_view text)
{
    // An oversized text is skipped without an error, so success does not prove that a snapshot was
    // written.
    if (text.size() > history_text_max)
        return {};
    QUORV_TRY_VOID(make_private_folder(location.folder));
    const std::string name =
        history_snapshot_name(location.key, HistoryStamp::from_nanos(next_stamp()), text);
    QUORV_TRY(auto temp, create_temp(location.folder));
    // A step runs only if those before it succeeded. The file gets its final name last, so a
    // listing does not pick up a half-written snapshot.
    Result<void> written = write_all(temp.first.get(), text);
    // release gives up the descriptor so that it is not closed twice; close is checked because it
    // can report a write error late.
    if (written.ok() && ::close(temp.first.release()) != 0)
        written = backend::IoError::from_errno(errno);
    if (written.ok() && ::rename(temp.second.c_str(), (location.folder / name).c_str()) != 0)
        written = backend::IoError::from_errno(errno);
    if (!written.ok())
        ::unlink(temp.second.c_str());
    return written;
}

Result<std::vector<HistoryVersion>> history_prune_and_list(const HistoryLocation& location,
                                                           std::uint64_t now_nanos)
{
    const std::lock_guard lock(prune_mutex());
    std::vector<HistoryVersion> versions;
    DIR* dir = ::opendir(location.folder.c_str());
    if (dir == nullptr) {
        if (errno == ENOENT)
            return versions;
        return backend::IoError::from_errno(errno).to_failure();
    }
    std::vector<HistoryFile> files;
    while (const dirent* entry = ::readdir(dir)) {
        std::optional<HistoryFile> file = parse_name(entry->d_name);
        struct stat info {};
        // A link is not followed and does not count as a regular file. Entries skipped here are
        // left in place, not deleted.
        if (!file || ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        file->path = location.folder / entry->d_name;
        file->size = static_cast<std::uint64_t>(info.st_size);
        files.push_back(std::move(*file));
    }
    ::closedir(dir);
    // Newest first, because the limits below favour what comes first and the result is returned in
    // this order.
    std::stable_sort(files.begin(), files.end(),
                     [](const HistoryFile& a, const HistoryFile& b) { return a.stamp > b.stamp; });
    // Clamped at 0, because the unsigned subtraction would otherwise wrap around and expire nearly
    // everything.
    const HistoryStamp cutoff = HistoryStamp::from_nanos(
        now_nanos > history_age_max_nanos ? now_nanos - history_age_max_nanos : 0);
    struct PerKey {
        std::size_t kept = 0;
        std::string last_digest;
    };
    std::map<std::string, PerKey> keys;
    std::size_t kept_total = 0;
    std::uint64_t kept_bytes = 0;
    for (HistoryFile& file : files) {
        PerKey& per_key = keys[file.key];
        // last_digest is the hash of the nearest newer version kept for the same key. With texts
        // A, A, B, A from new to old, the second A goes and the last stays, because B lies between
        // them. A file that breaks the byte limit does not end the loop, so a smaller, older one
        // can still fit.
        const bool keep = file.stamp >= cutoff && per_key.kept < history_versions_per_file &&
                          file.digest != per_key.last_digest && file.size <= history_text_max &&
                          kept_total < history_versions_max &&
                          kept_bytes + file.size <= history_bytes_max;
        if (!keep) {
            ::unlink(file.path.c_str());
            continue;
        }
        ++per_key.kept;
        per_key.last_digest = file.digest;
        ++kept_total;
        kept_bytes += file.size;
        if (file.key == location.key)
            versions.push_back(
                HistoryVersion{std::move(file.stamp), std::move(file.path), file.size});
    }
    return versions;
}

Result<std::vector<HistoryVersion>> history_prune_and_list(const HistoryLocation& location)
{
    return history_prune_and_list(location, unix_time_nanos());
}

Result<std::string> history_read_snapshot(const std::filesystem::path& path)
{
    // O_NONBLOCK keeps open from waiting when the path is a named pipe. The type is then checked
    // on the descriptor, so it is the type of the very file that gets read.
    const backend::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return backend::IoError::from_errno(errno).to_failure();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return backend::IoError::from_errno(errno).to_failure();
    if (!S_ISREG(info.st_mode))
        return invalid_data("not a snapshot file");
    std::string bytes;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return backend::IoError::from_errno(errno).to_failure();
        }
        if (got == 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        // Checked while reading, so the text held stays within the limit plus one 64 KiB buffer
        // even if the file grows meanwhile.
        if (bytes.size() > history_text_max)
            return invalid_data("snapshot too large");
    }
    // The name carries the hash taken when the text was written, so a damaged or edited file is
    // refused instead of returned.
    const std::string stem = path.stem().native();
    if (!core::utf8_is_valid(stem) || !stem.ends_with(backend::sha256_hex(bytes)))
        return invalid_data("snapshot does not match its digest");
    return bytes;
}

} // namespace quorv::editor
