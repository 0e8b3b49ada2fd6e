/*
 * Saves the unsaved text of documents to backup files and brings it back in a later session. A
 * backup file is one header line, the magic string followed by JSON, and then the raw UTF-8 text.
 * Each workspace has its own folder, guarded by a lock file beside it. Opening a session takes the
 * lock first, then lists and sorts the entries and preloads what fits a shared budget. Restoring
 * an entry finds or creates its document, applies the text as an edit, and then applies the
 * encoding, line ending and language.
 */
#include "quorv-editor/backup/backup.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/target.h"
#include "quorv-config/json.h"
#include "quorv-core/diff/line_diff.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/guarded.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::editor {

namespace {

using backend::IoError;
using backend::IoResult;
using backend::UniqueFd;

constexpr std::size_t write_buffer_size = 1 << 20;
constexpr std::size_t header_read_block = 8192;
// Shared by all entries of one session opening. An entry that does not fit is still returned, just
// without its content.
constexpr std::uint64_t preload_budget = 64ull * 1024 * 1024;
constexpr auto lock_retry_limit = std::chrono::seconds(5);

// Together with the process id this gives every write its own temporary name, so two writes of the
// same backup do not meet in one file.
std::atomic<std::uint64_t>& write_counter()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

std::atomic<std::uint64_t>& untitled_counter()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

// Lock files this process holds, and how many it has let go of: tells a session opener that
// waits for its own earlier holder from one that finds the lock taken by a live window, and
// wakes the waiting opener once a release is complete.
struct HeldLocks {
    std::vector<std::filesystem::path> paths;
    std::uint64_t releases = 0;
};

WaitableGuarded<HeldLocks>& held_locks()
{
    static WaitableGuarded<HeldLocks> s_held;
    return s_held;
}

// The zero padding keeps all names 16 digits long: 0x1f becomes "000000000000001f".
std::string hex16(std::uint64_t value)
{
    return fmt::format("{:016x}", value);
}

// Creates `dir` (and missing ancestors) and makes sure only we can enter it: a folder that
// exists with wider rights is narrowed to 0700. Missing ancestors are made 0700 too: the first
// of them is usually the program's own state folder, which holds more than backups.
IoResult<void> make_private_dir(const std::filesystem::path& dir)
{
    std::filesystem::path partial;
    // Goes from the top down: for "/a/b/c" it tries "/", "/a" and "/a/b". Ancestors that exist
    // keep the rights they have; only `dir` itself is narrowed below.
    for (const std::filesystem::path& part : dir.parent_path()) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return IoError::from_errno(errno);
    }
    if (::mkdir(dir.c_str(), 0700) == 0)
        return {};
    if (errno != EEXIST)
        return IoError::from_errno(errno);
    struct stat status {};
    // lstat does not follow links, so a symbolic link in place of the folder ends in ENOTDIR, and
    // its target is neither accepted nor given new rights.
    if (::lstat(dir.c_str(), &status) != 0)
        return IoError::from_errno(errno);
    if (!S_ISDIR(status.st_mode))
        return IoError::from_errno(ENOTDIR);
    if ((status.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return IoError::from_errno(errno);
    return {};
}

// Appends to the last name without a separator, so ".../empty" gives ".../empty.lock". The lock
// lies beside the folder, and a listing of the folder does not meet it.
std::filesystem::path lock_path_of(const std::filesystem::path& session_dir)
{
    std::filesystem::path path = session_dir;
    path += ".lock";
    return path;
}

std::optional<std::uint64_t> whole_number(const config::JsonValue* value)
{
    const double* number = value ? value->find_number() : nullptr;
    // Written as !(x >= 0) so that NaN is rejected along with negative numbers. 3.5 fails the
    // floor test.
    if (!number || !(*number >= 0) || std::floor(*number) != *number)
        return std::nullopt;
    // As a double this literal rounds up to 2^64. Converting a value that large to 64 bits would
    // be undefined, so it is capped at the maximum first.
    if (*number >= 18446744073709551615.0)
        return ~0ull;
    return static_cast<std::uint64_t>(*number);
}

std::optional<backend::FileTime> read_mtime(const config::JsonValue* value)
{
    const config::JsonValue::Array* array = value ? value->find_array() : nullptr;
    if (!array || array->size() < 2)
        return std::nullopt;
    const double* seconds = (*array)[0].find_number();
    const double* nanos = (*array)[1].find_number();
    if (!seconds || !nanos || !(*seconds >= 0) || *seconds > 9223372036854775807.0 ||
        !(*nanos >= 0) || *nanos >= 1e9)
        return std::nullopt;
    // The limit in the check above rounds to 2^63 as a double, so 2^63 itself gets through but
    // does not fit an int64. This cap is 2^63 - 1024, the largest double below it.
    double whole = std::min(std::floor(*seconds), 9223372036854774784.0);
    return backend::FileTime{static_cast<std::int64_t>(whole),
                             static_cast<std::uint32_t>(std::floor(*nanos))};
}

// Only the anchor and the head are required. Any other member that is absent or has the wrong type
// is treated as not given, so one odd setting does not cost the user the text.
std::optional<BackupEntry> entry_from_header(std::string_view json)
{
    std::optional<config::JsonValue> parsed = config::json_parse_strict(json);
    const config::JsonValue::Object* object = parsed ? parsed->find_object() : nullptr;
    if (!object)
        return std::nullopt;
    auto member = [object](std::string_view key) -> const config::JsonValue* {
        auto found = object->find(key);
        return found == object->end() ? nullptr : &found->second;
    };
    std::optional<std::uint64_t> anchor = whole_number(member("anchor"));
    std::optional<std::uint64_t> head = whole_number(member("head"));
    if (!anchor || !head)
        return std::nullopt;
    BackupEntry entry;
    entry.anchor = *anchor;
    entry.head = *head;
    if (const config::JsonValue* value = member("conflict"); value && value->find_bool())
        entry.conflict = *value->find_bool();
    if (const config::JsonValue* value = member("encoding"); value && value->find_string())
        entry.encoding = search::encoding_from_name(*value->find_string());
    if (const config::JsonValue* value = member("eol"); value && value->find_string()) {
        const std::string& eol = *value->find_string();
        if (eol == "lf")
            entry.eol = core::LineEnding::Lf;
        else if (eol == "crlf")
            entry.eol = core::LineEnding::CrLf;
        else if (eol == "cr")
            entry.eol = core::LineEnding::Cr;
    }
    if (const config::JsonValue* value = member("language"); value && value->find_string())
        entry.language = *value->find_string();
    entry.mtime = read_mtime(member("mtime"));
    if (const config::JsonValue* value = member("path");
        value && value->find_string() && !value->find_string()->empty())
        entry.path = *value->find_string();
    // A missing tab number becomes the largest value, which puts the entry behind all numbered
    // ones when backup_session_open sorts.
    entry.tab = whole_number(member("tab")).value_or(~0ull);
    return entry;
}

// Matches the names backup_write_file gives its unfinished files, such as "untitled-1.2a-0.tmp". A
// file called just ".tmp" does not count, because its dot comes first.
bool is_temporary_name(std::string_view name)
{
    std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "tmp";
}

} // namespace

// The result names folders and files on disk, so any change to the constants or to the order of
// the two steps would leave existing backups unfound.
std::uint64_t fnv1a64(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char byte : bytes) {
        // Without the cast, a byte from 0x80 up could be sign-extended where char is signed, and
        // would then flip the upper bits of the hash too.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::filesystem::path backup_session_dir(const std::filesystem::path& backups_root,
                                         const std::optional<std::filesystem::path>& workspace)
{
    // All sessions without a workspace share this one folder. The name cannot equal a hashed one,
    // which has 16 hex digits.
    if (!workspace)
        return backups_root / "empty";
    return backups_root / hex16(fnv1a64(workspace->native()));
}

// The same document path gives the same file, so a new backup replaces the previous one. For an
// untitled document the caller has to pass the same name each time to get that effect.
std::filesystem::path backup_file_path(const std::filesystem::path& session_dir,
                                       const std::optional<std::string>& document_path,
                                       std::string_view untitled_name)
{
    if (document_path)
        return session_dir / hex16(fnv1a64(*document_path));
    return session_dir / std::string(untitled_name);
}

// The counter separates two calls that read the same clock value, and the process id separates two
// running programs. A clock set before 1970 counts as zero.
std::string backup_untitled_name()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return fmt::format("untitled-{:x}-{:x}-{:x}", nanos < 0 ? 0 : nanos,
                       static_cast<unsigned>(::getpid()), untitled_counter().fetch_add(1));
}

// During a preview the read-only flag from before the preview decides. Text not held in a rope is
// left out, since backup_write_file takes a rope.
bool doc_needs_backup(const Document& doc)
{
    bool read_only = doc.previewing ? doc.read_only_before_preview : doc.read_only;
    return core::doc_is_modified(doc) && !read_only && !doc.special_title && doc.text.is_rope();
}

BackupHeader backup_header_of(const Document& document, std::optional<std::uint64_t> tab)
{
    BackupHeader header;
    header.anchor = document.selection.anchor.value();
    header.head = document.selection.head.value();
    header.conflict = document.disk_conflict;
    header.encoding = document.encoding;
    header.eol = document.line_ending;
    // A language the user did not choose is not recorded; doc_apply_backup_settings then leaves
    // the restored document's own language in place.
    if (document.language_chosen)
        header.language = document.language.id;
    header.mtime = document.disk_mtime;
    header.path = document.path;
    header.tab = tab;
    return header;
}

// Optional members without a value are left out. The text must not contain a newline, because
// backup_read_entry takes the first one as the end of the header.
std::string backup_header_text(const BackupHeader& header)
{
    config::JsonValue::Object object;
    object["anchor"] = header.anchor;
    if (header.conflict)
        object["conflict"] = true;
    if (header.encoding) {
        if (std::optional<std::string> label = search::encoding_label(*header.encoding))
            object["encoding"] = *label;
    }
    switch (header.eol.value_or(core::LineEnding::Lf)) {
    case core::LineEnding::Lf:
        object["eol"] = "lf";
        break;
    case core::LineEnding::CrLf:
        object["eol"] = "crlf";
        break;
    case core::LineEnding::Cr:
        object["eol"] = "cr";
        break;
    }
    object["head"] = header.head;
    if (header.language)
        object["language"] = *header.language;
    // A time before 1970 is not written, as read_mtime rejects negative seconds.
    if (header.mtime && header.mtime->seconds >= 0)
        object["mtime"] =
            config::JsonValue::Array{header.mtime->seconds, header.mtime->nanoseconds};
    if (header.path)
        object["path"] = backend::lossy_utf8(*header.path);
    object["tab"] = header.tab.value_or(0);
    std::string out;
    config::json_write_value(config::JsonValue(std::move(object)), out);
    return out;
}

// Writes a temporary file in the same folder and renames it over the backup, so a reader finds
// either the old backup or the complete new one. If a step up to the rename fails, the old backup
// stays as it was.
IoResult<void> backup_write_file(const std::filesystem::path& backup_path, std::string_view header,
                                 const core::Rope& content)
{
    std::filesystem::path folder = backup_path.parent_path();
    if (folder.empty())
        folder = ".";
    QUORV_TRY_VOID(make_private_dir(folder));
    std::filesystem::path temp = backup_path;
    temp += fmt::format(".{:x}-{:x}.tmp", static_cast<unsigned>(::getpid()),
                        write_counter().fetch_add(1));
    // O_EXCL refuses a name that already exists, and mode 0600 keeps the unsaved text readable by
    // its owner alone from the first byte.
    int raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0) {
        IoError error = IoError::from_errno(errno);
        return error;
    }
    UniqueFd fd(raw);
    auto write_all = [&]() -> IoResult<void> {
        backend::BufferedFdSink sink(fd.get(), write_buffer_size);
        QUORV_TRY_VOID(sink.write(backup_magic));
        QUORV_TRY_VOID(sink.write(header));
        QUORV_TRY_VOID(sink.write("\n"));
        core::RopeChunks chunks = content.chunks();
        while (std::optional<std::string_view> chunk = chunks.next())
            QUORV_TRY_VOID(sink.write(*chunk));
        QUORV_TRY_VOID(sink.flush());
        // The data has to reach the disk before the rename. In the other order, a power loss could
        // leave the final name on a file with missing content.
        QUORV_TRY_VOID(backend::file_sync_fd(fd.get()));
        if (::rename(temp.c_str(), backup_path.c_str()) != 0)
            return IoError::from_errno(errno);
        return {};
    };
    if (IoResult<void> written = write_all(); !written.ok()) {
        fd.reset();
        ::unlink(temp.c_str());
        return written;
    }
    // Makes the rename itself durable. The new backup is already in place at this point, so this
    // step does not change the result of the call.
    backend::fsync_path(folder);
    return {};
}

std::optional<BackupLock> backup_lock_acquire(const std::filesystem::path& session_dir)
{
    std::filesystem::path path = lock_path_of(session_dir);
    if (!make_private_dir(path.parent_path()).ok())
        return std::nullopt;
    int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0)
        return std::nullopt;
    UniqueFd fd(raw);
    // A flock lock belongs to the open file description, so a second open of the same file is
    // refused even within this process. A session can therefore be blocked by its own earlier
    // holder.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return std::nullopt;
    // Truncated only once the lock has been tried for: emptying the file before that would erase
    // the process id of a live holder. Without truncation, a short id would leave digits of a
    // longer one behind.
    while (::ftruncate(fd.get(), 0) != 0 && errno == EINTR) {
    }
    [[maybe_unused]] IoResult<void> written =
        backend::write_all(fd.get(), std::to_string(::getpid()));
    held_locks().with_lock([&path](HeldLocks& held) { held.paths.push_back(path); });
    return BackupLock{std::move(path), std::move(fd)};
}

// The order matters to an opener waiting in backup_session_open. The path leaves the list first,
// which tells the opener that a release is under way; the counter moves last, so that its next try
// no longer meets this descriptor.
void lock_file_release(BackupLock lock)
{
    held_locks().with_lock([&lock](HeldLocks& held) { std::erase(held.paths, lock.path); });
    // Unlocked before closing: a child started meanwhile may share the descriptor until its
    // exec, and would otherwise keep the lock that long.
    if (lock.fd.valid())
        ::flock(lock.fd.get(), LOCK_UN);
    lock.fd.reset();
    held_locks().update([](HeldLocks& held) { ++held.releases; });
}

std::optional<BackupEntry> backup_read_entry(const std::filesystem::path& file)
{
    // Not waiting in the open: a named pipe in the folder would otherwise stop the start.
    int raw = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (raw < 0)
        return std::nullopt;
    UniqueFd fd(raw);
    struct stat status {};
    // Checks the opened descriptor and not the path, so the answer holds for the very file that is
    // read below.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string line;
    std::size_t end = std::string::npos;
    // Reads block by block until a newline, the end of the file or the header limit. Each search
    // starts at the new block, since the earlier ones held no newline. With the newline at index
    // 300, the content starts at offset 301.
    while (line.size() < backup_header_max && end == std::string::npos) {
        std::size_t want = std::min(header_read_block, backup_header_max - line.size());
        std::size_t before = line.size();
        line.resize(before + want);
        IoResult<std::size_t> got =
            backend::local_read_at(fd.get(), before, {line.data() + before, want});
        if (!got.ok())
            return std::nullopt;
        line.resize(before + *got);
        end = line.find('\n', before);
        if (*got == 0)
            break;
    }
    if (end == std::string::npos)
        return std::nullopt;
    std::string_view header(line.data(), end);
    if (header.size() < backup_magic.size() ||
        header.substr(0, backup_magic.size()) != backup_magic || !core::utf8_is_valid(header))
        return std::nullopt;
    std::optional<BackupEntry> entry = entry_from_header(header.substr(backup_magic.size()));
    if (!entry)
        return std::nullopt;
    entry->content_offset = end + 1;
    entry->backup_path = file;
    return entry;
}

std::optional<BackupEntry> backup_list_next(backend::LocalDirStream& listing,
                                            const std::filesystem::path& session_dir)
{
    while (std::optional<IoResult<backend::LocalDirStream::Entry>> next = listing.next()) {
        if (!next->ok())
            continue;
        const std::string& name = (*next)->name;
        std::filesystem::path file = session_dir / name;
        // A leftover of a write that did not reach its rename. Deleting it is a reason to hold the
        // session lock while listing: another process could be in the middle of such a write.
        if (is_temporary_name(name)) {
            ::unlink(file.c_str());
            continue;
        }
        // A file that cannot be read as a backup is passed over but stays on disk.
        if (std::optional<BackupEntry> entry = backup_read_entry(file))
            return entry;
    }
    return std::nullopt;
}

IoResult<LoadedBackup> backup_load_content(const BackupEntry& entry,
                                           const LoadEnvironment& environment)
{
    int raw = ::open(entry.backup_path.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (raw < 0)
        return IoError::from_errno(errno);
    UniqueFd fd(raw);
    QUORV_TRY(backend::BackendMetadata metadata, backend::local_fd_metadata(fd.get()));
    if (metadata.kind != backend::FileKind::File)
        return IoError(backend::IoErrorKind::InvalidInput, "not a regular file");
    LoadedBackup loaded;
    // The content becomes a document, so it is held to the document size limit; a sparse or
    // growing file must not make the reservation or the reading unbounded.
    if (metadata.size > entry.content_offset)
        loaded.content.reserve(std::min(metadata.size - entry.content_offset, text_size_limit));
    std::vector<char> buffer(write_buffer_size);
    std::uint64_t offset = entry.content_offset;
    for (;;) {
        // Reads until nothing more comes and does not rely on the size seen earlier, which may
        // have changed since.
        QUORV_TRY(std::size_t got, backend::local_read_at(fd.get(), offset, buffer));
        if (got == 0)
            break;
        if (loaded.content.size() + got > text_size_limit)
            return IoError(backend::IoErrorKind::FileTooLarge);
        loaded.content.append(buffer.data(), got);
        offset += got;
    }
    if (!core::utf8_is_valid(loaded.content))
        return IoError(backend::IoErrorKind::InvalidData, "stream did not contain valid UTF-8");
    // When the original file cannot be found, `loaded.file` stays empty, and backup_restore_entry
    // takes that to mean the file is gone.
    if (entry.path && backend::local_metadata(*entry.path, true).ok()) {
        std::error_code error;
        std::filesystem::path resolved = std::filesystem::canonical(*entry.path, error);
        DocLoadRequest request;
        request.path = error ? *entry.path : resolved.string();
        request.progress = std::make_shared<LoadProgress>();
        loaded.file = doc_load_request_run(request, environment);
    }
    return loaded;
}

BackupSession backup_session_open(const std::optional<std::filesystem::path>& backups_root,
                                  const std::optional<std::filesystem::path>& workspace,
                                  const LoadEnvironment& environment)
{
    BackupSession session;
    if (!backups_root)
        return session;
    std::filesystem::path folder = backup_session_dir(*backups_root, workspace);
    session.folder = folder;
    std::filesystem::path lock_path = lock_path_of(folder);
    auto deadline = std::chrono::steady_clock::now() + lock_retry_limit;
    for (;;) {
        // Read before the attempt, not after it. A release that completes between the failed
        // attempt and the wait has then already changed the count, and the wait ends at once
        // instead of lasting until the deadline.
        const std::uint64_t releases_seen =
            held_locks().with_lock([](const HeldLocks& held) { return held.releases; });
        session.lock = backup_lock_acquire(folder);
        if (session.lock)
            break;
        IoResult<std::string> text = backend::local_read_file(lock_path, 64);
        if (!text.ok())
            break;
        std::string_view digits = *text;
        while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front())))
            digits.remove_prefix(1);
        while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back())))
            digits.remove_suffix(1);
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        std::uint64_t pid = 0;
        // Ten digits hold every 32-bit number and keep std::stoull from throwing. "4294967296"
        // also has ten digits and is turned away by the range check further down.
        bool number =
            !digits.empty() && digits.size() <= 10 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (number)
            pid = std::stoull(std::string(digits));
        bool listed = held_locks().with_lock([&lock_path](const HeldLocks& held) {
            return std::find(held.paths.begin(), held.paths.end(), lock_path) != held.paths.end();
        });
        // Only our own earlier holder, already forgotten by the registry but not yet closed,
        // is worth waiting for: until its release completes, or the deadline.
        if (!number || pid > 0xFFFFFFFFull || pid != static_cast<std::uint64_t>(::getpid()) ||
            listed || std::chrono::steady_clock::now() >= deadline)
            break;
        // Any release in this process ends the wait, even one for another folder. The loop then
        // starts over with a fresh count and a fresh attempt.
        held_locks().wait_until(
            deadline,
            [releases_seen](const HeldLocks& held) { return held.releases != releases_seen; },
            [](const HeldLocks&, bool) {});
    }
    // Without the lock the session reports its folder but no entries, because the files may belong
    // to another live window.
    if (!session.lock)
        return session;

    IoResult<backend::LocalDirStream> listing = backend::LocalDirStream::open(folder);
    if (!listing.ok())
        return session;
    std::vector<BackupEntry> entries;
    while (std::optional<BackupEntry> entry = backup_list_next(*listing, folder))
        entries.push_back(std::move(*entry));
    // The path breaks ties between equal tab numbers, so the order is the same at every start.
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        if (a.tab != b.tab)
            return a.tab < b.tab;
        return a.backup_path < b.backup_path;
    });
    std::uint64_t budget = preload_budget;
    for (BackupEntry& entry : entries) {
        std::uint64_t cost = 0;
        if (entry.path) {
            if (IoResult<backend::BackendMetadata> file = backend::backend_metadata(*entry.path);
                file.ok())
                cost = file->size;
        }
        IoResult<backend::BackendMetadata> own = backend::local_metadata(entry.backup_path, false);
        // An unknown size counts as the maximum, which is above any budget, so such an entry is
        // not preloaded. The addition below is capped so that the sum cannot wrap round to a small
        // cost.
        std::uint64_t own_size = own.ok() ? own->size : ~0ull;
        cost = cost > ~0ull - own_size ? ~0ull : cost + own_size;
        std::optional<LoadedBackup> preloaded;
        // An entry that is too large does not end the preloading. With costs of 40, 30 and 20 MiB
        // against 64, the first leaves 24, the second is passed over, and the third still fits and
        // leaves 4.
        if (cost <= budget) {
            if (IoResult<LoadedBackup> loaded = backup_load_content(entry, environment);
                loaded.ok()) {
                preloaded = std::move(loaded).value();
                budget -= cost;
            }
        }
        session.entries.emplace_back(std::move(entry), std::move(preloaded));
    }
    return session;
}

// Puts the backup text into the document as one edit, so the text from disk stays reachable
// through undo. It then restores the selection and decides whether the file has changed since the
// backup.
BackupApply doc_apply_backup_content(Document& doc, std::string_view content,
                                     const std::optional<backend::FileTime>& entry_mtime,
                                     std::uint64_t anchor, std::uint64_t head, bool conflict)
{
    const core::Rope* rope = doc.text.find_rope();
    if (!rope || doc.read_only)
        return BackupApply::NotApplied;
    std::string current = rope->to_string();
    if (current != content) {
        core::HistoryEntry entry;
        entry.edits = core::edits_between_texts(current, content);
        entry.before_primary = doc.selection;
        entry.after_primary = doc.selection;
        entry.time = core::doc_now(doc);
        // Both flags are lifted for this one edit and put back right after it. `read_only` is not
        // lifted; it has already ended the call above.
        bool locked = std::exchange(doc.locked, false);
        bool window_read_only = std::exchange(doc.window_read_only, false);
        core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
        doc.locked = locked;
        doc.window_read_only = window_read_only;
    }
    std::uint64_t length = core::text_len_chars(doc.text).value();
    // The stored positions may lie past the end of the text: with 100 characters, an anchor of 120
    // becomes 100.
    doc.selection =
        core::SelRange{CharIndex(std::min(anchor, length)), CharIndex(std::min(head, length))};
    bool check = conflict;
    // A backup without a file time counts as differing, since nothing shows that the file is still
    // the same. Without a time on the document, only the stored conflict flag counts.
    if (!check && doc.disk_mtime)
        check = !entry_mtime || *entry_mtime != *doc.disk_mtime;
    // If the backup text leaves the document unmodified, there is nothing to lose and no conflict
    // is raised.
    if (check && core::doc_is_modified(doc)) {
        doc.disk_conflict = true;
        return BackupApply::Conflict;
    }
    return BackupApply::Applied;
}

void doc_apply_backup_settings(Document& doc, const BackupEntry& entry,
                               const LanguageByName& languages)
{
    if (entry.encoding && !doc.read_only) {
        search::TextEncoding encoding = *entry.encoding;
        // The stored label does not settle every detail of this kind. A document already loaded
        // with such an encoding keeps its own value, and one loaded as Windows-1252 gets the
        // latin1 form.
        if (encoding.kind == search::TextEncodingKind::UnicodeEscapes) {
            if (doc.encoding.kind == search::TextEncodingKind::UnicodeEscapes) {
                encoding = doc.encoding;
            } else if (doc.encoding.kind == search::TextEncodingKind::Legacy &&
                       doc.encoding.legacy == search::Charset::Windows1252) {
                encoding.latin1 = true;
            }
        }
        doc.encoding = encoding;
        if (doc.chosen_encoding)
            doc.chosen_encoding = encoding;
    }
    if (entry.eol)
        doc.line_ending = *entry.eol;
    if (!entry.language)
        return;
    // Plain text needs no lookup, so it works even when no `languages` function was given.
    if (*entry.language == "text") {
        doc_set_language(doc, core::EditLanguage{});
    } else if (languages) {
        if (std::optional<core::EditLanguage> language = languages(*entry.language))
            doc_set_language(doc, std::move(*language));
    }
}

namespace {

// A new untitled document after the last open tab, made active, holding the content.
BackupRestored restore_into_new_document(DocumentSet& set, const BackupEntry& entry,
                                         std::string_view content, const LanguageByName& languages)
{
    std::size_t index = docs_insert_open(set, doc_new(++set.next_id, core::Rope()));
    set.active = index;
    Document& doc = set.docs[index];
    doc_apply_backup_content(doc, content, std::nullopt, entry.anchor, entry.head, false);
    doc_apply_backup_settings(doc, entry, languages);
    return {index, BackupApply::Applied};
}

} // namespace

// An entry without a path becomes a new untitled document. With a path, the text goes into the
// document for that file, loaded from disk first if the file still exists, so that the backup
// becomes a change on top of it.
BackupRestored backup_restore_entry(DocumentSet& set, const BackupEntry& entry, LoadedBackup loaded,
                                    const LoadEnvironment& environment,
                                    const LanguageByName& languages)
{
    if (!entry.path)
        return restore_into_new_document(set, entry, loaded.content, languages);
    std::size_t index = 0;
    if (!loaded.file) {
        // The file is gone: a document for its path, not read from disk, behind the parked
        // ones; the shell arranges the restored tabs afterwards.
        Document doc = doc_new(++set.next_id, core::Rope());
        doc_set_path(doc, *entry.path);
        // Taking the time from the entry makes the comparison in doc_apply_backup_content come out
        // equal, so only a conflict stored in the backup is reported.
        doc.disk_mtime = entry.mtime;
        set.docs.push_back(std::move(doc));
        index = set.docs.size() - 1;
    } else {
        index = docs_find_or_add(set, *entry.path);
        set.active = index;
        const Document& found = set.docs[index];
        // The preloaded result came from a request with just a path and a progress object. A
        // document that asks for a forced load, a hex view or a chosen encoding needs its own load
        // instead.
        if (!found.load_force && !found.load_hex && !found.chosen_encoding) {
            DocLoadResult result = std::move(*loaded.file);
            // The preload ran without knowing this document, so its id and resolved path are
            // filled in before the result is applied.
            result.document_id = found.id;
            result.path = docs_resolve_path(set, result.path);
            docs_apply_load_result(set, std::move(result));
        }
        // Still waiting for its text (the file part did not fit, or named another path).
        if (std::optional<std::size_t> again = docs_find_id(set, set.docs[index].id)) {
            index = *again;
            docs_load_now(set, index, environment);
        }
    }
    BackupApply outcome = doc_apply_backup_content(set.docs[index], loaded.content, entry.mtime,
                                                   entry.anchor, entry.head, entry.conflict);
    // The document for the path is read-only or holds no rope. The text goes into a new untitled
    // document so that it is not lost.
    if (outcome == BackupApply::NotApplied)
        return restore_into_new_document(set, entry, loaded.content, languages);
    doc_apply_backup_settings(set.docs[index], entry, languages);
    return {index, outcome};
}

} // namespace quorv::editor
