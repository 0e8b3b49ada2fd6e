#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Saving an open document. The event loop decides (a save already running, a known conflict,
// no path, read-only) and cleans the text up; reading the settings, writing the file and
// keeping its local history run on jobs, so a save never stalls typing. The result marks the
// document saved at the history position that was written: edits made meanwhile keep it
// modified and keep their undo steps.

namespace quorv {
class Failure;
} // namespace quorv

namespace quorv::editor {
struct Document;
} // namespace quorv::editor

namespace quorv::app {

struct WindowState;

/// True when a failed save may be retried as administrator: a local UTF-8 text whose write
/// was refused for lack of rights (not, say, a read-only file system).
bool save_failure_offers_administrator(const editor::Document& doc, const Failure& error);

/// How a save was asked for.
struct SaveRequest {
    /// No "saved" notice, and the lines holding a cursor keep their trailing whitespace
    /// (automatic and follow-up saves).
    bool quiet = false;
    /// Skips the cleanup (Save without Formatting).
    bool raw = false;
    /// A file deleted since it was read is not written again; the deletion is reported
    /// ("workspace-deleted-on-disk") instead (automatic saves).
    bool keep_deleted = false;
    /// Save As: the file written instead of the document's own, which becomes the document's
    /// path once written. Another tab holding that file with unsaved changes refuses it; one
    /// without is closed after the write.
    std::optional<std::string> save_as = std::nullopt;
};

/// Starts saving the document. A save asked for while one of the same document runs is queued
/// (the latest request wins) and runs afterwards if the document is still modified. True when
/// the save started or was queued; false when it was refused (a notice says why).
bool save_document(WindowState& window, std::uint64_t document, SaveRequest request);

/// The Save and Save without Formatting commands on the active document.
bool save_active_document(WindowState& window, SaveRequest request);

/// The window's hot-exit backup folder ("backups" beside its state file), beside which the
/// local history lives; none for a window without a state file.
std::optional<std::filesystem::path> window_backup_folder(const WindowState& window);

/// The Save As command: asks for the target in the window's prompt, filled with the
/// document's path (or the open folder and the tab title for an untitled one).
void save_as_prompt_open(WindowState& window);

/// Enter in the save-as prompt: saves the active document as the typed path (relative paths
/// start at the document's folder, else at the open folder).
void save_as_prompt_submit(WindowState& window, const std::string& typed);

} // namespace quorv::app
