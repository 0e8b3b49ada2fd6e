/*
 * Finds the paths of named tools on the local machine, in a WSL distribution or on a remote host.
 * The entry point picks a lookup by the kind of place, and each lookup gives its answers in the
 * order of the names, with an empty answer for a missing tool. WSL and Posix hosts get one script
 * run for all names, under a login PATH that is learnt first and cached; other hosts are asked
 * name by name. A WSL or remote lookup that fails gives no list at all, while a good one is also
 * stored in the shared places if their generation has not moved meanwhile.
 */
#include "quorv-editor/tool_places/tool_lookup.h"

#include "quorv-backend/host_path.h"
#include "quorv-backend/process/run.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-backend/remote/process.h"
#include "quorv-backend/target.h"
#include "quorv-editor/lsp/lsp_command.h"
#include "quorv-editor/lsp/lsp_command_lookup.h"
#include "quorv-editor/lsp/lsp_command_shell.h"
#include "quorv-editor/process/output_text.h"
#include "quorv-editor/tool_places/remote_env.h"

#include <chrono>
#include <mutex>

namespace quorv::editor {

namespace {

constexpr std::chrono::seconds wsl_limit{10};
// In sh -c, the first argument after the script becomes $0. The capture script is passed there, so
// it reaches the user's own shell as one quoted word and needs no further escaping.
constexpr std::string_view shell_launcher = "exec \"${SHELL:-/bin/sh}\" -i -l -c \"$0\"";
constexpr std::string_view found_prefix = "quorv-found:";

// The login PATH of each WSL distribution, learnt once per run (a failure too).
class WslPathCache {
public:
    // The outer optional tells whether the distribution was asked, the inner one whether a PATH
    // came back. An outer value holding an empty inner one is a remembered failure.
    std::optional<std::optional<std::string>> find(const std::string& distribution)
    {
        std::lock_guard guard(m_lock);
        for (const auto& [name, path] : m_entries) {
            if (name == distribution)
                return path;
        }
        return std::nullopt;
    }

    // The first answer stored wins. When two threads learn the same distribution at once, the
    // slower one gets the stored value back, so both go on with the same PATH.
    std::optional<std::string> add(const std::string& distribution, std::optional<std::string> path)
    {
        std::lock_guard guard(m_lock);
        for (const auto& [name, known] : m_entries) {
            if (name == distribution)
                return known;
        }
        m_entries.emplace_back(distribution, path);
        return path;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_entries;
};

WslPathCache& wsl_paths()
{
    static WslPathCache cache;
    return cache;
}

backend::RunCommand wsl_command(std::vector<std::string> args)
{
    backend::RunCommand command;
    command.program = "wsl.exe";
    command.args = std::move(args);
    // Makes wsl.exe write its own messages in UTF-8 instead of UTF-16.
    command.set_env("WSL_UTF8", "1");
    return command;
}

std::optional<std::string> wsl_login_path(const std::string& distribution)
{
    if (std::optional<std::optional<std::string>> known = wsl_paths().find(distribution))
        return *known;
    backend::RunCommand command =
        wsl_command({"-d", distribution, "--exec", "sh", "-c", std::string(shell_launcher),
                     std::string(shell_env_capture_script)});
    command.set_env("QUORV_RESOLVING_ENVIRONMENT", "1");
    // WSLENV names the variables that cross from Windows into the distribution; without it the one
    // set above would not reach the shell.
    command.set_env("WSLENV", "QUORV_RESOLVING_ENVIRONMENT");
    backend::RunOptions options;
    options.time_limit = wsl_limit;
    // Stays empty when the run fails, the output does not parse or no PATH is listed; all three
    // are cached alike.
    std::optional<std::string> path;
    if (auto run = backend::process_run_collect(command, {}, options)) {
        if (std::optional<EnvVars> vars = shell_env_parse(run->out)) {
            for (const auto& [name, value] : *vars) {
                if (name == "PATH")
                    path = value;
            }
        }
    }
    return wsl_paths().add(distribution, std::move(path));
}

std::optional<ToolLookup> wsl_lookup(const std::string& distribution,
                                     std::span<const std::string> names)
{
    std::optional<std::string> path = wsl_login_path(distribution);
    // With a known PATH the command becomes "env PATH=... sh -c script sh names", so the variable
    // is set inside the distribution. Otherwise sh -lc starts a login shell, which reads its own
    // profile.
    std::vector<std::string> args = {"-d", distribution, "--exec"};
    if (path)
        args.insert(args.end(), {"env", "PATH=" + *path, "sh", "-c"});
    else
        args.insert(args.end(), {"sh", "-lc"});
    args.emplace_back(program_lookup_script);
    // Fills $0, so that the first name becomes $1.
    args.emplace_back("sh");
    args.insert(args.end(), names.begin(), names.end());
    backend::RunCommand command = wsl_command(std::move(args));
    command.stderr_setup = backend::StreamSetup::Inherit;
    backend::RunOptions options;
    options.time_limit = wsl_limit;
    auto run = backend::process_run_collect(command, {}, options);
    if (!run || !run->success())
        return std::nullopt;
    // The lines below are views, so this string has to outlive them.
    std::string text = backend::lossy_utf8(run->out);
    std::vector<std::string_view> lines = output_lines(text);
    ToolLookup answers;
    std::size_t line = 0;
    std::optional<std::string> answer;
    // Moving the answer out is fine here, as each call that returns true assigns it anew.
    while (wsl_found_line(lines, line, answer))
        answers.push_back(std::move(answer));
    // Answers are matched to names by position alone. With two answers for three names there is no
    // telling which is absent, so the whole reply is dropped.
    if (answers.size() != names.size())
        return std::nullopt;
    return answers;
}

ToolLookup local_lookup(ToolAvailability& availability, std::span<const std::string> names)
{
    ToolLookup answers;
    for (const std::string& name : names) {
        // The search path is tried before the missing list, so a tool installed after it was noted
        // as missing is still found.
        if (std::optional<std::string> found =
                find_executable_in_path(availability.shell(), name)) {
            answers.push_back(std::move(found));
            continue;
        }
        // Reached only when the search fails. A name already listed gives back the value stored
        // with it; a new one is added once with no path.
        answers.push_back(availability.with_local_missing([&](auto& missing) {
            for (const auto& [tool, path] : missing) {
                if (tool == name)
                    return path;
            }
            missing.emplace_back(name, std::nullopt);
            return std::optional<std::string>();
        }));
    }
    return answers;
}

} // namespace

// Reads the next marked line, with `line` as a cursor that the caller starts at 0 and passes back
// unchanged. On success it stands just past the line used; on false it has reached the end and
// `answer` is untouched.
bool wsl_found_line(const std::vector<std::string_view>& lines, std::size_t& line,
                    std::optional<std::string>& answer)
{
    for (; line < lines.size(); ++line) {
        std::string_view text = lines[line];
        if (text.size() < found_prefix.size() || !text.starts_with(found_prefix))
            continue;
        std::string_view rest = trim_output(text.substr(found_prefix.size()));
        ++line;
        // WSL mounts Windows drives under /mnt/ by default, so a hit there is taken as missing in
        // the distribution itself. "quorv-found:/usr/bin/git" gives "/usr/bin/git", while
        // "quorv-found:/mnt/c/git.exe" gives an empty answer.
        if (rest.empty() || !rest.starts_with('/') || rest.starts_with("/mnt/"))
            answer = std::nullopt;
        else
            answer = std::string(rest);
        return true;
    }
    return false;
}

std::optional<ToolLookup> remote_command_lookup(const std::string& target,
                                                std::span<const std::string> names)
{
    // Serves both as the working folder and as the remote path from which the login PATH lookup
    // takes its host.
    std::filesystem::path root = backend::remote_path_build(target, "/");
    std::optional<backend::RemoteTarget> parsed = backend::parse_remote_target(target);
    // A target that does not parse is handled like a host without a connection and takes the sh
    // branch.
    backend::HostOsKind kind =
        parsed ? backend::remote_host_os(*parsed) : backend::HostOsKind::NoConnection;
    if (kind == backend::HostOsKind::Posix || kind == backend::HostOsKind::NoConnection) {
        backend::ProcessCommand command;
        command.program = "sh";
        // The names travel as the script's parameters, never as shell text.
        command.args = {"-c", std::string(program_lookup_script), "sh"};
        command.args.insert(command.args.end(), names.begin(), names.end());
        if (std::optional<std::string> path = remote_login_path(root))
            command.env.emplace_back("PATH", *path);
        std::optional<RemoteProbe> probe = remote_run_quick(root, command);
        if (!probe || probe->code != 0)
            return std::nullopt;
        // Checked only after the run, so an empty list of names still reports a host that cannot
        // be asked as a failure.
        if (names.empty())
            return ToolLookup{};
        return program_lookup_parse(probe->out, names.size());
    }
    ToolLookup answers;
    for (const std::string& name : names) {
        backend::ProcessCommand command = backend::process_command_server_self();
        command.args = {"which", name};
        std::optional<RemoteProbe> probe = remote_run_quick(root, command);
        // Code 0 means found and 1 means missing; any other code, or none, fails the whole lookup,
        // since it says nothing about the tool.
        if (!probe || !probe->code || (*probe->code != 0 && *probe->code != 1))
            return std::nullopt;
        if (*probe->code == 1) {
            // Adds an empty answer, which keeps the later ones in step with their names.
            answers.emplace_back();
            continue;
        }
        // Takes the first line only; without a newline, find gives npos and the whole output is
        // kept.
        std::string_view first = std::string_view(probe->out).substr(0, probe->out.find('\n'));
        if (first.ends_with('\r'))
            first.remove_suffix(1);
        first = trim_output(first);
        // Success with a blank first line names no path, so it counts as a failed lookup rather
        // than a missing tool.
        if (first.empty())
            return std::nullopt;
        answers.push_back(backend::host_path_to_windows(first));
    }
    return answers;
}

std::optional<ToolLookup> tool_lookup_at_place(ToolAvailability& availability,
                                               const ToolPlace& place,
                                               std::span<const std::string> names)
{
    // Read before the lookup, which can block for seconds, so that a change during that time shows
    // up below.
    std::uint64_t generation =
        availability.with_places([](const ToolPlaces& places) { return places.generation; });
    std::optional<ToolLookup> found;
    switch (place.kind) {
    case ToolPlace::Kind::Local:
        // Local answers return here and are not written to the shared places.
        return local_lookup(availability, names);
    case ToolPlace::Kind::Wsl:
        found = wsl_lookup(place.name, names);
        break;
    case ToolPlace::Kind::Remote:
        found = remote_command_lookup(place.name, names);
        break;
    }
    // A failed lookup stores nothing, so it never marks a tool as missing.
    if (!found)
        return std::nullopt;
    availability.with_places([&](ToolPlaces& places) {
        // The places changed while the lookup ran, so its results are not stored; the caller still
        // receives them.
        if (places.generation != generation)
            return;
        for (std::size_t i = 0; i < std::min(found->size(), names.size()); ++i) {
            const std::optional<std::string>& path = (*found)[i];
            tool_place_store(places, place, names[i],
                             path ? ToolPlaceResult{ToolPlaceResult::Kind::Found, *path}
                                  : ToolPlaceResult{ToolPlaceResult::Kind::Missing, {}});
        }
    });
    return found;
}

} // namespace quorv::editor
