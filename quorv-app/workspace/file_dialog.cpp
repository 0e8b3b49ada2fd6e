/*
 * Carries the Open command from the question to the opened files. The chooser blocks, so it runs
 * on a thread of its own and leaves its answer in a shared slot, which an action on the window
 * then applies. Chosen paths and paths typed into the prompt meet in `open_chosen_path`, where
 * folders and files part ways. If no chooser is available, the path prompt takes over. Window
 * state is touched on the event-loop thread, not by the job.
 */
#include "quorv-app/workspace/file_dialog.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/text_field/text_field.h"
#include "quorv-app/workspace/open_road.h"
#include "quorv-app/workspace/recent_files.h"
#include "quorv-core/thread.h"
#include "quorv-editor/document/document_path.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace quorv::app {

namespace {

constexpr std::chrono::seconds k_notice_time{5};

/// The folder a dialog starts in: the workspace's, else the active file's, else home.
std::optional<std::string> start_folder(const WindowState& window)
{
    if (window.docs.workspace)
        return window.docs.workspace->root;
    // An active tab without a path falls through to the home folder, which is taken only if it is
    // absolute.
    if (const std::optional<std::size_t> index = active_tab_index(window))
        if (const auto& path = window.docs.docs[*index].path)
            return std::filesystem::path(*path).parent_path().string();
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/')
        return std::string(home);
    return std::nullopt;
}

/// A command's title as a dialog title: without its trailing ellipsis ("Open…" gives "Open").
std::string dialog_title(std::string_view message_id)
{
    std::string title = i18n::format_localized_message_current(message_id);
    constexpr std::string_view ellipsis = "\u2026";
    // The ellipsis is one character but three bytes in UTF-8, so its whole size is cut; removing a
    // single byte would leave broken text.
    if (title.ends_with(ellipsis))
        title.resize(title.size() - ellipsis.size());
    return title;
}

void error_notice(WindowState& window, std::string text)
{
    Notice notice;
    notice.text = std::move(text);
    notice.kind = NoticeKind::Error;
    notice.display = k_notice_time;
    push_notice(window, std::move(notice));
}

/// "~" and "~/…" stand for the home folder.
std::string expand_home(const std::string& typed)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0' || typed.empty() || typed[0] != '~')
        return typed;
    if (typed.size() == 1)
        return home;
    // With a home of "/h", "~/x" becomes "/h" plus "/x". A name such as "~bob/x" is left as typed.
    if (typed[1] == '/')
        return std::string(home) + typed.substr(1);
    return typed;
}

} // namespace

void open_file_dialog(WindowState& window)
{
    assert_on_event_loop();
    PortalFileRequest request;
    request.method = "OpenFile";
    request.title = dialog_title("cmd-open-file");
    request.multiple = true;
    request.current_folder = start_folder(window);
    // Copied so that the job can own it and needs no access to the window from its thread.
    FileChooser chooser = window.file_chooser;
    if (!chooser)
        chooser = [](const PortalFileRequest& asked) {
            return portal_file_chooser(asked);
        };
    // Filled by the job and emptied by the window action; shared ownership keeps it alive for
    // both.
    auto slot = std::make_shared<std::optional<PortalFileAnswer>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot](WindowState& window) {
                        if (*slot)
                            open_file_dialog_answer(window, std::move(**slot));
                    })));
    run_window_job(
        window, JobPlace::OwnThread,
        [slot, chooser = std::move(chooser), request = std::move(request)] {
            *slot = chooser(request);
        },
        std::move(wake));
}

void open_file_dialog_answer(WindowState& window, PortalFileAnswer answer)
{
    assert_on_event_loop();
    switch (answer.kind) {
    // The files open in the order of the answer, so the last one ends up as the active tab.
    case PortalFileAnswer::Kind::Chosen:
        for (const std::string& path : answer.paths)
            open_chosen_path(window, path);
        break;
    case PortalFileAnswer::Kind::Cancelled:
        break;
    case PortalFileAnswer::Kind::Unavailable:
        // A short word in the status bar: a toast would cover the prompt that takes over.
        show_notice(window, i18n::format_localized_message_current("workspace-picker-unavailable"));
        open_path_prompt(window);
        break;
    case PortalFileAnswer::Kind::Failed:
        error_notice(window, i18n::format_localized_message_current("workspace-picker-failed",
                                                                    {{"error", answer.error}}));
        break;
    }
    mark_redraw(window);
    tree_start_pending_scans(window);
}

void open_path_prompt(WindowState& window)
{
    // With no start folder the prompt opens empty; adding a slash then would wrongly point at the
    // root. Otherwise the slash and the caret at the end let the user type a file name straight
    // away.
    std::string folder = start_folder(window).value_or(std::string());
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    TextField field;
    field_set_text(field, folder);
    field_move_caret(field, field.text.size(), false);
    prompt_open(window, InputPromptKind{PromptTag::OpenPath, {}, {}, false}, std::move(field));
}

void open_chosen_path(WindowState& window, const std::string& typed)
{
    assert_on_event_loop();
    const std::string expanded = expand_home(typed);
    if (expanded.empty())
        return;
    std::error_code error;
    // A relative path is resolved against the process's current folder; if that fails, the
    // expanded text is used as it stands.
    const std::filesystem::path absolute = std::filesystem::absolute(expanded, error);
    const std::string path = editor::path_normalize(error ? expanded : absolute.string());
    // The overload with an error code returns false instead of throwing, so a path that does not
    // exist goes on to open in a tab.
    if (std::filesystem::is_directory(path, error)) {
        // A folder is not opened here but requested through the queue; a window without a queue
        // does nothing with it.
        if (window.requests)
            push_window_request(*window.requests,
                                make_window_request(WindowRequest::Kind::OpenFolder, {path}));
        return;
    }
    workspace_open_file_in_tab(window, path);
    recent_files_add(window, path);
}

} // namespace quorv::app
