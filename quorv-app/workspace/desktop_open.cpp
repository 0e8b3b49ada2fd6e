/*
 * Opens a path with the desktop's default application or shows it in the file manager. Revealing
 * tries the session bus first and falls back to opening the parent folder. Both calls block, so
 * the background entry runs them on a job thread and passes a failure through a shared slot to an
 * action on the window, which turns it into a notice.
 */
#include "quorv-app/workspace/desktop_open.h"

#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/window_state.h"
#include "quorv-backend/process/run.h"
#include "quorv-i18n/localization.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <systemd/sd-bus.h>

namespace quorv::app {

namespace {

// Explicit ranges keep the test independent of the locale. The slash is kept so that the folders
// of the path stay separate in the URI.
bool uri_plain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~' || c == '/';
}

/// Asks the file manager to show the item; false when there is no bus or it did not answer.
bool file_manager_show(const std::string& path)
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return false;
    const std::string uri = "file://" + file_uri_encode(path);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // "ass" is an array of strings followed by a string: the 1 counts the array's single URI, and
    // the last argument is an empty startup id.
    const int r = sd_bus_call_method(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", &error, &reply, "ass", 1, uri.c_str(), "");
    // Runs after success and failure alike; `r` keeps the result past the release of the reply and
    // of the connection opened above.
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return r >= 0;
}

} // namespace

std::string file_uri_encode(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        // Where `char` is signed, a byte from 0x80 up would be negative and index outside `hex`.
        // As unsigned, 0xC3 gives 12 and 3, so "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (uri_plain(c)) {
            out.push_back(ch);
            continue;
        }
        out.push_back('%');
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

Result<void> desktop_open_path(const std::string& path)
{
    const char* search = std::getenv("PATH");
    // Looked up beforehand because the detached start below discards xdg-open's output and does
    // not wait for its exit status.
    if (!backend::find_program_on_path(search != nullptr ? search : "", "xdg-open"))
        return Failure::message("workspace-desktop-open-missing");
    // The application started may run as long as it likes: xdg-open goes into a session of its
    // own with no pipe of ours, so neither waiting for output nor a time limit reaches it. The
    // path travels as an argument, never as shell text.
    backend::RunCommand command;
    command.program = "sh";
    // The second "sh" becomes `$0`, which makes the path `$1`; the quotes keep a path with spaces
    // in one piece.
    command.args = {"-c", "setsid -f xdg-open \"$1\" </dev/null >/dev/null 2>&1", "sh", path};
    backend::RunOptions options;
    options.time_limit = std::chrono::seconds(10);
    backend::IoResult<backend::ProcessOutput> run =
        backend::process_run_collect(command, {}, options);
    if (!run.ok())
        return run.failure();
    if (!run.value().success())
        return Failure::message("workspace-desktop-open-missing");
    return {};
}

Result<void> desktop_reveal_path(const std::string& path)
{
    if (file_manager_show(path))
        return {};
    // "/w/a.txt" opens "/w"; a bare "a.txt" has no parent, so the path itself is opened.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return desktop_open_path(parent.empty() ? path : parent.string());
}

void desktop_open_in_background(WindowState& window, std::string path, bool reveal)
{
    // Both closures share ownership of the slot, so it lives until the later one is gone. It stays
    // empty on success, and then no notice appears.
    auto slot = std::make_shared<std::optional<Failure>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot](WindowState& window) {
                        if (!*slot)
                            return;
                        Notice notice;
                        notice.text = i18n::format_failure_current(**slot);
                        notice.kind = NoticeKind::Error;
                        notice.display = std::chrono::seconds(5);
                        push_notice(window, std::move(notice));
                    })));
    run_window_job(
        window, JobPlace::OwnThread,
        [slot, path = std::move(path), reveal] {
            Result<void> done = reveal ? desktop_reveal_path(path) : desktop_open_path(path);
            if (!done.ok())
                *slot = done.failure();
        },
        std::move(wake));
}

} // namespace quorv::app
