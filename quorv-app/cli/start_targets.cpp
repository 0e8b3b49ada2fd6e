/*
 * Turns the targets of a launch into what the first window opens, working from the parsed command
 * line and the local file system. check_start_targets edits the line in place: it refuses unfit
 * add, diff and merge paths outright, drops targets that cannot open and reports through the error
 * callback. sort_start_targets leaves the line alone and routes each local target to a folder, the
 * project file or a document, gathering its messages in the result. Carets stay as line and column
 * there, and position_to_char_index turns one into an offset when given the text.
 */
#include "quorv-app/cli/start_targets.h"

#include "quorv-backend/target.h"
#include "quorv-config/project/project_files.h"
#include "quorv-editor/document/document_path.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::app {

namespace {

bool is_remote(const std::string& path)
{
    return backend::path_is_remote(std::filesystem::path(path));
}

std::string message(std::string_view id, std::vector<FailureArg> args = {})
{
    return i18n::format_localized_message_current(id, args);
}

std::string open_failed(const std::string& path, const std::string& reason)
{
    return message("cmd-cli-open-failed",
                   {{"path", FailureValue(path)}, {"error", FailureValue(reason)}});
}

// The error_code overload reports a failure, such as a working folder that is gone, without
// throwing a filesystem error; the path as given is normalized instead.
std::string absolute_normal(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return editor::path_normalize(error ? path : absolute.string());
}

} // namespace

bool path_ends_with_separator(std::string_view path)
{
    return !path.empty() && path.back() == '/';
}

bool path_is_dir(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool path_is_project_file(const std::string& path)
{
    struct stat info {};
    // The extension is tested first, so stat runs just for names that qualify. A directory named
    // like a project file fails S_ISREG and is left to path_is_dir.
    return config::project_file_kind(path).has_value() && ::stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

std::optional<std::string> target_open_problem(const std::string& path)
{
    if (is_remote(path))
        return std::nullopt;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // ENOENT is the one failure that can mean a file still to be created, so "new.txt" passes
        // and "gone/" does not. Others, such as ENOTDIR for "a.txt/" when a.txt is a file, give
        // the system's text.
        if (errno == ENOENT)
            return path_ends_with_separator(path) ? std::optional(message("cmd-cli-no-such-folder"))
                                                  : std::nullopt;
        return std::string(std::strerror(errno));
    }
    // A path that is neither a regular file nor a folder, such as a FIFO, matches no branch and
    // passes untouched.
    if (S_ISREG(info.st_mode)) {
        // Asked of the permissions, not by opening: the launch reads only the tab it shows.
        if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
            return std::string(std::strerror(errno));
    } else if (S_ISDIR(info.st_mode)) {
        // Listing needs read permission on the folder itself, which the stat above does not prove.
        // The handle is closed at once because the outcome is enough.
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr)
            return std::string(std::strerror(errno));
        ::closedir(dir);
    }
    return std::nullopt;
}

bool check_target_openable(const std::string& path, const ErrorLine& error)
{
    const std::optional<std::string> problem = target_open_problem(path);
    if (!problem)
        return true;
    error(open_failed(path, *problem));
    return false;
}

bool is_existing_regular_file(const std::string& path)
{
    struct stat info {};
    return !is_remote(path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A failed stat counts like a directory, which is how file_check refuses a missing diff or merge
// input as well as a folder.
std::optional<std::string> is_dir_or_unknown(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return path;
    return std::nullopt;
}

TargetCheck check_start_targets(CommandLine& line, const ErrorLine& error)
{
    if (line.add) {
        for (const OpenTarget& target : line.targets) {
            // A target with a line position is refused even when its path is an existing folder.
            if (target.position || is_remote(target.path) || !path_is_dir(target.path)) {
                error(message("cmd-cli-add-not-folder", {{"path", FailureValue(target.path)}}));
                return {true, 1};
            }
        }
    }
    // Remote paths pass unexamined, since a local stat could say nothing about them.
    const auto file_check = [&](const std::string& path, std::string_view id) {
        if (!is_remote(path) && !is_dir_or_unknown(path))
            return true;
        error(message(id, {{"path", FailureValue(path)}}));
        return false;
    };
    for (const DiffPair& pair : line.diffs) {
        if (!file_check(pair.left, "cmd-cli-diff-not-file") ||
            !file_check(pair.right, "cmd-cli-diff-not-file"))
            return {true, 1};
    }
    // The path a merge writes to is not checked, because it may name a file that does not exist
    // yet.
    for (const MergeFiles& merge : line.merges) {
        for (const std::string* path : {&merge.current, &merge.incoming, &merge.base}) {
            if (!file_check(*path, "cmd-cli-merge-not-file"))
                return {true, 1};
        }
    }
    TargetCheck outcome;
    // Returning here for an empty list keeps stop false, so a launch that names no targets is not
    // mistaken for one whose targets were all dropped.
    if (line.wait || line.read_stdin || line.targets.empty())
        return outcome;
    // The error line is already written when the unreadable-file exception keeps a target, so such
    // a file is reported yet leaves the status at 0. Status becomes 1 just for targets that are
    // removed.
    std::erase_if(line.targets, [&](const OpenTarget& target) {
        if (check_target_openable(target.path, error))
            return false;
        // A file that exists but cannot be read still gets its tab: the tab's card says why
        // and offers Retry, where a launch from the desktop shows no standard error.
        if (is_existing_regular_file(target.path))
            return false;
        outcome.status = 1;
        return true;
    });
    outcome.stop = line.targets.empty();
    return outcome;
}

StartTargets sort_start_targets(const CommandLine& line, editor::DocumentSet& docs)
{
    StartTargets out;
    const bool one_off = line.wait || line.read_stdin;
    for (const OpenTarget& target : line.targets) {
        if (is_remote(target.path))
            continue;
        // The absolute path is what gets stored, while messages quote the path as it was typed.
        const std::string path = absolute_normal(target.path);
        if (line.add) {
            out.folders.push_back(path);
            continue;
        }
        if (path_is_project_file(path) || path_is_dir(path)) {
            if (one_off) {
                out.messages.push_back(
                    message("cmd-cli-wait-folder", {{"path", FailureValue(target.path)}}));
            } else if (path_is_dir(path)) {
                // The last folder named wins.
                out.folders.assign(1, path);
            } else if (!out.project_file) {
                // Project files follow the opposite rule: the first one is kept and later ones are
                // skipped.
                out.project_file = path;
            }
            continue;
        }
        std::error_code missing;
        // The typed path is tested so that the trailing slash counts whatever normalizing does
        // with it. Without this, "gone/" would open as a new document.
        if (path_ends_with_separator(target.path) &&
            !std::filesystem::exists(target.path, missing)) {
            out.messages.push_back(open_failed(target.path, message("cmd-cli-no-such-folder")));
            continue;
        }
        const std::size_t index = editor::docs_open_path(docs, path);
        // The id is kept rather than the index, so nothing here relies on entries staying in place
        // while later targets open.
        const std::uint64_t id = docs.docs[index].id;
        if (!out.active_document)
            out.active_document = id;
        if (target.position)
            out.pending_cursors.push_back({id, *target.position});
    }
    // The lookup waits until the loop has opened its documents. When no file was opened,
    // docs.active keeps its earlier value.
    if (out.active_document)
        docs.active = editor::docs_find_id(docs, *out.active_document);
    // A lone folder with --wait yields two messages: the loop's refusal of the folder, then this
    // one.
    if (line.wait && !line.read_stdin && line.diffs.empty() && docs.open_count == 0) {
        out.messages.push_back(message("cmd-cli-wait-needs-openable-file"));
        out.wait_without_file = true;
    }
    return out;
}

CharIndex position_to_char_index(const GotoPosition& position, const core::DocText& text)
{
    // Forwarded lines may be any 64-bit value, the lowest included: no subtraction below 1.
    const std::uint64_t lines = std::max<std::uint64_t>(core::text_len_lines(text), 1);
    const std::uint64_t line =
        position.line <= 1 ? 0 : std::min(static_cast<std::uint64_t>(position.line) - 1, lines - 1);
    const CharIndex start = core::text_line_to_char(text, LineIndex(line));
    const std::uint64_t length = core::text_line_len_chars(text, LineIndex(line)).value();
    // A column of 0 is raised to 1 before the subtraction, which would otherwise wrap around; a
    // missing column means the line's start.
    const std::uint64_t column =
        position.column ? std::max<std::uint64_t>(*position.column, 1) - 1 : 0;
    return start + CharIndex(std::min(column, length));
}

} // namespace quorv::app
