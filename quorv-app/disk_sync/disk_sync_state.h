#pragma once

#include "quorv-core/channel.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/load/load_compare.h"
#include "quorv-editor/load/reload.h"
#include "quorv-search/text_encoding.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace quorv::app {

/// Whether a status check found the file.
enum class DiskPresence : std::uint8_t {
    Missing = 0,
    Present = 1,
    /// The file's state could not be read (no rights on a folder, a host that is gone).
    Unreadable = 2,
};

/// A look at a document's file: is it there, and its time and size.
struct DiskStatus {
    DiskPresence presence = DiskPresence::Present;
    editor::DiskState state;
};

/// A document's file read again in full, on request (Reload from Disk), with the line edits
/// from the text the document had when the request was made.
struct DiskFullReload {
    editor::ReloadResult reload;
    std::string path;
    std::uint64_t version = 0;
};

/// A document's file decoded again with an encoding the user picked.
struct DiskReopen {
    editor::LoadResult loaded;
    std::string path;
    search::TextEncoding choice;
    std::uint64_t version = 0;
};

/// One result of a disk job for one document. Status checks and re-reads of unmodified
/// documents (`DiskStatus`, `AppendReloadResult`) are current only while their generation is
/// the document's in `status_generations`; full reloads and reopens in `reload_generations`.
struct DiskResult {
    std::uint64_t document = 0;
    std::uint64_t generation = 0;
    std::variant<DiskStatus, editor::AppendReloadResult, DiskFullReload, DiskReopen> payload;
};

/// The window's side of keeping documents in step with their files.
struct DiskSyncState {
    /// Disk jobs send here, then post `DiskSyncReady`.
    Channel<DiskResult> results;
    std::map<std::uint64_t, std::uint64_t> status_generations;
    std::map<std::uint64_t, std::uint64_t> reload_generations;
    std::uint64_t status_counter = 0;
    std::uint64_t reload_counter = 0;
};

} // namespace quorv::app
