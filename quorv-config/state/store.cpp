/*
 * Serves queued requests against one JSON state file that several processes may share. A batch
 * enters at state_apply_updates, which gathers neighbouring updates of one path into a group and
 * passes it to run_group. There the order is fixed: take the lock, read, apply the steps, write,
 * release the lock, then run the completions. Because the read happens under the same lock as the
 * write, a change another process stored in between is carried over rather than overwritten. Reads
 * skip the lock, and a flush is acknowledged only when nothing ahead of it was kept for a retry.
 */
#include "quorv-config/state/store.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/io_error.h"
#include "quorv-config/atomic_write.h"
#include "quorv-config/state/document.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::config {
namespace {

/// A state file this large is not ours: it is treated as damaged and moved aside.
constexpr std::uint64_t state_file_max_bytes = std::uint64_t{64} << 20;

Failure lock_failure(const std::filesystem::path& path, int error)
{
    return Failure::message(
        "common-file-write-failed",
        {{"path", path.string()}, {"error", std::strerror(error)}, {"code", error}});
}

Failure damaged()
{
    return Failure::message("config-state-file-damaged").with_kind(StateReadFailure::Damaged);
}

// Decodes code point by code point, so the text must already be valid UTF-8; state_read_file
// checks that first. Empty text counts as blank because the loop never runs.
bool is_blank(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (!core::unicode_is_white_space(core::utf8_next(text, at)))
            return false;
    }
    return true;
}

/// Makes the state folder: missing ancestors as usual, the folder itself private.
Result<void> make_state_folder(const std::filesystem::path& folder)
{
    // A bare file name has no parent path; it lives in the current folder, so there is nothing to
    // make.
    if (folder.empty())
        return {};
    struct stat info {};
    // A folder that already exists keeps its mode; 0700 applies only to one made here.
    if (::stat(folder.c_str(), &info) == 0)
        return {};
    // An error on the ancestors needs no report of its own: the mkdir below then fails and gives
    // the reason.
    std::error_code ignored;
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), ignored);
    // EEXIST means another process made the folder after the stat above, which is as good as
    // making it here.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return lock_failure(folder, errno);
    return {};
}

bool is_update_for(const StateRequest& request, const std::filesystem::path& path)
{
    const auto* update = std::get_if<StateUpdateRequest>(&request);
    return update != nullptr && state_paths_equal(update->path.native(), path.native());
}

struct UpdateGroup {
    std::filesystem::path path;
    // Taken from the first update of the group; used only when the file gives no record.
    StateRecord snapshot;
    std::vector<StateApplyStep> applies;
    std::vector<StateCompletionStep> completions;
};

void finish_group(UpdateGroup& group, const StateRecord& record, const Result<void>& outcome)
{
    for (StateCompletionStep& completion : group.completions) {
        if (completion)
            completion(record, outcome);
    }
}

void apply_all(UpdateGroup& group, StateRecord& record)
{
    for (StateApplyStep& apply : group.applies) {
        if (apply)
            apply(record);
    }
}

/// Reads the file, applies the group and writes the result; the caller holds the lock. A file
/// that cannot be read is left alone: the group then changes only `record`.
Result<void> update_under_lock(UpdateGroup& group, StateRecord& record)
{
    Result<std::optional<StateRecord>> read = state_read_file(group.path);
    if (read.ok()) {
        // A missing or blank file starts from the default record, not from the snapshot.
        record = *read ? std::move(**read) : StateRecord{};
    } else if (read.failure().kind<StateReadFailure>() == StateReadFailure::Damaged) {
        std::error_code ignored;
        // The rename comes before the write so that the damaged bytes stay available under the
        // other name. It replaces a damaged file left there earlier.
        std::filesystem::rename(group.path, state_damaged_path(group.path), ignored);
        record = group.snapshot;
    } else {
        // The steps still run, on the snapshot, so the completions receive a record with the
        // change in it along with the read failure.
        record = group.snapshot;
        apply_all(group, record);
        return read.failure();
    }
    apply_all(group, record);
    return state_write_file(record, group.path);
}

/// Runs one group. False when its lock could not be taken and it is to be kept.
bool run_group(UpdateGroup& group, LockFailure on_lock_failure)
{
    StateRecord record;
    Result<void> outcome;
    {
        // The inner block ends the lock's life before finish_group, so completions do not run
        // while other processes wait for the file.
        Result<StateLock> lock = StateLock::take(group.path);
        if (!lock.ok()) {
            // Writing without the lock could drop another process's update: never do it.
            if (on_lock_failure == LockFailure::Keep)
                return false;
            record = group.snapshot;
            apply_all(group, record);
            outcome = lock.failure();
        } else {
            outcome = update_under_lock(group, record);
        }
    }
    finish_group(group, record, outcome);
    return true;
}

} // namespace

void FlushAck::acknowledge()
{
    // Null after an earlier acknowledgement or after a move, which makes repeated calls and the
    // destructor harmless.
    if (m_signal == nullptr)
        return;
    {
        std::lock_guard lock(m_signal->mutex);
        // Set under the mutex so that a waiter cannot check the flag, miss the change and then
        // sleep through the notification.
        m_signal->done = true;
    }
    m_signal->done_changed.notify_all();
    m_signal.reset();
}

std::filesystem::path state_lock_path(const std::filesystem::path& state_path)
{
    return std::filesystem::path(state_path).replace_extension("lock");
}

std::filesystem::path state_damaged_path(const std::filesystem::path& state_path)
{
    return std::filesystem::path(state_path).replace_extension("damaged");
}

Result<StateLock> StateLock::take(const std::filesystem::path& state_path)
{
    if (Result<void> made = make_state_folder(state_path.parent_path()); !made.ok())
        return made.failure();
    // The lock sits on a file of its own because the state file is replaced on each write; a lock
    // on the old file would not hold back a process that opens the new one.
    const std::filesystem::path path = state_lock_path(state_path);
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise
    // prolong the lock. With O_NOFOLLOW a link at this path makes the open fail.
    StateLock lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.m_fd < 0)
        return lock_failure(path, errno);
    // A signal can interrupt the wait, so EINTR tries again. The lock belongs to this open of the
    // file, so a second take for the same path in one process waits as well, and a thread that
    // already holds it would wait for itself.
    while (::flock(lock.m_fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return lock_failure(path, errno);
    }
    return lock;
}

StateLock::StateLock(int fd)
    : m_fd(fd)
{
}

// The source is left with -1, so only one object closes the descriptor.
StateLock::StateLock(StateLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

StateLock::~StateLock()
{
    // Closing the descriptor is what releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<std::optional<StateRecord>> state_read_file(const std::filesystem::path& path)
{
    Result<std::string> bytes = backend::local_read_file(path, state_file_max_bytes);
    if (!bytes.ok()) {
        if (backend::io_error_is_missing(bytes.failure()))
            return std::optional<StateRecord>();
        // A named pipe, device or socket in its place is not ours either; reading it could
        // wait forever while the lock is held.
        const backend::IoErrorKind kind = backend::io_error_kind(bytes.failure());
        if (kind == backend::IoErrorKind::FileTooLarge ||
            kind == backend::IoErrorKind::InvalidInput)
            return damaged();
        return Failure(bytes.failure()).with_kind(StateReadFailure::Unreadable);
    }
    if (!core::utf8_is_valid(*bytes))
        return damaged();
    // Tested before parsing, since blank text is not valid JSON and would otherwise count as
    // damaged.
    if (is_blank(*bytes))
        return std::optional<StateRecord>();
    Result<StateRecord> record = state_parse_document(*bytes);
    if (!record.ok())
        return damaged();
    return std::optional<StateRecord>(std::move(*record));
}

StateRecord state_read_or_default(const std::filesystem::path& path)
{
    Result<std::optional<StateRecord>> read = state_read_file(path);
    if (!read.ok() || !*read)
        return {};
    return std::move(**read);
}

Result<void> state_write_file(const StateRecord& record, const std::filesystem::path& path)
{
    const std::string text = state_serialize_document(record);
    // The atomic write keeps an existing file's mode; a file made here first is private, and
    // an empty file reads as missing should the write below fail.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
    return atomic_write_file(path, text);
}

std::vector<StateRequest> state_apply_updates(std::vector<StateRequest> batch,
                                              LockFailure on_lock_failure)
{
    // Once this holds anything, later flushes join it, whichever file the kept update was for.
    std::vector<StateRequest> kept;
    std::vector<std::filesystem::path> kept_paths;
    auto is_kept_path = [&](const std::filesystem::path& path) {
        for (const std::filesystem::path& held : kept_paths) {
            if (state_paths_equal(held.native(), path.native()))
                return true;
        }
        return false;
    };
    std::size_t at = 0;
    while (at < batch.size()) {
        StateRequest& request = batch[at];
        if (auto* update = std::get_if<StateUpdateRequest>(&request)) {
            // Running this update now would let it overtake the kept one for the same file, even
            // if the lock has become free.
            if (is_kept_path(update->path)) {
                kept.push_back(std::move(request));
                ++at;
                continue;
            }
            UpdateGroup group;
            group.path = update->path;
            // Later snapshots in the group are not used, as they may already contain earlier
            // changes. With snapshots {} and {a} for steps a and b, starting from the second would
            // give a, a, b.
            group.snapshot = std::move(update->snapshot);
            // The first pass matches the request that opened the group, so the index moves on at
            // least once. A read, a flush or another path ends the group.
            while (at < batch.size() && is_update_for(batch[at], group.path)) {
                auto& member = std::get<StateUpdateRequest>(batch[at]);
                group.applies.push_back(std::move(member.apply));
                group.completions.push_back(std::move(member.completion));
                ++at;
            }
            if (!run_group(group, on_lock_failure)) {
                // Hand the group back as one update carrying every step in order.
                StateUpdateRequest whole{group.path, std::move(group.snapshot), {}, {}};
                // Shared storage lets copies of the wrapping function refer to one list of steps
                // instead of copying them.
                auto applies =
                    std::make_shared<std::vector<StateApplyStep>>(std::move(group.applies));
                auto completions = std::make_shared<std::vector<StateCompletionStep>>(
                    std::move(group.completions));
                whole.apply = [applies](StateRecord& record) {
                    for (StateApplyStep& apply : *applies) {
                        if (apply)
                            apply(record);
                    }
                };
                whole.completion = [completions](const StateRecord& record,
                                                 const Result<void>& outcome) {
                    for (StateCompletionStep& completion : *completions) {
                        if (completion)
                            completion(record, outcome);
                    }
                };
                kept_paths.push_back(group.path);
                kept.emplace_back(std::move(whole));
            }
            continue;
        }
        if (auto* read = std::get_if<StateReadRequest>(&request)) {
            // Answered even while an update of the same file is kept, so the record may lack that
            // change.
            Result<std::optional<StateRecord>> record = state_read_file(read->path);
            if (record.ok() && *record && read->receiver)
                read->receiver(std::move(**record));
            // Frees what the receiver captured now, not when the whole batch is destroyed.
            read->receiver = nullptr;
        } else if (!kept.empty()) {
            // Moving the request empties the acknowledgement left in the batch, so destroying the
            // batch does not end the wait early.
            kept.push_back(std::move(request));
        } else {
            std::get<StateFlushRequest>(request).ack.acknowledge();
        }
        ++at;
    }
    return kept;
}

} // namespace quorv::config
