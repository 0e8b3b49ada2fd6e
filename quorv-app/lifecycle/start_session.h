#pragma once

#include "quorv-app/cli/command_line.h"
#include "quorv-app/cli/start_targets.h"
#include "quorv-config/state/state_record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Which remembered session the first window of a launch continues.
namespace quorv::app {

/// A remembered folder a file may belong to: its own path and the further folders of its
/// saved session (or of its project, for a project file).
struct SessionCandidate {
    std::string path;
    std::vector<std::string> folders;
};

/// The number of path components of the deepest of the candidate's folders (the candidate
/// itself included) that contains the file; none when no folder contains it. `resolved` is the
/// file's `resolve_existing_prefix` form.
std::optional<std::size_t> session_folder_depth(const SessionCandidate& candidate,
                                                const std::string& file,
                                                const std::string& resolved);

/// The candidate that contains the file most deeply (a later one wins a tie); none when no
/// candidate contains it.
std::optional<std::string> best_session_folder(const std::string& file,
                                               std::span<const SessionCandidate> candidates);

/// What the first window continues.
struct StartSessionChoice {
    enum class Kind : std::uint8_t {
        None,
        /// The saved session of `folder`.
        Folder,
        /// The session kept for windows without a folder.
        Folderless,
        /// `folder` alone (a remembered folder without a saved session).
        FolderOnly,
        /// The project file `folder`.
        Project,
    };
    Kind kind = Kind::None;
    std::string folder;
};

/// Chooses by the first rule that applies: the remembered folder of the files named, the
/// folderless session, or the last folder of a launch without targets.
StartSessionChoice choose_start_session(const CommandLine& line, const StartTargets& targets,
                                        const config::StateRecord& state, bool restore_folder);

} // namespace quorv::app
