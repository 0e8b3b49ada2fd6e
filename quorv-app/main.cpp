// The editor program: opens a window showing the files named on the command line and runs the
// event loop until the last window closes.
#include "quorv-app/app/app.h"
#include "quorv-app/app/document_load.h"
#include "quorv-app/app/event_loop.h"
#include "quorv-app/app/frame_timing.h"
#include "quorv-app/app/sdl_platform.h"
#include "quorv-app/app/state_file.h"
#include "quorv-app/app/window_state.h"
#include "quorv-core/thread.h"
#include "quorv-editor/document/document_set.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/text/font_system.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using namespace quorv;

/// How long the job threads may take to finish at exit.
constexpr std::chrono::seconds k_job_stop_wait{5};

/// The files to open: every argument, made absolute; folders are left out until a window can
/// open them as a workspace.
std::vector<std::string> paths_to_open(int argc, char** argv)
{
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::absolute(argv[i], error);
        if (error || std::filesystem::is_directory(path, error))
            continue;
        paths.push_back(editor::path_normalize(path.string()));
    }
    return paths;
}

int run(int argc, char** argv)
{
    mark_event_loop_thread();
    i18n::set_ui_language(std::nullopt);

    app::ShellOptions options;
    options.bench = app::bench_choice_from(std::getenv("QUORV_BENCH"));
    const bool bench = options.bench.mode != app::BenchMode::None;
    const std::vector<std::string> paths = paths_to_open(argc, argv);
    if (bench) {
        std::printf(
            "%s\n",
            app::bench_epoch_line("main_entry_epoch_ms", app::wall_clock_epoch_ms()).c_str());
        std::fflush(stdout);
    }
    // A benchmark must not write the user's state, nor open further windows.
    options.state_path = bench ? std::nullopt : app::state_file_path();
    options.can_open_windows = !bench;
    options.frame_log = std::getenv("QUORV_FRAME_LOG") != nullptr;
    // The frame painter does not draw a title bar yet: the window system's keeps the window
    // movable and closable.
    options.native_title_bar = true;

    Result<std::unique_ptr<app::SdlWindowSystem>> system = app::SdlWindowSystem::create();
    if (!system.ok()) {
        app::write_failure_line("cmd-cli-event-loop-failed", system.failure());
        return 1;
    }
    auto queue = std::make_shared<app::AppEventQueue>(system.value()->waker());
    auto application = std::make_unique<app::App>(queue);
    app::WindowState& first = app::app_add_window(*application);
    app::set_focused_window(*application, first.number);
    for (const std::string& path : paths)
        editor::docs_open_path(first.docs, path);
    // The file loads on the pool while the fonts are set up.
    if (const std::optional<std::size_t> active = app::active_tab_index(first))
        app::start_document_load(first, *active);

    int status = 0;
    Result<vorn::render::FontSystemRef> fonts =
        vorn::render::font_system_new(vorn::render::FontSystemConfig{});
    if (fonts.ok()) {
        app::Shell shell(*application, *system.value(), options, fonts.value());
        // Nothing listens to the desktop's colour scheme yet: windows must not wait for it.
        shell.color_scheme->store(app::DesktopColorScheme::Answer::Unavailable);
        if (options.state_path)
            shell.saved_placement = app::state_file_read_placement(*options.state_path);
        app::shell_run(shell);
    } else {
        app::write_failure_line("cmd-render-init-failed", fonts.failure());
        status = 1;
    }
    std::fflush(stdout);
    if (!app::app_stop_jobs(*application, std::chrono::steady_clock::now() + k_job_stop_wait)) {
        // A job thread still runs and may touch the application: end without tearing it down.
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    return run(argc, argv);
}
