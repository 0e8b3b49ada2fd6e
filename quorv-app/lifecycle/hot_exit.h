#pragma once

#include "quorv-app/app/one_shot.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/backup/backup.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Hot-exit backups of one window: which documents need their unsaved text written again, the
// background writes that keep the backup folder in step with the documents, and the restore at
// start. The files themselves are the document model's (`quorv-editor/backup`).

namespace quorv::app {

struct WindowState;

/// What was last written (or restored) for one document.
struct BackupRecord {
    std::filesystem::path file;
    std::uint64_t version = 0;
    std::optional<std::string> path;
    std::string header;
};

/// One file to write: a snapshot of the document's text (sharing the rope's storage).
struct BackupWrite {
    std::uint64_t document = 0;
    std::uint64_t version = 0;
    /// The document's path when the batch was made.
    std::optional<std::string> path;
    std::filesystem::path file;
    std::string header;
    core::Rope text;
};

struct BackupBatch {
    std::vector<BackupWrite> writes;
    /// Files that no longer belong to a current backup: (document id, file).
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> removals;
    /// With `force`: documents whose backup is current and whose header did not change.
    std::vector<std::uint64_t> unchanged;
};

/// The writes that failed: (document id, error text).
using BackupFailures = std::vector<std::pair<std::uint64_t, std::string>>;

/// The backup state of one window.
struct WindowBackups {
    /// The session folder of the window's workspace, once installed.
    std::optional<std::filesystem::path> dir;
    std::optional<editor::BackupLock> lock;
    std::map<std::uint64_t, BackupRecord> records;
    /// The file name each document without a path keeps for its lifetime.
    std::map<std::uint64_t, std::string> untitled_names;
    std::optional<core::MonoTime> deadline;
    /// The running job's result arrives here; none while no job runs.
    std::optional<OneShotReceiver<BackupFailures>> job;
    /// The failure notice has been shown in this window.
    bool failure_reported = false;

    WindowBackups() = default;
    /// The lock moves with the state; the moved-from state holds none.
    WindowBackups(WindowBackups&& other) noexcept;
    WindowBackups& operator=(WindowBackups&& other) noexcept;
    /// Releases the lock.
    ~WindowBackups();
};

/// How long a change waits before it is backed up: 1 s, plus 1 s per 8 MiB by which the
/// largest text waiting exceeds 4 MiB, at most 30 s.
std::chrono::milliseconds backup_delay(std::uint64_t largest_bytes);

/// Whether the backup folder is out of step with the documents: a document that needs a
/// backup has no current record, or a record is left for a document that needs none (or is
/// gone). False without a backups folder.
bool backups_outdated(const WindowState& window, const WindowBackups& backups,
                      const std::optional<std::filesystem::path>& backups_root);

/// The bytes of the largest text that needs a new backup; 0 when none does.
std::uint64_t backup_largest_pending(const WindowState& window, const WindowBackups& backups);

/// Which run a batch is for.
enum class BackupRun : std::uint8_t {
    /// A background run: only documents whose backup is not current; nothing without the
    /// session folder's lock.
    Scheduled,
    /// The run at exit: every document (rewriting only changed headers), and without the lock
    /// too (another instance holds it), since text kept twice is better than text lost.
    Exit,
};

/// Collects what to write and remove, entering nothing in the records yet. Installs the
/// workspace's session folder with its lock first (taken again when it was not available;
/// a folder without lock gets the "workspace-backup-locked" notice). `include` narrows the
/// documents written (the run at exit without hot exit keeps only those whose save did not
/// finish); unset: every document that needs a backup.
BackupBatch backup_prepare_batch(WindowState& window, WindowBackups& backups,
                                 const std::filesystem::path& backups_root, BackupRun run,
                                 const std::function<bool(std::uint64_t document)>& include = {});

/// Enters the batch's writes in the records (what a run is about to write).
void backup_record_batch(WindowBackups& backups, const BackupBatch& batch);

/// Writes the batch's files in order, then removes the removals not kept by a write, except
/// those of documents whose write failed (their old file stays). Blocks on the disk: runs off
/// the event loop, except at exit.
BackupFailures backup_write_batch(const BackupBatch& batch);

/// The result of a run: each failed document loses its record (so the next run writes it
/// again); the first failure in the window's life is shown once ("workspace-backup-failed").
void backup_apply_failures(WindowState& window, WindowBackups& backups,
                           const BackupFailures& failures);

/// What restoring the backups of a window's workspace found.
struct BackupRestoreOutcome {
    /// The documents that came back from a backup, by index.
    std::size_t restored = 0;
    /// Titles of the documents whose file changed on disk after the backup was written.
    std::vector<std::string> conflicts;
};

/// Restores every backup of the window's workspace into its documents (at start-up, before the
/// loop runs: blocks on the disk), installs the session folder and its lock, and shows
/// "workspace-disk-conflicts" naming the documents whose file changed meanwhile.
BackupRestoreOutcome restore_hot_exit_backups(WindowState& window, WindowBackups& backups,
                                              const std::optional<std::filesystem::path>& root);

/// The "workspace-disk-conflicts" text for the titles; empty for none.
std::string disk_conflicts_text(const std::vector<std::string>& titles);

} // namespace quorv::app
