#include "quorv-editor/git/remotes.h"

namespace quorv::editor {

namespace {

constexpr std::uint64_t list_timeout_seconds = 30;

} // namespace

std::vector<std::pair<std::string, std::string>> git_remote_fetch_urls(std::string_view output)
{
    constexpr std::string_view fetch_marker = " (fetch)";
    std::vector<std::pair<std::string, std::string>> urls;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t end = output.find('\n', pos);
        if (end == std::string_view::npos)
            end = output.size();
        const std::string_view line = output.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || !line.ends_with(fetch_marker) ||
            line.size() - tab - 1 < fetch_marker.size())
            continue;
        urls.emplace_back(
            std::string(line.substr(0, tab)),
            std::string(line.substr(tab + 1, line.size() - tab - 1 - fetch_marker.size())));
    }
    return urls;
}

Result<std::vector<std::string>> git_remote_names(const GitExecutable& git,
                                                  const std::filesystem::path& repository)
{
    backend::RunCommand command = git_command_for_repo(git, repository);
    command_push_args(command, {"remote"});
    QUORV_TRY(std::string output, git_run_capture(command, list_timeout_seconds, CancelToken()));
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t end = output.find('\n', pos);
        if (end == std::string::npos)
            end = output.size();
        std::string name = output.substr(pos, end - pos);
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        if (!name.empty())
            names.push_back(std::move(name));
        pos = end + 1;
    }
    return names;
}

Result<std::string> git_default_remote(const GitExecutable& git,
                                       const std::filesystem::path& repository)
{
    QUORV_TRY(std::vector<std::string> names, git_remote_names(git, repository));
    for (const std::string& name : names) {
        if (name == "origin")
            return name;
    }
    if (names.empty())
        return Failure::message("git-no-remote");
    return names.front();
}

std::string url_percent_encode(std::string_view text)
{
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '/' ||
                          c == '_' || c == '~';
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

} // namespace quorv::editor
