/*
 * Builds the git command lines the editor runs, runs them, and turns their output or errors into
 * text for the user. git_base_command sets up program, folder and environment;
 * git_command_for_repo adds the controlled variables and, when there is a trust report, the
 * options that switch off configured programs. Callers append a subcommand and hand the result to
 * git_run_capture, which sends failures through git_spawn_error_text or git_failure_text. The
 * remaining functions shape paths into arguments git takes literally, or into names relative to
 * the repository. Nothing here keeps state between calls.
 */
#include "quorv-editor/git/git_command.h"

#include "quorv-backend/target.h"
#include "quorv-editor/git/path_parts.h"
#include "quorv-editor/git/trust.h"
#include "quorv-editor/process/output_text.h"

#include <array>
#include <chrono>
#include <system_error>

namespace quorv::editor {

namespace {

constexpr std::size_t capture_limit = 64u << 20;
// The white space that separates words of the MSYS variable.
constexpr const char* word_separators = " \t\n\v\f\r";

std::string_view trim(std::string_view text)
{
    return trim_output(text);
}

// Lines of the text, each reduced to its last non-blank carriage-return piece, so that
// progress lines keep only their final state.
std::vector<std::string> collapsed_lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For the last line this may step past the end, which ends the loop; a final newline
        // therefore adds no empty line.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view kept;
        // Walks back from the last piece until one has text. "50%\r100%" keeps "100%", while
        // "50%\r  " finds a blank last piece, cuts it off and keeps "50%". A line with no text at
        // all stays in the list as an empty string.
        while (true) {
            const std::size_t cr = line.rfind('\r');
            const std::string_view piece =
                cr == std::string_view::npos ? line : line.substr(cr + 1);
            if (!trim(piece).empty()) {
                kept = piece;
                break;
            }
            if (cr == std::string_view::npos)
                break;
            line = line.substr(0, cr);
        }
        lines.emplace_back(kept);
    }
    return lines;
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view strip_repeated(std::string_view text, std::string_view prefix)
{
    while (starts_with(text, prefix))
        text.remove_prefix(prefix.size());
    return text;
}

std::filesystem::path resolved(const std::filesystem::path& path)
{
    // weakly_canonical resolves links in the part of the path that exists and accepts a missing
    // rest, so a deleted or not yet created file still gets a usable path. On an error only the
    // text of the path is normalised.
    std::error_code error;
    std::filesystem::path out = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : out;
}

} // namespace

std::vector<std::pair<std::string, std::string>> git_controlled_environment()
{
    // ":" is the shell's no-op: git believes the editor succeeded and goes on with the prepared
    // message or rebase list unchanged.
    return {{"GIT_OPTIONAL_LOCKS", "0"},
            {"GIT_TERMINAL_PROMPT", "0"},
            {"GIT_EDITOR", ":"},
            {"GIT_SEQUENCE_EDITOR", ":"},
            {"LC_ALL", "C"}};
}

std::span<const std::string_view> git_redirecting_variables()
{
    // Static storage keeps the returned span valid after the call. The count must match the
    // entries: a larger one would compile and add empty names, which git_base_command would then
    // try to remove.
    static constexpr std::array<std::string_view, 17> names = {
        "GIT_ALTERNATE_OBJECT_DIRECTORIES",
        "GIT_CONFIG",
        "GIT_OBJECT_DIRECTORY",
        "GIT_DIR",
        "GIT_WORK_TREE",
        "GIT_IMPLICIT_WORK_TREE",
        "GIT_GRAFT_FILE",
        "GIT_INDEX_FILE",
        "GIT_NO_REPLACE_OBJECTS",
        "GIT_REPLACE_REF_BASE",
        "GIT_PREFIX",
        "GIT_SHALLOW_FILE",
        "GIT_COMMON_DIR",
        // A literal pathspec of ours fails outright under these.
        "GIT_LITERAL_PATHSPECS",
        "GIT_GLOB_PATHSPECS",
        "GIT_NOGLOB_PATHSPECS",
        "GIT_ICASE_PATHSPECS",
    };
    return names;
}

backend::RunCommand git_base_command(const GitExecutable& git,
                                     const std::filesystem::path& repository)
{
    backend::RunCommand command;
    command.stderr_setup = backend::StreamSetup::Pipe;
    // This branch returns before any variable is set or removed and without "-C"; the folder is
    // passed as the working directory instead.
    if (backend::path_is_remote(repository)) {
        // The host runs its own git in its own environment.
        command.program = "git";
        command.working_directory = repository.string();
        return command;
    }
    command.program = git.program;
    if (git.shell_env)
        command.base_env = *git.shell_env;
    command.set_env("NO_COLOR", "1");
    command.set_env("LC_ALL", "C");
    command.args = {"-C", repository.string()};
    for (std::string_view name : git_redirecting_variables())
        command.env.push_back(backend::EnvChange{std::string(name), std::nullopt});
    // The GIT_TRACE family is open-ended, so its names are found by scanning the environment the
    // child will really start from: the login shell's when given, else this process's own.
    const backend::EnvVars inherited =
        command.base_env ? *command.base_env : backend::own_environment();
    for (const auto& [name, value] : inherited) {
        if (name.starts_with("GIT_TRACE"))
            command.env.push_back(backend::EnvChange{name, std::nullopt});
    }
    return command;
}

std::vector<std::string> git_untrusted_options(std::span<const std::string> filter_drivers)
{
    // Values given with "-c" override the repository's configuration files. Each driver has to be
    // named, since git has no wildcard for them: one driver "x" gives filter.x.clean, smudge and
    // process with empty values plus required=false, twelve arguments in all with the fsmonitor
    // and hooks pairs.
    std::vector<std::string> options = {"-c", "core.fsmonitor=false"};
    for (const std::string& driver : filter_drivers) {
        for (std::string_view key : {"clean=", "smudge=", "process="}) {
            options.emplace_back("-c");
            options.push_back("filter." + driver + "." + std::string(key));
        }
        // A required filter whose program is switched off would make status and diff fail.
        options.emplace_back("-c");
        options.push_back("filter." + driver + ".required=false");
    }
    options.emplace_back("-c");
    options.emplace_back("core.hooksPath=/dev/null");
    return options;
}

backend::RunCommand git_command_for_repo(const GitExecutable& git,
                                         const std::filesystem::path& repository)
{
    backend::RunCommand command = git_base_command(git, repository);
    for (auto& [name, value] : git_controlled_environment())
        command.set_env(std::move(name), std::move(value));
    // git reads "-c" only before the subcommand, so these options go in here and callers append
    // the subcommand afterwards.
    command_push_args(command, {"-c", "log.showSignature=false"});
    // A null report adds nothing; a report, even one without drivers, still switches off fsmonitor
    // and hooks.
    if (std::shared_ptr<const RepoTrustReport> report = git_repo_trust_report(git, repository))
        command_push_args(command, git_untrusted_options(report->filter_drivers));
    return command;
}

void command_push_args(backend::RunCommand& command, std::vector<std::string> args)
{
    command.args.insert(command.args.end(), std::make_move_iterator(args.begin()),
                        std::make_move_iterator(args.end()));
}

Result<std::string> git_run_capture(const backend::RunCommand& command,
                                    std::uint64_t timeout_seconds, const CancelToken& cancel)
{
    const backend::RunOptions options{.output_limit = capture_limit,
                                      .time_limit = std::chrono::seconds(timeout_seconds),
                                      .cancel = cancel,
                                      .on_output = {},
                                      .output_wake = {}};
    backend::IoResult<backend::ProcessOutput> ran =
        backend::process_run_collect(command, {}, options);
    // A runner failure comes first because there is no exit status to read in that case.
    if (!ran)
        return git_spawn_error_text(ran.failure());
    // Every non-zero status is a failure and drops standard output, so a command that answers
    // through its exit code, such as git diff --exit-code, does not fit here.
    if (ran->status != 0)
        return git_failure_text(ran->err);
    return std::move(ran->out);
}

Failure git_spawn_error_text(const Failure& runner_error)
{
    switch (backend::io_error_kind(runner_error)) {
    case backend::IoErrorKind::TimedOut:
    case backend::IoErrorKind::FileTooLarge:
    case backend::IoErrorKind::Interrupted:
        // The kind alone is ambiguous, since the system can report a time-out or an interruption
        // as well. Only the runner's own ids mean that a started git was stopped; the rest falls
        // through to the spawn failure.
        if (runner_error.id().starts_with("editor-process-"))
            return Failure::message("git-run-stopped", {{"error", runner_error}});
        break;
    default:
        break;
    }
    return Failure::message("git-run-spawn-failed", {{"error", runner_error}});
}

std::string git_collapse_progress(std::string_view text)
{
    std::string out;
    // A flag rather than a test for empty output, so that leading blank lines survive: "\nb" stays
    // "\nb". The newline at the end of the text is not kept.
    bool first = true;
    for (const std::string& line : collapsed_lines(text)) {
        if (!first)
            out += '\n';
        first = false;
        out += line;
    }
    return out;
}

std::string path_to_slash_text(const std::filesystem::path& path)
{
    std::string out;
    for (const std::filesystem::path& part : path) {
        const std::string name = part.string();
        // A trailing slash yields an empty component and is dropped. "." is kept only at the
        // front, so "/a//b/./c/" becomes "/a/b/c" but "./a" stays as it is.
        if (name.empty() || (name == "." && !out.empty()))
            continue;
        if (name == "/") {
            out = "/";
            continue;
        }
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += name;
    }
    return out;
}

std::string git_literal_pathspec(const std::filesystem::path& root,
                                 const std::filesystem::path& path)
{
    const std::optional<std::vector<std::filesystem::path>> below =
        path_components_below(root, path);
    // The literal prefix makes characters such as "*" and "[" in a file name stand for themselves.
    if (!below)
        return ":(literal)" + path.string();
    std::filesystem::path relative;
    for (const std::filesystem::path& part : *below)
        relative /= part;
    std::string text = path_to_slash_text(relative);
    // A path without components below the root leaves the prefix alone, not ":(literal).".
    if (text == ".")
        text.clear();
    return ":(literal)" + text;
}

std::vector<std::vector<std::string>>
git_pathspec_batches(const std::filesystem::path& root,
                     std::span<const std::filesystem::path> paths)
{
    constexpr std::size_t batch_limit = 24000;
    std::vector<std::vector<std::string>> batches(1);
    std::size_t size = 0;
    for (const std::filesystem::path& path : paths) {
        std::string spec = git_literal_pathspec(root, path);
        // The limit itself still fits: two specs of 11,997 bytes count 12,000 each and share a
        // batch, and a third opens the next. The check for a non-empty batch lets an oversized
        // spec go in alone without leaving an empty batch before it.
        if (size + spec.size() + 3 > batch_limit && !batches.back().empty()) {
            batches.emplace_back();
            size = 0;
        }
        size += spec.size() + 3;
        batches.back().push_back(std::move(spec));
    }
    return batches;
}

std::string msys_with_noglob(std::optional<std::string_view> value)
{
    if (!value)
        return "noglob";
    const std::string text = backend::lossy_utf8(*value);
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(word_separators, pos);
        if (start == std::string::npos)
            break;
        std::size_t end = text.find_first_of(word_separators, start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view word = std::string_view(text).substr(start, end - start);
        // Only the whole word matches, so an option that merely contains "noglob" stays. Each kept
        // word brings its own trailing space: "a noglob  b" becomes "a b noglob".
        if (word != "noglob") {
            out += word;
            out += ' ';
        }
        pos = end;
    }
    return out + "noglob";
}

Result<std::string> git_repo_relative_path(const std::filesystem::path& repository,
                                           const std::filesystem::path& file)
{
    const std::optional<backend::RemoteSplit> repo_split = backend::remote_path_split(repository);
    const std::optional<backend::RemoteSplit> file_split = backend::remote_path_split(file);
    std::filesystem::path base;
    std::filesystem::path target;
    // One remote path makes both count as remote: they must name the same target, and their host
    // paths are compared as written, because links on another machine cannot be resolved here.
    if (repo_split || file_split) {
        if (!repo_split || !file_split || !(repo_split->target == file_split->target))
            return Failure::message("git-file-outside-repository");
        base = repo_split->host_path;
        target = file_split->host_path;
    } else {
        base = resolved(repository);
        target = resolved(file);
    }
    // Walks both paths component by component, so "/r/ab" is not taken to lie below "/r/a". After
    // the loop t stands at the first component below the repository: "/r" and "/r/src/a.c" leave
    // "src/a.c".
    auto t = target.begin();
    for (const auto& part : base) {
        if (part.empty())
            continue;
        if (t == target.end() || *t != part)
            return Failure::message("git-file-outside-repository");
        ++t;
    }
    std::string relative;
    for (; t != target.end(); ++t) {
        if (t->empty())
            continue;
        if (!relative.empty())
            relative += '/';
        relative += t->string();
    }
    // The repository folder itself has no relative name and counts as outside.
    if (relative.empty())
        return Failure::message("git-file-outside-repository");
    return relative;
}

Failure git_failure_text(std::string_view stderr_bytes)
{
    std::string text = backend::lossy_utf8(stderr_bytes);
    // Zero bytes would otherwise end up inside the message shown to the user.
    std::erase(text, '\0');
    std::vector<std::string> lines;
    for (std::string& line : collapsed_lines(text)) {
        if (!trim(line).empty())
            lines.push_back(std::move(line));
    }
    if (lines.empty())
        return Failure::message("git-run-failed");
    // Index 0, the first non-blank line, is the fallback when no line carries a known marker;
    // otherwise the first marked line wins over hints and progress before it.
    std::size_t chosen = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = trim(lines[k]);
        if (starts_with(line, "error:") || starts_with(line, "fatal:") ||
            starts_with(line, "! [") || starts_with(line, "CONFLICT")) {
            chosen = k;
            break;
        }
    }
    // "fatal: " goes first, then "error: ", each as often as it repeats. "fatal: error: x" becomes
    // "x", but "error: fatal: x" keeps its "fatal: ".
    std::string message(strip_repeated(strip_repeated(trim(lines[chosen]), "fatal: "), "error: "));
    static constexpr std::string_view full_width_colon = "\xEF\xBC\x9A";
    const bool wide = message.ends_with(full_width_colon);
    // Only a message ending in a colon announces a list; any other is complete as it stands.
    if (!wide && !message.ends_with(':'))
        return Failure::text(std::move(message));
    std::vector<std::string_view> listed;
    // Blank lines were filtered out above, so front() has a character to read. The views point
    // into lines, which must stay unchanged until the message is built.
    for (std::size_t k = chosen + 1; k < lines.size() && lines[k].front() == '\t'; ++k)
        listed.push_back(trim(lines[k]));
    if (listed.empty())
        return Failure::text(std::move(message));
    // The full-width colon already carries its own spacing.
    if (!wide)
        message += ' ';
    for (std::size_t k = 0; k < listed.size() && k < 3; ++k) {
        if (k > 0)
            message += ", ";
        message += listed[k];
    }
    // The bytes are an ellipsis: with files a, b, c and d the message ends in "a, b, c, …".
    if (listed.size() > 3)
        message += ", \xE2\x80\xA6";
    return Failure::text(std::move(message));
}

} // namespace quorv::editor
