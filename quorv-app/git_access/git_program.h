#pragma once

#include "quorv-app/git_access/state.h"
#include "quorv-core/result.h"
#include "quorv-editor/git/git_command.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorv::editor {
class ShellEnvironment;
}

namespace quorv::app {

/// Why the git program could not be resolved: a `Failure` carrying this kind and the message
/// of the error's own text ("git-unavailable-not-installed", or "git-unavailable-not-found"
/// with the configured `program`).
enum class GitProgramError : std::uint8_t {
    NotInstalled,
    NotFound,
};

/// The window's git program: the cached one, else `git.path` resolved (a bare name on the
/// environment's PATH, a path with "~/" taken under HOME, an empty value "git" on PATH) and
/// cached with a new, empty set of trust caches. A failure is not cached. Searches the file
/// system and may capture the login environment: run it on the job's thread.
Result<editor::GitExecutable>
git_executable_get(GitProgramCache& cache, const std::shared_ptr<editor::ShellEnvironment>& env,
                   const std::optional<std::string>& configured);

/// "git-unusable" around a resolution failure, for jobs that report through notices.
Failure git_unusable_message(const Failure& error);

} // namespace quorv::app
