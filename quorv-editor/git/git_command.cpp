#include "quorv-editor/git/git_command.h"

#include "quorv-backend/target.h"

#include <array>
#include <system_error>

namespace quorv::editor {

namespace {

std::string_view trim(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(start, end - start + 1);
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
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view kept;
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
    std::error_code error;
    std::filesystem::path out = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : out;
}

} // namespace

std::vector<std::pair<std::string, std::string>> git_controlled_environment()
{
    return {{"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_TERMINAL_PROMPT", "0"},
            {"GIT_EDITOR", ":"},         {"GIT_SEQUENCE_EDITOR", ":"},
            {"GIT_PAGER", "cat"},        {"PAGER", "cat"},
            {"NO_COLOR", "1"},           {"LC_ALL", "C"}};
}

std::span<const std::string_view> git_redirecting_variables()
{
    static constexpr std::array<std::string_view, 13> names = {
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
    };
    return names;
}

std::vector<std::string> git_common_options()
{
    return {"-c", "log.showSignature=false", "-c", "core.fsmonitor=false"};
}

Result<std::string> git_repo_relative_path(const std::filesystem::path& repository,
                                           const std::filesystem::path& file)
{
    const std::optional<backend::RemoteSplit> repo_split = backend::remote_path_split(repository);
    const std::optional<backend::RemoteSplit> file_split = backend::remote_path_split(file);
    std::filesystem::path base;
    std::filesystem::path target;
    if (repo_split || file_split) {
        if (!repo_split || !file_split || !(repo_split->target == file_split->target))
            return Failure::message("git-file-outside-repository");
        base = repo_split->host_path;
        target = file_split->host_path;
    } else {
        base = resolved(repository);
        target = resolved(file);
    }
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
    if (relative.empty())
        return Failure::message("git-file-outside-repository");
    return relative;
}

Failure git_failure_text(std::string_view stderr_bytes)
{
    std::string text = backend::lossy_utf8(stderr_bytes);
    std::erase(text, '\0');
    std::vector<std::string> lines;
    for (std::string& line : collapsed_lines(text)) {
        if (!trim(line).empty())
            lines.push_back(std::move(line));
    }
    if (lines.empty())
        return Failure::message("git-run-failed");
    std::size_t chosen = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = trim(lines[k]);
        if (starts_with(line, "error:") || starts_with(line, "fatal:") ||
            starts_with(line, "! [") || starts_with(line, "CONFLICT")) {
            chosen = k;
            break;
        }
    }
    std::string message(strip_repeated(strip_repeated(trim(lines[chosen]), "fatal: "), "error: "));
    static constexpr std::string_view full_width_colon = "\xEF\xBC\x9A";
    const bool wide = message.ends_with(full_width_colon);
    if (!wide && !message.ends_with(':'))
        return Failure::text(std::move(message));
    std::vector<std::string_view> listed;
    for (std::size_t k = chosen + 1; k < lines.size() && lines[k].front() == '\t'; ++k)
        listed.push_back(trim(lines[k]));
    if (listed.empty())
        return Failure::text(std::move(message));
    if (!wide)
        message += ' ';
    for (std::size_t k = 0; k < listed.size() && k < 3; ++k) {
        if (k > 0)
            message += ", ";
        message += listed[k];
    }
    if (listed.size() > 3)
        message += ", \xE2\x80\xA6";
    return Failure::text(std::move(message));
}

} // namespace quorv::editor
