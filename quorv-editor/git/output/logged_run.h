#pragma once

#include "quorv-backend/process/run.h"
#include "quorv-core/result.h"
#include "quorv-editor/git/discover/git_dir.h"
#include "quorv-editor/git/git_command.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quorv::editor {

class GitOutputLog;

/// Runs a git command that may prompt for credentials or use the network, recording it in the
/// process's git output log. Refuses an untrusted repository ("git-trust-required", logged
/// without starting git); gives git the editor's askpass and credential helper when the
/// executable carries askpass settings, and network subcommands of local repositories the
/// configured proxy. Returns the first non-blank line of git's output, or git's message.
/// Nothing outside cancels it; it stops after 600 s. Blocks: call it on a background thread.
Result<std::string> git_run_logged(const GitExecutable& git,
                                   const std::filesystem::path& repository,
                                   std::vector<std::string> args);

/// As `git_run_logged`, writing `input` to git's standard input.
Result<std::string> git_run_logged_with_input(const GitExecutable& git,
                                              const std::filesystem::path& repository,
                                              std::vector<std::string> args, std::string input);

/// As `git_run_logged_with_input`, into another log (tests, tools).
Result<std::string> git_run_logged_into(GitOutputLog& log, const GitExecutable& git,
                                        const std::filesystem::path& repository,
                                        std::vector<std::string> args, std::string input);

/// Whether the subcommand (the first argument that is no option, "-c" skipping its value) is
/// one that talks to remotes.
bool git_args_use_network(std::span<const std::string> args);

/// Adds the askpass variables of the executable's askpass settings, and with the credential
/// helper asked for (local repositories only) one more "credential.helper" entry after those
/// the command's environment already counts in `GIT_CONFIG_COUNT`.
void git_set_askpass_env(const GitExecutable& git, const std::filesystem::path& repository,
                         backend::RunCommand& command);

/// The executable with its askpass settings replaced.
GitExecutable git_executable_with_askpass(GitExecutable git, std::optional<GitAskpass> askpass);

/// Stages the paths ("add --all" per pathspec batch through the logged runner); the first
/// failing batch ends it. No paths run nothing and give "".
Result<std::string> git_stage_paths(const GitExecutable& git,
                                    const std::filesystem::path& repository,
                                    std::span<const std::filesystem::path> paths);

/// Continues the interrupted operation ("merge --continue" and the like).
Result<std::string> git_continue_operation(const GitExecutable& git,
                                           const std::filesystem::path& repository,
                                           GitOperation operation);

} // namespace quorv::editor
