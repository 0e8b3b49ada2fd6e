#pragma once

#include "quorv-backend/fs/local.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/load/load_result.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/save/save_document.h"
#include "quorv-search/text_encoding.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Hot-exit backups: the unsaved text of modified documents, one file per document in a folder
// per workspace, guarded by a lock file so that one window of one process writes into it.
// Backups hold unsaved text of any file (keys, credentials), so folders are private (0700)
// and files are created 0600, exclusively and without following links.

namespace quorv::editor {

/// The 15 bytes every backup file starts with.
inline constexpr std::string_view backup_magic = "quorv-backup 1 ";
/// A header line longer than this (its line feed included) makes the file unreadable.
inline constexpr std::size_t backup_header_max = 65536;

/// 64-bit FNV-1a of the bytes.
std::uint64_t fnv1a64(std::string_view bytes);

/// The session folder of a window: the workspace root's hash, or "empty" without one.
std::filesystem::path backup_session_dir(const std::filesystem::path& backups_root,
                                         const std::optional<std::filesystem::path>& workspace);

/// The backup file of a document: its path's hash, or the untitled name it was given.
std::filesystem::path backup_file_path(const std::filesystem::path& session_dir,
                                       const std::optional<std::string>& document_path,
                                       std::string_view untitled_name);

/// A fresh "untitled-<nanoseconds>-<pid>-<sequence>" name (lower-case hexadecimal).
std::string backup_untitled_name();

/// Whether the document has unsaved changes worth keeping: modified, editable, not a special
/// tab, and held as a rope (large texts are never backed up).
bool doc_needs_backup(const Document& doc);

/// What a backup's header line says.
struct BackupHeader {
    std::uint64_t anchor = 0;
    std::uint64_t head = 0;
    bool conflict = false;
    std::optional<search::TextEncoding> encoding;
    std::optional<core::LineEnding> eol;
    std::optional<std::string> language;
    std::optional<backend::FileTime> mtime;
    std::optional<std::string> path;
    std::optional<std::uint64_t> tab;
};

/// The header of a document's backup: its selection, disk state, encoding, line ending, chosen
/// language and path, and `tab` when it is an open tab.
BackupHeader backup_header_of(const Document& document, std::optional<std::uint64_t> tab);

/// The compact JSON header (keys in byte order; no line feed in it).
std::string backup_header_text(const BackupHeader& header);

/// Writes one backup atomically: a private temporary file beside it, synced, renamed over
/// the previous backup, the folder synced. The previous backup stays whole on failure.
backend::IoResult<void> backup_write_file(const std::filesystem::path& backup_path,
                                          std::string_view header, const core::Rope& content);

/// A held session lock: released by `lock_file_release` (or when the process ends).
struct BackupLock {
    std::filesystem::path path;
    backend::UniqueFd fd;
};

/// Takes the session's lock once, without waiting.
std::optional<BackupLock> backup_lock_acquire(const std::filesystem::path& session_dir);
void lock_file_release(BackupLock lock);

/// One listed backup file.
struct BackupEntry {
    std::optional<backend::FileTime> mtime;
    std::filesystem::path backup_path;
    std::optional<std::string> path;
    std::optional<search::TextEncoding> encoding;
    std::uint64_t content_offset = 0;
    std::uint64_t anchor = 0;
    std::uint64_t head = 0;
    std::uint64_t tab = ~0ull;
    std::optional<std::string> language;
    bool conflict = false;
    std::optional<core::LineEnding> eol;
};

/// Reads the header line of one file; none when it is not a valid backup.
std::optional<BackupEntry> backup_read_entry(const std::filesystem::path& file);

/// The next valid backup of a session folder listing; temporary files left by a write that
/// was cut off are removed on the way.
std::optional<BackupEntry> backup_list_next(backend::LocalDirStream& listing,
                                            const std::filesystem::path& session_dir);

/// A backup's content, and the file it belongs to loaded again as an open would load it
/// (absent when the entry has no path or the file no longer exists).
struct LoadedBackup {
    std::string content;
    std::optional<DocLoadResult> file;
};

/// Reads the content (which must be UTF-8) and loads the entry's file when it still exists.
/// Blocks on the file system.
backend::IoResult<LoadedBackup> backup_load_content(const BackupEntry& entry,
                                                    const LoadEnvironment& environment = {});

/// What opening a window's session gives.
struct BackupSession {
    std::optional<std::filesystem::path> folder;
    std::optional<BackupLock> lock;
    /// In restore order, each with its content when it was loaded in advance.
    std::vector<std::pair<BackupEntry, std::optional<LoadedBackup>>> entries;
};

/// Locks (retrying for up to 5 s while this process's own earlier holder goes away), lists,
/// sorts and preloads up to 64 MiB. May run off the event-loop thread.
BackupSession backup_session_open(const std::optional<std::filesystem::path>& backups_root,
                                  const std::optional<std::filesystem::path>& workspace,
                                  const LoadEnvironment& environment = {});

/// The outcome of bringing a backup into a document.
enum class BackupApply : std::uint8_t {
    Applied = 0,
    /// Applied, and the document is now marked in conflict with its file on disk.
    Conflict = 1,
    /// A large text or a read-only document: nothing changed.
    NotApplied = 2,
};

/// Brings the content into the document as one undoable change on top of its text, places
/// the caret and decides the conflict with the file on disk.
BackupApply doc_apply_backup_content(Document& doc, std::string_view content,
                                     const std::optional<backend::FileTime>& entry_mtime,
                                     std::uint64_t anchor, std::uint64_t head, bool conflict);

/// Finds a built-in language by its exact name; none for an unknown name.
using LanguageByName = std::function<std::optional<core::EditLanguage>(std::string_view name)>;

/// Applies the entry's encoding and line ending, and its language: "text" is plain text, any
/// other name is looked up with `languages` (left as it is without one or when unknown).
void doc_apply_backup_settings(Document& doc, const BackupEntry& entry,
                               const LanguageByName& languages = {});

/// Where a restored backup went.
struct BackupRestored {
    std::size_t index = 0;
    /// `Applied` or `Conflict`; content that cannot go into its file's document goes into a
    /// new document instead.
    BackupApply outcome = BackupApply::Applied;
};

/// Restores one backup into the window's documents: into the document of its file (loaded
/// from `loaded.file`, or at once when that does not fit the document's load options), into a
/// new document for its path when the file is gone, or into a new untitled document. Never
/// drops the content. Runs on the event-loop thread; loading a document waiting for its text
/// blocks on the file system.
BackupRestored backup_restore_entry(DocumentSet& set, const BackupEntry& entry, LoadedBackup loaded,
                                    const LoadEnvironment& environment = {},
                                    const LanguageByName& languages = {});

} // namespace quorv::editor
