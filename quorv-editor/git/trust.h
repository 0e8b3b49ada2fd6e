#pragma once

#include "quorv-core/guarded.h"
#include "quorv-core/result.h"
#include "quorv-editor/git/git_command.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// What makes a repository untrusted: the settings of its own configuration and the hook
/// files that would make git run programs, the filter drivers to switch off, and a fingerprint
/// of all of it. Immutable once built.
struct RepoTrustReport {
    /// "key = value" per sensitive setting in listing order, then "label/name" per hook file
    /// in name order.
    std::vector<std::string> commands;
    /// Filter drivers with a sensitive setting, each once, in order of first appearance.
    std::vector<std::string> filter_drivers;
    /// SHA-256 (lower-case hex) of the findings with the hook files' contents, so that a trust
    /// lapses when any of them changes.
    std::string fingerprint;

    bool needs_trust() const { return !commands.empty(); }
};

/// The trust caches of one window, shared by every copy of its `GitExecutable`. Repository
/// paths are compared by components, as the callers pass them.
struct GitSharedCacheContent {
    std::map<std::filesystem::path, std::shared_ptr<const RepoTrustReport>> reports;
    /// Fingerprints of the reports the user accepted.
    std::map<std::filesystem::path, std::string> trusted;
    /// Repositories whose git does not know "--show-scope".
    std::set<std::filesystem::path> without_show_scope;
    /// Every repository counts as trusted.
    bool trust_all = false;
};

/// Never held while git runs or files are read.
class GitSharedCache : public Guarded<GitSharedCacheContent> {};

/// The configuration keys that make git run programs; "a.*.b" matches any subsection.
std::span<const std::string_view> trust_sensitive_keys();

/// Whether `key` (as git lists it) matches the pattern.
bool trust_key_matches(std::string_view pattern, std::string_view key);

/// The report of an untrusted repository, none for a trusted one (or while trust-all is on).
/// A cache miss computes the report; a configuration that cannot be read gives an uncached
/// report with one finding, "git-trust-config-unreadable". Blocks on git.
std::shared_ptr<const RepoTrustReport>
git_repo_trust_report(const GitExecutable& git, const std::filesystem::path& repository);

/// Computes the report afresh from the repository's own configuration scopes and hooks, and
/// stores it in the cache. Fails with git's error when the configuration cannot be listed, and
/// with "git-trust-config-unreadable" when the listing holds nothing of the repository's own
/// (git refuses a repository owned by someone else that way). Blocks on git and files.
Result<std::shared_ptr<const RepoTrustReport>>
repo_trust_check(const GitExecutable& git, const std::filesystem::path& repository);

/// The report for a listing in git's scoped NUL format ("scope" NUL "key" LF "value" NUL).
/// `common_dir` is the repository's shared git folder, where the default hooks folder is.
RepoTrustReport trust_report_from_listing(std::string_view listing,
                                          const std::filesystem::path& repository,
                                          const std::optional<std::filesystem::path>& common_dir,
                                          const std::optional<std::string>& home);

/// Every configuration record with its scope, by "--show-scope" or, for a git that predates
/// it, assembled from the per-scope listings.
Result<std::string> git_config_scoped_listing(const GitExecutable& git,
                                              const std::filesystem::path& repository);

/// The listing of one scope ("--system", "--global", "--local", "--worktree").
Result<std::string> git_config_list_scope(const GitExecutable& git,
                                          const std::filesystem::path& repository,
                                          std::string_view scope_option);

struct HookFile {
    std::string name;
    std::filesystem::path path;
};

/// The entries of a hooks folder that git would run (no "." in the name once one ".exe" is
/// removed), sorted by name; none when it cannot be listed.
std::vector<HookFile> git_list_hook_files(const std::filesystem::path& hooks_dir);

/// The refusal of a run that would execute an untrusted repository's programs:
/// "git-trust-required" with the findings as `commands`; none for a trusted repository.
std::optional<Failure> git_untrusted_repo_error(const GitExecutable& git,
                                                const std::filesystem::path& repository);

/// The pending report as the last check left it, without running git: none when trusted,
/// unchecked, or trust-all is on.
std::shared_ptr<const RepoTrustReport>
repo_trust_report_lookup(GitSharedCache& cache, const std::filesystem::path& repository);

/// Records that the user accepted the report with this fingerprint.
void git_cache_trust_repo(GitSharedCache& cache, const std::filesystem::path& repository,
                          std::string fingerprint);

/// Switches trust-all; only the application's settings step calls it, on the event loop.
void git_cache_set_trust_all(GitSharedCache& cache, bool trust_all);

} // namespace quorv::editor
