/*
 * Keeps copies of unsaved documents in a session folder and brings them back at the next start. A
 * round has separate steps: `backup_prepare_batch` compares the documents with the records in
 * `WindowBackups` and plans writes and removals, `backup_write_batch` carries them out on disk
 * from the batch alone, and `backup_record_batch` and `backup_apply_failures` update the records.
 * The records tell `backups_outdated` whether another round is needed. A lock on the session
 * folder guards it, and `restore_hot_exit_backups` fills the same records, so later rounds
 * continue with the restored files.
 */
#include "quorv-app/lifecycle/hot_exit.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/window_state.h"
#include "quorv-i18n/localization.h"
#include "quorv-syntax/language.h"

#include <algorithm>
#include <system_error>

namespace quorv::app {

namespace {

constexpr std::uint64_t k_free_bytes = 4'194'304;
constexpr std::uint64_t k_bytes_per_second = 8'388'608;
constexpr std::chrono::milliseconds k_max_delay{30'000};

std::optional<std::filesystem::path> workspace_root(const WindowState& window)
{
    if (!window.docs.workspace)
        return std::nullopt;
    return std::filesystem::path(window.docs.workspace->root);
}

// A new version means changed text, a new path a document saved under another name, and another
// folder a change of workspace; each of these makes the copy stale.
bool record_is_current(const BackupRecord& record, const editor::Document& document,
                       const std::filesystem::path& folder)
{
    return record.version == document.version && record.path == document.path &&
           record.file.parent_path() == folder;
}

// Documents at or past `open_count` get a header without a position.
std::string header_of(const editor::Document& document, std::size_t index, std::size_t open_count)
{
    return editor::backup_header_text(editor::backup_header_of(
        document, index < open_count ? std::optional<std::uint64_t>(index) : std::nullopt));
}

/// Installs the session folder of the window's workspace, taking its lock; true when the lock
/// is held.
bool install_backup_folder(WindowState& window, WindowBackups& backups,
                           const std::filesystem::path& folder)
{
    if (backups.dir == folder && backups.lock)
        return true;
    // Taken before `dir` is overwritten. A failed lock is reported when the folder is new; later
    // attempts on the same folder try the lock again but stay silent.
    const bool same = backups.dir == folder;
    if (!same && backups.lock)
        editor::lock_file_release(std::move(*std::exchange(backups.lock, std::nullopt)));
    backups.dir = folder;
    backups.lock = editor::backup_lock_acquire(folder);
    if (!backups.lock && !same && window.docs.workspace) {
        Notice notice;
        notice.text = i18n::format_localized_message_current("workspace-backup-locked");
        notice.kind = NoticeKind::Warning;
        notice.display = std::chrono::seconds(5);
        push_notice(window, std::move(notice));
    }
    return backups.lock.has_value();
}

editor::LanguageByName builtin_languages_by_name()
{
    return [](std::string_view name) -> std::optional<core::EditLanguage> {
        const std::optional<syntax::NamedLanguage> found =
            syntax::syntax_builtin_language_by_name(name);
        if (!found)
            return std::nullopt;
        return syntax::edit_language(*found->language);
    };
}

} // namespace

// The members start from their defaults, so the assignment finds no lock of its own to release.
WindowBackups::WindowBackups(WindowBackups&& other) noexcept
{
    *this = std::move(other);
}

WindowBackups& WindowBackups::operator=(WindowBackups&& other) noexcept
{
    // Without this check a self-move would release the lock the object still needs.
    if (this == &other)
        return *this;
    if (lock)
        editor::lock_file_release(std::move(*std::exchange(lock, std::nullopt)));
    dir = std::move(other.dir);
    // Moving from an optional leaves it engaged, so the source is emptied explicitly; otherwise
    // its destructor would release the lock a second time.
    lock = std::exchange(other.lock, std::nullopt);
    records = std::move(other.records);
    untitled_names = std::move(other.untitled_names);
    deadline = other.deadline;
    job = std::move(other.job);
    other.job.reset();
    failure_reported = other.failure_reported;
    return *this;
}

WindowBackups::~WindowBackups()
{
    if (lock)
        editor::lock_file_release(std::move(*lock));
}

// Up to 4,194,304 bytes the delay is 1000 ms; beyond that it grows by 1 ms per 8388 bytes. For
// 12,582,912 bytes the excess is 8,388,608, which adds 1000 ms and gives 2000. The inner minimum
// keeps the conversion to a signed number in range, the outer one holds the sum at 30 seconds.
std::chrono::milliseconds backup_delay(std::uint64_t largest_bytes)
{
    const std::uint64_t over = largest_bytes > k_free_bytes ? largest_bytes - k_free_bytes : 0;
    const std::uint64_t extra_ms = over / (k_bytes_per_second / 1000);
    return std::min(std::chrono::milliseconds(1000 + std::int64_t(std::min<std::uint64_t>(
                                                         extra_ms, k_max_delay.count()))),
                    k_max_delay);
}

bool backups_outdated(const WindowState& window, const WindowBackups& backups,
                      const std::optional<std::filesystem::path>& backups_root)
{
    if (!backups_root)
        return false;
    const std::filesystem::path folder =
        editor::backup_session_dir(*backups_root, workspace_root(window));
    std::size_t matched = 0;
    for (const editor::Document& document : window.docs.docs) {
        const auto record = backups.records.find(document.id);
        if (editor::doc_needs_backup(document)) {
            if (record == backups.records.end() ||
                !record_is_current(record->second, document, folder))
                return true;
            ++matched;
        } else if (record != backups.records.end()) {
            return true;
        }
    }
    // Finds records whose documents have been closed: with three records and two matched
    // documents, one record is left over and its file has to go.
    return backups.records.size() > matched;
}

// Compares versions alone, so a document whose path or folder changed adds nothing here. The
// result is 0 when no text waits, for which `backup_delay` gives its shortest time.
std::uint64_t backup_largest_pending(const WindowState& window, const WindowBackups& backups)
{
    std::uint64_t largest = 0;
    for (const editor::Document& document : window.docs.docs) {
        const core::Rope* rope = document.text.find_rope();
        if (rope == nullptr || !editor::doc_needs_backup(document))
            continue;
        const auto record = backups.records.find(document.id);
        if (record != backups.records.end() && record->second.version == document.version)
            continue;
        largest = std::max<std::uint64_t>(largest, rope->len_bytes().value());
    }
    return largest;
}

// Touches no files. Records of unwanted and closed documents are erased here, but new ones are
// entered by `backup_record_batch`. A filter in `include` that rejects a document also plans the
// removal of its existing backup.
BackupBatch backup_prepare_batch(WindowState& window, WindowBackups& backups,
                                 const std::filesystem::path& backups_root, BackupRun run,
                                 const std::function<bool(std::uint64_t document)>& include)
{
    BackupBatch batch;
    const bool force = run == BackupRun::Exit;
    const std::filesystem::path folder =
        editor::backup_session_dir(backups_root, workspace_root(window));
    // A normal round gives up without the lock; the round at exit goes on regardless.
    if (!install_backup_folder(window, backups, folder) && !force)
        return batch;
    for (std::size_t i = 0; i < window.docs.docs.size(); ++i) {
        const editor::Document& document = window.docs.docs[i];
        const auto record = backups.records.find(document.id);
        const bool wanted =
            editor::doc_needs_backup(document) && (!include || include(document.id));
        if (!wanted) {
            if (record != backups.records.end()) {
                batch.removals.emplace_back(document.id, record->second.file);
                backups.records.erase(record);
            }
            continue;
        }
        const bool current =
            record != backups.records.end() && record_is_current(record->second, document, folder);
        // At exit a current document is not skipped yet, because its header may have changed
        // although its text has not.
        if (!force && current)
            continue;
        std::string name;
        // The made-up name is remembered per document, so later rounds overwrite the same file
        // instead of leaving a new one behind each time.
        if (!document.path) {
            auto [entry, made] = backups.untitled_names.try_emplace(document.id);
            if (made)
                entry->second = editor::backup_untitled_name();
            name = entry->second;
        }
        const std::filesystem::path file = editor::backup_file_path(folder, document.path, name);
        // The document has moved to another file name or folder, so the earlier copy is listed for
        // removal.
        if (record != backups.records.end() && record->second.file != file)
            batch.removals.emplace_back(document.id, record->second.file);
        const core::Rope* rope = document.text.find_rope();
        if (rope == nullptr)
            continue;
        std::string header = header_of(document, i, window.docs.open_count);
        if (force && current && record->second.header == header) {
            batch.unchanged.push_back(document.id);
            continue;
        }
        batch.writes.push_back(BackupWrite{document.id, document.version, document.path, file,
                                           std::move(header), *rope});
    }
    // Records of documents that are gone: their files go, and so do their untitled names.
    for (auto record = backups.records.begin(); record != backups.records.end();) {
        const bool present = std::any_of(
            window.docs.docs.begin(), window.docs.docs.end(),
            [&](const editor::Document& document) { return document.id == record->first; });
        if (present) {
            ++record;
            continue;
        }
        // The file name is taken from the record before the erase below invalidates it.
        batch.removals.emplace_back(record->first, record->second.file);
        backups.untitled_names.erase(record->first);
        record = backups.records.erase(record);
    }
    return batch;
}

// Enters the writes as if they had succeeded. It has to run before `backup_apply_failures`, which
// takes the failed ones out again; in the other order they would pass as backed up.
void backup_record_batch(WindowBackups& backups, const BackupBatch& batch)
{
    for (const BackupWrite& write : batch.writes)
        backups.records[write.document] =
            BackupRecord{write.file, write.version, write.path, write.header};
}

BackupFailures backup_write_batch(const BackupBatch& batch)
{
    BackupFailures failures;
    for (const BackupWrite& write : batch.writes) {
        const Result<void> written =
            editor::backup_write_file(write.file, write.header, write.text);
        if (!written.ok())
            failures.emplace_back(write.document, i18n::format_failure_current(written.failure()));
    }
    // Removals come after the writes. A file just written is kept, and so is the old copy of a
    // document whose write failed: if document 7 moves from one file to another and the new write
    // fails, the old file is still its backup.
    for (const auto& [document, file] : batch.removals) {
        const bool kept = std::any_of(batch.writes.begin(), batch.writes.end(),
                                      [&](const BackupWrite& write) { return write.file == file; });
        const bool failed =
            std::any_of(failures.begin(), failures.end(),
                        [&, id = document](const auto& failure) { return failure.first == id; });
        if (kept || failed)
            continue;
        // The overload with an error code does not throw, so a file that is already gone does not
        // stop the loop.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    return failures;
}

void backup_apply_failures(WindowState& window, WindowBackups& backups,
                           const BackupFailures& failures)
{
    // Without a record the document counts as outdated again, so a later round retries it.
    for (const auto& [document, error] : failures)
        backups.records.erase(document);
    // One notice per `WindowBackups`, however many documents or rounds fail; it quotes the first
    // error.
    if (failures.empty() || backups.failure_reported)
        return;
    backups.failure_reported = true;
    Notice notice;
    notice.text = i18n::format_localized_message_current("workspace-backup-failed",
                                                         {{"error", failures.front().second}});
    notice.kind = NoticeKind::Error;
    notice.display = std::chrono::seconds(5);
    push_notice(window, std::move(notice));
}

BackupRestoreOutcome restore_hot_exit_backups(WindowState& window, WindowBackups& backups,
                                              const std::optional<std::filesystem::path>& root)
{
    BackupRestoreOutcome outcome;
    editor::BackupSession session =
        editor::backup_session_open(root, workspace_root(window), window.load_environment);
    // Without a session folder the window and its backups stay as they were, including a lock
    // already held.
    if (!session.folder)
        return outcome;
    const editor::LanguageByName languages = builtin_languages_by_name();
    for (auto& [entry, preloaded] : session.entries) {
        editor::LoadedBackup loaded;
        if (preloaded) {
            loaded = std::move(*preloaded);
        } else {
            Result<editor::LoadedBackup> read =
                editor::backup_load_content(entry, window.load_environment);
            // An unreadable backup is left on disk for a later start; nothing else is lost.
            if (!read.ok())
                continue;
            loaded = std::move(read.value());
        }
        const editor::BackupRestored restored = editor::backup_restore_entry(
            window.docs, entry, std::move(loaded), window.load_environment, languages);
        const editor::Document& document = window.docs.docs[restored.index];
        // The version is read after the restore, so the untouched document counts as backed up.
        // The header is left empty and will not match a real one, so the round at exit writes the
        // file again.
        backups.records[document.id] =
            BackupRecord{entry.backup_path, document.version, document.path, {}};
        // Reuses the name of the existing file, so the next backup does not invent another.
        if (!document.path)
            backups.untitled_names[document.id] = entry.backup_path.filename().string();
        if (restored.outcome == editor::BackupApply::Conflict)
            outcome.conflicts.push_back(editor::doc_title(document));
        ++outcome.restored;
    }
    // The old lock is released before the session's folder and lock are taken over together;
    // `install_backup_folder` then finds both in place for the same folder.
    if (backups.lock)
        editor::lock_file_release(std::move(*std::exchange(backups.lock, std::nullopt)));
    backups.dir = session.folder;
    backups.lock = std::move(session.lock);
    if (!outcome.conflicts.empty()) {
        Notice notice;
        notice.text = disk_conflicts_text(outcome.conflicts);
        notice.kind = NoticeKind::Warning;
        push_notice(window, std::move(notice));
    }
    return outcome;
}

std::string disk_conflicts_text(const std::vector<std::string>& titles)
{
    if (titles.empty())
        return {};
    std::string names;
    const std::string separator = i18n::format_localized_message_current("common-list-separator");
    for (const std::string& title : titles) {
        if (!names.empty())
            names += separator;
        names += i18n::format_localized_message_current("workspace-quoted-name", {{"name", title}});
    }
    return i18n::format_localized_message_current("workspace-disk-conflicts", {{"names", names}});
}

} // namespace quorv::app
