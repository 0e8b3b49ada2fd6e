#include "quorv-editor/git/output/logged_run.h"

#include "quorv-backend/target.h"
#include "quorv-editor/git/git_text.h"
#include "quorv-editor/git/output/output_log.h"
#include "quorv-editor/git/trust.h"
#include "quorv-editor/process/proxy.h"

#include <charconv>
#include <memory>
#include <sys/wait.h>

namespace quorv::editor {

namespace {

constexpr std::chrono::seconds logged_time_limit{600};
constexpr std::size_t logged_output_limit = 64u << 20;

// A count of configuration entries as git reads it; anything unreadable counts as none.
std::uint64_t config_count(const std::optional<std::string>& value)
{
    if (!value)
        return 0;
    std::string_view text = *value;
    if (text.starts_with('+'))
        text.remove_prefix(1);
    std::uint64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return 0;
    return count;
}

std::string single_quoted_inner(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out;
}

} // namespace

bool git_args_use_network(std::span<const std::string> args)
{
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "-c") {
            ++k;
            continue;
        }
        if (args[k].starts_with('-'))
            continue;
        const std::string& sub = args[k];
        return sub == "pull" || sub == "push" || sub == "fetch" || sub == "clone" ||
               sub == "remote" || sub == "ls-remote";
    }
    return false;
}

void git_set_askpass_env(const GitExecutable& git, const std::filesystem::path& repository,
                         backend::RunCommand& command)
{
    if (!git.askpass)
        return;
    const GitAskpass& askpass = *git.askpass;
    command.set_env("GIT_ASKPASS", askpass.program);
    command.set_env("SSH_ASKPASS", askpass.program);
    command.set_env("SSH_ASKPASS_REQUIRE", "force");
    command.set_env("QUORV_GIT_ASKPASS", askpass.server);
    if (!askpass.credential_helper || backend::path_is_remote(repository))
        return;
    // The child's own count: the login environment may already carry entries of the user's.
    const std::uint64_t n = config_count(command.env_value("GIT_CONFIG_COUNT"));
    command.set_env("GIT_CONFIG_COUNT", std::to_string(n + 1));
    command.set_env("GIT_CONFIG_KEY_" + std::to_string(n), "credential.helper");
    command.set_env("GIT_CONFIG_VALUE_" + std::to_string(n),
                    "!'" + single_quoted_inner(askpass.program) + "' git-credential");
}

GitExecutable git_executable_with_askpass(GitExecutable git, std::optional<GitAskpass> askpass)
{
    git.askpass = std::move(askpass);
    return git;
}

Result<std::string> git_run_logged_into(GitOutputLog& log, const GitExecutable& git,
                                        const std::filesystem::path& repository,
                                        std::vector<std::string> args, std::string input)
{
    const std::string repository_text = backend::lossy_utf8(repository.string());
    if (std::optional<Failure> refused = git_untrusted_repo_error(git, repository)) {
        git_output_log_refused(log, repository_text, args, git_message_text(*refused));
        return *refused;
    }
    CancelToken token;
    backend::RunCommand command = git_command_for_repo(git, repository);
    git_set_askpass_env(git, repository, command);
    if (git_args_use_network(args) && !backend::path_is_remote(repository))
        process_set_proxy_env(command);
    command.args.insert(command.args.end(), args.begin(), args.end());
    auto entry = std::make_shared<GitOutputEntry>(log, repository_text, args);
    const backend::RunOptions options{
        .output_limit = logged_output_limit,
        .time_limit = logged_time_limit,
        .cancel = token,
        .on_output = [entry](std::string_view chunk) { entry->append(chunk); },
        .output_wake = {}};
    backend::IoResult<backend::ProcessOutput> ran =
        backend::process_run_collect(command, std::move(input), options);
    if (!ran) {
        const Failure message = git_spawn_error_text(ran.failure());
        entry->finish(false, 0, git_message_text(message));
        return message;
    }
    std::string output = ran->err + ran->out;
    const int status = ran->status;
    entry->finish(WIFEXITED(status), WEXITSTATUS(status), output);
    if (status != 0)
        return git_failure_text(output);
    return text_first_nonempty_line(output);
}

Result<std::string> git_run_logged_with_input(const GitExecutable& git,
                                              const std::filesystem::path& repository,
                                              std::vector<std::string> args, std::string input)
{
    return git_run_logged_into(git_output_log(), git, repository, std::move(args),
                               std::move(input));
}

Result<std::string> git_run_logged(const GitExecutable& git,
                                   const std::filesystem::path& repository,
                                   std::vector<std::string> args)
{
    return git_run_logged_with_input(git, repository, std::move(args), {});
}

Result<std::string> git_stage_paths(const GitExecutable& git,
                                    const std::filesystem::path& repository,
                                    std::span<const std::filesystem::path> paths)
{
    if (paths.empty())
        return std::string();
    std::string last;
    for (std::vector<std::string>& batch : git_pathspec_batches(repository, paths)) {
        std::vector<std::string> args = {"add", "--all", "--"};
        args.insert(args.end(), std::make_move_iterator(batch.begin()),
                    std::make_move_iterator(batch.end()));
        QUORV_TRY(last, git_run_logged(git, repository, std::move(args)));
    }
    return last;
}

Result<std::string> git_continue_operation(const GitExecutable& git,
                                           const std::filesystem::path& repository,
                                           GitOperation operation)
{
    const char* word = "merge";
    switch (operation) {
    case GitOperation::Merge:
        word = "merge";
        break;
    case GitOperation::Rebase:
        word = "rebase";
        break;
    case GitOperation::CherryPick:
        word = "cherry-pick";
        break;
    case GitOperation::Revert:
        word = "revert";
        break;
    }
    return git_run_logged(git, repository, {word, "--continue"});
}

} // namespace quorv::editor
