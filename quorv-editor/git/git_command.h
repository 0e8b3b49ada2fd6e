#pragma once

#include "quorv-backend/process/run.h"
#include "quorv-core/cancel_token.h"
#include "quorv-core/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::editor {

class GitSharedCache;

/// What a run that may prompt for credentials hands to git: the program git starts as askpass
/// (the editor itself), the address of the askpass server answering for this run, and whether
/// the editor also acts as git's credential helper.
struct GitAskpass {
    std::string program;
    std::string server;
    bool credential_helper = false;
};

/// The git program a window runs. Copies are cheap: they share the environment and the
/// window's trust caches.
struct GitExecutable {
    /// A path, or a name looked up on the child's PATH.
    std::string program = "git";
    /// Set only on a job's own copy, for runs that may prompt.
    std::optional<GitAskpass> askpass;
    /// The login-shell variables git starts from; none inherits this process's own.
    std::shared_ptr<const backend::EnvVars> shell_env;
    /// The window's trust caches; none computes every trust check afresh.
    std::shared_ptr<GitSharedCache> shared_cache;
};

/// Whether the user trusts a repository to run the programs its configuration names (filters,
/// fsmonitor hooks).
enum class RepoTrust : std::uint8_t {
    Trusted,
    Untrusted,
};

/// Variables every git run gets: no prompts on the terminal, no editors, no optional locks
/// that could disturb the user's own git, and the C locale so that its messages read the same
/// everywhere.
std::vector<std::pair<std::string, std::string>> git_controlled_environment();

/// Variables that point git at another repository than the one asked for, or change how it
/// reads pathspecs; a local run removes them (and every `GIT_TRACE*` variable, whose output
/// would mix into the error text) from the inherited environment.
std::span<const std::string_view> git_redirecting_variables();

/// The command without git's own options: for a local repository the program in the login
/// environment with "-C" and the path; for a remote-form path plain "git" run in that folder on
/// its host. Used by the trust check, which must not depend on the trust it computes.
backend::RunCommand git_base_command(const GitExecutable& git,
                                     const std::filesystem::path& repository);

/// The command every ordinary git run in the repository starts from: the controlled
/// environment and "-c log.showSignature=false", and for a repository that is not trusted
/// options that switch off fsmonitor, hooks and the repository's filter drivers. A trust-cache
/// miss runs the trust check first (git's configuration listing), so call it on a background
/// thread.
backend::RunCommand git_command_for_repo(const GitExecutable& git,
                                         const std::filesystem::path& repository);

/// The "-c" options that keep git from running an untrusted repository's programs.
std::vector<std::string> git_untrusted_options(std::span<const std::string> filter_drivers);

/// Appends every string as one argument, in order.
void command_push_args(backend::RunCommand& command, std::vector<std::string> args);

/// Runs the command to its end with empty input and a 64 MiB output cap: standard output on
/// exit code 0, else git's message from its standard error (`git_failure_text`) or the
/// runner's failure (`git_spawn_error_text`). Blocks: call it on a background thread.
Result<std::string> git_run_capture(const backend::RunCommand& command,
                                    std::uint64_t timeout_seconds, const CancelToken& cancel);

/// The failure shown when the runner could not run git to its end: "git-run-spawn-failed"
/// with the system's error for a start failure, "git-run-stopped" with the runner's own
/// message for a time-out, too much output or a cancel.
Failure git_spawn_error_text(const Failure& runner_error);

/// Every line reduced to its last carriage-return piece that is not blank, so that progress
/// output keeps only its final state; lines joined by "\n".
std::string git_collapse_progress(std::string_view text);

/// The failure shown for git's standard error: the first line starting with "error:",
/// "fatal:", "! [" or "CONFLICT" (else the first non-blank line) without its "fatal: " and
/// "error: " prefixes, followed by up to three of the tab-indented lines after it when it ends
/// with a colon; "git-run-failed" when nothing is left.
Failure git_failure_text(std::string_view stderr_bytes);

/// The path's components joined by "/": no repeated separators, no interior ".".
std::string path_to_slash_text(const std::filesystem::path& path);

/// ":(literal)" and the path relative to the root (whole components), or the path as it is
/// when it lies outside the root.
std::string git_literal_pathspec(const std::filesystem::path& root,
                                 const std::filesystem::path& path);

/// Literal pathspecs cut into batches that fit on one command line (about 24,000 bytes each;
/// a longer pathspec stands alone). No paths give one empty batch.
std::vector<std::vector<std::string>>
git_pathspec_batches(const std::filesystem::path& root,
                     std::span<const std::filesystem::path> paths);

/// The MSYS runtime's variable with globbing of arguments switched off: every "noglob" word
/// dropped and one appended; "noglob" alone when there was no value.
std::string msys_with_noglob(std::optional<std::string_view> value);

/// The file's path relative to the repository root with "/" separators, comparing whole
/// components (local paths with their links resolved where they exist). Fails with
/// "git-file-outside-repository" for a file outside the repository.
Result<std::string> git_repo_relative_path(const std::filesystem::path& repository,
                                           const std::filesystem::path& file);

} // namespace quorv::editor
