#pragma once

#include "quorv-app/cli/command_line.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/units.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {
struct DocumentSet;
}

// What the targets of a launch become before the first window exists: which can be opened at
// all, which folder becomes the workspace, which files open and where their carets go.
namespace quorv::app {

/// Receives a line for standard error (without "quorv: " and the line end).
using ErrorLine = std::function<void(const std::string&)>;

/// The path's last byte is "/".
bool path_ends_with_separator(std::string_view path);

/// The path names a directory (links followed).
bool path_is_dir(const std::string& path);

/// The path names a regular file whose extension is a project file's.
bool path_is_project_file(const std::string& path);

/// Why a target cannot be opened, or none when it can: a remote path passes, a missing path
/// passes unless it ends with "/" (it names a file that the first save creates), a file must
/// open for reading and a folder must be listable.
std::optional<std::string> target_open_problem(const std::string& path);

/// True when the target may be opened; otherwise writes why not and answers false.
bool check_target_openable(const std::string& path, const ErrorLine& error);

/// The path when it is a directory or its metadata cannot be read; none when it names an
/// existing object that is not a directory.
std::optional<std::string> is_dir_or_unknown(const std::string& path);

/// The outcome of the target checks: whether the process ends now, and its exit status (1 once
/// a target was dropped).
struct TargetCheck {
    bool stop = false;
    int status = 0;
};

/// Checks `--add` folders, diff and merge files and (unless waiting or reading standard input)
/// that every target opens, dropping the targets that do not.
TargetCheck check_start_targets(CommandLine& line, const ErrorLine& error);

/// A caret to place once its document has loaded.
struct PendingCursor {
    std::uint64_t document_id = 0;
    GotoPosition position;
};

/// The targets sorted into what the first window opens.
struct StartTargets {
    /// Folders for the workspace: with `--add` every folder in order, else the last folder
    /// target alone.
    std::vector<std::string> folders;
    std::optional<std::string> project_file;
    std::vector<PendingCursor> pending_cursors;
    /// The first file opened; it becomes the active document.
    std::optional<std::uint64_t> active_document;
    /// Messages for standard error.
    std::vector<std::string> messages;
    /// `--wait` found nothing to open: the process ends with status 1.
    bool wait_without_file = false;
};

/// Sorts the local targets (remote ones are left for after the first window): folders and
/// project files, files opened into `docs` with their positions kept as pending cursors. Paths
/// are made absolute against the working folder.
StartTargets sort_start_targets(const CommandLine& line, editor::DocumentSet& docs);

/// The char index of a 1-based line and column, both clamped to the text (the column counts
/// chars of the line, without its break).
CharIndex position_to_char_index(const GotoPosition& position, const core::DocText& text);

} // namespace quorv::app
