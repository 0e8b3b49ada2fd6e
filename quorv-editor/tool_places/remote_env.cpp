/*
 * Asks a remote host two questions, where the home folder is and what the login PATH is, by
 * running short sh commands there. Both questions split the remote path first and give nothing for
 * one that does not split or a Windows host. The rest go through a cache keyed by the target's
 * text, and a miss runs the command under a time limit and checks its exit code and output. Each
 * question has its own cache, so the two answers for one host never mix.
 */
#include "quorv-editor/tool_places/remote_env.h"

#include "quorv-backend/remote/connection.h"
#include "quorv-backend/remote/process.h"
#include "quorv-backend/target.h"

#include <chrono>
#include <map>
#include <mutex>

namespace quorv::editor {

namespace {

constexpr std::chrono::seconds probe_limit{5};

// Answers per host for the whole run. A probe runs outside the lock; two threads asking about
// one new host both probe and the later answer stays.
class HostCache {
public:
    template <typename Probe>
    std::optional<std::string> answer(const std::string& target, Probe probe)
    {
        {
            std::lock_guard guard(m_lock);
            // A stored empty answer counts as a hit: the map entry, not its value, tells whether
            // the host was already asked.
            if (auto found = m_answers.find(target); found != m_answers.end())
                return found->second;
        }
        // The probe can take seconds, so holding the lock here would stall callers whose host
        // already has an answer.
        std::optional<std::string> answer = probe();
        std::lock_guard guard(m_lock);
        m_answers[target] = answer;
        return answer;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::optional<std::string>> m_answers;
};

HostCache& home_cache()
{
    static HostCache cache;
    return cache;
}

HostCache& login_path_cache()
{
    static HostCache cache;
    return cache;
}

bool windows_host(const backend::RemoteTarget& target)
{
    // A host without a connection is not counted as Windows, so callers still try the sh probe on
    // it.
    backend::HostOsKind kind = backend::remote_host_os(target);
    return kind != backend::HostOsKind::Posix && kind != backend::HostOsKind::NoConnection;
}

backend::ProcessCommand sh_command(std::string_view script)
{
    backend::ProcessCommand command;
    command.program = "sh";
    // The whole script is one argument after -c, so sh alone parses it.
    command.args = {"-c", std::string(script)};
    return command;
}

} // namespace

std::optional<RemoteProbe> remote_run_quick(const std::filesystem::path& working_dir,
                                            const backend::ProcessCommand& command)
{
    // The deadline is a point on the steady clock, so a change of the wall clock neither shortens
    // nor stretches the limit.
    backend::IoResult<backend::ProcessRunOutput> run = backend::remote_run_process(
        working_dir, command,
        backend::remote_deadline_passed(std::chrono::steady_clock::now() + probe_limit),
        backend::prompt_answer_none);
    if (!run)
        return std::nullopt;
    RemoteProbe probe;
    // Without an exit code the field stays empty, and an empty optional never equals 0, so callers
    // that compare with 0 treat such a run as failed.
    if (run->status.has_code)
        probe.code = run->status.code;
    probe.out = backend::lossy_utf8(run->stdout_bytes);
    return probe;
}

std::optional<std::filesystem::path> remote_home_dir(const std::filesystem::path& remote_path)
{
    std::optional<backend::RemoteSplit> split = backend::remote_path_split(remote_path);
    if (!split || windows_host(split->target))
        return std::nullopt;
    std::string target = split->target.text();
    std::optional<std::string> home = home_cache().answer(target, [&] {
        // The probe runs in "/" because the home folder is not known yet.
        std::optional<RemoteProbe> probe = remote_run_quick(backend::remote_path_build(target, "/"),
                                                            sh_command("printf '%s' \"$HOME\""));
        std::optional<std::string> answer;
        // Only an absolute path is accepted: with HOME unset the command prints nothing, and the
        // empty text fails this test.
        if (probe && probe->code == 0 && probe->out.starts_with('/'))
            answer = std::move(probe->out);
        return answer;
    });
    if (!home)
        return std::nullopt;
    return backend::remote_path_build(target, *home);
}

std::optional<std::string> remote_login_path_parse(std::string_view output)
{
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // On a last line without a newline, end is npos; the oversized count is cut by substr to
        // what is left.
        std::string_view line = output.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The prefix is 11 characters long, so a line with the bare prefix gets in and ends the
        // search with no answer. For "hi\nquorv-path:/bin\n" the first line is skipped, start
        // becomes 3 and the result is "/bin".
        if (line.size() > 10 && line.starts_with("quorv-path:")) {
            std::string_view rest = line.substr(11);
            if (rest.empty())
                return std::nullopt;
            return std::string(rest);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> remote_login_path(const std::filesystem::path& remote_path)
{
    std::optional<backend::RemoteSplit> split = backend::remote_path_split(remote_path);
    if (!split || windows_host(split->target))
        return std::nullopt;
    std::string target = split->target.text();
    // The return type is spelled out because the two returns, nullopt and an optional string,
    // would not deduce to one type.
    return login_path_cache().answer(target, [&]() -> std::optional<std::string> {
        std::optional<RemoteProbe> probe = remote_run_quick(backend::remote_path_build(target, "/"),
                                                            sh_command(remote_login_path_script));
        if (!probe || probe->code != 0)
            return std::nullopt;
        return remote_login_path_parse(probe->out);
    });
}

} // namespace quorv::editor
