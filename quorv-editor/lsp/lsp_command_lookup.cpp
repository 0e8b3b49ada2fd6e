/*
 * Finds programs on a remote host by running one shell script there and reading its tagged lines
 * back. The quoting helpers build that run as a single command line, while the remote lookup
 * passes the names as separate arguments and hands the output to the same parser. Hosts of another
 * kind are asked through the server's own `which`, one name at a time. Both ways keep the answers
 * in the order of the names, so a caller can match them by position.
 */
#include "quorv-editor/lsp/lsp_command_lookup.h"

#include "quorv-backend/host_path.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-backend/remote/process.h"

#include <chrono>

namespace quorv::editor {

namespace {

constexpr std::string_view found_prefix = "quorv-found:";
// The deadline is taken afresh for each process run, so a lookup done name by name gets five
// seconds apiece.
constexpr std::chrono::seconds remote_time_limit{5};

backend::IoError lookup_failed()
{
    return backend::IoError(backend::IoErrorKind::Other, "the program lookup failed on the host");
}

std::string_view trim(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    // Some character other than a space exists here, so the backward search cannot fail: for " ab
    // " the first is at 1, the last at 2, and the length is 2.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace

std::string shell_single_quote(std::string_view word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string program_lookup_command_line(std::span<const std::string> names)
{
    // The last `sh` becomes $0. Without it the first name would land there, and the script's loop,
    // which starts at $1, would skip it.
    std::string line = "sh -c " + shell_single_quote(program_lookup_script) + " sh";
    for (const std::string& name : names)
        line += " " + shell_single_quote(name);
    return line;
}

std::optional<FoundPrograms> program_lookup_parse(std::string_view output, std::size_t names)
{
    FoundPrograms found;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        std::string_view line = output.substr(start, end - start);
        if (line.starts_with(found_prefix)) {
            std::string_view path = trim(line.substr(found_prefix.size()));
            found.push_back(path.empty() ? std::nullopt : std::optional<std::string>(path));
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // With a different count the answers can no longer be paired with the names by position, so
    // none of them is used.
    if (found.size() != names)
        return std::nullopt;
    return found;
}

backend::IoResult<FoundPrograms> remote_find_programs(const backend::RemoteTarget& target,
                                                      std::span<const std::string> names)
{
    std::filesystem::path root = backend::remote_path_build(target.text(), "/");
    auto quick = [&root](const backend::ProcessCommand& command) {
        return backend::remote_run_process(
            root, command,
            backend::remote_deadline_passed(std::chrono::steady_clock::now() + remote_time_limit),
            backend::prompt_answer_none);
    };
    backend::HostOsKind kind = backend::remote_host_os(target);
    if (kind == backend::HostOsKind::Posix || kind == backend::HostOsKind::NoConnection) {
        // The names travel as the script's parameters, never as shell text; the login shell
        // gives the user's PATH.
        backend::ProcessCommand command;
        command.program = "sh";
        command.args = {"-lc", std::string(program_lookup_script), "sh"};
        command.args.insert(command.args.end(), names.begin(), names.end());
        QUORV_TRY(backend::ProcessRunOutput output, quick(command));
        if (!output.status.has_code || output.status.code != 0)
            return lookup_failed();
        std::optional<FoundPrograms> found =
            program_lookup_parse(backend::lossy_utf8(output.stdout_bytes), names.size());
        if (!found)
            return lookup_failed();
        return std::move(*found);
    }
    FoundPrograms found;
    for (const std::string& name : names) {
        backend::ProcessCommand command = backend::process_command_server_self();
        command.args = {"which", name};
        QUORV_TRY(backend::ProcessRunOutput output, quick(command));
        // Exit code 1 is a plain "not found". Any other failing code, or no code at all, fails the
        // whole lookup instead of passing for a missing program.
        if (!output.status.has_code || (output.status.code != 0 && output.status.code != 1))
            return lookup_failed();
        if (output.status.code == 1) {
            found.emplace_back();
            continue;
        }
        std::string_view first = output.stdout_bytes;
        first = first.substr(0, first.find('\n'));
        if (first.ends_with('\r'))
            first.remove_suffix(1);
        std::string path(trim(first));
        if (path.empty())
            return lookup_failed();
        found.push_back(backend::host_path_to_windows(path));
    }
    return found;
}

} // namespace quorv::editor
