/*
 * Decides whether a repository's own git configuration and hook files could make git run programs
 * the user has not accepted. A check lists the configuration with scopes, matches local and
 * worktree settings against sensitive key patterns, picks the hooks folder and hashes all findings
 * into one fingerprint. The report goes into the shared cache; it stops being pending once the
 * accepted fingerprint for that path equals its own. Cached reports are served without looking at
 * the disk again, so repo_trust_check must run before a change shows. Git runs and file reads stay
 * outside the cache lock.
 */
#include "quorv-editor/git/trust.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/target.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/git/discover/discover.h"
#include "quorv-editor/git/discover/git_dir.h"
#include "quorv-editor/git/git_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sodium.h>
#include <sys/wait.h>

namespace quorv::editor {

namespace {

// Bounds each git run, not the whole check: an older git can need five runs in a row, the refused
// scoped listing and then one per scope.
constexpr std::uint64_t config_timeout_seconds = 10;
// Hook files larger than this enter the fingerprint by name only.
constexpr std::uint64_t hook_read_cap = 64u << 20;

// Incremental SHA-256 over the findings. hex() finalizes the state, so call it once, after the
// last feed().
class Fingerprint {
public:
    Fingerprint() { crypto_hash_sha256_init(&m_state); }
    void feed(std::string_view bytes)
    {
        crypto_hash_sha256_update(&m_state, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size());
    }
    // Ends a field, so that "ab" then "c" hashes differently from "a" then "bc". The explicit
    // length is needed because a view built from the bare literal would stop at the NUL and be
    // empty.
    void feed_zero() { feed(std::string_view("\0", 1)); }
    std::string hex()
    {
        std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
        crypto_hash_sha256_final(&m_state, digest.data());
        static constexpr std::string_view digits = "0123456789abcdef";
        std::string out;
        for (unsigned char byte : digest) {
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
        return out;
    }

private:
    crypto_hash_sha256_state m_state{};
};

bool ascii_iequal(std::string_view a, std::string_view b)
{
    return core::ascii_lower(a) == core::ascii_lower(b);
}

// Tells a plain switch from a program path: "TRUE" or an empty value names no program,
// "/opt/monitor" does.
bool fsmonitor_boolean(std::string_view value)
{
    if (value.empty())
        return true;
    for (std::string_view word : {"0", "1", "no", "on", "yes", "off", "true", "false"}) {
        if (ascii_iequal(value, word))
            return true;
    }
    return false;
}

// Both views point into the listing passed to scoped_records, which must outlive the records.
struct Record {
    std::string_view scope;
    std::string_view entry;
};

// The records of a scoped listing: scope NUL "key" [LF "value"] NUL.
std::vector<Record> scoped_records(std::string_view listing)
{
    std::vector<Record> records;
    std::size_t pos = 0;
    while (pos < listing.size()) {
        const std::size_t scope_end = listing.find('\0', pos);
        // A scope without its NUL has no entry and is dropped, whereas an entry without its final
        // NUL is kept and runs to the end of the listing.
        if (scope_end == std::string_view::npos)
            break;
        std::size_t entry_end = listing.find('\0', scope_end + 1);
        if (entry_end == std::string_view::npos)
            entry_end = listing.size();
        records.push_back(Record{listing.substr(pos, scope_end - pos),
                                 listing.substr(scope_end + 1, entry_end - scope_end - 1)});
        // For "local\0a.b\nc\0" the scope ends at 5 and the entry "a.b\nc" at 11, so the next
        // record starts at 12, which is the end here.
        pos = entry_end + 1;
    }
    return records;
}

std::vector<std::string_view> nul_records(std::string_view listing)
{
    std::vector<std::string_view> records;
    std::size_t pos = 0;
    while (pos < listing.size()) {
        std::size_t end = listing.find('\0', pos);
        if (end == std::string_view::npos)
            end = listing.size();
        records.push_back(listing.substr(pos, end - pos));
        pos = end + 1;
    }
    return records;
}

// These two scopes are stored with the repository; system, global and command-line settings belong
// to the user and are not judged.
bool repository_scope(std::string_view scope)
{
    return scope == "local" || scope == "worktree";
}

// An empty dir means that no hook files are judged. The label is the prefix shown before each hook
// name in the report.
struct HooksChoice {
    std::optional<std::filesystem::path> dir;
    std::string label = "hooks";
};

// Finds the folder whose hooks git would use. The last core.hookspath in the listing wins, as in
// git, whichever scope it has; with none, it is "hooks" in the common git folder, if that is
// known.
HooksChoice hooks_choice(const std::vector<Record>& records,
                         const std::filesystem::path& repository,
                         const std::optional<std::filesystem::path>& common_dir,
                         const std::optional<std::string>& home)
{
    // The line feed is part of the prefix, so a key listed without a value is not taken as a
    // choice, and the value starts right after the prefix.
    constexpr std::string_view key = "core.hookspath\n";
    const Record* chosen = nullptr;
    for (const Record& record : records) {
        if (record.entry.starts_with(key))
            chosen = &record;
    }
    HooksChoice choice;
    if (chosen == nullptr) {
        if (common_dir)
            choice.dir = backend::path_join(*common_dir, "hooks");
        return choice;
    }
    const std::string value = backend::lossy_utf8(chosen->entry.substr(key.size()));
    std::string label = value;
    // The report adds its own "/", so ".hooks/" becomes ".hooks" and a hook shows as
    // ".hooks/pre-commit".
    while (!label.empty() && label.back() == '/')
        label.pop_back();
    choice.label = label;
    const bool from_home = value.starts_with("~/") && home.has_value();
    const std::string expanded =
        from_home ? (std::filesystem::path(*home) / value.substr(2)).string() : value;
    const bool absolute = from_home || expanded.starts_with('/');
    // A repository setting is judged wherever it points. An absolute path is taken as it is only
    // for a local repository; in the other cases it is resolved against the repository, so that it
    // stays on the repository's host.
    if (repository_scope(chosen->scope)) {
        choice.dir = absolute && !backend::path_is_remote(repository)
                         ? std::filesystem::path(expanded)
                         : path_join_host(repository, expanded);
    } else if (!absolute) {
        // The user's own hooks folder is theirs to judge; a relative one lies in the repository.
        choice.dir = path_join_host(repository, expanded);
    }
    return choice;
}

Result<std::string> run_config(const GitExecutable& git, const std::filesystem::path& repository,
                               std::vector<std::string> args, int* exit_code)
{
    backend::RunCommand command = git_base_command(git, repository);
    command_push_args(command, std::move(args));
    backend::RunOptions options;
    options.time_limit = std::chrono::seconds(config_timeout_seconds);
    options.cancel.emplace();
    backend::IoResult<backend::ProcessOutput> ran =
        backend::process_run_collect(command, {}, options);
    if (!ran)
        return git_spawn_error_text(ran.failure());
    // Set before the status check so that the caller gets the code on failure too; a process ended
    // by a signal gives -1. If git could not be started, the caller's value is left alone.
    if (exit_code != nullptr)
        *exit_code = WIFEXITED(ran->status) ? WEXITSTATUS(ran->status) : -1;
    if (ran->status != 0)
        return git_failure_text(ran->err);
    return std::move(ran->out);
}

// Reads a --local listing for the switch that gives a repository a separate worktree scope. The
// last record wins, a key without a value means on, and "yes" or "TRUE" turn it on; with no record
// the answer is off.
bool worktree_config_on(std::string_view local_listing)
{
    std::optional<bool> on;
    for (std::string_view record : nul_records(local_listing)) {
        const std::size_t lf = record.find('\n');
        if (record.substr(0, lf) != "extensions.worktreeconfig")
            continue;
        if (lf == std::string_view::npos) {
            on = true;
            continue;
        }
        const std::string_view value = record.substr(lf + 1);
        on = ascii_iequal(value, "1") || ascii_iequal(value, "on") || ascii_iequal(value, "yes") ||
             ascii_iequal(value, "true");
    }
    return on.value_or(false);
}

// Builds the same scope NUL entry NUL format as --show-scope from one listing per scope, so later
// parsing need not know which way was used.
Result<std::string> scoped_listing_by_scope(const GitExecutable& git,
                                            const std::filesystem::path& repository)
{
    // Failures of the system and global listings are tolerated, for instance when such a file does
    // not exist, and count as empty below. A failed local listing ends the call, since the report
    // rests on it.
    Result<std::string> system = git_config_list_scope(git, repository, "--system");
    Result<std::string> global = git_config_list_scope(git, repository, "--global");
    QUORV_TRY(std::string local, git_config_list_scope(git, repository, "--local"));
    std::string worktree;
    // Without the extension, git treats --worktree like --local, and the local settings would
    // appear twice.
    if (worktree_config_on(local)) {
        if (Result<std::string> listed = git_config_list_scope(git, repository, "--worktree"))
            worktree = std::move(*listed);
    }
    std::string out;
    auto add = [&out](std::string_view scope, std::string_view listing) {
        for (std::string_view record : nul_records(listing)) {
            if (record.empty())
                continue;
            out += scope;
            out += '\0';
            out += record;
            out += '\0';
        }
    };
    // Lowest precedence first, the order git itself lists in; hooks_choice relies on it when it
    // lets the last record win.
    add("system", system ? std::string_view(*system) : std::string_view());
    add("global", global ? std::string_view(*global) : std::string_view());
    add("local", local);
    add("worktree", worktree);
    return out;
}

std::optional<std::string> home_value()
{
    if (const char* home = std::getenv("HOME"))
        return std::string(home);
    return std::nullopt;
}

// Turns a report into the answer for callers: null when there are no findings or when the accepted
// fingerprint for this path equals the report's. An acceptance of an earlier state no longer
// matches and leaves the report pending. Called with the cache lock held.
std::shared_ptr<const RepoTrustReport> pending(const GitSharedCacheContent& content,
                                               const std::filesystem::path& repository,
                                               std::shared_ptr<const RepoTrustReport> report)
{
    if (!report || !report->needs_trust())
        return nullptr;
    auto trusted = content.trusted.find(repository);
    if (trusted != content.trusted.end() && trusted->second == report->fingerprint)
        return nullptr;
    return report;
}

} // namespace

std::span<const std::string_view> trust_sensitive_keys()
{
    // Section and variable names are in lower case because git lists them so and the comparison is
    // exact. The array is static, which keeps the returned span valid. Its size is spelled out and
    // has to be changed along with the entries.
    static constexpr std::array<std::string_view, 28> keys = {
        "core.fsmonitor",
        "core.hookspath",
        "core.sshcommand",
        "core.pager",
        "core.editor",
        "core.askpass",
        "core.gitproxy",
        "core.alternaterefscommand",
        "sequence.editor",
        "diff.external",
        "credential.helper",
        "credential.*.helper",
        "gpg.program",
        "gpg.*.program",
        "filter.*.clean",
        "filter.*.smudge",
        "filter.*.process",
        "diff.*.textconv",
        "diff.*.command",
        "merge.*.driver",
        "remote.*.uploadpack",
        "remote.*.receivepack",
        "remote.*.vcs",
        "uploadpack.packobjectshook",
        "protocol.allow",
        "protocol.*.allow",
        // A "!command" update runs on checkout and pull once submodules recurse.
        "submodule.*.update",
        "gpg.ssh.defaultkeycommand",
    };
    return keys;
}

// In "a.*.b" the star stands for a subsection, which may itself contain dots. For
// "diff.*.textconv" and "diff.a.b.textconv" the rest after the first later dot is "b.textconv", no
// match, and after the next one "textconv", a match.
bool trust_key_matches(std::string_view pattern, std::string_view key)
{
    const std::size_t star = pattern.find(".*.");
    if (star == std::string_view::npos)
        return key == pattern;
    const std::string_view prefix = pattern.substr(0, star);
    const std::string_view suffix = pattern.substr(star + 3);
    if (!key.starts_with(prefix) || key.size() <= prefix.size() || key[prefix.size()] != '.')
        return false;
    // The search starts behind the dot that follows the prefix, so a second dot is required:
    // "protocol.allow" does not match "protocol.*.allow", which is why the list holds both.
    for (std::size_t dot = key.find('.', prefix.size() + 1); dot != std::string_view::npos;
         dot = key.find('.', dot + 1)) {
        if (key.substr(dot + 1) == suffix)
            return true;
    }
    return false;
}

// Works on the given listing and reads only hook files from disk. Settings are handled first, in
// listing order, then hooks by name, and both the command list and the fingerprint depend on that
// order.
RepoTrustReport trust_report_from_listing(std::string_view listing,
                                          const std::filesystem::path& repository,
                                          const std::optional<std::filesystem::path>& common_dir,
                                          const std::optional<std::string>& home)
{
    RepoTrustReport report;
    Fingerprint fingerprint;
    const std::vector<Record> records = scoped_records(listing);
    for (const Record& record : records) {
        if (!repository_scope(record.scope))
            continue;
        const std::string entry = backend::lossy_utf8(record.entry);
        // The first line feed separates key from value; later ones belong to the value. A key
        // without a value gets an empty one here, but its fingerprint input stays the bare key.
        const std::size_t lf = entry.find('\n');
        const std::string key = entry.substr(0, lf);
        const std::string value = lf == std::string::npos ? std::string() : entry.substr(lf + 1);
        const auto keys = trust_sensitive_keys();
        const auto match = std::find_if(keys.begin(), keys.end(), [&](std::string_view pattern) {
            return trust_key_matches(pattern, key);
        });
        if (match == keys.end())
            continue;
        // A boolean fsmonitor value names no program, so it adds neither a finding nor fingerprint
        // input.
        if (*match == "core.fsmonitor" && fsmonitor_boolean(value))
            continue;
        if (key.starts_with("filter.")) {
            const std::size_t start = std::string_view("filter.").size();
            std::string driver = key.substr(start, key.find('.', start) - start);
            // A driver often has several settings, such as clean and smudge, but is to be switched
            // off once. The linear search keeps the order of first appearance.
            if (std::find(report.filter_drivers.begin(), report.filter_drivers.end(), driver) ==
                report.filter_drivers.end())
                report.filter_drivers.push_back(std::move(driver));
        }
        report.commands.push_back(key + " = " + value);
        fingerprint.feed(entry);
        fingerprint.feed_zero();
    }
    // Takes the records of all scopes, because a user's core.hookspath can replace the
    // repository's default hooks folder.
    const HooksChoice hooks = hooks_choice(records, repository, common_dir, home);
    if (hooks.dir) {
        for (const HookFile& hook : git_list_hook_files(*hooks.dir)) {
            fingerprint.feed(hook.name);
            fingerprint.feed_zero();
            // A hook that cannot be read still adds its name and an empty content field, and it is
            // still reported, so a read failure does not hide it.
            if (backend::IoResult<std::string> bytes =
                    backend::backend_read_file(hook.path, hook_read_cap))
                fingerprint.feed(*bytes);
            fingerprint.feed_zero();
            report.commands.push_back(hooks.label + "/" + hook.name);
        }
    }
    report.fingerprint = fingerprint.hex();
    return report;
}

std::vector<HookFile> git_list_hook_files(const std::filesystem::path& hooks_dir)
{
    std::vector<HookFile> hooks;
    backend::IoResult<backend::DirEntries> entries = backend::backend_read_dir(hooks_dir);
    if (!entries)
        return hooks;
    while (std::optional<backend::IoResult<backend::DirEntry>> entry = entries->next()) {
        if (!*entry)
            continue;
        std::string_view name = (*entry)->name;
        std::string_view stem = name;
        // "pre-push.exe" is tested as "pre-push" and kept under its full name, while
        // "pre-commit.sample" still has a dot and is skipped, so git's sample hooks do not count
        // as findings.
        if (stem.ends_with(".exe"))
            stem.remove_suffix(4);
        if (stem.empty() || stem.find('.') != std::string_view::npos)
            continue;
        hooks.push_back(HookFile{std::string(name), backend::path_join(hooks_dir, name)});
    }
    // Directory order is not fixed; without sorting, the same hooks could give another fingerprint
    // and an accepted trust would lapse.
    std::sort(hooks.begin(), hooks.end(),
              [](const HookFile& a, const HookFile& b) { return a.name < b.name; });
    return hooks;
}

Result<std::string> git_config_list_scope(const GitExecutable& git,
                                          const std::filesystem::path& repository,
                                          std::string_view scope_option)
{
    backend::RunCommand command = git_base_command(git, repository);
    // Git does not follow include directives by default when one scope is named, so --includes is
    // needed to see settings from included files. With -z, values containing line feeds stay
    // unambiguous.
    command_push_args(command, {"config", std::string(scope_option), "--includes", "--list", "-z"});
    return git_run_capture(command, config_timeout_seconds, CancelToken());
}

// Tries --show-scope first and falls back to one listing per scope. The refusal is remembered per
// repository in the shared cache; without a cache the first attempt is repeated on every call.
Result<std::string> git_config_scoped_listing(const GitExecutable& git,
                                              const std::filesystem::path& repository)
{
    const bool known_old =
        git.shared_cache && git.shared_cache->with_lock([&](const GitSharedCacheContent& c) {
            return c.without_show_scope.contains(repository);
        });
    if (!known_old) {
        int exit_code = 0;
        Result<std::string> listed = run_config(
            git, repository,
            {"-c", "core.fsmonitor=false", "config", "--list", "--show-scope", "-z"}, &exit_code);
        // 129 is git's exit code for a usage error, here an unknown option. Any other failure is
        // returned as it is, since listing scope by scope would not cure it.
        if (listed || exit_code != 129)
            return listed;
        if (git.shared_cache) {
            git.shared_cache->with_lock(
                [&](GitSharedCacheContent& c) { c.without_show_scope.insert(repository); });
        }
    }
    return scoped_listing_by_scope(git, repository);
}

Result<std::shared_ptr<const RepoTrustReport>>
repo_trust_check(const GitExecutable& git, const std::filesystem::path& repository)
{
    // A missing common folder is not an error: the check goes on, and without a core.hookspath
    // setting no hooks are judged.
    std::optional<std::filesystem::path> common_dir = git_common_dir(repository);
    if (!common_dir) {
        // Asked for a folder inside the repository: its hooks still run.
        if (std::optional<std::filesystem::path> root = git_enclosing_repository(repository))
            common_dir = git_common_dir(*root);
    }
    QUORV_TRY(std::string listing, git_config_scoped_listing(git, repository));
    // A repository's own configuration always holds its format version; a listing without any
    // record of it means git refused to read the repository (owned by someone else).
    const std::vector<Record> records = scoped_records(listing);
    const bool has_local = std::any_of(records.begin(), records.end(), [](const Record& record) {
        return record.scope == "local";
    });
    if (!has_local)
        return Failure::message("git-trust-config-unreadable");
    auto report = std::make_shared<const RepoTrustReport>(
        trust_report_from_listing(listing, repository, common_dir, home_value()));
    // Reports without findings are stored too, so that later lookups of an ordinary repository
    // need no git run. An older report for the same path is replaced, but callers that hold it
    // keep it alive.
    if (git.shared_cache) {
        git.shared_cache->with_lock(
            [&](GitSharedCacheContent& c) { c.reports[repository] = report; });
    }
    return std::shared_ptr<const RepoTrustReport>(report);
}

std::shared_ptr<const RepoTrustReport>
git_repo_trust_report(const GitExecutable& git, const std::filesystem::path& repository)
{
    std::shared_ptr<const RepoTrustReport> report;
    if (git.shared_cache) {
        bool trust_all = false;
        // The shared pointer is copied under the lock and used after it is released, because a
        // miss leads to git runs below.
        git.shared_cache->with_lock([&](const GitSharedCacheContent& c) {
            trust_all = c.trust_all;
            if (auto found = c.reports.find(repository); found != c.reports.end())
                report = found->second;
        });
        if (trust_all)
            return nullptr;
    }
    if (!report) {
        Result<std::shared_ptr<const RepoTrustReport>> checked = repo_trust_check(git, repository);
        // The failure itself becomes a finding, so needs_trust() holds and the caller sees a
        // refusal. As nothing is cached, the next call asks git again.
        if (!checked) {
            auto unreadable = std::make_shared<RepoTrustReport>();
            unreadable->commands.push_back(
                git_message_text(Failure::message("git-trust-config-unreadable")));
            return unreadable;
        }
        report = std::move(*checked);
    }
    // Without a cache there is no record of accepted fingerprints, so any finding leaves the
    // repository untrusted.
    if (!git.shared_cache)
        return report->needs_trust() ? report : nullptr;
    // The accepted fingerprint is read under a new lock, so an acceptance made while git was
    // running already counts.
    return git.shared_cache->with_lock(
        [&](const GitSharedCacheContent& c) { return pending(c, repository, report); });
}

std::optional<Failure> git_untrusted_repo_error(const GitExecutable& git,
                                                const std::filesystem::path& repository)
{
    std::shared_ptr<const RepoTrustReport> report = git_repo_trust_report(git, repository);
    if (!report)
        return std::nullopt;
    // The separator comes from the message texts, so the joined list follows the formatter in use.
    const std::string separator = git_message_text(Failure::message("git-list-separator"));
    std::string joined;
    for (const std::string& command : report->commands) {
        if (!joined.empty())
            joined += separator;
        joined += command;
    }
    return Failure::message("git-trust-required", {{"commands", joined}});
}

std::shared_ptr<const RepoTrustReport>
repo_trust_report_lookup(GitSharedCache& cache, const std::filesystem::path& repository)
{
    // A missing report also gives null, so null here does not prove that the repository was
    // checked.
    return cache.with_lock(
        [&](const GitSharedCacheContent& c) -> std::shared_ptr<const RepoTrustReport> {
            if (c.trust_all)
                return nullptr;
            auto found = c.reports.find(repository);
            if (found == c.reports.end())
                return nullptr;
            return pending(c, repository, found->second);
        });
}

void git_cache_trust_repo(GitSharedCache& cache, const std::filesystem::path& repository,
                          std::string fingerprint)
{
    // Replaces any earlier acceptance for this path. The cached report stays; pending() compares
    // the two on the next lookup.
    cache.with_lock(
        [&](GitSharedCacheContent& c) { c.trusted[repository] = std::move(fingerprint); });
}

void git_cache_set_trust_all(GitSharedCache& cache, bool trust_all)
{
    // Reports and accepted fingerprints are left alone, so switching this off brings back the
    // former answer for each repository.
    cache.with_lock([&](GitSharedCacheContent& c) { c.trust_all = trust_all; });
}

} // namespace quorv::editor
