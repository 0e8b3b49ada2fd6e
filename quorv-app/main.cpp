// The editor program: opens a window showing the files named on the command line and runs the
// event loop until the last window closes.
#include "quorv-app/app/app.h"
#include "quorv-app/app/document_load.h"
#include "quorv-app/shell/event_loop.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/shell/sdl_platform.h"
#include "quorv-app/app/state_file.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/askpass/askpass.h"
#include "quorv-app/askpass/elevated_write.h"
#include "quorv-app/cli/command_line.h"
#include "quorv-app/cli/start_targets.h"
#include "quorv-app/commands/key_dispatch.h"
#include "quorv-app/commands/user_shortcuts.h"
#include "quorv-app/editor_commands/reveal.h"
#include "quorv-app/instance/crash_log.h"
#include "quorv-app/instance/detach.h"
#include "quorv-app/instance/forwarded_open.h"
#include "quorv-app/instance/instance_server.h"
#include "quorv-app/instance/open_request.h"
#include "quorv-app/instance/process_setup.h"
#include "quorv-app/instance/stdin_feed.h"
#include "quorv-app/lifecycle/close_prompt.h"
#include "quorv-app/lifecycle/lifecycle.h"
#include "quorv-app/lifecycle/start_session.h"
#include "quorv-app/lifecycle/start_config.h"
#include "quorv-app/workspace/recent_files.h"
#include "quorv-config/state/store.h"
#include "quorv-core/thread.h"
#include "quorv-editor/document/highlight_progress.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/git/git_text.h"
#include "quorv-editor/process/stderr_line.h"
#include "quorv-i18n/localization.h"
#include "vorn-render/text/candidates.h"
#include "vorn-render/text/font_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using namespace quorv;

/// How long the job threads may take to finish at exit.
constexpr std::chrono::seconds k_job_stop_wait{5};

std::string absolute_path(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

/// Whether this launch may hand itself to a running instance and serve later launches itself.
bool shares_one_instance(const app::CommandLine& line)
{
    return !line.new_instance && !line.read_stdin && !line.wait;
}

/// Hands the launch to a running instance; true when it took it and this process is done.
bool forward_launch(const app::CommandLine& line, std::optional<std::string> token)
{
    if (!shares_one_instance(line))
        return false;
    const Result<std::filesystem::path> dir = app::instance_runtime_dir();
    if (!dir.ok())
        return false;
    app::OpenRequest request;
    for (const app::OpenTarget& target : line.targets) {
        if (line.add)
            request.adds.push_back(absolute_path(target.path));
        else
            request.opens.push_back(app::OpenTarget{absolute_path(target.path), target.position});
    }
    for (const app::DiffPair& diff : line.diffs)
        request.diffs.push_back(app::DiffPair{absolute_path(diff.left), absolute_path(diff.right)});
    for (const app::MergeFiles& merge : line.merges)
        request.merges.push_back(
            app::MergeFiles{absolute_path(merge.current), absolute_path(merge.incoming),
                            absolute_path(merge.base), absolute_path(merge.result)});
    request.activation_token = std::move(token);
    return app::forward_open_request(dir.value() / "quorv-app.sock", std::move(request));
}

/// The value of an environment variable, taken out of the environment so that no program the
/// editor starts inherits it; none when unset or empty.
/// The elevated writer the editor starts through pkexec: "--elevated-write" first, then the
/// source ("-", standard input), the target and the expected object.
std::optional<int> run_elevated_write_mode(int argc, char** argv)
{
    if (argc < 2 || std::string_view(argv[1]) != "--elevated-write")
        return std::nullopt;
    if (argc != 5)
        return 2;
    return app::run_elevated_write(argv[2], argv[3], argv[4]);
}

/// The askpass and git credential helpers, which git and ssh start with the socket of the
/// editor that started them in `QUORV_GIT_ASKPASS`. The variable alone chooses nothing: the
/// askpass helper is the program started under the name "quorv-askpass", the credential helper
/// takes "git-credential" as its first argument. None when this launch is the editor.
std::optional<int> run_helper_mode(int argc, char** argv)
{
    const char* socket = std::getenv("QUORV_GIT_ASKPASS");
    if (socket == nullptr || argc < 1)
        return run_elevated_write_mode(argc, argv);
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    if (name == "quorv-askpass" && argc == 2) {
        const char* prompt_kind = std::getenv("SSH_ASKPASS_PROMPT");
        return app::run_askpass(socket, argv[1], prompt_kind != nullptr ? prompt_kind : "");
    }
    if (argc == 3 && std::string_view(argv[1]) == "git-credential")
        return app::run_git_credential(socket, argv[2]);
    return run_elevated_write_mode(argc, argv);
}

int run(int argc, char** argv)
{
    if (const std::optional<int> status = run_helper_mode(argc, argv))
        return *status;
    // Only the git processes the editor starts itself may reach its password prompt.
    unsetenv("QUORV_GIT_ASKPASS");
    if (const std::optional<std::filesystem::path> state = app::state_file_path())
        app::install_crash_log(state->parent_path() / "crash.log");
    mark_event_loop_thread();
    // Highlighting takes a slice of each frame; the lines it has not reached yet show plain.
    editor::set_highlight_call_budget(editor::frame_highlight_budget);
    // The launch's activation tokens belong to the first window alone.
    const std::optional<std::string> xdg_token = app::take_activation_token("XDG_ACTIVATION_TOKEN");
    const std::optional<std::string> startup_id = app::take_activation_token("DESKTOP_STARTUP_ID");
    i18n::set_ui_language(std::nullopt);
    app::install_remote_error_text();
    editor::set_stderr_line_formatter(
        [](const Failure& failure) { return i18n::format_failure_current(failure); });
    editor::git_set_message_formatter(
        [](const Failure& failure) { return i18n::format_failure_current(failure); });

    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const Result<app::CommandLine> parsed = app::parse_command_line(args);
    if (!parsed.ok()) {
        std::fputs(app::usage_error_text(parsed.failure()).c_str(), stderr);
        return 2;
    }
    if (parsed.value().help || parsed.value().version) {
        const std::string text = parsed.value().help
                                     ? i18n::format_localized_message_current("cmd-cli-usage")
                                     : "quorv " + std::string(app::program_version);
        std::printf("%s\n", text.c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    app::CommandLine line = parsed.value();
    const auto error_line = [](const std::string& text) {
        std::fprintf(stderr, "quorv: %s\n", text.c_str());
    };
    const app::TargetCheck check = app::check_start_targets(line, error_line);
    if (check.stop)
        return check.status;
    const app::StartConfig start_config = app::load_start_config();
    // The language chosen in config.json wins over the locale variables read above.
    (void)app::apply_config_ui_language(start_config.config);
    const bool bench_asked = std::getenv("QUORV_BENCH") != nullptr;
    if (!bench_asked && forward_launch(line, xdg_token ? xdg_token : startup_id))
        return check.status;
    // A launch from a terminal gives the terminal back: a copy of this process runs the editor.
    const char* display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    const app::DetachContext detach{bench_asked, ::isatty(STDIN_FILENO) == 1,
                                    display != nullptr ? display : "",
                                    wayland_display != nullptr ? wayland_display : ""};
    if (app::launch_detaches(line, detach)) {
        if (const std::optional<std::string> program = app::own_program_path()) {
            std::vector<std::pair<std::string, std::string>> put_back;
            if (xdg_token)
                put_back.emplace_back("XDG_ACTIVATION_TOKEN", *xdg_token);
            if (startup_id)
                put_back.emplace_back("DESKTOP_STARTUP_ID", *startup_id);
            if (app::start_detached(*program, args, put_back).ok())
                return check.status;
        }
    }
    for (const std::string& problem : start_config.problems)
        std::fprintf(stderr, "quorv: %s\n", problem.c_str());
    app::print_shortcut_messages(app::keymap_apply_config(start_config.config), stderr);

    app::ShellOptions options;
    app::LifecycleOptions life_options;
    app::apply_start_config(start_config.config, options, life_options);
    options.bench = app::bench_choice_from(std::getenv("QUORV_BENCH"));
    options.bench_window_size = app::bench_window_size_from(std::getenv("QUORV_BENCH_SIZE"));
    const bool bench = options.bench.mode != app::BenchMode::None;
    if (bench) {
        std::printf(
            "%s\n",
            app::bench_epoch_line("main_entry_epoch_ms", app::wall_clock_epoch_ms()).c_str());
        std::fflush(stdout);
    }
    // A benchmark must not write the user's state or files (no backups, no auto-save of the
    // text it types), nor open further windows.
    options.state_path = bench ? std::nullopt : app::state_file_path();
    if (options.state_path)
        options.backups_root = options.state_path->parent_path() / "backups";
    options.can_open_windows = !bench;
    life_options.backups_root = options.backups_root;
    if (bench)
        life_options.auto_save = config::AutoSaveMode::Off;
    // The interface font's override is the one font setting the program reads yet.
    if (const char* font = std::getenv("QUORV_FONT"); font != nullptr && font[0] != '\0')
        options.configured_fonts.ui = font;
    options.frame_log = std::getenv("QUORV_FRAME_LOG") != nullptr;

    Result<std::unique_ptr<app::SdlWindowSystem>> system = app::SdlWindowSystem::create();
    if (!system.ok()) {
        app::write_failure_line("cmd-cli-event-loop-failed", system.failure());
        return 1;
    }
    // Before the application: its windows queue their state changes here until they go.
    app::ProcessStateWriter state_writer;
    auto queue = std::make_shared<app::AppEventQueue>(system.value()->waker());
    auto application = std::make_unique<app::App>(queue);
    application->config = std::make_shared<const config::Config>(start_config.config);
    application->key_bindings = app::command_key_bindings();
    app::WindowState& first = app::app_add_window(*application);
    app::set_focused_window(*application, first.number);
    first.activation_token = system.value()->wayland() ? xdg_token : startup_id;
    const app::StartTargets targets = app::sort_start_targets(line, first.docs);
    for (const std::string& message : targets.messages)
        error_line(message);
    if (targets.wait_without_file)
        return 1;
    // A file inside a remembered folder, or a launch without targets, continues that folder.
    // state.json is read once here, for the session choice and the version record.
    const std::optional<config::StateRecord> saved_state =
        options.state_path ? std::optional(config::state_read_or_default(*options.state_path))
                           : std::nullopt;
    if (saved_state)
        if (const std::optional<float> width = app::state_saved_sidebar_width(*saved_state))
            first.layout_inputs.sidebar_setting = *width;
    std::optional<std::string> root;
    if (!targets.folders.empty()) {
        root = targets.folders.front();
    } else if (saved_state) {
        const app::StartSessionChoice session = app::choose_start_session(
            line, targets, *saved_state, start_config.config.editor_restore_folder.value_or(true));
        if (session.kind == app::StartSessionChoice::Kind::Folder ||
            session.kind == app::StartSessionChoice::Kind::FolderOnly)
            root = session.folder;
    }
    if (root) {
        first.docs.workspace = editor::Workspace{*root, {}};
        first.tree.queued.push_back(*root);
    }
    // A workspace holds one folder: further folders given with --add open windows of their own
    // once the loop starts.
    for (std::size_t i = 1; i < targets.folders.size(); ++i) {
        app::push_window_request(
            *application->requests,
            app::make_window_request(app::WindowRequest::Kind::OpenFolderAtStart,
                                     {targets.folders[i]}));
    }
    for (const app::PendingCursor& cursor : targets.pending_cursors)
        app::reveal_after_load(first, cursor.document_id, cursor.position);
    // Text piped in with "-" streams into a document of its own while the window runs.
    std::optional<app::StdinFeed> stdin_feed;
    std::unique_ptr<app::StdinReader> stdin_reader;
    if (line.read_stdin) {
        stdin_feed = app::stdin_feed_open(first);
        const std::uint32_t window_number = first.number;
        Result<std::unique_ptr<app::StdinReader>> reader =
            app::StdinReader::start(STDIN_FILENO, stdin_feed->queue, [queue, window_number] {
                (void)queue->post(app::AppEvent{app::AppMessage(AppMessageKind::StdinStreamReady),
                                                window_number});
            });
        if (reader.ok())
            stdin_reader = std::move(reader.value());
        else
            app::write_failure_line("workspace-stdin-read-failed", reader.failure());
        application->handlers.set_window_handler(
            AppMessageKind::StdinStreamReady,
            [&stdin_feed](app::WindowState& window, app::AppMessage&) {
                app::stdin_feed_drain(window, stdin_feed);
            });
    }
    // Unsaved text of the last run comes back before anything loads, into the documents of
    // its files; a launch that waits for its files or reads standard input restores nothing.
    app::WindowBackups first_backups;
    if (!line.wait && !line.read_stdin)
        app::restore_hot_exit_backups(first, first_backups, options.backups_root);
    // The file the command line named first stays in front of the restored tabs: it is what
    // the user asked for, and its pending caret waits for it to load.
    if (targets.active_document)
        if (const std::optional<std::size_t> index =
                editor::docs_find_id(first.docs, *targets.active_document))
            first.docs.active = index;
    app::window_ensure_untitled_tab(first, options.new_file_on_startup);
    if (options.state_path) {
        first.state_file.path = options.state_path->string();
        first.state_file.writer = &state_writer;
        app::record_version(first, *saved_state);
        // The recent lists grow with what this launch opens.
        app::recent_files_seed(first, *saved_state);
        if (first.docs.workspace)
            app::recent_folder_add(first, first.docs.workspace->root);
        for (const app::OpenTarget& target : line.targets)
            app::recent_files_add(first, target.path);
    }
    // The file loads on the pool while the fonts are set up.
    if (const std::optional<std::size_t> active = app::active_tab_index(first))
        app::start_document_load(first, *active);

    // The first process that takes the lock serves later launches; the others run on their own.
    auto refusing_opens = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<app::InstanceServer> instance_server;
    if (!bench && shares_one_instance(line)) {
        const Result<std::filesystem::path> dir = app::instance_runtime_dir();
        std::optional<app::InstanceLock> lock =
            dir.ok() ? app::InstanceLock::try_take(dir.value() / "quorv-app.lock") : std::nullopt;
        if (lock) {
            Result<std::unique_ptr<app::InstanceServer>> started = app::InstanceServer::start(
                dir.value(), std::move(*lock), app::forwarded_open_sink(queue, refusing_opens));
            if (started.ok())
                instance_server = std::move(started.value());
        }
    }

    int status = check.status;
    vorn::render::FontSystemConfig font_config;
    if (options.configured_fonts.ui)
        font_config.ui_fonts.push_back(
            vorn::render::ConfiguredFont::from_text(*options.configured_fonts.ui));
    Result<vorn::render::FontSystemRef> fonts = vorn::render::font_system_new(font_config);
    if (fonts.ok()) {
        app::Shell shell(*application, *system.value(), options, fonts.value());
        app::Lifecycle life(shell);
        life.options = life_options;
        life.refusing_opens = refusing_opens;
        if (options.state_path) {
            life.state_path = options.state_path->string();
            life.state_writer = &state_writer;
        }
        app::window_life(life, first.number).backups = std::move(first_backups);
        app::lifecycle_install(life);
        app::close_prompt_install(life);
        for (const std::string& problem : start_config.problems)
            app::show_config_problem(first, problem);
        application->handlers.set_loop_handler(
            AppMessageKind::InstanceOpenRequest, [&life](app::App&, app::AppMessage& message) {
                if (std::optional<app::OpenRequest> request = app::take_forwarded_open(message))
                    app::lifecycle_open_request(life, std::move(*request));
            });
        // Nothing listens to the desktop's colour scheme yet: windows must not wait for it.
        shell.color_scheme->store(app::DesktopColorScheme::Answer::Unavailable);
        if (options.state_path)
            shell.saved_placement = app::state_file_read_placement(*options.state_path);
        app::shell_run(shell);
        if (application->restart_after_exit) {
            // The script waits for this process to end, so the new one finds the instance
            // lock free.
            const std::optional<std::string> program = app::own_program_path();
            if (!program) {
                app::write_failure_line("cmd-restart-failed",
                                        Failure::message("cmd-restart-no-program"));
            } else if (Result<pid_t> started = app::start_restart_script(::getpid(), *program);
                       !started.ok()) {
                app::write_failure_line("cmd-restart-failed", started.failure());
            }
        }
        // Later launches start on their own from here on: the socket goes, the lock is freed.
        instance_server.reset();
        stdin_reader.reset();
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
