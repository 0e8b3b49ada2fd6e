// The editor's window under a real X server (a private Xvfb, else the one at DISPLAY): what a
// user sees when it starts, is resized and closed, and how it behaves while idle. Skipped
// without any display.
#include "tests/in_process_shell.h"
#include "tests/x11_probe.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/appearance.h"
#include "quorv-app/shell/event_loop.h"
#include "quorv-app/shell/sdl_platform.h"
#include "quorv-app/app/state_file.h"
#include "quorv-app/shell/window_shell.h"
#include "quorv-app/theme/theme.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-core/thread.h"
#include "vorn-render/draw/pixel_target.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace quorv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// Generous: the sanitizer build on a loaded machine starts slowly.
constexpr auto k_wait = 30s;

/// The editor program, started with its own home, state and configuration folders.
class QuorvProcess {
public:
    QuorvProcess(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env)
    {
        std::vector<std::string> env_text = testing::child_environment(env);
        std::vector<char*> env_list = testing::c_string_list(env_text);
        std::vector<std::string> argv_text{QUORV_PROGRAM};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv_list = testing::c_string_list(argv_text);

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (posix_spawn(&m_pid, QUORV_PROGRAM, &actions, nullptr, argv_list.data(),
                        env_list.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
    }

    ~QuorvProcess()
    {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }

    pid_t pid() const { return m_pid; }

    /// Reads standard output until a line starts with `prefix` or the output ends.
    std::optional<std::string> wait_line(std::string_view prefix)
    {
        const auto deadline = Clock::now() + k_wait;
        for (;;) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                m_lines.push_back(line);
                if (line.starts_with(prefix))
                    return line;
                continue;
            }
            if (!read_some(deadline))
                return std::nullopt;
        }
    }

    /// Reads standard output to its end, then the exit status.
    std::optional<int> wait_exit()
    {
        const auto deadline = Clock::now() + k_wait;
        while (read_some(deadline)) {
        }
        for (std::size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
            m_lines.push_back(m_buffer.substr(0, end));
            m_buffer.erase(0, end + 1);
        }
        if (!m_eof)
            return std::nullopt;
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid)
            return std::nullopt;
        m_status = status;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::vector<std::string>& lines() const { return m_lines; }

private:
    bool read_some(Clock::time_point deadline)
    {
        if (m_eof || m_out < 0)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{m_out, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0)
            return false;
        char chunk[4096];
        const ssize_t got = read(m_out, chunk, sizeof(chunk));
        if (got <= 0) {
            m_eof = true;
            return false;
        }
        m_buffer.append(chunk, std::size_t(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    bool m_eof = false;
    std::optional<int> m_status;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

std::uint32_t dark_background()
{
    return vorn::render::color_pack_argb(app::default_theme(true)->frame) & 0xFFFFFFu;
}

/// Text drawn in the top-left corner over the background everywhere else.
bool shows_painted_frame(const testing::WindowImage& image, std::uint32_t width,
                         std::uint32_t height)
{
    if (image.width != width || image.height != height)
        return false;
    const std::uint32_t background = dark_background();
    for (auto [x, y] : {std::pair(0u, 0u), std::pair(width - 1, height - 1),
                        std::pair(width / 2, height - 2), std::pair(width - 2, height / 2)}) {
        if (image.at(x, y) != background)
            return false;
    }
    std::size_t ink = 0;
    for (std::uint32_t y = 8; y < 60; ++y) {
        for (std::uint32_t x = 8; x < 300; ++x)
            ink += image.at(x, y) != background;
    }
    return ink > 100;
}

std::uint64_t context_switches(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/status");
    std::uint64_t total = 0;
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:") ||
            line.starts_with("nonvoluntary_ctxt_switches:"))
            total += std::stoull(line.substr(line.find(':') + 1));
    }
    return total;
}

/// A program the test runs beside the editor, quiet on standard error, ended with SIGTERM
/// when dropped.
class HelperProgram {
public:
    /// `env` null: the test's own environment. `keep_fd` stays open in the program.
    HelperProgram(std::vector<std::string> args, std::vector<std::string>* env, int keep_fd = -1)
    {
        std::vector<char*> argv = testing::c_string_list(args);
        std::vector<char*> env_list;
        if (env != nullptr)
            env_list = testing::c_string_list(*env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (keep_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, keep_fd, keep_fd);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(),
                         env != nullptr ? env_list.data() : environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HelperProgram()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    HelperProgram(const HelperProgram&) = delete;
    HelperProgram& operator=(const HelperProgram&) = delete;

    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

/// An X server of the test's own, so that no other window covers the ones watched and no
/// other client's events wake the editor.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        // The server writes its display number to the descriptor, which must survive the exec.
        m_server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]),
                                                  "-screen", "0", "1920x1080x24", "-nolisten",
                                                  "tcp"},
                         nullptr, ready[1]);
        close(ready[1]);
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char chunk[32];
        while (m_server->started() && number.find('\n') == std::string::npos &&
               poll(&wait, 1, int(std::chrono::milliseconds(k_wait).count())) > 0) {
            const ssize_t got = read(ready[0], chunk, sizeof(chunk));
            if (got <= 0)
                break;
            number.append(chunk, std::size_t(got));
        }
        close(ready[0]);
        if (number.find('\n') != std::string::npos)
            m_name = ":" + number.substr(0, number.find('\n'));
    }

    /// ":N", or empty when the server did not start.
    const std::string& name() const { return m_name; }

private:
    std::optional<HelperProgram> m_server;
    std::string m_name;
};

class QuorvWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* outer = std::getenv("DISPLAY"))
            outer_display = outer;
        display = std::make_unique<PrivateDisplay>();
        if (!display->name().empty())
            setenv("DISPLAY", display->name().c_str(), 1);
        else if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        probe = testing::X11Probe::open();
        if (probe == nullptr)
            GTEST_SKIP() << "no X display with the damage extension";
        std::filesystem::create_directory(home.path() / "run");
        std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
        file = home.write("sample.cpp", "#include <vector>\n\nint main()\n{\n"
                                        "    std::vector<int> values{1, 2, 3};\n"
                                        "    return int(values.size());\n}\n");
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"HOME", home.path().string()},
                {"XDG_STATE_HOME", (home.path() / "state").string()},
                {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                {"XDG_DATA_HOME", (home.path() / "data").string()},
                // A private runtime folder: the launch must not hand itself to an editor that
                // already runs for this user, nor to another test's.
                {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
                {"QUORV_THEME", "dark"},
                // Without a session bus the window system's helpers would try to start one.
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    }

    void TearDown() override
    {
        // Later suites look for the display the test program was started with.
        if (outer_display)
            setenv("DISPLAY", outer_display->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    std::filesystem::path state_path() const { return home.path() / "state/quorv/state.json"; }

    std::optional<std::string> outer_display;

    std::unique_ptr<PrivateDisplay> display;
    quorv::testing::TempDir home;
    std::filesystem::path file;
    std::unique_ptr<testing::X11Probe> probe;
};

TEST_F(QuorvWindow, ShowsItsPaintedFrameWhereItWasRepaintsOnResizeAndRemembersItOnClose)
{
    ASSERT_TRUE(app::state_file_store_placement(state_path(), {app::PlacementKind::SizeAndPosition,
                                                               100, 50, 700, 450, 1, false})
                    .ok());
    QuorvProcess quorv({file.string()}, environment());
    ASSERT_GT(quorv.pid(), 0);
    const std::optional<unsigned long> window = probe->wait_for_map(quorv.pid(), k_wait);
    ASSERT_TRUE(window) << "no window mapped";
    EXPECT_EQ(probe->position(*window), std::pair(100, 50));
    const auto painted = [](const testing::WindowImage& image) {
        return shows_painted_frame(image, 700, 450);
    };
    const std::optional<testing::WindowImage> first =
        probe->capture_until(*window, painted, k_wait);
    ASSERT_TRUE(first && painted(*first)) << "the window never showed its painted frame";

    // Larger: the new area is painted by the window itself, at once.
    ASSERT_TRUE(probe->resize(*window, 900, 600, k_wait));
    const auto resized = [](const testing::WindowImage& image) {
        return shows_painted_frame(image, 900, 600);
    };
    const std::optional<testing::WindowImage> after =
        probe->capture_until(*window, resized, k_wait);
    ASSERT_TRUE(after && resized(*after)) << "the resized window was not repainted";

    probe->request_close(*window);
    EXPECT_EQ(quorv.wait_exit(), 0);
    EXPECT_EQ(
        app::state_file_read_placement(state_path()),
        (app::WindowPlacement{app::PlacementKind::SizeAndPosition, 100, 50, 900, 600, 1, false}));
}

TEST_F(QuorvWindow, StartupBenchmarkPrintsItsTimesAndExitsWithoutState)
{
    std::map<std::string, std::string> env = environment();
    env["QUORV_BENCH"] = "startup";
    QuorvProcess quorv({file.string()}, env);
    ASSERT_EQ(quorv.wait_exit(), 0);
    ASSERT_EQ(quorv.lines().size(), 2u);
    EXPECT_TRUE(quorv.lines()[0].starts_with("QUORV main_entry_epoch_ms=")) << quorv.lines()[0];
    EXPECT_TRUE(quorv.lines()[1].starts_with("QUORV first_present_epoch_ms=")) << quorv.lines()[1];
    const double entry = std::stod(quorv.lines()[0].substr(quorv.lines()[0].find('=') + 1));
    const double present = std::stod(quorv.lines()[1].substr(quorv.lines()[1].find('=') + 1));
    EXPECT_LE(entry, present);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "state"));
}

TEST_F(QuorvWindow, TypingBenchmarkReportsFrameTimesAndLeavesTheFileAlone)
{
    std::map<std::string, std::string> env = environment();
    env["QUORV_BENCH"] = "typing";
    const auto contents = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = contents(file);
    QuorvProcess quorv({file.string()}, env);
    ASSERT_EQ(quorv.wait_exit(), 0);
    ASSERT_FALSE(quorv.lines().empty());
    EXPECT_TRUE(quorv.lines().back().starts_with("QUORV typing_frames=300 p50_ms="))
        << quorv.lines().back();
    EXPECT_EQ(contents(file), before);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "state"));
}

TEST_F(QuorvWindow, IdleWindowDoesNotWakeUp)
{
    std::map<std::string, std::string> env = environment();
    // Time stamps only: the window stays open, and reports when its second frame is out.
    env["QUORV_BENCH"] = "stamps";
    QuorvProcess quorv({file.string()}, env);
    ASSERT_TRUE(quorv.wait_line("QUORV first_present_epoch_ms="));
    const std::optional<unsigned long> window = probe->wait_for_map(quorv.pid(), k_wait);
    ASSERT_TRUE(window);
    // A focused window blinks its caret for a while; without the focus it has nothing to do.
    probe->focus_nowhere();
    // The events of the map and the focus change (exposure, the frames after them, the fades
    // they end) may still be on their way: the loop counts as settled once it has not run for
    // half a second.
    std::uint64_t before = context_switches(quorv.pid());
    for (int quiet = 0, step = 0; quiet < 2 && step < 40; ++step) {
        std::this_thread::sleep_for(250ms);
        const std::uint64_t now = context_switches(quorv.pid());
        quiet = now == before ? quiet + 1 : 0;
        before = now;
    }
    // Measuring idleness takes time: nothing to wait for but the clock.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(context_switches(quorv.pid()), before) << "the event loop woke up while idle";
    probe->request_close(*window);
    EXPECT_EQ(quorv.wait_exit(), 0);
}

TEST_F(QuorvWindow, NewWindowRequestOpensACascadedWindow)
{
    testing::InProcessShell run;
    ASSERT_NO_FATAL_FAILURE(testing::start_in_process_shell(
        run, *probe, {app::PlacementKind::SizeAndPosition, 200, 120, 640, 420, 1, false}, k_wait));
    ASSERT_FALSE(run.queue->post(app::AppEvent{app::AppMessage(AppMessageKind::NewWindow), {}}));
    for (int pass = 0; pass < 50 && run.application->windows.size() < 2; ++pass)
        ASSERT_TRUE(app::shell_pass(*run.shell));
    ASSERT_EQ(run.application->windows.size(), 2u);
    const std::optional<unsigned long> second_window = probe->wait_for_map(getpid(), k_wait);
    ASSERT_TRUE(second_window);
    EXPECT_EQ(probe->position(*run.first_x_window), std::pair(200, 120));
    EXPECT_EQ(probe->position(*second_window), std::pair(228, 148));
    EXPECT_TRUE(run.finish(k_wait));
}

TEST_F(QuorvWindow, LaunchWithAFolderIsNamedAfterItAndReportsTheLaunchDone)
{
    const std::filesystem::path folder = home.path() / "project";
    std::filesystem::create_directory(folder);
    std::map<std::string, std::string> env = environment();
    env["DESKTOP_STARTUP_ID"] = "quorv-test-3_TIME4242";
    QuorvProcess quorv({folder.string(), file.string()}, env);
    ASSERT_GT(quorv.pid(), 0);
    const std::optional<unsigned long> window = probe->wait_for_map(quorv.pid(), k_wait);
    ASSERT_TRUE(window) << "no window mapped";
    EXPECT_EQ(probe->wait_startup_message(k_wait), "remove: ID=quorv-test-3_TIME4242");
    EXPECT_EQ(probe->text_property(*window, "_NET_STARTUP_ID"), "quorv-test-3_TIME4242");
    EXPECT_EQ(probe->text_property(*window, "_NET_WM_NAME"), "project");
    probe->request_close(*window);
    EXPECT_EQ(quorv.wait_exit(), 0);
}

TEST_F(QuorvWindow, UnderAWindowManagerFocusFollowsActivationAndAlwaysOnTopIsKept)
{
    // A window manager, for what only a managed window does (focus, stacking states). It
    // says when its start is complete through a pipe opened before it runs: windows mapped
    // earlier could be missed.
    const std::filesystem::path ready = home.path() / "manager-ready";
    ASSERT_EQ(mkfifo(ready.c_str(), 0600), 0);
    const int ready_fd = open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(ready_fd, 0);
    const char* path = std::getenv("PATH");
    std::vector<std::string> manager_env{"DISPLAY=" + display->name(), "HOME=/nonexistent",
                                         "PATH=" +
                                             std::string(path != nullptr ? path : "/usr/bin:/bin"),
                                         "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    HelperProgram manager(
        {"openbox", "--sm-disable", "--startup", "sh -c 'echo > " + ready.string() + "'"},
        &manager_env);
    pollfd started{ready_fd, POLLIN, 0};
    const bool manager_ready =
        manager.started() && poll(&started, 1, int(std::chrono::milliseconds(k_wait).count())) > 0;
    close(ready_fd);
    if (!manager.started())
        GTEST_SKIP() << "no window manager to run";
    ASSERT_TRUE(manager_ready) << "the window manager did not finish its start";
    ASSERT_TRUE(probe->wait_for_window_manager(k_wait));
    testing::InProcessShell run;
    ASSERT_NO_FATAL_FAILURE(testing::start_in_process_shell(
        run, *probe, {app::PlacementKind::SizeOnly, 0, 0, 640, 420, 1, false}, k_wait, true));
    ASSERT_FALSE(run.queue->post(app::AppEvent{app::AppMessage(AppMessageKind::NewWindow), {}}));
    ASSERT_TRUE(run.pass_until([&] { return run.application->windows.size() == 2; }, k_wait));
    ASSERT_TRUE(probe->wait_for_client(getpid(), k_wait));
    app::WindowState& first = *run.application->windows[0];
    app::WindowState& second = *run.application->windows[1];

    // The window manager's activation reaches the shell as a focus change.
    probe->activate(*run.first_x_window);
    ASSERT_TRUE(run.pass_until([&] { return run.application->focused == first.number; }, k_wait));
    EXPECT_GT(first.focus_order, second.focus_order);

    app::cmd_toggle_always_on_top(*run.shell, first);
    EXPECT_TRUE(probe->wait_for_wm_state(*run.first_x_window, "_NET_WM_STATE_ABOVE", true, k_wait));
    app::cmd_toggle_always_on_top(*run.shell, first);
    EXPECT_TRUE(
        probe->wait_for_wm_state(*run.first_x_window, "_NET_WM_STATE_ABOVE", false, k_wait));
    EXPECT_TRUE(run.finish(k_wait));
}

} // namespace
} // namespace quorv
